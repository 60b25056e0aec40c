#!/usr/bin/env bash
# End-to-end: the driver's dialog and menubar verbs on the fixture title.
# In the game the menu bar reports its items' states and opens the
# configuration sheet; the sheet's track bar (clamped to its range), check
# box (on a page turned to) and list change the configuration at once, and
# Cancel puts back what the sheet found (the defaults the player sets:
# alpha 200, "readonly", "normal"); OK keeps a change. Mute checks its
# item. A dialog step with no dialog open, or a menu path that names
# nothing, fails the run.
#   DialogScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
cat > "$work/timeline.txt" <<'TL'
9500 down 13
9600 up 13
11000 menubar ゲーム/最後のオートセーブまで戻る status
11000 menubar 表示/画面モード/ウィンドウ status
# The caption as the menu has it, or without its marks.
11100 menubar ファイル(&F)/設定(&C)...
12000 dialog 1103 slider 300
12000 dialog 1200 check 0
12000 dialog 1101 select 2
12500 probe config view/textwindow_alpha
12500 probe config control/message_skip
12500 probe config view/screen_effect
12600 dialog 1103 cancel
13500 probe config view/textwindow_alpha
13500 probe config control/message_skip
13500 probe config view/screen_effect
13600 menubar ファイル/設定
14000 dialog 1402 slider -5
14100 dialog 1402 ok
15000 probe config sound/se
# A menu step takes about 300 ms to reach its item (the bar comes after
# 200 ms in the band): the state is read once the choice was handled.
15100 menubar サウンド/消音
15800 menubar サウンド/消音 status
16500 answer ok
16500 close
TL
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout.txt"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }
run() { # run TIMELINE OUT
  "$DRIVER" --wall-time 1704067200 "$work/title" "$1" "$2" > "$work/stdout.txt" 2> "$work/stderr.txt"
}
run "$work/timeline.txt" "$work/out"
code=$?
[ "$code" = 0 ] || fail "driver exit $code"
expected="menubar	ゲーム/最後のオートセーブまで戻る	disabled	unchecked
menubar	表示/画面モード/ウィンドウ	enabled	checked
menubar	ファイル(&F)/設定(&C)...	chosen
dialog	1103	slider	255
dialog	1200	check	0
dialog	1101	select	2
probe	config	view/textwindow_alpha	255
probe	config	control/message_skip	all
probe	config	view/screen_effect	none
dialog	1103	cancel	pressed
probe	config	view/textwindow_alpha	200
probe	config	control/message_skip	readonly
probe	config	view/screen_effect	normal
menubar	ファイル/設定	chosen
dialog	1402	slider	-5
dialog	1402	ok	pressed
probe	config	sound/se	-5
menubar	サウンド/消音	chosen
menubar	サウンド/消音	enabled	checked
box	Zelvaran体験版	終了してもよろしいですか？
exit	0"
[ "$(cat "$work/stdout.txt")" = "$expected" ] || fail "output differs from
$expected"

# Steps that cannot act fail the run after their wait, naming the line.
printf '9500 down 13\n9600 up 13\n11000 dialog 1103 ok\n' > "$work/nodialog.txt"
run "$work/nodialog.txt" "$work/out2"
[ $? = 1 ] || fail "a dialog step without a dialog passed"
grep -q "^line 3: dialog 1103: no dialog with that item" "$work/stderr.txt" || fail "no message for the dialog step"
printf '9500 down 13\n9600 up 13\n11000 menubar ファイル/無い項目\n' > "$work/nomenu.txt"
run "$work/nomenu.txt" "$work/out3"
[ $? = 1 ] || fail "a menu path naming nothing passed"
grep -q "^line 3: menubar ファイル/無い項目" "$work/stderr.txt" || fail "no message for the menu step"
echo "PASS"
