#!/usr/bin/env bash
# End-to-end: what another account or program planted at the game's names
# in a save folder, with the driver and the real game on the fixture title.
# For each case, what lies on disk afterwards and what the next start reads:
# - a symbolic link from gsave.dat, in a shared group folder, to a private
#   (0600) file of the player's elsewhere, which the game finds damaged: its
#   copy is as private as that file, the link is replaced by the game's own
#   global save (as private as the player's file the link led to), the
#   file behind it keeps its bytes and permissions; the next start reads the
#   session's marks;
# - a hard link at the lock's name to a private file of the player's: the
#   lock holds on it, and it stays private with its bytes;
# - named pipes at gsave.dat and qsave01.sav: the real game starts, and
#   SIGTERM ends it as the quit does, without a box; the pipes stay, and
#   the next start runs too, telling at its quit that the global save
#   cannot be written there;
# - a link that leads nowhere at gsave.dat.damaged: the damaged global save
#   is kept as gsave.dat.damaged2, the link stays as it was and nothing is
#   made behind it, and the next start reads the session's marks;
# - a folder at gsave.dat: the player is told once, naming the file and
#   why, and plays on; the folder stays, the next start tells it again;
# - with the superuser (to be other accounts): another account's private
#   gsave.dat, and another account's gsave.dat that the sticky bit of a
#   shared folder keeps from being replaced: both told, both unchanged;
# - links and a second name at the logs' names in the state folder, under
#   the real game: a link to a private file of the player's, a hard link to
#   another, links that lead nowhere: each log is made at its own name, as
#   private as the player's file behind it, the
#   files behind keep their bytes and permissions and nothing is made
#   behind a link; the next start replaces its own logs of one name
#   keeping their permissions, the player's to read and write;
# - a quick save over a qsave01.sav of mode 000 or 200 of the player's (run
#   as another account where the superuser runs it, for whom such a file is
#   unreadable): saved, the player's to read and write, and the next start
#   loads it;
# - a link at qsave01.sav to another account's file for all (mode 6777) in
#   a group folder of the player's umask 077: the quick save is made as any
#   new file is (0600), the other account's file keeps its bytes and
#   permissions, and the next start loads the save.
#   PlantedNamesScenario.sh <vesk-game-driver> <vesk-game> <vesk-fixture-title>
set -u
. "$(dirname "$0")/TemporaryName.sh"
. "$(dirname "$0")/../../../tests/support/WaitFor.sh"
DRIVER="$1"
GAME="$2"
FIXTURE="$3"
. "$(dirname "$0")/OtherAccountCopy.sh"
. "$(dirname "$0")/../../../tests/support/SkippedCases.sh"
work="$(account_case_folder)" || { echo "FAIL: no folder for the case that other accounts can enter"; exit 1; }
pid=""
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout; do echo "--- $f"; cat "$f"; done; exit 1; }
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
unset XDG_STATE_HOME
umask 022
# The first start writes marks into the global save; the next one reads
# them back.
printf '1000 set global test/marks 7\n3000 answer ok\n3000 close\n' > "$work/mark.txt"
printf '1000 probe global test/marks\n3000 answer ok\n3000 close\n' > "$work/probe.txt"
question="$(printf 'box\tZelvaran体験版\t終了してもよろしいですか？')"
marks="$(printf 'probe\tglobal\ttest/marks\t7')"
no_marks="$(printf 'probe\tglobal\ttest/marks\t(none)')"
told() { # file why -> the box that tells a global save not written
  printf 'box\tエラー\tグローバルセーブデータを保存できませんでした。このままでは、既読や設定の記録が次の起動に残りません。\\n\t%s\\n\t(%s)' "$1" "$2"
}
# run NAME TITLE TIMELINE HOME: the driver, given a minute at most (an open
# that waits on a pipe would hold it for good, and SIGTERM does not end
# such a wait: it is killed).
run() {
  timeout -k 10 60 "$DRIVER" "$2" "$3" "$4" > "$work/$1.stdout" 2> "$work/$1.stderr"
}
custom_folder() { # title folder
  printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$2" \
    > "$1/config.cfg"
}
mode() { stat -c %a "$1"; }
default_saves() { echo "$1/data/Ondrel Soft/Zelvaran体験版"; }
# The other accounts run their own copy of the driver, in the case's folder.
if accounts_usable; then
  as_other=yes
  other() { as_account 65534 "$@"; }
  other_driver="$(account_copy "$work" "$DRIVER")" || fail "the driver could not be copied for other accounts"
