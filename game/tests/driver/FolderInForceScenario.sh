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
#    so, and that X's suspended game (from when) is replaced when this game
#    is suspended; its own (marks to line 3, other names) stay in the
#    default folder. The next start in X reads X's, with this game
#    suspended there now; one in the default folder reads the session's.
# 3. Apply, then back: with X in force, Y typed and applied (the move to Y
#    made, the box showing Y), then X typed back as the box first showed it
#    and OK: the game moves back to X. The next start looks in X and finds
#    the session's game and name there; Y holds no suspended game.
# 4. A move away from the default folder once it became read-only: the
#    player is asked before the move goes on, and stays. Nothing changes in
#    X; with the folder writable again, the session's marks (to line 5)
#    reach it, and the next start reads them.
# 5. As another account (with the superuser): a move onto a shared folder
#    with the sticky bit whose global save is a first account's, which this
#    account cannot replace, is refused before anything changes. The shared
#    folder stays as it was; the next start stays in this account's own
#    folder and reads its own marks.
# 6. A move onto a folder whose global save is a link to a folder is
#    refused before anything changes, as a folder at that name is. The
#    folder and the one the link leads to stay as they were; the next start
#    stays in the default folder and reads the session's marks.
# 7. The default folder in force cannot be made (a file in its way), so
#    its lock cannot be had (the start names the folder and plays on): a
#    move refused (onto Z, whose global save is damaged) and one the player
#    stays from (onto W) leave Z and W as they were, without the lock file
#    the move made there.
# 8. A config.cfg of 64 GiB in the game's folder (settings held for the
#    run from the seed, which names no save folder): the sheet's system
#    page shows the default folder in force, and its OK goes through with
#    the volume and text speed changed and nothing written to the file; the
#    default folder keeps its lock file, and no lock is let go of. A real
#    move onto X is refused, naming the file whole and why.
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
  "$DRIVER" --wall-time 1704067200 "$@" "${title:-$work/title}" "$work/$name.txt" "$out" > "$work/$name.stdout" 2> "$work/$name.stderr" ||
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
said move "box\tZelvaran体験版\t保存先のフォルダにあったゲームの記録（既読のテキスト、主人公の名前など）を読み込みました。これからはこのフォルダに記録します。\\\\n\t$x/\\\\nこれまでの記録は元のフォルダに残っています。\\\\n\t$default/\\\\n保存先のフォルダには、中断したゲーム（2024/01/01 00:00:00 に中断）があります。\\\\n今のゲームを中断すると（ゲームを終了したときも含みます）、この中断したゲームは今のゲームに置き換えられます。" ||
  fail "move: the player is not told of X's global save and suspended game"
[ -e "$x/abort202401010000000.sav" ] && fail "move: X's suspended game was not replaced by the session's"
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

# 3. Apply, then back.
first_session
y="$out/y"
mkdir -p "$y"
cat > "$work/back.txt" <<TL
$to_line_3
12000 menubar ファイル/設定
12500 tab 2
12600 dialog 1307 shown
12700 dialog 1307 set $y
12800 dialog 1307 apply
12900 dialog 1307 shown
13000 dialog 1307 set $x/
13100 dialog 1307 ok
13500 set global namemod/last_enter/first 砂浜
14000 answer ok
14000 close
TL
run back
said back "dialog\t1307\tshown\t$x/" || fail "back: the box did not show X first"
said back "dialog\t1307\tshown\t$y/" || fail "back: the box does not show Y after the apply"
grep -q '^box	エラー' "$work/back.stdout" && fail "back: an error box"
tr -d '\r' < "$settings" | grep -qxF "savedest=$x/" || fail "back: the settings do not name X"
[ -e "$x/abort202401010000001.sav" ] || fail "back: the session's game is not suspended in X"
ls "$y"/abort*.sav > /dev/null 2>&1 && fail "back: a game suspended in Y"
run next --title-results 2
said next "probe\tglobal\tnamemod/last_enter/first\t砂浜" || fail "back, next start: not the session's name"
said next "probe\tpage\texec_ptr/lineno\t3" || fail "back, next start: the session's game not continued on line 3"

