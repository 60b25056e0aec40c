#!/usr/bin/env bash
# A desktop's session manager and the real game: the demo title on an X
# server of the scenario's own (Xvfb), the game a client of a session
# manager (the stand-in), a new game started and its first two lines read
# with clicks.
# - A checkpoint (the session manager's save request, as also at the start
#   of a logout another program may cancel): the game has written the
#   window settings, the global save and the suspend save by the time it
#   answers, and plays on.
# - The logout: the save request, then the die message. The game ends as
#   its own quit does, unasked: exit status 0. A second start (the test
#   driver, headless, over the same user folders) reads the read mark and
#   finds the one suspend save.
#   SessionManagerScenario.sh <vesk-game> <vesk-game-driver> <session manager stand-in> <demo folder>
set -u
GAME="$1"
DRIVER="$2"
MANAGER="$3"
DEMO="$4"
. "$(dirname "$0")/DemoOnOwnXServer.sh"
cleanup() {
  [ -n "${SM_PID:-}" ] && kill -KILL "$SM_PID" 2>/dev/null
  demo_cleanup
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- stderr"; cat "$work/stderr.txt" 2>/dev/null
  echo "--- the session manager's stderr"; cat "$work/manager.txt" 2>/dev/null
  exit 1
}

demo_prepare_folders
demo_start_x_server

# The session manager, told what to do line by line; each answer is read
# back (ask COMMAND EXPECTED...).
coproc SM { exec "$MANAGER" 2> "$work/manager.txt"; }
ask() {
  local command=$1 expected line
  shift
  [ -n "$command" ] && echo "$command" >&"${SM[1]}"
  for expected in "$@"; do
    IFS= read -r -t 90 line <&"${SM[0]}" || fail "$command: the session manager did not answer"
    [ "$line" = "$expected" ] || fail "$command: the session manager said '$line', not '$expected'"
  done
}
IFS= read -r -t 10 line <&"${SM[0]}" || fail "the session manager did not start"
[ "${line%%$'\t'*}" = manager ] || fail "the session manager said '$line'"
export SESSION_MANAGER="${line#*$'\t'}"

demo_start_game
ask client client
demo_read_two_lines
! grep -qE '^pos=' "$settings" || fail "the window settings were there before the save request"
! ls "$saves"/abort*.sav > /dev/null 2>&1 || fail "a suspend save was there before the save request"

ask checkpoint "$(printf 'saved\t1')"
grep -qE '^pos=-?[0-9]+,-?[0-9]+'$'\r''?$' "$settings" || fail "checkpoint: the window settings were not written"
ls "$saves"/abort*.sav > /dev/null 2>&1 || fail "checkpoint: no suspend save"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "checkpoint: the game ended"

ask logout "$(printf 'saved\t1')" gone
demo_wait_for_end logout
[ "$code" = 0 ] || fail "logout: exit status $code, not 0"
if grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/stderr.txt"; then
  fail "logout: a message box was shown"
fi

demo_check_next_start
echo "PASS (read mark $mark)"