else
  as_other=""
fi

# 1. A symbolic link from gsave.dat in a shared group folder to a private
#    file of the player's elsewhere, which is no global save.
"$FIXTURE" "$work/t1" || fail "fixture"
shared="$work/shared1"
mkdir -p "$shared" "$work/private"
chmod 2775 "$shared"
secret="$work/private/diary"
printf "the player's secret" > "$secret"
chmod 600 "$secret"
ln -s "$secret" "$shared/gsave.dat"
custom_folder "$work/t1" "$shared"
run link "$work/t1" "$work/mark.txt" "$work/o1" || fail "link: exit $?"
grep -qxF "$question" "$work/link.stdout" || fail "link: the game did not run"
grep -q '^box	エラー' "$work/link.stdout" && fail "link: a box was shown"
[ "$(cat "$shared/gsave.dat.damaged")" = "the player's secret" ] || fail "link: the damaged file was not copied"
[ "$(mode "$shared/gsave.dat.damaged")" = 600 ] || fail "link: the copy is $(mode "$shared/gsave.dat.damaged"), not 600"
[ -L "$shared/gsave.dat" ] && fail "link: the link was kept"
[ -f "$shared/gsave.dat" ] || fail "link: no global save in place of the link"
[ "$(mode "$shared/gsave.dat")" = 600 ] ||
  fail "link: the new global save is $(mode "$shared/gsave.dat"), not 600 as the private file the link led to"
[ "$(cat "$secret")" = "the player's secret" ] || fail "link: the file behind the link changed"
[ "$(mode "$secret")" = 600 ] || fail "link: the file behind the link is $(mode "$secret") now"
if [ -n "$as_other" ]; then
  other cat "$shared/gsave.dat.damaged" > /dev/null 2>&1 && fail "link: another account reads the copy"
fi
run link-next "$work/t1" "$work/probe.txt" "$work/o1" || fail "link, next start: exit $?"
grep -qxF "$marks" "$work/link-next.stdout" || fail "link, next start: the marks were not read"
grep -q '^box	エラー' "$work/link-next.stdout" && fail "link, next start: a box was shown"
[ -e "$shared/gsave.dat.damaged2" ] && fail "link, next start: the new global save was taken as damaged"

# 2. A hard link at the lock's name to a private file of the player's.
"$FIXTURE" "$work/t2" || fail "fixture"
saves="$(default_saves "$work/o2")"
mkdir -p "$saves"
notes="$work/o2/notes"
printf "the player's notes" > "$notes"
chmod 600 "$notes"
ln "$notes" "$saves/.vesk-ZelvaranTrialWeb_APP.lock"
run hardlink "$work/t2" "$work/mark.txt" "$work/o2" || fail "hard link: exit $?"
grep -qxF "$question" "$work/hardlink.stdout" || fail "hard link: the game did not run"
[ "$(mode "$notes")" = 600 ] || fail "hard link: the player's file is $(mode "$notes") now"
[ "$(cat "$notes")" = "the player's notes" ] || fail "hard link: the player's file changed"
[ "$(stat -c %h "$notes")" = 2 ] || fail "hard link: the lock's name no longer names the player's file"
[ -f "$saves/gsave.dat" ] || fail "hard link: no global save"
run hardlink-next "$work/t2" "$work/probe.txt" "$work/o2" || fail "hard link, next start: exit $?"
grep -qxF "$marks" "$work/hardlink-next.stdout" || fail "hard link, next start: the marks were not read"
[ "$(mode "$notes")" = 600 ] || fail "hard link, next start: the player's file is $(mode "$notes") now"

