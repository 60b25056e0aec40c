#!/usr/bin/env bash
# Smoke: the real game on the fixture title, offscreen Qt, SDL's dummy sound
# driver, the real clock and message boxes answered from the environment.
# It runs through the logo to the title, writes its logs to its folder in the
# user's state folder (its settings stay in the configuration folder), shows
# no message box, and ends when sent SIGTERM.
#   SmokeScenario.sh <vesk-game> <vesk-fixture-title>
set -u
GAME="$1"
FIXTURE="$2"
work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
mkdir -p "$work/config" "$work/data" "$work/state" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
  XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy VESK_HEADLESS_ANSWER=ok
fail() { echo "FAIL: $*"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }
. "$(dirname "$0")/../../../tests/support/WaitFor.sh"

(cd "$work/title" && exec "$GAME") > "$work/stdout.txt" 2> "$work/stderr.txt" &
pid=$!
user_folder="$XDG_CONFIG_HOME/Ondrel Soft/Zelvaran体験版"
log_folder="$XDG_STATE_HOME/Ondrel Soft/Zelvaran体験版"
# The logs are written once the game runs (within half a minute, on a
# loaded machine or in a sanitizer build); the logo and the title's fade
# take about five seconds of real time more.
logged() {
  kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
  [ -f "$log_folder/device.log" ]
}
wait_for 300 logged || fail "no device.log in the user's state folder"
sleep 6
kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
kill -TERM "$pid"
if ! timeout 30 tail --pid="$pid" -f /dev/null; then
  fail "the game did not end on SIGTERM"
fi
wait "$pid" 2>/dev/null
pid=""
[ -f "$log_folder/device.log" ] || fail "no device.log in the user's state folder"
[ -f "$user_folder/config.cfg" ] || fail "no per-user settings"
[ ! -e "$user_folder/device.log" ] && [ ! -e "$user_folder/system.log" ] || fail "a log in the configuration folder"
# A message box answered headless is logged as "CAPTION: TEXT".
if grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/stderr.txt"; then
  fail "a message box was shown"
fi
[ ! -e "$work/title/config.cfg" ] || fail "settings written into the game's folder"
echo "PASS"
