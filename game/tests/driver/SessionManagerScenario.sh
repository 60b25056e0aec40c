#!/usr/bin/env bash
# A desktop's session manager and the real game: the demo title on an X
# server of the scenario's own (Xvfb), the game a client of a session
# manager (the stand-in), a new game started and its first two lines read
# with clicks. The title lies in a folder named ゲーム/体験版, and the game
# itself in ゲーム.
# - A checkpoint (the session manager's save request, as also at the start
#   of a logout another program may cancel): the game has written the
#   window settings, the global save and the suspend save by the time it
#   answers, and plays on.
# - How the session starts it again: the game's restart properties name
#   the game itself as the Program and the RestartCommand's first value
#   (with the option it was started with, -no3d, then "-session" and its
#   client id), the game with its option as the CloneCommand, and the
#   folder it was started in as the CurrentDirectory, each byte for byte.
# - The logout: the save request, then the die message. The game ends as
#   its own quit does, unasked: exit status 0. A second start (the test
#   driver, headless, over the same user folders) reads the read mark and
#   finds the one suspend save.
# - The restored session, twice, once each way a session manager starts a
#   client: the RestartCommand run as it stands, from a folder of the
#   session manager's own; then, as xsm does, the Program run with the
#   RestartCommand as its argument vector in the CurrentDirectory. Each
#   time the game plays the title from its own folder (a click starts a new
#   game), writes nothing into the session manager's folder, is a client of
#   the session again under its previous id and registers the very same
#   properties, so the next restore starts it as this one did.
# - The DiscardCommand, run as its argument vector and, as xsm runs it,
#   joined into a line for the shell: each time the client's record of its
#   start folder goes, and nothing of the game starts. Its first value
#   alone (all xsm runs of it when it deletes a saved session) starts
#   nothing either, and leaves the record.
# - Restored once more, the game ended by the player (ファイル → 終了, OK):
#   it closes its connection to the session manager, ends with exit status
#   0 and leaves no record.
set -u
GAME="$1"
DRIVER="$2"
MANAGER="$3"
DEMO="$4"
. "$(dirname "$0")/DemoOnOwnXServer.sh"
. "$(dirname "$0")/StandInManager.sh"

demo_prepare_folders
mkdir -p "$work/ゲーム"
mv "$work/title" "$work/ゲーム/体験版"
ln -s "ゲーム/体験版" "$work/title"
ln "$GAME" "$work/ゲーム/vesk-game" 2> /dev/null || cp "$GAME" "$work/ゲーム/vesk-game" || fail "the game could not be put into ゲーム"
GAME="$work/ゲーム/vesk-game"
demo_start_x_server

manager_start
demo_start_game -no3d
ask client client
demo_read_two_lines
! grep -qE '^pos=' "$settings" || fail "the window settings were there before the save request"
! ls "$saves"/abort*.sav > /dev/null 2>&1 || fail "a suspend save was there before the save request"

ask checkpoint "$(printf 'saved\t1')"
grep -qE '^pos=-?[0-9]+,-?[0-9]+'$'\r''?$' "$settings" || fail "checkpoint: the window settings were not written"
ls "$saves"/abort*.sav > /dev/null 2>&1 || fail "checkpoint: no suspend save"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "checkpoint: the game ended"

# How the session starts the game again: the game itself, which finds the
# folder it was started in.
read_properties
cp "$work/properties.txt" "$work/registered.txt"
folder="$(cd "$work/title" && pwd -P)"
[ "$(property CurrentDirectory)" = "CurrentDirectory"$'\t'"$folder" ] ||
  fail "the session's current folder is '$(property CurrentDirectory)', not $folder"
[ "$(property Program)" = "Program"$'\t'"$GAME" ] || fail "the program is '$(property Program)', not $GAME"
IFS=$'\t' read -r -a restart <<< "$(property RestartCommand)"
restart=("${restart[@]:1}")
[ "${#restart[@]}" = 4 ] && [ "${restart[0]}" = "$GAME" ] && [ "${restart[1]}" = -no3d ] &&
  [ "${restart[2]}" = -session ] && [ -n "${restart[3]}" ] ||
  fail "the restart command is '${restart[*]}', not $GAME -no3d -session ID"
id="${restart[3]}"
[ "$(property CloneCommand)" = "CloneCommand"$'\t'"$GAME"$'\t'-no3d ] ||
  fail "the clone command is '$(property CloneCommand)', not $GAME -no3d"