# 3. Named pipes at gsave.dat and qsave01.sav, nobody writing into them: the
#    real game starts (its start reads both), and SIGTERM ends it as its
#    own quit does, with no box.
"$FIXTURE" "$work/t3" || fail "fixture"
home="$work/o3"
mkdir -p "$home/config" "$home/data" "$home/state" "$home/runtime"
chmod 700 "$home/runtime"
saves="$(default_saves "$home")"
mkdir -p "$saves"
mkfifo "$saves/gsave.dat" "$saves/qsave01.sav"
settings="$home/config/Ondrel Soft/Zelvaran体験版/config.cfg"
mkdir -p "$(dirname "$settings")"
grep -v '^pos=' "$work/t3/config.org" > "$settings"
(cd "$work/t3" && XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
   XDG_RUNTIME_DIR="$home/runtime" HOME="$home" VESK_HEADLESS_ANSWER=ok exec env --default-signal=INT,HUP,TERM "$GAME") \
  > "$work/pipe.stdout" 2> "$work/pipe.stderr" &
pid=$!
pipe_game_logged() {
  kill -0 "$pid" 2> /dev/null || fail "pipe: the game ended by itself"
  [ -f "$home/state/Ondrel Soft/Zelvaran体験版/device.log" ]
}
wait_for 300 pipe_game_logged || fail "pipe: no device.log in the state folder"
sleep 3
kill -0 "$pid" 2> /dev/null || fail "pipe: the game ended by itself"
kill -TERM "$pid"
timeout 60 tail --pid="$pid" -f /dev/null || fail "pipe: SIGTERM did not end the game"
{ wait "$pid"; } 2> /dev/null
code=$?
pid=""
[ "$code" = 0 ] || fail "pipe: exit status $code, not 0"
grep -qE '^pos=-?[0-9]+,-?[0-9]+'$'\r''?$' "$settings" || fail "pipe: the quit's settings were not written"
grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/pipe.stderr" && fail "pipe: a box was shown at the session's end"
[ -p "$saves/gsave.dat" ] && [ -p "$saves/qsave01.sav" ] || fail "pipe: a pipe was replaced or removed"
[ -z "$(find "$saves" -name 'gsave.dat.damaged*')" ] || fail "pipe: a pipe was taken as a damaged global save"
run pipe-next "$work/t3" "$work/probe.txt" "$home" || fail "pipe, next start: exit $? (a pipe held it?)"
grep -qxF "$question" "$work/pipe-next.stdout" || fail "pipe, next start: the game did not run"
grep -qxF "$no_marks" "$work/pipe-next.stdout" || fail "pipe, next start: marks came from nowhere"
grep -qxF "$(told "$saves/gsave.dat" '読み込めないファイルなので、上書きしません: is not a regular file')" \
  "$work/pipe-next.stdout" || fail "pipe, next start: not told that the global save cannot be written"
[ "$(grep -c '^box	エラー' "$work/pipe-next.stdout")" = 1 ] || fail "pipe, next start: told more than once"
[ -p "$saves/gsave.dat" ] || fail "pipe, next start: the pipe was replaced"

# 4. A link that leads nowhere under the first damaged copy's name.
"$FIXTURE" "$work/t4" || fail "fixture"
saves="$(default_saves "$work/o4")"
mkdir -p "$saves"
printf 'no global save' > "$saves/gsave.dat"
ln -s nowhere "$saves/gsave.dat.damaged"
run dangling "$work/t4" "$work/mark.txt" "$work/o4" || fail "dangling link: exit $?"
grep -qxF "$question" "$work/dangling.stdout" || fail "dangling link: the game did not run"
grep -q '^box	エラー' "$work/dangling.stdout" && fail "dangling link: a box was shown"
[ "$(readlink "$saves/gsave.dat.damaged")" = nowhere ] || fail "dangling link: the link changed"
[ -e "$saves/nowhere" ] && fail "dangling link: a file was made behind the link"
[ "$(cat "$saves/gsave.dat.damaged2")" = 'no global save' ] || fail "dangling link: the damaged file was not kept"
run dangling-next "$work/t4" "$work/probe.txt" "$work/o4" || fail "dangling link, next start: exit $?"
grep -qxF "$marks" "$work/dangling-next.stdout" || fail "dangling link, next start: the marks were not read"
[ -e "$saves/gsave.dat.damaged3" ] && fail "dangling link, next start: the new global save was taken as damaged"

