#!/usr/bin/env bash
# End-to-end: what an earlier run ended by a kill left behind, and a second
# copy on the same save folder.
#   LeftoversScenario.sh <vesk-game-driver> <vesk-fixture-title>
# Cases: the temporaries of interrupted writes in the settings, state,
# save and screenshot folders and in the game's own folder are removed at
# start, only those of the names the game writes in that folder, and
# nothing else there is: not the temporaries of other programs in a custom
# save folder, not a player's file whose name only looks like one
# (gsave.dat.tmpbackup), not one with a second name; a copy with its
# own home whose save folder is locked by another copy says so in a box
# naming the folder and ends, with no window and nothing written there, and
# runs once it is free. A lock file in the way (a pipe, a folder, a link)
# counts as another copy holding the folder: a custom save folder is left
# for the default one with the box of a refused folder, the default folder
# gives a box naming the lock file and why (no other copy is told of) and
# the game ends; either way nothing of what the other party left there
# changes. A copy of another account, on a shared folder where a copy under
# umask 077 made the lock, finds it held while that copy runs; an
# unreadable lock file left there is in the way. The player's own empty
# lock file that the player cannot open (mode 000 or 200) is mended and
# the game plays; one with bytes in it is told as it is.
set -u
. "$(dirname "$0")/TemporaryName.sh"
DRIVER="$1"
FIXTURE="$2"
. "$(dirname "$0")/OtherAccountCopy.sh"
. "$(dirname "$0")/../../../tests/support/SkippedCases.sh"
work="$(account_case_folder)" || { echo "FAIL: no folder for the case that other accounts can enter"; exit 1; }
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout; do echo "--- $f"; cat "$f"; done; exit 1; }
printf '3000 answer ok\n3000 close\n' > "$work/quit.txt"
# The log folder is the one the driver's home gives.
unset XDG_STATE_HOME
run() { # name title out -> exit code
  "$DRIVER" "$2" "$work/quit.txt" "$3" > "$work/$1.stdout" 2> "$work/$1.stderr"
}
question="$(printf 'box\tZelvaran体験版\t終了してもよろしいですか？')"

# 1. Temporaries left by interrupted writes: the replacement's own names
#    (NAME.tmp~, six letters or digits and four that check them) of the
#    names the game writes in that folder, spelled as it spells them, go;
#    every other name stays (the settings file's in the save folder, a
#    save's in the settings folder, a name in other letters, the older
#    form NAME.tmp and six letters or digits, which a player's backup can
#    have), and so does one with a second name.
"$FIXTURE" "$work/t1" || fail "fixture"
settings="$work/o1/config/Ondrel Soft/Zelvaran体験版"
saves="$work/o1/data/Ondrel Soft/Zelvaran体験版"
state="$work/o1/.local/state/Ondrel Soft/Zelvaran体験版"
shots="$saves/screenshot"
mkdir -p "$settings" "$saves" "$state" "$shots"
cp "$work/t1/config.org" "$settings/config.cfg"
gone=()
kept=()
plant() { # folder name random kept|gone
  local name
  name="$(tmpname "$2" "$3")"
  echo x > "$1/$name"
  if [ "$4" = gone ]; then gone+=("$1/$name"); else kept+=("$1/$name"); fi
}
plant "$settings" config.cfg Ab12Cd gone
plant "$settings" gsave.dat Qw34Er kept
plant "$saves" gsave.dat Qw34Er gone
plant "$saves" qsave01.sav 0a1B2c gone
plant "$saves" gsave.dat.damaged2 Ab12Cd gone
plant "$saves" config.cfg K3v9Qa kept
plant "$saves" GSAVE.DAT Qw34Er kept
plant "$saves" ABORT200101010017010.SAV Ab12Cd kept
plant "$state" system.log Lg0001 gone
plant "$state" device.log Lg0002 gone
plant "$state" session-10a3f2b7c1d000171234567890000000001 Rc0001 gone
plant "$state" notes.txt Nt0001 kept
plant "$shots" cap261212_2231050.jpg Sh0001 gone
plant "$shots" mine.jpg Sh0002 kept
plant "$work/t1" debug.txt Db0001 gone
plant "$work/t1" config.cfg Db0002 kept
plant "$work/t1" system.log Db0003 kept
for name in config.cfg.tmpAb12Cd notes.txt; do echo x > "$settings/$name"; kept+=("$settings/$name"); done
for name in gsave.dat.tmpbackup gsave.dat.tmpQw34Er gsave.dat.TMPQw34Er qsave01.sav.tmp0a1B2c mine.tmp \
            gsave.dat.damaged2 "$(tmpname gsave.dat Qw34Er)x"; do
  echo x > "$saves/$name"
  kept+=("$saves/$name")