IFS=$'\t' read -r -a discard <<< "$(property DiscardCommand)"
discard=("${discard[@]:1}")
[ "${discard[*]}" = "/usr/bin/nice $GAME -discard-session $id" ] ||
  fail "the discard command is '${discard[*]}', not /usr/bin/nice $GAME -discard-session $id"

ask logout "$(printf 'saved\t1')" gone
demo_wait_for_end logout
[ "$code" = 0 ] || fail "logout: exit status $code, not 0"
if grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/stderr.txt"; then
  fail "logout: a message box was shown"
fi

demo_check_next_start

# The restored session, started (ROAD) by the command given, from the folder
# given: the title plays (without the global save a click on the title
# writes it anew), nothing is written where it was started, a checkpoint
# registers the same properties as before, and the logout ends it.
restore() {
  local road=$1 from=$2
  shift 2
  rm -f "$saves/gsave.dat"
  (demo_run_in "$from" "$@") > "$work/stdout.txt" 2> "$work/stderr.txt" &
  pid=$!
  ask client client
  demo_read_two_lines
  ask checkpoint "$(printf 'saved\t1')"
  read_properties
  diff "$work/registered.txt" "$work/properties.txt" > "$work/diff.txt" ||
    fail "$road: the restored game registered other properties: $(cat "$work/diff.txt")"
  ask logout "$(printf 'saved\t1')" gone
  demo_wait_for_end "$road: the logout"
  [ "$code" = 0 ] || fail "$road: the logout: exit status $code, not 0"
}

# As the command stands, from the session manager's own folder.
mkdir -p "$work/manager"
restore "the command as it stands" "$work/manager" "${restart[@]}"
[ -z "$(ls -A "$work/manager")" ] || fail "the restored game wrote into the session manager's folder: $(ls -A "$work/manager")"
# As xsm does: the Program, with the command as its argument vector, in the
# CurrentDirectory.
program="$(property Program | cut -f2)"
directory="$(property CurrentDirectory | cut -f2)"
restore "the program in the current folder" "$directory" bash -c 'exec -a "$0" "$@"' "${restart[0]}" "$program" "${restart[@]:1}"

# The discard, run (ROAD) by the command given, from the session manager's
# folder: the record of the client's start folder goes, and the game
# neither starts nor writes anything else.
record="$home/state/Ondrel Soft/Zelvaran体験版/session-$id"
[ -f "$record" ] || fail "no record of the start folder for $id"
cp "$record" "$work/record.txt"
discard_by() {
  local road=$1
  shift
  cp "$work/record.txt" "$record"
  sleep 1
  touch "$work/mark"
  (demo_run_in "$work/manager" timeout 20 "$@") > "$work/stdout.txt" 2> "$work/stderr.txt" ||
    fail "$road: the discard ended with status $?"
  [ ! -e "$record" ] || fail "$road: the record stays"
  written="$(find "$home" -newer "$work/mark" ! -type d; ls -A "$work/manager")"
  [ -z "$written" ] || fail "$road: the discard wrote: $written"
}
discard_by "the discard as its argument vector" "${discard[@]}"
discard_by "the discard as a shell line" sh -c "${discard[*]}"
cp "$work/record.txt" "$record"
sleep 1
touch "$work/mark"
(cd "$work/manager" && timeout 20 sh -c "${discard[0]}") > /dev/null 2>&1
written="$(find "$home" -newer "$work/mark" ! -type d; ls -A "$work/manager")"
[ -f "$record" ] && [ -z "$written" ] || fail "the discard's first value alone did something: $written"

# Restored once more, then the player's own quit: the menu bar's ファイル
# (Alt+F), 終了 (X), and OK on the question. A menu left open by a lost key
# is closed before the next try.
cp "$work/record.txt" "$record"
rm -f "$saves/gsave.dat"
(demo_run_in "$work/manager" "${restart[@]}") > "$work/stdout.txt" 2> "$work/stderr.txt" &
pid=$!
ask client client
demo_read_two_lines
for try in 1 2 3; do
  demo_menu alt+f && xdotool key x && demo_wait_for 100 demo_asks && break
  xdotool key Escape Escape
done
demo_asks || fail "the player's quit: ファイル → 終了 brought no question"
demo_press_until Return demo_ended || fail "the player's quit: OK on the question did not end the game"
ask end closed
demo_wait_for_end "the player's quit"
[ "$code" = 0 ] || fail "the player's quit: exit status $code, not 0"
[ ! -e "$record" ] || fail "the player's quit: the record stays"
echo "PASS (read mark $mark; restored twice in $folder, discarded, quit)"