# 5. A folder at gsave.dat: told once, and the game plays on to its quit.
"$FIXTURE" "$work/t5" || fail "fixture"
saves="$(default_saves "$work/o5")"
mkdir -p "$saves/gsave.dat"
for start in folder folder-next; do
  run "$start" "$work/t5" "$work/mark.txt" "$work/o5" || fail "$start: exit $?"
  grep -qxF "$question" "$work/$start.stdout" || fail "$start: the game did not run"
  grep -qxF "$(told "$saves/gsave.dat" 'Is a directory')" "$work/$start.stdout" ||
    fail "$start: not told that the global save cannot be written"
  [ "$(grep -c '^box	エラー' "$work/$start.stdout")" = 1 ] || fail "$start: told more than once"
  [ -d "$saves/gsave.dat" ] && [ -z "$(ls -A "$saves/gsave.dat")" ] || fail "$start: the folder changed"
done

# 6. Another account's global save in a shared folder: private to it, or
#    readable but kept by the sticky bit. The game of this account (run as
#    a second account) is told, plays on, and changes neither.
if [ -n "$as_other" ]; then
  as_third() { as_account 65533 "$@"; }
  n=0
  for kind in private sticky; do
    n=$((n + 1))
    shared="$work/shared6$n"
    mkdir -p "$shared"
    chmod 1777 "$shared"
    "$FIXTURE" "$work/t6$n" || fail "fixture"
    custom_folder "$work/t6$n" "$shared"
    cp -r "$work/t6$n" "$work/u6$n"
    mkdir -p "$work/o6$n" "$work/p6$n"
    chown -R 65534:65534 "$work/t6$n" "$work/o6$n"
    chown -R 65533:65533 "$work/u6$n" "$work/p6$n"
    other timeout -k 10 60 "$other_driver" "$work/t6$n" "$work/mark.txt" "$work/o6$n" > "$work/owner-$kind.stdout" 2>&1 ||
      fail "$kind: the other account's game: exit $?"
    [ "$(stat -c %u "$shared/gsave.dat")" = 65534 ] || fail "$kind: the other account wrote no global save"
    case "$kind" in
      private) chmod 600 "$shared/gsave.dat"; why='読み込めないファイルなので、上書きしません: Permission denied' ;;
      sticky) chmod 644 "$shared/gsave.dat"; why='Operation not permitted' ;;
    esac
    before="$(md5sum < "$shared/gsave.dat")"
    as_third timeout -k 10 60 "$other_driver" "$work/u6$n" "$work/mark.txt" "$work/p6$n" > "$work/$kind.stdout" 2> "$work/$kind.stderr" ||
      fail "$kind: exit $?"
    grep -qxF "$question" "$work/$kind.stdout" || fail "$kind: the game did not run"
    grep -qxF "$(told "$shared/gsave.dat" "$why")" "$work/$kind.stdout" ||
      fail "$kind: not told that the global save cannot be written"
    [ "$(grep -c '^box	エラー' "$work/$kind.stdout")" = 1 ] || fail "$kind: told more than once"
    [ "$(md5sum < "$shared/gsave.dat")" = "$before" ] || fail "$kind: the other account's global save changed"
    [ "$(stat -c %u "$shared/gsave.dat")" = 65534 ] || fail "$kind: the other account's global save was replaced"
  done