done
echo x > "$state/system.log.tmpbackup"
kept+=("$state/system.log.tmpbackup")
# A temporary's name that is a folder, or a file with another name too.
mkdir "$saves/$(tmpname gsave.dat ZZZZZZ)"
kept+=("$saves/$(tmpname gsave.dat ZZZZZZ)")
echo x > "$saves/$(tmpname gsave.dat YYYYYY)"
ln "$saves/$(tmpname gsave.dat YYYYYY)" "$saves/my-backup"
kept+=("$saves/$(tmpname gsave.dat YYYYYY)" "$saves/my-backup")
run temporaries "$work/t1" "$work/o1" || fail "temporaries: exit $?"
grep -qxF "$question" "$work/temporaries.stdout" || fail "the game did not run"
for path in "${gone[@]}"; do
  [ ! -e "$path" ] || fail "left over: $path"
done
for path in "${kept[@]}"; do
  [ -e "$path" ] || fail "removed although not a temporary of the game's: $path"
done
# Each removal is logged, before the game's own start, in the game's log
# folder; nothing goes into the game's folder.
for name in "$(tmpname gsave.dat Qw34Er)" "$(tmpname system.log Lg0001)" "$(tmpname cap261212_2231050.jpg Sh0001)" \
            "$(tmpname debug.txt Db0001)"; do
  grep -qF "$name in " "$state/system.log" || fail "the removal of $name is not in the log folder's system.log"
done
[ ! -e "$work/t1/system.log" ] || fail "system.log written into the game's folder"

# 1b. A custom save folder among the player's own files, and settings kept
#     in the game's folder: only the game's own names' temporaries go from
#     the save folder, and from the game's folder only those of the
#     settings, the logs and the check's report.
"$FIXTURE" "$work/t4" || fail "fixture"
docs="$work/Documents"
mkdir -p "$docs"
printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$docs" \
  > "$work/t4/config.cfg"
gone=()
kept=()
plant "$docs" qsave01.sav Qw34Er gone
plant "$docs" gsave.dat Ab12Cd gone
plant "$docs" auto202612122231050.sav 0a1B2c gone
plant "$docs" config.cfg K3v9Qa kept
plant "$docs" thesis.odt XyZ123 kept
plant "$work/t4" config.cfg Ab12Cd gone
plant "$work/t4" device.log Ab12Cd gone
plant "$work/t4" debug.txt Ab12Cd gone
plant "$work/t4" gsave.dat Ab12Cd kept
plant "$work/t4" scenario.dat Ab12Cd kept
for name in notes.tmpAB12cd photo.jpg.tmp123456 thesis.odt.tmpXyZ123 gsave.dat.tmpbackup; do
  echo x > "$docs/$name"
  kept+=("$docs/$name")
done
chmod 444 "$docs/thesis.odt.tmpXyZ123"
echo x > "$work/t4/config.cfg.tmpAb12Cd"
kept+=("$work/t4/config.cfg.tmpAb12Cd")
run portable "$work/t4" "$work/o4" || fail "portable: exit $?"
grep -qxF "$question" "$work/portable.stdout" || fail "the game did not run with a custom save folder"
for path in "${gone[@]}"; do
  [ ! -e "$path" ] || fail "left over: $path"
done
for path in "${kept[@]}"; do
  [ -e "$path" ] || fail "removed although not the game's own: $path"
done

# 2. Two homes, one save folder: while another copy holds the save folder's
#    lock this copy says so and ends; afterwards it runs.
"$FIXTURE" "$work/t2" || fail "fixture"
shared="$work/shared"
mkdir -p "$shared"
printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$shared" \
  > "$work/t2/config.cfg"
flock "$shared/.vesk-ZelvaranTrialWeb_APP.lock" "$DRIVER" "$work/t2" "$work/quit.txt" "$work/o2" \
  > "$work/held.stdout" 2> "$work/held.stderr"
code=$?
[ "$code" = 0 ] || fail "turned away with exit $code"
grep -qxF "$(printf 'exit\t0')" "$work/held.stdout" || fail "no exit line when turned away"
grep -qxF "$(printf 'box\tエラー\tセーブデータの保存先フォルダは、別に起動しているゲームが使用中です。プログラムを終了します。\\n\t%s/' "$shared")" \
  "$work/held.stdout" || fail "no box naming the held save folder"
[ "$(grep -c '^box' "$work/held.stdout")" = 1 ] || fail "more than the one box when turned away"
grep -q '終了してもよろしいですか' "$work/held.stdout" && fail "a window came up when turned away"
[ -z "$(find "$shared" -type f ! -name '.vesk-*.lock')" ] || fail "files written into the locked save folder"
run free "$work/t2" "$work/o3" || fail "free: exit $?"
grep -qxF "$question" "$work/free.stdout" || fail "the game did not run on a free save folder"
[ -f "$shared/gsave.dat" ] || fail "no global save in the custom save folder"

