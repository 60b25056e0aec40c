#!/usr/bin/env bash
# The session's end, with the real game on the fixture title (offscreen Qt,
# SDL's dummy sound driver, the real clock, user folders of its own):
# - SIGTERM, SIGHUP or SIGINT from outside while the title waits ends the
#   game as its own quit does: exit code 0 and the window settings written
#   (the position line, which only the quit writes), with no message box;
# - SIGTERM and SIGHUP at once, as a logout or a shutdown sends them, end it
#   the same way.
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

# start NAME: the game in a home of its own, its signals as a desktop gives
# them (a shell's background job would start with SIGINT ignored).
start() {
  home="$work/$1"
  mkdir -p "$home/config" "$home/data" "$home/state" "$home/runtime"
  chmod 700 "$home/runtime"
  # The per-user settings without the window's position, which the quit
  # writes (the fixture's seed has one).
  settings="$home/config/Ondrel Soft/Zelvaran体験版/config.cfg"
  mkdir -p "$(dirname "$settings")"
  grep -v '^pos=' "$work/title/config.org" > "$settings"
  (cd "$work/title" && XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
     XDG_RUNTIME_DIR="$home/runtime" HOME="$home" exec env --default-signal=INT,HUP,TERM "$GAME") \
    > "$work/stdout.txt" 2> "$work/stderr.txt" &
  pid=$!
  # Up to the title: the logs are written once the game runs; the logo and
  # the title's fade take a few seconds more (longer on a loaded machine).
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || fail "$1: the game ended by itself"
    [ -f "$home/state/Ondrel Soft/Zelvaran体験版/device.log" ] && break
    sleep 0.1
  done
  sleep 3
  kill -0 "$pid" 2>/dev/null || fail "$1: the game ended by itself"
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
echo "PASS"