else
  skip_case "other accounts' global saves (needs the superuser and setpriv)"
fi

# 7. Links and a second name at the logs' names in the state folder, under
#    the real game (a leftover temporary in the save folder gives the system
#    log its line at the start).
"$FIXTURE" "$work/t7" || fail "fixture"
home="$work/o7"
state="$home/state/Ondrel Soft/Zelvaran体験版"
saves="$(default_saves "$home")"
mkdir -p "$home/config" "$home/runtime" "$state" "$saves" "$home/private"
chmod 700 "$home/runtime"
# new_device_log NAME INODE: the game ($pid) has made its device log anew
# (not the file of that inode) as a file of its own with a line in it; the
# case fails when the game has ended.
new_device_log() {
  kill -0 "$pid" 2> /dev/null || fail "$1: the game ended by itself"
  [ ! -L "$state/device.log" ] && [ -s "$state/device.log" ] && [ "$(stat -c %h "$state/device.log")" = 1 ] &&
    [ "$(stat -c %i "$state/device.log")" != "$2" ]
}
# game NAME: the real game in the title's folder until its device log is a
# new file of its own with a line in it, then SIGTERM, as a logout ends it.
game() {
  local before
  before="$(stat -c %i "$state/device.log" 2> /dev/null)"
  echo x > "$saves/$(tmpname gsave.dat Qw34Er)"
  (cd "$work/t7" && XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
     XDG_RUNTIME_DIR="$home/runtime" HOME="$home" VESK_HEADLESS_ANSWER=ok exec "$GAME") \
    > "$work/$1.stdout" 2> "$work/$1.stderr" &
  pid=$!
  wait_for 300 new_device_log "$1" "$before" || fail "$1: no device log of its own in the state folder"
  sleep 2
  kill -TERM "$pid"
  timeout 60 tail --pid="$pid" -f /dev/null || fail "$1: SIGTERM did not end the game"
  { wait "$pid"; } 2> /dev/null
  pid=""
}
own_log() { # name -> the log is a file of its own, of one name, with a line
  [ ! -L "$state/$1" ] && [ -f "$state/$1" ] && [ "$(stat -c %h "$state/$1")" = 1 ] && [ -s "$state/$1" ]
}
diary="$home/private/diary"
notes="$home/private/notes"
printf "the player's diary" > "$diary"
printf "the player's notes" > "$notes"
chmod 600 "$diary" "$notes"
ln -s "$diary" "$state/system.log"
ln "$notes" "$state/device.log"
game logs
for log in system.log device.log; do own_log "$log" || fail "logs: $log is no file of its own"; done
grep -qF "$(tmpname gsave.dat Qw34Er)" "$state/system.log" || fail "logs: the system log's line is not in it"
for log in system.log device.log; do
  [ "$(mode "$state/$log")" = 600 ] || fail "logs: $log is $(mode "$state/$log"), not 600 as the private file behind it"
done
[ "$(cat "$diary")" = "the player's diary" ] && [ "$(mode "$diary")" = 600 ] || fail "logs: the file behind the link changed"
[ "$(cat "$notes")" = "the player's notes" ] && [ "$(mode "$notes")" = 600 ] ||
  fail "logs: the file of the second name changed"
# The next start: the logs are the player's own files of one name now, and
# keep their permissions, always the player's to read and write.
chmod 640 "$state/system.log"
chmod 000 "$state/device.log"
game logs-next
for log in system.log device.log; do own_log "$log" || fail "logs, next start: $log is no file of its own"; done
[ "$(mode "$state/system.log")" = 640 ] || fail "logs, next start: system.log is $(mode "$state/system.log"), not kept 640"
[ "$(mode "$state/device.log")" = 600 ] || fail "logs, next start: device.log is $(mode "$state/device.log"), not 600"
# Links that lead nowhere: nothing is made behind them.
rm -f "$state/system.log" "$state/device.log"
ln -s "$home/private/nowhere-system" "$state/system.log"
ln -s "$home/private/nowhere-device" "$state/device.log"
game logs-dangling
for log in system.log device.log; do own_log "$log" || fail "logs at links that lead nowhere: $log is no file of its own"; done
[ -e "$home/private/nowhere-system" ] || [ -e "$home/private/nowhere-device" ] &&
  fail "logs at links that lead nowhere: a file was made behind a link"
