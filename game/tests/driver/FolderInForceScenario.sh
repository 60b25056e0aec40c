#!/usr/bin/env bash
# End-to-end: a save folder that comes into force during a session keeps
# what it holds (the game's entry on the fixture title, the driver on its
# clock, the settings sheet through the menu bar).
#   FolderInForceScenario.sh <vesk-game-driver> <vesk-fixture-title>
# First a session plays in the custom folder X to the menu (line 6), where
# it leaves read marks to line 7 (as a longer play would) and the hero's
# names, and is left suspended.
# 1. The folder left at start (its lock file in the way) and confirmed
#    unchanged in the sheet once the lock file is gone: the default folder
#    stays in force. X's global save and suspended game stay as they were;
#    the next start takes X again and reads its marks, names and game.
# 2. A move through the sheet from the default folder onto X: the session
#    takes X's global save (marks to line 7, the hero's names) and is told
#    so; its own (marks to line 3, other names) stay in the default folder.
#    The next start in X reads X's; one in the default folder reads the
#    session's.
set -u
DRIVER="$1"
FIXTURE="$2"
# The custom folder must be usable: on a disk, not in memory.
work="$(mktemp -d -p "$PWD")"
trap 'rm -rf "$work"' EXIT
case "$(stat -f -c %T "$work")" in
  tmpfs|ramfs) echo "SKIP: no folder on a disk for a custom save folder"; exit 77 ;;