# 4. Away from a folder that became read-only: asked, and staying. The
# driver makes a folder read-only for the superuser too, who is then told
# the operation is not permitted.
first_session
denied='Permission denied'
[ "$(id -u)" = 0 ] && denied='Operation not permitted'
savedest '<savedgame>'
before="$(snapshot "$x")"
cat > "$work/stay.txt" <<TL
$to_line_3
11000 set global $label 5
11500 readonly data/Ondrel Soft/Zelvaran体験版
12000 menubar ファイル/設定
12500 tab 2
12600 dialog 1305 check 1
12700 dialog 1307 set $x
12800 answer cancel
12800 dialog 1307 ok
13000 dialog 1307 cancel
13500 writable data/Ondrel Soft/Zelvaran体験版
13600 probe global $label
14000 answer ok
14000 close
TL
run stay
said stay "box\tZelvaran体験版\tこれまでのゲームの記録（既読のテキスト、主人公の名前など）を元のフォルダに保存できませんでした。\\\\n\t$default/gsave.dat\\\\n\t($denied)\\\\n保存先を変更すると、保存先のフォルダにある記録を読み込むため、今回のプレイで記録した内容はどちらのフォルダにも残りません。\\\\n保存先を変更しますか？" ||
  fail "stay: the player is not asked before the move"
[ "$(grep -c '^box' "$work/stay.stdout")" = 2 ] || fail "stay: a box more than the question and the quit's"
said stay "probe\tglobal\t$label\t5" || fail "stay: the session's marks changed"
grep -q '^savedest=<savedgame>' "$settings" || fail "stay: the settings changed"
[ "$(snapshot "$x")" = "$before" ] || fail "stay: X changed"
run next
said next "probe\tglobal\t$label\t5" || fail "stay, next start: not the session's marks"

# 5. Another account's global save in a shared folder with the sticky bit.
# The accounts play in a folder of the case's own that they can enter, on
# a disk as a custom save folder must be, with their own copy of the driver
# and the title there.
. "$(dirname "$0")/OtherAccountCopy.sh"
. "$(dirname "$0")/../../../tests/support/SkippedCases.sh"
on_disk=""
for parent in /tmp /var/tmp; do
  [[ "$(stat -f -c %T "$parent")" =~ ^(tmpfs|ramfs)$ ]] || { on_disk="$parent"; break; }
done
if ! accounts_usable; then
  skip_case "another account's global save (needs the superuser and setpriv)"
elif [ -z "$on_disk" ]; then
  skip_case "another account's global save (neither /tmp nor /var/tmp lies on a disk)"
else
  accounts="$(account_case_folder "$on_disk")" || fail "no folder for the case that other accounts can enter"
  trap 'rm -rf "$work" "$accounts"' EXIT
  own_work="$work"
  work="$accounts"
  umask 022
  account_driver="$(account_copy "$work" "$DRIVER")" || fail "the driver could not be copied for other accounts"
  "$FIXTURE" "$work/title" || fail "fixture"
  chmod -R a+rX "$work/title"
  shared="$work/shared"
  mkdir -p "$shared"
  chmod 1777 "$shared"
  account_run() { # ACCOUNT NAME HOME: the timeline $work/NAME.txt as that account
    last="$2"
    as_account "$1" "$account_driver" --wall-time 1704067200 "$work/title" "$work/$2.txt" "$3" > "$work/$2.stdout" 2> "$work/$2.stderr" ||
      fail "$2: driver exit $?"
  }
  account_home() { # ACCOUNT HOME SAVEDEST
    local folder="$2/config/Ondrel Soft/Zelvaran体験版"
    rm -rf "$2"
    mkdir -p "$folder"
    printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$3" > "$folder/config.cfg"
    chown -R "$1:$1" "$2"
  }
  # The first account's play in the shared folder: marks to line 9.
  account_home 65534 "$work/first" "$shared"
  printf '9500 down 13\n9600 up 13\n11000 set global %s 9\n12000 answer ok\n12000 close\n' "$label" > "$work/first.txt"
  account_run 65534 first "$work/first"
  [ "$(stat -c %u:%a "$shared/gsave.dat")" = 65534:644 ] || fail "first account: no global save of its own in the shared folder"
  before="$(snapshot "$shared")"
  # The second account, in its own folder, moves onto the shared one.
  account_home 65533 "$work/second" '<savedgame>'
  cat > "$work/second.txt" <<TL
