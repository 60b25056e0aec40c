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
# - The restored session: the game's restart properties name the folder it
#   was started in (its CurrentDirectory and its RestartCommand); the
#   session manager runs the RestartCommand from a folder of its own, and
#   the game plays the title there (a click starts a new game), a client of
#   the session again under its previous id.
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
# The client's properties (ask properties), each NAME<tab>VALUES... line
# kept in $work/properties.txt.
read_properties() {
  local line
  echo properties >&"${SM[1]}"
  : > "$work/properties.txt"
  while IFS= read -r -t 90 line <&"${SM[0]}"; do
    [ "$line" = end ] && return
    printf '%s\n' "$line" >> "$work/properties.txt"
  done
  fail "properties: the session manager did not answer"
}
property() { awk -F'\t' -v name="$1" '$1 == name' "$work/properties.txt"; }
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

# How the session starts the game again: in the folder it was started in.
read_properties
folder="$(cd "$work/title" && pwd -P)"
[ "$(property CurrentDirectory)" = "CurrentDirectory"$'\t'"$folder" ] ||
  fail "the session's current folder is '$(property CurrentDirectory)', not $folder"
IFS=$'\t' read -r -a restart <<< "$(property RestartCommand)"
[ "${#restart[@]}" -gt 1 ] || fail "no restart command"
restart=("${restart[@]:1}")
printf '%s\n' "${restart[@]}" | grep -qxF -- "$folder" || fail "the restart command '${restart[*]}' names no $folder"
printf '%s\n' "${restart[@]}" | grep -qxF -- -session || fail "the restart command '${restart[*]}' names no session"

ask logout "$(printf 'saved\t1')" gone
demo_wait_for_end logout
[ "$code" = 0 ] || fail "logout: exit status $code, not 0"
if grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/stderr.txt"; then
  fail "logout: a message box was shown"
fi

demo_check_next_start

# The restored session: the restart command run from another folder (the
# session manager's own), over the same user folders. Without the global
# save a click on the title writes it anew: the title plays.
rm -f "$saves/gsave.dat"
mkdir -p "$work/manager"
(cd "$work/manager" && XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
   XDG_RUNTIME_DIR="$home/runtime" HOME="$home" exec "${restart[@]}") > "$work/stdout.txt" 2> "$work/stderr.txt" &
pid=$!
ask client client
demo_read_two_lines
ask logout "$(printf 'saved\t1')" gone
demo_wait_for_end "the restored session's logout"
[ "$code" = 0 ] || fail "the restored session's logout: exit status $code, not 0"
echo "PASS (read mark $mark; restarted in $folder)"