esac
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
out="$work/out"
x="$out/x"
default="$out/data/Ondrel Soft/Zelvaran体験版"
settings="$out/config/Ondrel Soft/Zelvaran体験版/config.cfg"
lockname=.vesk-ZelvaranTrialWeb_APP.lock
label=labels/t02_entory_trial_web
last=""
fail() { echo "FAIL: $*"; echo "--- stdout ($last)"; cat "$work/$last.stdout"; echo "--- stderr"; cat "$work/$last.stderr"; exit 1; }
run() { # NAME [OPTIONS...]: the timeline $work/NAME.txt over $out
  last="$1"
  local name="$1"
  shift
  "$DRIVER" --wall-time 1704067200 "$@" "$work/title" "$work/$name.txt" "$out" > "$work/$name.stdout" 2> "$work/$name.stderr" ||
    fail "$name: driver exit $?"
}
said() { grep -qxF "$(printf "$2")" "$work/$1.stdout"; }
savedest() { sed -i "s|^savedest=.*|savedest=$1\r|" "$settings"; }
# What lies in a folder: every name with its kind and size, and the bytes of
# every file.
snapshot() {
  (cd "$1" && find . -printf '%p %y %s\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# The fixture's pages: Enter leaves the title (line 3), Enter (line 5), a
# click (line 6), Enter (the menu, the page still on line 6).
to_the_menu='9500 down 13
9600 up 13
13000 down 13
13100 up 13
16000 click 400 300
19000 down 13
19100 up 13'
to_line_3='9500 down 13
9600 up 13'
# The next start: the suspended game continued from the title.
cat > "$work/next.txt" <<TL
9500 down 13
9600 up 13
14000 probe global $label
14000 probe global namemod/last_enter/first
14000 probe global namemod/last_enter/last
14000 probe page exec_ptr/lineno
15000 answer ok
15000 close
TL

# X's own play: marks to line 7, the hero named, the game suspended on line 6.
first_session() {
  rm -rf "$out"
  mkdir -p "$x" "$(dirname "$settings")"
  printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$x" > "$settings"
  cat > "$work/x.txt" <<TL
$to_the_menu
21000 set global $label 7
21000 set global namemod/last_enter/first 浜辺
21000 set global namemod/last_enter/last 渚
21500 probe global $label
22000 answer ok
22000 close
TL
  run x
  said x "probe\tglobal\t$label\t7" || fail "X's session has not its marks to line 7"
  ls "$x"/abort*.sav > /dev/null 2>&1 || fail "no suspended game in X"
  [ -f "$x/gsave.dat" ] || fail "no global save in X"
}

# 1. The folder left at start, confirmed unchanged.
first_session
# Another program's folder at the lock's name (the lock file the first session left
# replaced).
rm -f "$x/$lockname"
mkdir "$x/$lockname"
before="$(snapshot "$x" | grep -v "$lockname")"
cat > "$work/unchanged.txt" <<TL
$to_line_3
11000 set global namemod/last_enter/first 砂浜
11500 remove x/$lockname
12000 menubar ファイル/設定
12500 tab 2
12600 dialog 1307 shown
12700 dialog 1307 ok
13500 probe global $label
13500 probe global namemod/last_enter/first
14000 answer ok
14000 close
TL
run unchanged
said unchanged "box\tエラー\t設定ファイルで指定されたセーブデータの保存先フォルダが使えません。\\\\n\t$x\\\\n\t(ロックファイルが使えません: $lockname: Is a directory)\\\\nかわりに次のフォルダにセーブします。\\\\n\t$default/" ||
  fail "unchanged: the start did not leave X"
said unchanged "dialog\t1307\tshown\t$default/" || fail "unchanged: the sheet does not show the default folder"
[ "$(grep -c '^box' "$work/unchanged.stdout")" = 2 ] || fail "unchanged: a box more than the start's and the quit's"
said unchanged "probe\tglobal\t$label\t3" || fail "unchanged: the session's marks changed"
said unchanged "probe\tglobal\tnamemod/last_enter/first\t砂浜" || fail "unchanged: the session's name changed"
[ "$(snapshot "$x")" = "$before" ] || fail "unchanged: X changed"
ls "$default"/abort*.sav > /dev/null 2>&1 || fail "unchanged: the session's game is not suspended in the default folder"
grep -q "^savedest=$x" "$settings" || fail "unchanged: the settings no longer name X"
# The next start takes X again: its marks, names and suspended game.
run next --title-results 2
said next "probe\tglobal\t$label\t7" || fail "unchanged, next start: not X's marks"
said next "probe\tglobal\tnamemod/last_enter/first\t浜辺" || fail "unchanged, next start: not X's name"
said next "probe\tglobal\tnamemod/last_enter/last\t渚" || fail "unchanged, next start: not X's name"
said next "probe\tpage\texec_ptr/lineno\t6" || fail "unchanged, next start: X's suspended game not continued on line 6"
grep -q '^box	エラー' "$work/next.stdout" && fail "unchanged, next start: an error box"

# 2. A move onto X from the default folder.
first_session
savedest '<savedgame>'
cat > "$work/move.txt" <<TL
$to_line_3
11000 set global namemod/last_enter/first 砂浜
11000 set global namemod/last_enter/last 波
12000 menubar ファイル/設定
12500 tab 2
12600 dialog 1305 check 1
12700 dialog 1307 set $x
12800 answer ok
12800 dialog 1307 ok
13500 probe global $label
13500 probe global namemod/last_enter/first
13500 probe global namemod/last_enter/last
14000 answer ok
14000 close
TL
run move
grep -q '^box	エラー' "$work/move.stdout" && fail "move: an error box"
said move "box\tZelvaran体験版\t保存先のフォルダにあったゲームの記録（既読のテキスト、主人公の名前など）を読み込みました。これからはこのフォルダに記録します。\\\\n\t$x/\\\\nこれまでの記録は元のフォルダに残っています。\\\\n\t$default/" ||
  fail "move: the player is not told"
said move "probe\tglobal\t$label\t7" || fail "move: X's marks not taken"
said move "probe\tglobal\tnamemod/last_enter/first\t浜辺" || fail "move: X's name not taken"
said move "probe\tglobal\tnamemod/last_enter/last\t渚" || fail "move: X's name not taken"
grep -q "^savedest=$x" "$settings" || fail "move: the settings do not name X"
# The next start in X reads X's, with the game suspended there now.
run next
said next "probe\tglobal\t$label\t7" || fail "move, next start in X: not X's marks"
said next "probe\tglobal\tnamemod/last_enter/first\t浜辺" || fail "move, next start in X: not X's name"
# One in the default folder reads the session's.
savedest '<savedgame>'
run next
said next "probe\tglobal\t$label\t3" || fail "move, next start in the default folder: not the session's marks"
said next "probe\tglobal\tnamemod/last_enter/first\t砂浜" || fail "move, next start in the default folder: not the session's name"
said next "probe\tglobal\tnamemod/last_enter/last\t波" || fail "move, next start in the default folder: not the session's name"
echo "PASS"