$to_line_3
11000 set global $label 5
12000 menubar ファイル/設定
12500 tab 2
12600 dialog 1305 check 1
12700 dialog 1307 set $shared
12800 dialog 1307 ok
13000 dialog 1307 cancel
13500 probe global $label
14000 answer ok
14000 close
TL
  account_run 65533 second "$work/second"
  said second "box\tエラー\t指定されたフォルダにあるゲームの記録は、このユーザーでは書き換えられないため、保存先に指定できません。別のフォルダを指定してください。\\\\n\t$shared/gsave.dat\\\\n\t(Operation not permitted)" ||
    fail "sticky: the move is not refused"
  said second "probe\tglobal\t$label\t5" || fail "sticky: the session's marks changed"
  [ "$(snapshot "$shared")" = "$before" ] || fail "sticky: the shared folder changed"
  grep -q '^savedest=<savedgame>' "$work/second/config/Ondrel Soft/Zelvaran体験版/config.cfg" || fail "sticky: the settings changed"
  printf '1000 probe global %s\n3000 answer ok\n3000 close\n' "$label" > "$work/second-next.txt"
  account_run 65533 second-next "$work/second"
  said second-next "probe\tglobal\t$label\t5" || fail "sticky, next start: not the account's own marks"
  grep -q '^box	エラー' "$work/second-next.stdout" && fail "sticky, next start: an error box"
  # The cases after this one play in the scenario's own folder again.
  work="$own_work"
fi

# A home of its own for a session in the default folder, with no play before.
fresh_home() {
  rm -rf "$out"
  mkdir -p "$(dirname "$settings")"
  printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=<savedgame>\r\n' > "$settings"
}

# 6. A link to a folder at the global save's name.
fresh_home
l="$out/l"
mkdir -p "$l" "$out/elsewhere"
printf "another program's" > "$out/elsewhere/inside"
ln -s ../elsewhere "$l/gsave.dat"
before="$(snapshot "$l")"
before_elsewhere="$(snapshot "$out/elsewhere")"
cat > "$work/link.txt" <<TL
$to_line_3
11000 set global $label 5
12000 menubar ファイル/設定
12500 tab 2
12600 dialog 1305 check 1
12700 dialog 1307 set $l
12800 dialog 1307 ok
13000 dialog 1307 cancel
13500 probe global $label
14000 answer ok
14000 close
TL
run link
said link "box\tエラー\t指定されたフォルダにあるゲームの記録は、このユーザーでは書き換えられないため、保存先に指定できません。別のフォルダを指定してください。\\\\n\t$l/gsave.dat\\\\n\t(Is a directory)" ||
  fail "link: the move is not refused"
[ "$(grep -c '^box' "$work/link.stdout")" = 2 ] || fail "link: a box more than the refusal and the quit's"
said link "probe\tglobal\t$label\t5" || fail "link: the session's marks changed"
[ "$(snapshot "$l")" = "$before" ] || fail "link: the folder changed"
[ "$(snapshot "$out/elsewhere")" = "$before_elsewhere" ] || fail "link: the folder the link leads to changed"
grep -q '^savedest=<savedgame>' "$settings" || fail "link: the settings changed"
run next
said next "probe\tglobal\t$label\t5" || fail "link, next start: not the session's marks"
grep -q '^box	エラー' "$work/next.stdout" && fail "link, next start: an error box"

