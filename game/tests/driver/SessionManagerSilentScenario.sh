#!/usr/bin/env bash
# Session managers the game meets that do not answer as one should, with
# the real game on the demo title on an X server of the scenario's own
# (Xvfb) and the tests' stand-in session manager.
# - A socket that takes the connection and never answers: the game gives up
#   on it, says so in the device log and plays; a logout's SIGTERM ends it
#   as its quit does (exit status 0), and the next start (the test driver,
#   headless, over the same user folders) reads the read mark and finds the
#   one suspend save. Of twelve records of start folders left by sessions
#   never restored, the start keeps the ten newest, and nothing else in the
#   state folder goes.
# - A session manager stopped (SIGSTOP): a logout's SIGTERM and SIGHUP while
#   the game waits for it end the game (exit status 0); started again, the
#   game is not turned away, gives up on the manager and plays.
# - A start with "-session" and an id of 1,100 bytes, which the session
#   library cannot take: the game registers as a new client, under the id
#   the session manager gives it.
set -u
GAME="$1"
DRIVER="$2"
MANAGER="$3"
DEMO="$4"
command -v ss > /dev/null || { echo "SKIP: no ss"; exit 77; }
. "$(dirname "$0")/DemoOnOwnXServer.sh"
. "$(dirname "$0")/StandInManager.sh"

demo_prepare_folders
demo_start_x_server
state="$home/state/Ondrel Soft/Zelvaran体験版"
device_log="$state/device.log"

# The game's window, shown within a minute: its id in $window.
found_window() { window="$(xdotool search --name 'Zelvaran' 2>/dev/null | head -n 1)" && [ -n "$window" ]; }
wait_for_window() {
  window=""
  demo_step="$1" demo_wait_for 600 found_window || fail "$1: no window"
}

# The socket that never answers, and records of start folders: twelve,
# one every minute back from now, and other files older still.
manager_start silent
mkdir -p "$state"
for i in $(seq 1 12); do
  printf 'vesk session start folder\n/nowhere' > "$state/session-old$i"
  touch -d "-$i minutes" "$state/session-old$i"
done
others=("session-" "session-a b" "Session-old" "sessions-old" "notes.txt")
for name in "${others[@]}"; do
  echo kept > "$state/$name"
  touch -d "-1 day" "$state/$name"
done
demo_start_game
wait_for_window "a socket that never answers"
grep -aq "session manager: no answer within" "$device_log" || fail "the device log does not say the session manager was given up on"
for i in $(seq 1 12); do
  if [ "$i" -le 10 ]; then
    [ -f "$state/session-old$i" ] || fail "the record session-old$i, among the ten newest, went"
  else
    [ ! -e "$state/session-old$i" ] || fail "the record session-old$i, older than ten others, stays"
  fi
done
for name in "${others[@]}"; do
  [ "$(cat "$state/$name" 2>/dev/null)" = kept ] || fail "$name went from the state folder"
done
demo_read_two_lines
kill -TERM "$pid"
demo_wait_for_end "a socket that never answers: SIGTERM"
[ "$code" = 0 ] || fail "a socket that never answers: SIGTERM: exit status $code, not 0"
demo_check_next_start
manager_end

# A session manager stopped: SIGTERM and SIGHUP once the game waits for it
# (its connection in the manager's queue), as a logout sends them; then a
# start that gives up on it and plays.
manager_start
kill -STOP "$SM_PID"
demo_start_game
demo_step="a stopped session manager" demo_wait_for 300 manager_queued ||
  fail "a stopped session manager: the game did not connect to it"
[ -z "$(xdotool search --name 'Zelvaran' 2>/dev/null)" ] || fail "a stopped session manager: a window before the limit"
kill -TERM "$pid"
sleep 0.2
kill -HUP "$pid" 2>/dev/null
demo_wait_for_end "a stopped session manager: SIGTERM and SIGHUP"
[ "$code" = 0 ] || fail "a stopped session manager: SIGTERM and SIGHUP: exit status $code, not 0"
demo_start_game
wait_for_window "a stopped session manager, started again"
kill -TERM "$pid"
demo_wait_for_end "a stopped session manager, started again: SIGTERM"
[ "$code" = 0 ] || fail "a stopped session manager, started again: exit status $code, not 0"
manager_end

# An id the session library cannot take.
manager_start
long="$(head -c 1100 /dev/zero | tr '\0' 1)"
demo_start_game -session "$long"
ask client client
read_properties
IFS=$'\t' read -r -a restart <<< "$(property RestartCommand)"
given="${restart[${#restart[@]}-1]}"
[ "${restart[${#restart[@]}-2]}" = -session ] && [ -n "$given" ] && [ "$given" != "$long" ] ||
  fail "a 1,100-byte id: the game did not register as a new client (restart command ${restart[*]:0:4}...)"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "a 1,100-byte id: the game ended"
ask logout "$(printf 'saved\t1')" gone
demo_wait_for_end "a 1,100-byte id: the logout"
[ "$code" = 0 ] || fail "a 1,100-byte id: the logout: exit status $code, not 0"
echo "PASS (read mark $mark)"
