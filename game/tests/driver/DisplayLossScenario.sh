#!/usr/bin/env bash
# The display going away under the real game, as when a desktop session's X
# server ends with a logout: the demo title on an X server of the
# scenario's own (Xvfb), a new game started and its first two lines read
# with clicks, then the server ended. Qt's X11 back end ends the game
# (exit status 1) once it finds the connection broken; before that the
# game writes what its quit writes: the window settings, the global save
# with the read marks, and the suspend save. A second start (the test
# driver, headless, over the same user folders) reads the read mark and
# finds the suspend save.
#   DisplayLossScenario.sh <vesk-game> <vesk-game-driver> <demo folder>
set -u
GAME="$1"
DRIVER="$2"
DEMO="$3"
. "$(dirname "$0")/DemoOnOwnXServer.sh"
fail() { echo "FAIL: $*"; echo "--- stderr"; cat "$work/stderr.txt" 2>/dev/null; exit 1; }

demo_prepare_folders
demo_start_x_server
unset SESSION_MANAGER
demo_start_game
demo_read_two_lines
kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
! grep -qE '^pos=' "$settings" || fail "the window settings were there before the display went away"

kill -TERM "$xpid"
xpid=""
demo_wait_for_end "the display went away"
[ "$code" = 1 ] || fail "exit status $code, not Qt's 1 for a broken connection"
grep -qE '^pos=-?[0-9]+,-?[0-9]+'$'\r''?$' "$settings" || fail "the window settings were not written"
ls "$saves"/abort*.sav > /dev/null 2>&1 || fail "no suspend save"
# A box asked for once the display is gone is answered unshown and logged
# as "CAPTION: TEXT".
if grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/stderr.txt"; then
  fail "a message box was asked for"
fi

demo_check_next_start
echo "PASS (read mark $mark)"