grep -E '^(エラー|Zelvaran体験版|Error): ' "$work"/logs*.stderr && fail "logs: a box was shown"

# 8. A quick save over a qsave01.sav of mode 000 or 200 of the player's,
#    and over a link to another account's file for all (mode 6777) in a
#    group folder under umask 077. The player is another account where
#    the superuser runs this, so that such a file is unreadable to the game
#    as it would be to a player; the next start quick-loads line 5.
# (Line 5, the quick-save button, Yes to the question whether to save over
# quick save 1; a new game, the quick-load button, Yes.)
quick_save='9500 down 13\n9600 up 13\n13000 down 13\n13100 up 13\n15000 click 632 570\n16000 click 474 335\n18000 answer ok\n18000 close\n'
quick_load='9500 down 13\n9600 up 13\n13000 click 654 570\n14000 click 474 335\n17000 probe page exec_ptr/lineno\n18000 answer ok\n18000 close\n'
printf "$quick_save" > "$work/qsave.txt"
printf "$quick_load" > "$work/qload.txt"
chmod 644 "$work/qsave.txt" "$work/qload.txt"
loaded="$(printf 'probe\tpage\texec_ptr/lineno\t5')"
for kind in 000 200 link; do
  "$FIXTURE" "$work/t8$kind" || fail "fixture"
  out="$work/o8$kind"
  saves="$(default_saves "$out")"
  mkdir -p "$saves"
  if [ "$kind" = link ]; then
    theirs="$work/theirs8"
    printf "another account's file" > "$theirs"
    ln -s "$theirs" "$saves/qsave01.sav"
  else
    printf 'an old quick save' > "$saves/qsave01.sav"
    chmod "$kind" "$saves/qsave01.sav"
  fi
  player=()
  player_driver="$DRIVER"
  if [ -n "$as_other" ]; then
    chown -R 65534:65534 "$work/t8$kind" "$out"
    [ "$kind" = link ] && chown -h 65534:65534 "$saves/qsave01.sav" && chown 0:0 "$theirs"
    player=(as_account 65534)
    player_driver="$other_driver"
  fi
  [ "$kind" = link ] && chmod 6777 "$theirs"
  mask=022
  [ "$kind" = link ] && mask=077
  (umask "$mask"; "${player[@]}" timeout -k 10 60 "$player_driver" "$work/t8$kind" "$work/qsave.txt" "$out") \
    > "$work/quick$kind.stdout" 2> "$work/quick$kind.stderr" || fail "quick save over $kind: exit $?"
  grep -q '^box	エラー' "$work/quick$kind.stdout" && fail "quick save over $kind: a box was shown"
  [ ! -L "$saves/qsave01.sav" ] && [ -f "$saves/qsave01.sav" ] || fail "quick save over $kind: no save of its own"
  [ "$(mode "$saves/qsave01.sav")" = 600 ] || fail "quick save over $kind: the save is $(mode "$saves/qsave01.sav"), not 600"
  if [ "$kind" = link ]; then
    [ "$(cat "$theirs")" = "another account's file" ] && [ "$(mode "$theirs")" = 6777 ] ||
      fail "quick save over a link: the other account's file changed"
  fi
  (umask "$mask"; "${player[@]}" timeout -k 10 60 "$player_driver" "$work/t8$kind" "$work/qload.txt" "$out") \
    > "$work/quick$kind-next.stdout" 2> "$work/quick$kind-next.stderr" || fail "quick save over $kind, next start: exit $?"
  grep -qxF "$loaded" "$work/quick$kind-next.stdout" || fail "quick save over $kind, next start: the quick save was not loaded"
done
end_scenario