# 7. Refused moves while the default folder cannot be made.
fresh_home
z="$out/z"
w="$out/w"
mkdir -p "$z" "$w" "$(dirname "$default")"
printf 'not a sealed tree' > "$z/gsave.dat"
printf 'a file in the way' > "$default"
before_z="$(snapshot "$z")"
before_w="$(snapshot "$w")"
cat > "$work/unmade.txt" <<TL
$to_line_3
12000 menubar ファイル/設定
12500 tab 2
12600 dialog 1305 check 1
12700 dialog 1307 set $z
12800 dialog 1307 ok
13000 dialog 1307 set $w
13100 answer cancel
13100 dialog 1307 ok
13300 dialog 1307 cancel
14000 answer ok
14000 close
TL
run unmade
grep -F "box	エラー	セーブデータや設定を保存するフォルダが使えません。" "$work/unmade.stdout" | grep -qF "	$default/" ||
  fail "unmade: the start does not name the default folder as unusable"
said unmade "box\tエラー\t指定されたフォルダにあるゲームの記録を読み込めないため、保存先に指定できません。別のフォルダを指定してください。\\\\n\t$z/gsave.dat\\\\n\t(ファイルが壊れています)" ||
  fail "unmade: the move onto Z is not refused"
grep -q "^box	Zelvaran体験版	これまでのゲームの記録（既読のテキスト、主人公の名前など）を元のフォルダに保存できませんでした。" "$work/unmade.stdout" ||
  fail "unmade: the player is not asked before the move onto W"
[ "$(snapshot "$z")" = "$before_z" ] || fail "unmade: Z changed"
[ "$(snapshot "$w")" = "$before_w" ] || fail "unmade: W changed"
grep -q '^savedest=<savedgame>' "$settings" || fail "unmade: the settings changed"

# 8. Settings held for the run.
rm -rf "$out"
mkdir -p "$x"
title="$work/title8"
"$FIXTURE" "$title" || fail "fixture"
printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\n' > "$title/config.org"
printf '[config]\r\nsavedest=%s\r\n' "$x" > "$title/config.cfg"
if truncate -s 64G "$title/config.cfg" 2> /dev/null; then
  before="$(stat -c '%s %i %Y' "$title/config.cfg")"
  cat > "$work/held.txt" <<TL
$to_line_3
12000 menubar ファイル/設定
12500 tab 3
12600 dialog 1400 slider -4
12700 tab 0
12800 dialog 1102 select 0
12900 tab 2
13000 dialog 1307 shown
13100 dialog 1307 ok
13500 probe config sound/master
13500 probe config view/text_speed
14000 menubar ファイル/設定
14500 tab 2
14600 dialog 1305 check 1
14700 dialog 1307 set $x
14800 answer ok
14800 dialog 1307 ok
15500 dialog 1307 cancel
16000 answer ok
16000 close
TL
  run held
  said held "dialog\t1307\tshown\t$default/" || fail "held: the sheet does not show the default folder"
  said held "probe\tconfig\tsound/master\t-4" || fail "held: the volume did not change"
  said held "probe\tconfig\tview/text_speed\thigh" || fail "held: the text speed did not change"
  [ "$(grep -c '^box	エラー' "$work/held.stdout")" = 2 ] || fail "held: not the start's box and the move's refusal alone"
  said held "box\tエラー\tセーブデータの保存先を設定ファイルに書き込めませんでした。保存先は変更されません。\\\\n\t$title/config.cfg\\\\n\t(設定ファイルとしては大きすぎます)" ||
    fail "held: the move onto X is not refused naming the file whole"
  [ "$(stat -c '%s %i %Y' "$title/config.cfg")" = "$before" ] || fail "held: the settings file was written"
  [ -z "$(ls -A "$x")" ] || fail "held: something went into X"
  [ -f "$default/$lockname" ] || fail "held: the default folder lost its lock file"
  iconv -f CP932 -t UTF-8 < "$title/system.log" | grep -q "could not be taken back" &&
    fail "held: the save folder's lock was let go of"
else
  skip_case "settings held for the run (no sparse file of 64 GiB here)"
fi
end_scenario
