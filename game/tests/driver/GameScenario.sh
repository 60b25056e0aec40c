#!/usr/bin/env bash
# End-to-end: a game played through on the fixture title. Enter leaves the
# title; Enter and a click turn the pages; the automatic save and its notice
# come before the choice; id 1 takes its branch to "$exit end_a": the
# ending, the exit count 1, and the title again after the ending's 20 s.
#   GameScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
cat > "$work/timeline.txt" <<'TL'
9500 down 13
9600 up 13
11000 probe game game/uid
11000 probe game game/chaptor/title
11000 probe page exec_ptr/lineno
12000 capture page1
13000 down 13
13100 up 13
14000 probe page exec_ptr/lineno
16000 click 400 300
17000 probe page exec_ptr/lineno
19000 down 13
19100 up 13
21000 capture menu
21000 probe global exitcount
# Item 1 is the middle one of the column.
22000 click 400 282
24000 probe game game/chaptor/title
30000 capture ending
35000 probe global exitcount
62000 capture title
70000 answer ok
70000 close
TL
"$DRIVER" --wall-time 1704067200 "$work/title" "$work/timeline.txt" "$work/out" > "$work/stdout.txt" 2> "$work/stderr.txt"
code=$?
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout.txt"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }
[ "$code" = 0 ] || fail "driver exit $code"
# Every probe in order, then nothing but the closing question: no error box.
expected="probe	game	game/uid	7689C00001DA3C45
probe	game	game/chaptor/title	第一章　試しの浜
probe	page	exec_ptr/lineno	3
probe	page	exec_ptr/lineno	5
probe	page	exec_ptr/lineno	6
probe	global	exitcount	(none)
probe	game	game/chaptor/title	浜の先
probe	global	exitcount	1
box	Zelvaran体験版	終了してもよろしいですか？
exit	0"
[ "$(cat "$work/stdout.txt")" = "$expected" ] || fail "output differs from
$expected"
ls "$work/out/data/"*/*/auto*.sav > /dev/null 2>&1 || fail "no automatic save"
pixel() { python3 "$HERE/png_pixel.py" "$work/out/$1.png" "$2" "$3"; }
near() { # near NAME X Y RRGGBB TOLERANCE
  python3 - "$(pixel "$1" "$2" "$3")" "$4" "$5" <<'PY'
import sys
a, b, t = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.exit(0 if all(abs(int(a[i:i + 2], 16) - int(b[i:i + 2], 16)) <= t for i in (0, 2, 4)) else 1)
PY
}
# Expected colours from the fixture's flat pictures: the choice items'
# pattern 0 (ids 3 and 1) and the disabled pattern 4 (id 2), opaque, in a
# column of 60-high items 96 apart from y 156, 420 wide from x 190; the
# notice's frame in the top right corner, right of its text (its border,
# inside the screen).
near menu 600 160 404080 0 || fail "item 3 $(pixel menu 600 160)"
near menu 600 256 404080 0 || fail "item 1 $(pixel menu 600 256)"
near menu 600 352 505050 0 || fail "item 2 $(pixel menu 600 352)"
near menu 400 130 000000 0 || fail "above the column $(pixel menu 400 130)"
near menu 795 35 102040 0 || fail "notice $(pixel menu 795 35)"
# The ending and the title are JPEG pictures: within their coding error.
near ending 400 300 00C000 8 || fail "ending $(pixel ending 400 300)"
near title 400 300 0000C0 8 || fail "title $(pixel title 400 300)"
echo "PASS"
