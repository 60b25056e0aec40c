#!/usr/bin/env bash
# The session's end, with the real game on the fixture title (offscreen Qt,
# SDL's dummy sound driver, the real clock, user folders of its own):
# - SIGTERM, SIGHUP or SIGINT from outside while the title waits ends the
#   game as its own quit does: exit code 0 and the window settings written
#   (the position line, which only the quit writes), with no message box;
# - SIGTERM and SIGHUP at once, as a logout or a shutdown sends them, end it
#   the same way.
# - The records of start folders in the state folder (session-ID, as the
#   game keeps them for a session manager's restore): "-discard-session ID"
#   removes that record exactly and starts nothing; another client's record
#   whose id differs only in case stays byte for byte, and a start that
#   restores that client ("-session ID", from another folder) still plays
#   the title from the folder it names. That start keeps the ten newest
#   records and removes the older ones, and leaves the player's own
#   session-notes.txt and a record from before records had their mark.
#   SessionEndScenario.sh <vesk-game> <vesk-fixture-title>
set -u
GAME="$1"
FIXTURE="$2"
work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy VESK_HEADLESS_ANSWER=ok
fail() { echo "FAIL: $*"; echo "--- stderr"; cat "$work/stderr.txt" 2>/dev/null; exit 1; }
. "$(dirname "$0")/../../../tests/support/WaitFor.sh"

# logged NAME: the game ($pid) has written its device log; the case fails
# when it has ended.
logged() {
  kill -0 "$pid" 2>/dev/null || fail "$1: the game ended by itself"
  [ -f "$home/state/Ondrel Soft/Zelvaran体験版/device.log" ]
}

# start NAME [FOLDER [OPTIONS...]]: the game in a home of its own, started
# in the title's folder or the one given, with the options given, its
# signals as a desktop gives them (a shell's background job would start
# with SIGINT ignored).
start() {
  local name="$1"
  home="$work/$1"
  local from="${2:-$work/title}"
  shift $(($# < 2 ? $# : 2))
  mkdir -p "$home/config" "$home/data" "$home/state" "$home/runtime"
  chmod 700 "$home/runtime"
  # The per-user settings without the window's position, which the quit
  # writes (the fixture's seed has one).
  settings="$home/config/Ondrel Soft/Zelvaran体験版/config.cfg"
  mkdir -p "$(dirname "$settings")"
  grep -v '^pos=' "$work/title/config.org" > "$settings"
  (in_home "$from" env --default-signal=INT,HUP,TERM "$GAME" "$@") > "$work/stdout.txt" 2> "$work/stderr.txt" &
  pid=$!
  # Up to the title: the logs are written once the game runs; the logo and
  # the title's fade take a few seconds more (longer on a loaded machine).
  wait_for 300 logged "$name" || fail "$name: no device.log in the state folder"
  sleep 3
  kill -0 "$pid" 2>/dev/null || fail "$name: the game ended by itself"
}

# in_home FOLDER COMMAND...: the command run in FOLDER over the user folders
# of $home; in a subshell.
in_home() {
  cd "$1" && shift &&
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
    XDG_RUNTIME_DIR="$home/runtime" HOME="$home" exec "$@"
}

# finish NAME: waits for the game's end; its exit status in $code.
finish() {
  timeout 60 tail --pid="$pid" -f /dev/null || fail "$1: the game did not end"
  { wait "$pid"; } 2>/dev/null
  code=$?
  pid=""
}

for signal in TERM HUP INT; do
  start "$signal"
  kill -"$signal" "$pid"
  finish "$signal"
  [ "$code" = 0 ] || fail "SIG$signal: exit status $code, not 0"
  grep -qE '^pos=-?[0-9]+,-?[0-9]+'$'\r''?$' "$settings" || fail "SIG$signal: the window settings were not written"
  if grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/stderr.txt"; then
    fail "SIG$signal: a message box was shown"
  fi
done

# SIGTERM and SIGHUP wait while the game is stopped and come together when
# it goes on, as a logout or a shutdown sends them: the second one finds the
# ending just begun and leaves it to finish. (A stopped process takes its
# waiting signals lowest number first, so SIGHUP comes first here; the
# order SIGTERM, then SIGINT, which ends the game at once, is the unit
# test's.)
start together
kill -STOP "$pid"
kill -TERM "$pid"
kill -HUP "$pid"
kill -CONT "$pid"
finish together
[ "$code" = 0 ] || fail "SIGTERM and SIGHUP together: exit status $code, not 0"
grep -qE '^pos=-?[0-9]+,-?[0-9]+'$'\r''?$' "$settings" || fail "SIGTERM and SIGHUP together: the window settings were not written"

# The records of start folders: each the mark line, then the folder.
home="$work/records"
state="$home/state/Ondrel Soft/Zelvaran体験版"
mkdir -p "$state" "$work/manager"
title="$(cd "$work/title" && pwd -P)"
record() {
  printf 'vesk session start folder\n%s' "$2" > "$state/session-$1"
  touch -d "$3 minutes ago" "$state/session-$1"
}
# Another client's record, and the one the discard names, whose id differs
# only in case; ten more, older; then, older still, the player's own file
# of a record's name and a record from before records had their mark.
record abc "$title" 5
record ABC "$work/manager" 5
for i in $(seq 1 10); do record "n$i" "$title" $((10 + i)); done
printf 'Chapter 3: ask about the lighthouse\n' > "$state/session-notes.txt"
printf '%s' "$title" > "$state/Session-Old"
touch -d '1 day ago' "$state/session-notes.txt" "$state/Session-Old"
cp -a "$state" "$work/records-before"
# The discards, as a session manager runs them, from a folder of its own.
for id in ABC OLD; do
  (in_home "$work/manager" timeout 20 "$GAME" -discard-session "$id") > "$work/stdout.txt" 2> "$work/stderr.txt" ||
    fail "-discard-session $id: exit status $?"
done
[ ! -e "$state/session-ABC" ] || fail "-discard-session ABC: session-ABC stays"
for name in session-abc Session-Old session-notes.txt; do
  cmp -s "$work/records-before/$name" "$state/$name" || fail "the discards changed or removed $name"
done
[ "$(ls -A "$state" | wc -l)" = 13 ] || fail "the discards left: $(ls -A "$state")"
# Client abc restored, from the session manager's folder: the game plays
# the title from the folder its record names and writes nothing where it
# was started.
start records "$work/manager" -session abc
[ -z "$(ls -A "$work/manager")" ] ||
  fail "the restored game wrote into the session manager's folder: $(ls -A "$work/manager")"
kill -TERM "$pid"
finish records
[ "$code" = 0 ] || fail "the restored game: exit status $code, not 0"
if grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/stderr.txt"; then
  fail "the restored game: a message box was shown"
fi
# Eleven records with the restored one, written anew: the oldest went.
cmp -s "$work/records-before/session-abc" "$state/session-abc" ||
  fail "the restore left session-abc as: $(cat "$state/session-abc")"
[ ! -e "$state/session-n10" ] || fail "the start kept more than the ten newest records"
for name in session-n{1..9} Session-Old session-notes.txt; do
  cmp -s "$work/records-before/$name" "$state/$name" || fail "the restored start changed or removed $name"
done
echo "PASS"
