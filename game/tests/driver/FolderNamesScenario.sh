#!/usr/bin/env bash
# End-to-end: a home whose path holds what Shift-JIS cannot (letters
# outside it, a wave dash and a minus sign whose round trip through it
# gives other characters, Korean, Vietnamese, a character outside the
# basic plane, kanji and katakana whose second byte is 0x5C, bytes that are
# not UTF-8, backslashes, which are characters of a name here, one name
# "x\..\..\esc", 45 Korean letters), with the driver's XDG folders inside
# it, and a save folder typed into the settings sheet with a long name
# (four names of 85 Korean letters, over 2,048 bytes as the engine spells
# it) that ends in 表. Three starts on the same folders: the first saves
# into slot 12 of the save folder under the home and quits; the second
# finds the settings and the global save there, loads slot 12 from the
# load screen (hp 5 again), types the other folder into the sheet, saves
# slot 12 there and quits; the third finds that folder through the
# settings file, loads slot 12 from it and shows the folder in the sheet's
# box as it was typed. Then two starts with the desktop's own XDG folders,
# each ending in a character whose second byte is 0x5C (…/機能, …/代表,
# …/十, the home …/ソ): a save, and the load of it. Nothing is made beside
# the folders.
#   FolderNamesScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
data="$work/title/data.qvd"
# The script of the save and load scenario: the first road sets hp and the
# global clear, shows page one and asks for the save screen; the second
# (clear = 9) sets hp = 1, shows page two and asks for the load screen.
printf '%%line%%,%%seq%%,%%bg%%,%%music%%,%%name%%,%%text%%,%%voice%%\r\n1,@t02_entory_trial_web,,,,,\r\n2,"$cmp clear,==,9",,,,,\r\n\x81\xab,$true,,,,,\r\n\x81\xab,$go second,,,,,\r\n3,"$fset hp,5",,,,,\r\n4,"$fset clear,9",,,,,\r\n5,,,,,page one,\r\n6,$request save,,,,,\r\n7,$request_proc,,,,,\r\n8,,,,,page three,\r\n9,*second,,,,,\r\n10,"$fset hp,1",,,,,\r\n11,,,,,page two,\r\n12,$request load,,,,,\r\n13,$request_proc,,,,,\r\n14,,,,,page four,\r\n' > "$data/t02_entory_trial_web.csv"
printf '%%name%%,%%type%%,%%default%%\r\nhp,l,0\r\nclear,g,0\r\n' > "$data/_variable.csv"

top="jürgen ゆき〜 −5 문서"
middle="Tài liệu 𠮷野 表示ソフト"
bad="$(printf 'bad\377\376')"
slash='a\b'
climb='x\..\..\esc'
korean() { local name="" i; for ((i = 0; i < $1; i++)); do name+="저"; done; printf '%s' "$name"; }
k45="$(korean 45)"
k85="$(korean 85)"
home="$work/$top/$middle/$bad/$slash/$climb/$k45"
sheet="$work/$top/$k85/$k85/$k85/$k85/予定表"
mkdir -p "$home" "$sheet"
game="Ondrel Soft/Zelvaran体験版"

fail() { echo "FAIL: $*"; for f in "$work"/stdout*.txt "$work"/stderr*.txt; do echo "--- $f"; cat "$f"; done; exit 1; }
run() { # run N TIMELINE
  "$DRIVER" --wall-time 1704067200 "$work/title" "$2" "$home" > "$work/stdout$1.txt" 2> "$work/stderr$1.txt"
  local code=$?
  [ "$code" = 0 ] || fail "run $1: driver exit $code"
}
# Nothing beside the folders the desktop named: the top holds the middle
# and the typed folder's first name, each folder on the way one name.
only() { # only WHAT FOLDER NAME: the folder holds that one name
  [ "$(ls -A "$2")" = "$3" ] || fail "$1: beside $3: $(ls -A "$2" | od -c | head -3)"
}
beside() {
  [ "$(ls -A "$work/$top" | LC_ALL=C sort | tr '\n' '|')" = "$(printf '%s\n' "$middle" "$k85" | LC_ALL=C sort | tr '\n' '|')" ] ||
    fail "$1: beside the top's folders: $(ls -A "$work/$top")"
  only "$1" "$work/$top/$middle" "$bad"
  only "$1" "$work/$top/$middle/$bad" "$slash"
  only "$1" "$work/$top/$middle/$bad/$slash" "$climb"
  only "$1" "$work/$top/$middle/$bad/$slash/$climb" "$k45"
  only "$1" "$work/$top/$k85" "$k85"
  only "$1" "$work/$top/$k85/$k85" "$k85"
  only "$1" "$work/$top/$k85/$k85/$k85" "$k85"
  only "$1" "$work/$top/$k85/$k85/$k85/$k85" 予定表
  [ "$(ls -A "$work" | grep -cv -e '^title$' -e '^stdout' -e '^stderr' -e '^run' -e '^desktop$' -e "^$top\$")" = 0 ] ||
    fail "$1: beside the top: $(ls -A "$work")"
}
quit="box	Zelvaran体験版	終了してもよろしいですか？
exit	0"

