#!/usr/bin/env bash
# End-to-end: the driver's test title menu. With "--title-results 7,14" the
# first press at the fixture title answers 7 (a fade, then the title
# again: no game starts), the second 14 (the player released, the game
# ends by itself with exit 0 before the timeline's last step).
#   TitleResultsScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
cat > "$work/timeline.txt" <<'TL'
10500 down 13
10600 up 13
13000 probe page exec_ptr/lineno
18000 down 13
18100 up 13
40000 probe root app/productname
TL
"$DRIVER" --title-results 7,14 "$work/title" "$work/timeline.txt" "$work/out" > "$work/stdout.txt" 2> "$work/stderr.txt"
code=$?
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout.txt"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }
[ "$code" = 0 ] || fail "driver exit $code"
grep -qx "probe	page	exec_ptr/lineno	3" "$work/stdout.txt" && fail "result 7 started a game"
grep -q "^probe	page	exec_ptr/lineno" "$work/stdout.txt" || fail "no probe after the first press"
grep -q "^probe	root	app/productname" "$work/stdout.txt" && fail "the game still ran after result 14"
grep -qx "exit	0" "$work/stdout.txt" || fail "no exit line"
# A bad list is a usage error.
"$DRIVER" --title-results 7,x "$work/title" "$work/timeline.txt" "$work/out" > /dev/null 2>&1
[ $? = 2 ] || fail "a bad result list was accepted"
echo "PASS"