# What lies in a folder: every name with its kind and size, and the bytes
# of every file (a pipe is never read).
snapshot() {
  (cd "$1" && find . -printf '%p %y %s %l\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort)
}
# What another copy left in a save folder: its global save, its suspend
# save, and the temporary of a write it has under way.
plant_other_copy() {
  printf "the other copy's read marks" > "$1/gsave.dat"
  printf "the other copy's game" > "$1/abort202601010000000.sav"
  printf "the other copy's quick save" > "$1/$(tmpname qsave01.sav Qw34Er)"
}
lockname=.vesk-ZelvaranTrialWeb_APP.lock

# 3. A custom save folder whose lock file is in the way (planted by another
#    account or program): it counts as held by another copy. The folder is
#    left for the default one, named in the refused folder's box with why;
#    the game runs there, and nothing in the custom folder changes.
n=0
for kind in pipe folder link; do
  n=$((n + 1))
  "$FIXTURE" "$work/t5$n" || fail "fixture"
  blocked="$work/blocked-$kind"
  mkdir -p "$blocked"
  plant_other_copy "$blocked"
  case "$kind" in
    pipe) mkfifo "$blocked/$lockname"; why="is not a regular file" ;;
    folder) mkdir "$blocked/$lockname"; why="Is a directory" ;;
    link) ln -s gsave.dat "$blocked/$lockname"; why="is a symbolic link" ;;
  esac
  before="$(snapshot "$blocked")"
  printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$blocked" \
    > "$work/t5$n/config.cfg"
  run "blocked-$kind" "$work/t5$n" "$work/o5$n" || fail "blocked $kind: exit $?"
  default="$work/o5$n/data/Ondrel Soft/Zelvaran体験版"
  grep -qxF "$(printf 'box\tエラー\t設定ファイルで指定されたセーブデータの保存先フォルダが使えません。\\n\t%s\\n\t(ロックファイルが使えません: %s: %s)\\nかわりに次のフォルダにセーブします。\\n\t%s/' \
    "$blocked" "$lockname" "$why" "$default")" "$work/blocked-$kind.stdout" ||
    fail "$kind: no box naming the folder, why, and the folder used instead"
  [ "$(grep -c '^box	エラー' "$work/blocked-$kind.stdout")" = 1 ] || fail "$kind: told more than once"
  grep -qxF "$question" "$work/blocked-$kind.stdout" || fail "$kind: the game did not run on the default folder"
  [ -f "$default/gsave.dat" ] || fail "$kind: no global save in the default folder"
  [ "$(snapshot "$blocked")" = "$before" ] || fail "$kind: the folder whose lock is in the way changed"
done

# 4. The default save folder's lock file in the way: the folder counts as
#    held by another copy; the box names it with what is in the way, without
#    telling of another copy, and the game ends with no window and nothing
#    written there.
"$FIXTURE" "$work/t6" || fail "fixture"
default="$work/o6/data/Ondrel Soft/Zelvaran体験版"
mkdir -p "$default/$lockname"
plant_other_copy "$default"
before="$(snapshot "$default")"
run blocked-default "$work/t6" "$work/o6" || fail "blocked default: exit $?"
grep -qxF "$(printf 'box\tエラー\tセーブデータの保存先フォルダのロックファイルが使えません。プログラムを終了します。\\n\t%s/\\n\t(%s: Is a directory)' \
  "$default" "$lockname")" "$work/blocked-default.stdout" || fail "no box naming the default folder and what is in the way"
[ "$(grep -c '^box' "$work/blocked-default.stdout")" = 1 ] || fail "more than the one box for a blocked default folder"
grep -qxF "$(printf 'exit\t0')" "$work/blocked-default.stdout" || fail "no exit line for a blocked default folder"
grep -q '終了してもよろしいですか' "$work/blocked-default.stdout" && fail "a window came up beside a blocked default folder"
[ "$(snapshot "$default")" = "$before" ] || fail "the default folder whose lock is in the way changed"