# The first road's save, slot 12 on the save screen's second page (the
# save and load scenario's places), then the quit.
cat > "$work/run1.txt" <<'TL'
9500 down 13
9600 up 13
13000 down 13
13100 up 13
15000 click 95 565
16000 click 390 100
17000 click 418 320
20000 down 2
20100 up 2
23000 probe page exec_ptr/lineno
25000 answer ok
25000 close
TL
run 1 "$work/run1.txt"
[ "$(cat "$work/stdout1.txt")" = "probe	page	exec_ptr/lineno	8
$quit" ] || fail "run 1 differs"
[ -f "$home/data/$game/save12.sav" ] || fail "run 1: no save12.sav in the home's save folder"
[ -f "$home/config/$game/config.cfg" ] || fail "run 1: no settings in the home's settings folder"
beside "run 1"

# The load, the typed folder, the save into it.
cat > "$work/run2.txt" <<TL
9500 down 13
9600 up 13
12000 probe game flags/hp
13000 down 13
13100 up 13
15000 click 390 100
16000 click 418 320
20000 probe page exec_ptr/lineno
20000 probe game flags/hp
20500 menubar ファイル/設定
21500 dialog 1305 check 1
21700 dialog 1307 type $sheet
21900 dialog 1307 ok
23000 menubar ファイル/セーブ
24500 click 95 565
25500 click 390 100
26500 click 418 320
29000 down 2
29100 up 2
31000 answer ok
31000 close
TL
run 2 "$work/run2.txt"
[ "$(cat "$work/stdout2.txt")" = "probe	game	flags/hp	1
probe	page	exec_ptr/lineno	8
probe	game	flags/hp	5
menubar	ファイル/設定	chosen
dialog	1305	check	1
dialog	1307	type	$sheet
dialog	1307	ok	pressed
menubar	ファイル/セーブ	chosen
$quit" ] || fail "run 2 differs"
[ -f "$sheet/save12.sav" ] || fail "run 2: no save12.sav in the typed folder"
[ -f "$sheet/gsave.dat" ] || fail "run 2: the global save did not follow the typed folder"
beside "run 2"

# The save of the first run loaded back through the title's load screen,
# and the game's end.
cat > "$work/run-load.txt" <<'TL'
9500 down 13
9600 up 13
12000 probe game flags/hp
13000 down 13
13100 up 13
15000 click 390 100
16000 click 418 320
20000 probe page exec_ptr/lineno
20000 probe game flags/hp
TL
quitLines='23000 answer ok
23000 close'

# The typed folder found again through the settings file.
{
  cat "$work/run-load.txt"
  printf '%s\n' '20500 menubar ファイル/設定' '21500 dialog 1307 shown' '21700 dialog 1307 cancel' "$quitLines"
} > "$work/run3.txt"
run 3 "$work/run3.txt"
[ "$(cat "$work/stdout3.txt")" = "probe	game	flags/hp	1
probe	page	exec_ptr/lineno	8
probe	game	flags/hp	5
menubar	ファイル/設定	chosen
dialog	1307	shown	$sheet/
dialog	1307	cancel	pressed
$quit" ] || fail "run 3 differs"
beside "run 3"

# The desktop's own folders, each ending in a character whose second byte
# is 0x5C: the game's folders go inside them, nothing beside them, and the
# home is left alone.
desk="$work/desktop"
data="$desk/機能"
config="$desk/代表"
state="$desk/十"
deskHome="$desk/ソ"
mkdir -p "$data" "$config" "$state" "$deskHome" "$desk/out"
runDesktop() { # runDesktop N TIMELINE
  HOME="$deskHome" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$state" \
    "$DRIVER" --desktop-folders --wall-time 1704067200 "$work/title" "$2" "$desk/out" \
    > "$work/stdout$1.txt" 2> "$work/stderr$1.txt"
  local code=$?
  [ "$code" = 0 ] || fail "run $1: driver exit $code"
}
inside() {
  [ "$(ls -A "$desk" | LC_ALL=C sort | tr '\n' '|')" = "$(printf '%s\n' out 機能 代表 十 ソ | LC_ALL=C sort | tr '\n' '|')" ] ||
    fail "$1: beside the desktop's folders: $(ls -A "$desk")"
  only "$1" "$data" "Ondrel Soft"
  only "$1" "$config" "Ondrel Soft"
  [ -z "$(ls -A "$state")" ] || only "$1" "$state" "Ondrel Soft"
  [ -z "$(ls -A "$deskHome")" ] || fail "$1: in the home: $(ls -A "$deskHome")"
}
runDesktop 4 "$work/run1.txt"
[ "$(cat "$work/stdout4.txt")" = "probe	page	exec_ptr/lineno	8
$quit" ] || fail "run 4 differs"
[ -f "$data/$game/save12.sav" ] || fail "run 4: no save12.sav in XDG_DATA_HOME"
[ -f "$config/$game/config.cfg" ] || fail "run 4: no settings in XDG_CONFIG_HOME"
inside "run 4"

# The save loaded back from there.
{
  cat "$work/run-load.txt"
  printf '%s\n' "$quitLines"
} > "$work/run5.txt"
runDesktop 5 "$work/run5.txt"
[ "$(cat "$work/stdout5.txt")" = "probe	game	flags/hp	1
probe	page	exec_ptr/lineno	8
probe	game	flags/hp	5
$quit" ] || fail "run 5 differs"
inside "run 5"
echo "PASS"
