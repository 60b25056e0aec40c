#!/usr/bin/env bash
# End-to-end: a quick load during a game. The quick-save button saves the
# second page (line 5); after a click on to the third page (line 6) the
# quick-load button asks, Yes loads: the run ends, fades and goes on from
# the saved page without passing the title, and no ending is counted. With
# the quick save unreadable (mode 200) or too large, the quick-load button
# says the load failed and the game stays on its page.
#   LoadScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
# The fixture's layout: quick-save and quick-load buttons at (622..642,
# 560..580) and (644..664, 560..580); the question's Yes button at the left
# of its pair, (444..504, 325..345) for this text.
cat > "$work/timeline.txt" <<'TL'
9500 down 13
9600 up 13
13000 down 13
13100 up 13
15000 click 632 570
17000 click 400 300
18000 probe page exec_ptr/lineno
19000 click 654 570
20000 capture ask
20000 click 474 335
20600 capture fading
24000 capture after
24000 probe page exec_ptr/lineno
24000 probe global exitcount
30000 answer ok
30000 close
TL
"$DRIVER" --wall-time 1704067200 "$work/title" "$work/timeline.txt" "$work/out" > "$work/stdout.txt" 2> "$work/stderr.txt"
code=$?
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout.txt"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }
[ "$code" = 0 ] || fail "driver exit $code"
expected="probe	page	exec_ptr/lineno	6
probe	page	exec_ptr/lineno	5
probe	global	exitcount	(none)
box	Zelvaran体験版	終了してもよろしいですか？
exit	0"
[ "$(cat "$work/stdout.txt")" = "$expected" ] || fail "output differs from
$expected"
ls "$work/out/data/"*/*/qsave01.sav > /dev/null 2>&1 || fail "no quick save"
pixel() { python3 "$HERE/png_pixel.py" "$work/out/$1.png" "$2" "$3"; }
# The question's frame (the fixture's flat 102040) stands at the centre.
[ "$(pixel ask 400 300)" = "102040" ] || fail "no question: $(pixel ask 400 300)"
# During the fade and after it: never the title's blue in the middle.
for f in fading after; do
  [ "$(pixel "$f" 400 300)" = "000000" ] || fail "$f: $(pixel "$f" 400 300) in the middle"
done

# A quick save that cannot be loaded: one made mode 200 or 000 by its
# owner, and one grown past the save's bound (64 MiB and a byte, sparse).
# The button is enabled for each (a quick save is there), and tells
# that the load failed (that the file cannot be read, or that it may be
# damaged), asks nothing and leaves the game on its page. The player is
# another account where the superuser runs this (whom the mode does not
# stop), with its own copy of the driver, the title and the saves in a
# folder made for the case (a quick save too large is refused whoever
# reads it: where no other account can be had, that case runs as this one).
. "$HERE/OtherAccountCopy.sh"
. "$HERE/../../../tests/support/SkippedCases.sh"
kinds="unreadable-200 unreadable-000 too-large"
account_player "$DRIVER" title
case $? in
  1) skip_case "a quick save its owner cannot read (needs setpriv)"; kinds=too-large ;;
  2) fail "no folder, driver or title for the case that another account can enter" ;;
esac
cat > "$case_dir/unread.txt" <<'TL'
9500 down 13
9600 up 13
13000 down 13
13100 up 13
15000 probe page exec_ptr/lineno
16000 click 654 570
19000 probe page exec_ptr/lineno
20000 answer ok
20000 close
TL
chmod 644 "$case_dir/unread.txt"
for kind in $kinds; do
  out="$case_dir/out-$kind"
  rm -rf "$out"
  cp -r "$work/out" "$out" || fail "$kind: the saves could not be copied"
  [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$out"
  quick="$(ls "$out"/data/*/*/qsave01.sav)"
  case "$kind" in
    unreadable-200) chmod 200 "$quick"; told='ロードに失敗しました。\nファイルを読み込めません' ;;
    unreadable-000) chmod 000 "$quick"; told='ロードに失敗しました。\nファイルを読み込めません' ;;
    too-large) truncate -s 67108865 "$quick"; told='ロードに失敗しました。\nファイルが壊れている可能性があります' ;;
  esac
  "${player[@]}" "$driver" --shown --wall-time 1704067200 "$case_dir/title" "$case_dir/unread.txt" "$out" \
    > "$work/stdout.txt" 2> "$work/stderr.txt"
  code=$?
  [ "$code" = 0 ] || fail "$kind: driver exit $code"
  grep -qxF "$(printf 'shown\tnotice\t%s' "$told")" "$work/stdout.txt" ||
    fail "$kind: the quick load did not tell that the load failed"
  grep -q "$(printf '^shown\tquestion')" "$work/stdout.txt" && fail "$kind: the quick load asked"
  [ "$(grep -c "$(printf '^probe\tpage\texec_ptr/lineno\t5$')" "$work/stdout.txt")" = 2 ] ||
    fail "$kind: the game left its page"
done

# A read-only quick save (mode 444) is a quick save as any other: on to the
# third page (line 6), the quick-load button asks, and Yes loads the saved
# second page (line 5) back.
cat > "$case_dir/readonly.txt" <<'TL'
9500 down 13
9600 up 13
13000 down 13
13100 up 13
15000 click 400 300
16000 probe page exec_ptr/lineno
17000 click 654 570
18000 click 474 335
23000 probe page exec_ptr/lineno
30000 answer ok
30000 close
TL
chmod 644 "$case_dir/readonly.txt"
out="$case_dir/out-read-only"
rm -rf "$out"
cp -r "$work/out" "$out" || fail "read-only: the saves could not be copied"
[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$out"
chmod 444 "$(ls "$out"/data/*/*/qsave01.sav)"
"${player[@]}" "$driver" --shown --wall-time 1704067200 "$case_dir/title" "$case_dir/readonly.txt" "$out" \
  > "$work/stdout.txt" 2> "$work/stderr.txt"
code=$?
[ "$code" = 0 ] || fail "read-only: driver exit $code"
grep -qxF "$(printf 'shown\tquestion\tクイックセーブデータ 1番をロードします。\\nよろしいですか？')" "$work/stdout.txt" ||
  fail "read-only: the quick load did not ask"
grep -q "$(printf '^shown\tnotice\tロードに失敗')" "$work/stdout.txt" && fail "read-only: the quick load failed"
[ "$(grep "$(printf '^probe\tpage\texec_ptr/lineno\t')" "$work/stdout.txt" | cut -f4 | tr '\n' ' ')" = "6 5 " ] ||
  fail "read-only: not loaded back from the third page to the second"
end_scenario