# 5. Two accounts on one shared folder (1777): a copy under umask 077 makes
#    the lock file readable to all, so that a copy of another account finds
#    the folder held while the first runs (the lock stood in for by flock),
#    and gets the held folder's box; an unreadable lock file that an older
#    copy left there is in its way, and the folder is left for its default
#    one. Needs the superuser (to be another account) and setpriv; the
#    other account runs its own copy of the driver, in the case's folder.
if accounts_usable; then
  other() { as_account 65534 "$@"; }
  other_driver="$(account_copy "$work" "$DRIVER")" || fail "the driver could not be copied for another account"
  "$FIXTURE" "$work/t7" || fail "fixture"
  shared2="$work/shared2"
  mkdir -p "$shared2"
  chmod 1777 "$shared2"
  printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$shared2" \
    > "$work/t7/config.cfg"
  cp -r "$work/t7" "$work/t8"
  (umask 077 && "$DRIVER" "$work/t7" "$work/quit.txt" "$work/o7" > "$work/umask.stdout" 2> "$work/umask.stderr") ||
    fail "umask 077: exit $?"
  grep -qxF "$question" "$work/umask.stdout" || fail "the game did not run under umask 077"
  [ "$(stat -c %a "$shared2/$lockname")" = 644 ] || fail "the lock file made under umask 077 is not readable to all"
  before="$(snapshot "$shared2")"
  mkdir -p "$work/o8"
  chown -R 65534:65534 "$work/t8" "$work/o8"
  flock "$shared2/$lockname" setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$other_driver" "$work/t8" "$work/quit.txt" "$work/o8" > "$work/account.stdout" 2> "$work/account.stderr" ||
    fail "another account: exit $?"
  grep -qxF "$(printf 'box\tエラー\tセーブデータの保存先フォルダは、別に起動しているゲームが使用中です。プログラムを終了します。\\n\t%s/' "$shared2")" \
    "$work/account.stdout" || fail "another account's copy is not told the shared folder is in use"
  grep -q '終了してもよろしいですか' "$work/account.stdout" && fail "another account's copy ran beside the first"
  [ "$(snapshot "$shared2")" = "$before" ] || fail "another account's copy changed the shared folder"

  rm -f "$shared2/$lockname"
  (umask 077 && : > "$shared2/$lockname")
  before="$(snapshot "$shared2")"
  other "$other_driver" "$work/t8" "$work/quit.txt" "$work/o8" > "$work/unreadable.stdout" 2> "$work/unreadable.stderr" ||
    fail "unreadable lock file: exit $?"
  grep -qF "$(printf '\\n\t%s\\n\t(ロックファイルが使えません: %s: Permission denied)' "$shared2" "$lockname")" \
    "$work/unreadable.stdout" || fail "an unreadable lock file of another account is not named"
  grep -qxF "$question" "$work/unreadable.stdout" || fail "the game did not run on the default folder"
  [ "$(snapshot "$shared2")" = "$before" ] || fail "the shared folder with an unreadable lock file changed"
else
  skip_case "two accounts (needs the superuser and setpriv)"
fi

# 6. The player's own lock file in the default save folder that the player
#    cannot open: empty (mode 000 or 200), it stands for no copy, and is
#    mended to the lock file's mode as the game plays; with bytes in it
#    (mode 000), it is told by its name and why, with no word of another
#    copy, and the game ends. The player is another account where the
#    superuser runs this (the superuser opens every file).
player=()
own_driver="$DRIVER"
if [ "$(id -u)" = 0 ]; then
  if accounts_usable; then
    player=(as_account 65534)
    own_driver="${other_driver:-$(account_copy "$work" "$DRIVER")}" ||
      fail "the driver could not be copied for another account"
  else
    own_driver=""
    skip_case "the player's own unopenable lock file (needs setpriv to be another account)"
  fi
fi
if [ -n "$own_driver" ]; then
  for case in 000-empty 200-empty 000-bytes; do
    mode="${case%%-*}"
    "$FIXTURE" "$work/t9$case" || fail "fixture"
    default="$work/o9$case/data/Ondrel Soft/Zelvaran体験版"
    mkdir -p "$default"
    if [ "${case#*-}" = bytes ]; then printf "the player's notes" > "$default/$lockname"; else : > "$default/$lockname"; fi
    [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$work/t9$case" "$work/o9$case"
    chmod "$mode" "$default/$lockname"
    "${player[@]}" "$own_driver" "$work/t9$case" "$work/quit.txt" "$work/o9$case" \
      > "$work/own-$case.stdout" 2> "$work/own-$case.stderr" || fail "own lock file $case: exit $?"
    grep -q '別に起動しているゲーム' "$work/own-$case.stdout" && fail "own lock file $case: told of another copy"
    if [ "${case#*-}" = bytes ]; then
      grep -qxF "$(printf 'box\tエラー\tセーブデータの保存先フォルダのロックファイルが使えません。プログラムを終了します。\\n\t%s/\\n\t(%s: Permission denied)' \
        "$default" "$lockname")" "$work/own-$case.stdout" || fail "own lock file $case: no box naming it and why"
      [ "$(stat -c %a "$default/$lockname")" = 0 ] || fail "own lock file $case: its mode changed"
    else
      grep -q '^box	エラー' "$work/own-$case.stdout" && fail "own lock file $case: an error box"
      grep -qxF "$question" "$work/own-$case.stdout" || fail "own lock file $case: the game did not play"
      [ "$(stat -c %a "$default/$lockname")" = 644 ] || fail "own lock file $case: not mended"
      [ -f "$default/gsave.dat" ] || fail "own lock file $case: no global save in the default folder"
    fi
  done
fi
end_scenario
