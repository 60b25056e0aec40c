#!/usr/bin/env bash
# End-to-end: save and load through the game. A small script (written over
# the fixture's) sets a local variable "hp" and a global "clear", shows
# "page one" and asks for the save screen: page 1, slot 12, Yes; a right
# click closes the screen, and the game is quit by its close question. A
# fresh run on the same folders sees "clear" = 9 and takes the script's
# second road: "hp" = 1, "page two", then the load screen, which opens on
# page 1. Two copies of slot 12, one with a header byte and one with a body
# byte flipped, sit in slots 13 and 14: the first shows only its number;
# choosing either shows the failure notice and the game stays on "page two"
# with hp = 1. Loading slot 12 brings back the saved game: hp = 5, its
# history ("page one"), and the script goes on from the save (page three).
# A third run finds slot 12 of mode 000: the load refuses it with a notice,
# and a save into it asks the overwrite question before it saves over it.
#   SaveLoadScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
data="$work/title/data.qvd"
# ASCII only, so no CP932 is needed here but the continuation mark (81 AB).
printf '%%line%%,%%seq%%,%%bg%%,%%music%%,%%name%%,%%text%%,%%voice%%\r\n1,@t02_entory_trial_web,,,,,\r\n2,"$cmp clear,==,9",,,,,\r\n\x81\xab,$true,,,,,\r\n\x81\xab,$go second,,,,,\r\n3,"$fset hp,5",,,,,\r\n4,"$fset clear,9",,,,,\r\n5,,,,,page one,\r\n6,$request save,,,,,\r\n7,$request_proc,,,,,\r\n8,,,,,page three,\r\n9,*second,,,,,\r\n10,"$fset hp,1",,,,,\r\n11,,,,,page two,\r\n12,$request load,,,,,\r\n13,$request_proc,,,,,\r\n14,,,,,page four,\r\n' > "$data/t02_entory_trial_web.csv"
printf '%%name%%,%%type%%,%%default%%\r\nhp,l,0\r\nclear,g,0\r\n' > "$data/_variable.csv"

fail() { echo "FAIL: $*"; for f in "$work"/stdout*.txt "$work"/stderr*.txt; do echo "--- $f"; cat "$f"; done; exit 1; }
pixel() { python3 "$HERE/png_pixel.py" "$work/out/$1.png" "$2" "$3"; }

# The fixture's save screen: page buttons 50 x 30 from (10, 550), 60 apart;
# slots 240 x 80 in a grid of 250 x 90 cells from (20, 60), two a row, the
# thumbnail at (4, 4)-(84, 64) of the slot; the question's Yes button at
# (388..448, 310..330) for these texts. Enter leaves the title at 9500 ms.
cat > "$work/save.txt" <<'TL'
9500 down 13
9600 up 13
12000 probe page exec_ptr/lineno
12000 probe game flags/hp
12000 probe global flags/clear
13000 down 13
13100 up 13
15000 click 95 565
16000 click 390 100
17000 click 418 320
18300 capture saved
20000 down 2
20100 up 2
23000 probe page exec_ptr/lineno
25000 answer ok
25000 close
TL
"$DRIVER" --wall-time 1704067200 "$work/title" "$work/save.txt" "$work/out" > "$work/stdout1.txt" 2> "$work/stderr1.txt"
code=$?
[ "$code" = 0 ] || fail "first run: driver exit $code"
expected="probe	page	exec_ptr/lineno	5
probe	game	flags/hp	5
probe	global	flags/clear	9
probe	page	exec_ptr/lineno	8
box	Zelvaran体験版	終了してもよろしいですか？
exit	0"
[ "$(cat "$work/stdout1.txt")" = "$expected" ] || fail "first run differs from
$expected"
# The notice "saved" (the fixture's popup frame 102040) in the top right.
[ "$(pixel saved 795 25)" = "102040" ] || fail "no notice after saving: $(pixel saved 795 25)"
saves="$(dirname "$(find "$work/out/data" -name save12.sav | head -n 1)")"
[ -f "$saves/save12.sav" ] || fail "no save12.sav"

# Slot 13: a header byte flipped; slot 14: the body's first byte flipped
# (the body's stored size is the 32-bit number at 540, the body ends the
# file).
python3 - "$saves" <<'PY' || fail "copies"
import sys
d = sys.argv[1]
b = open(d + "/save12.sav", "rb").read()
h = bytearray(b); h[4] ^= 0x20
open(d + "/save13.sav", "wb").write(h)
stored = int.from_bytes(b[540:544], "little")
x = bytearray(b); x[len(x) - stored] ^= 0xFF
open(d + "/save14.sav", "wb").write(x)
PY

cat > "$work/load.txt" <<'TL'
9500 down 13
9600 up 13
12000 probe page exec_ptr/lineno
12000 probe game flags/hp
12000 history
13000 down 13
13100 up 13
15000 capture load
15000 click 140 190
15800 capture notice13
18000 click 390 190
19500 capture notice14
21000 probe page exec_ptr/lineno
21000 probe game flags/hp
21000 click 390 100
22000 click 418 320
26000 probe page exec_ptr/lineno
26000 probe game flags/hp
26000 probe global flags/clear
26000 history
28000 answer ok
28000 close
TL
"$DRIVER" --wall-time 1704067200 "$work/title" "$work/load.txt" "$work/out" > "$work/stdout2.txt" 2> "$work/stderr2.txt"
code=$?
[ "$code" = 0 ] || fail "second run: driver exit $code"
# Before the load: the second road's page and value, its own history; the
# refused copies change nothing; after it: the saved game's values and
# history, going on from the save to page three.
expected="probe	page	exec_ptr/lineno	11
probe	game	flags/hp	1
history	1	page two
probe	page	exec_ptr/lineno	11
probe	game	flags/hp	1
probe	page	exec_ptr/lineno	8
probe	game	flags/hp	5
probe	global	flags/clear	9"
[ "$(head -n 8 "$work/stdout2.txt")" = "$expected" ] || fail "second run differs from
$expected"
sed -n 9p "$work/stdout2.txt" | grep -qE '^history	[0-9]+	page one$' || fail "history not loaded"
[ "$(tail -n 2 "$work/stdout2.txt")" = "box	Zelvaran体験版	終了してもよろしいですか？
exit	0" ] || fail "second run: no quit question or an error box"
# The load screen on page 1: slot 12 (and 14, whose header reads) with its
# thumbnail, slot 13 bare (the slot's flat colour where the thumbnail
# would be), page button 1 lit.
[ "$(pixel load 310 90)" != "303060" ] || fail "slot 12 without thumbnail"
[ "$(pixel load 310 180)" != "303060" ] || fail "slot 14 without thumbnail"
[ "$(pixel load 60 180)" = "303060" ] || fail "slot 13 shows more than its number: $(pixel load 60 180)"
[ "$(pixel load 95 565)" = "006060" ] || fail "not on page 1: $(pixel load 95 565)"
# Each refused copy: the failure notice, the screen still there.
for f in notice13 notice14; do
  [ "$(pixel "$f" 795 25)" = "102040" ] || fail "$f: no notice $(pixel "$f" 795 25)"
  [ "$(pixel "$f" 60 100)" = "303060" ] || fail "$f: the screen is gone $(pixel "$f" 60 100)"
done

# Slot 12 made mode 000 by its owner: the load screen refuses it with the
# notice of a load that fails, and a save into it from the menu bar asks
# the overwrite question first; Yes saves over it, and the new save reads.
# The player is another account where the superuser runs this (whom the
# mode does not stop), with its own copy of the driver, the title and the
# saves in a folder made for the case.
. "$HERE/OtherAccountCopy.sh"
. "$HERE/../../../tests/support/SkippedCases.sh"
account_player "$DRIVER" title out
case $? in
  1) skip_case "a save its owner cannot read (needs setpriv)"; end_scenario ;;
  2) fail "no folder, driver, title or saves for the case that another account can enter" ;;
esac
[ ${#player[@]} = 0 ] || chown -R 65534:65534 "$case_dir/title" "$case_dir/out"
unread="$(dirname "$(find "$case_dir/out/data" -name save12.sav | head -n 1)")/save12.sav"
chmod 000 "$unread"
cat > "$case_dir/unread.txt" <<'TL'
9500 down 13
9600 up 13
13000 down 13
13100 up 13
15000 click 390 100
17000 down 2
17100 up 2
19000 menubar ファイル/セーブ
21000 click 390 100
22000 click 418 320
24000 answer ok
24000 close
TL
chmod 644 "$case_dir/unread.txt"
"${player[@]}" "$driver" --shown --wall-time 1704067200 "$case_dir/title" "$case_dir/unread.txt" "$case_dir/out" \
  > "$work/stdout3.txt" 2> "$work/stderr3.txt"
code=$?
[ "$code" = 0 ] || fail "third run: driver exit $code"
shown() { grep -qxF "$(printf 'shown\t%s\t%s' "$1" "$2")" "$work/stdout3.txt"; }
shown notice 'ロードに失敗しました。\nファイルを読み込めません' || fail "third run: the load did not tell it cannot read the save"
grep -q "$(printf '^shown\tquestion\tロードしてもよろしいですか？')" "$work/stdout3.txt" && fail "third run: the load asked"
shown question '上書きセーブしてもよろしいですか？' || fail "third run: the save did not ask the overwrite question"
grep -q "$(printf '^shown\tquestion\tセーブしてもよろしいですか？')" "$work/stdout3.txt" &&
  fail "third run: the save took the slot for an empty one"
shown notice 'セーブしました。' || fail "third run: no save over the slot"
"${player[@]}" test -r "$unread" || fail "third run: the new save cannot be read"
end_scenario
