#!/usr/bin/env bash
# Alt+Enter switches the screen mode and does nothing else: the real game
# on the demo title, on an X server of its own (a 1366x768 screen) with a
# window manager (openbox), on each drawing path (the plain one, -no3d, and
# OpenGL), both at once on two servers. On the title twenty presses start
# no game, then on the first page twenty presses turn no page. The presses
# come in pairs, so that each kind goes into full screen and back: as a
# person makes them (Alt down, Enter 0.15 to 0.3 s later, Enter up, Alt
# up), as a fast chord, and as a chord whose keys come in together. After
# each press the scenario waits for the window's size to switch, and back
# in a window it looks at what the game shows: the title's picture, or the
# page's first line, the same as before the presses; so again once the
# last press has had the time to show what it did. The global save, which
# a game's start writes, must not be there before the title is clicked.
#   AltEnterScenario.sh <vesk-game> <demo folder>
set -u
GAME="$1"
DEMO="$2"
. "$(dirname "$0")/GameOnOwnScreen.sh"

# The window's size now, "WIDTHxHEIGHT".
window_size() {
  local x y w h
  ask geometry "$window"
  read -r x y w h <<< "$answer"
  answer="${w}x$h"
}
# A question about a rectangle of the client area, given from its corner
# (in a window: the game's picture pixel for pixel): look digest|bright|
# settled X Y WIDTH HEIGHT [SECS]; 1 when the window is not a window's size.
look() {
  local question="$1" x y w h
  shift
  ask geometry "$window"
  read -r x y w h <<< "$answer"
  [ "$w" = 800 ] || return 1
  ask "$question" $((x + $1)) $((y + $2)) "${@:3}"
}
shows() {
  local expected="$1"
  shift
  look digest "$@" && [ "$answer" = "$expected" ]
}
# A rectangle that shows the same in two looks 1.5 s apart: what the game
# draws in steps (the title's veil fading, a line being typed) has come to
# its end. Two looks closer together can both fall between two frames of a
# loaded machine, mid-way.
still() {
  local first
  look digest "$@" || return 1
  first="$answer"
  sleep 1.5
  look digest "$@" && [ "$answer" = "$first" ]
}
# The game's picture has settled, whatever the window's size: the upper
# half of the client area (the scene above the text window, where nothing
# moves while a page waits) shows the same in two looks, within 10 s.
picture_settled() {
  local x y w h
  ask geometry "$window"
  read -r x y w h <<< "$answer"
  ask settled "$x" "$y" "$w" $((h / 2)) 10
  [ "$answer" != moving ]
}
# The title waits for a key once its white veil has faded: the picture
# stays, and its white is only its name's letters (the brand logo before
# it is mostly white, the screen before that black).
whole=(0 0 800 600)
title_waiting() {
  look bright "${whole[@]}" && [ "$answer" -gt 1000 ] && [ "$answer" -lt 100000 ] && still "${whole[@]}"
}
# The first page's line of text (left of the click-wait mark, which moves)
# has been typed out.
line=(40 465 500 35)
line_typed() { look bright "${line[@]}" && [ "$answer" -gt 100 ] && still "${line[@]}"; }

# Alt+Enter, press N, in pairs: as a person makes it (Alt held 0.15 to
# 0.3 s before Enter), as a fast chord (xdotool's own pace, a few
# milliseconds from key to key), and as a chord of no delay at all, whose
# keys come in together; then the waits for the window's size to switch
# and for the game's picture to settle in it (the game has finished the
# switch). A press that comes while the game is still switching is lost,
# as a player's is (the game takes its messages in itself meanwhile,
# without its accelerators): it is made again, and must not do anything
# else either.
pauses=(0.15 0.2 0.25 0.3)
press() {
  local n="$1" before try
  window_size
  before="$answer"
  for try in 1 2 3; do
    case $(((n - 1) / 2 % 3)) in
      0) xdotool keydown alt sleep "${pauses[(n - 1) / 6 % 4]}" keydown Return keyup Return keyup alt ;;
      1) xdotool key alt+Return ;;
      2) xdotool key --delay 0 alt+Return ;;
    esac
    ask switched "$window" "$before" 6
    [ "$answer" != same ] && break
  done
  [ "$answer" != same ] || fail "$demo_step, press $n: three tries did not switch the screen mode (the window stays $before)"
  picture_settled || fail "$demo_step, press $n: the game's picture did not settle after the switch"
}

# What a press would have done shows within a few seconds of it: the game
# reads nothing while Alt is down nor for 0.4 s after it is let go (the
# application turns active 0.2 s later, its input reads 0.2 s after that),
# then a key read on the title fades it out for 1.2 s and the new game's
# start writes the global save; one read on a page types the next line. So
# the checks after the last press come once that much time has passed:
# nothing is awaited, the check is that nothing more comes. (A click on the
# title within those 0.4 s is lost, as a player's is.)
quiet_after_the_presses() { sleep 3; }

# The pointer out of the way: in the screen's corner, away from the
# window's picture in a window, and from the top of the screen, where it
# would bring the game's menu bar (which takes every key meanwhile).
away() { xdotool mousemove 1365 767; }

# One drawing path, on a server of its own: NAME and the game's options.
# Run in a subshell; its output says what failed.
play_path() {
  local name="$1" n title page started written
  shift
  start_run "$name" 1366x768 "$@"

  demo_step="the title"
  away
  demo_wait_for 600 title_waiting || { window_size; fail "the title did not come (the window is $answer)"; }
  look digest "${whole[@]}"
  title="$answer"
  for n in $(seq 1 20); do
    press "$n"
    [ ! -e "$saves/gsave.dat" ] || fail "the title, press $n: a game started"
    if [ $((n % 2)) = 0 ]; then
      demo_wait_for 50 shows "$title" "${whole[@]}" || fail "the title, press $n: the title is no longer shown"
    fi
  done
  quiet_after_the_presses
  [ ! -e "$saves/gsave.dat" ] || fail "the title: a game started after the last press"
  demo_wait_for 50 shows "$title" "${whole[@]}" || fail "the title: the title is no longer shown after the last press"
  for n in 1 2 3; do
    xdotool mousemove --window "$window" 400 300 click 1
    demo_wait_for 100 test -e "$saves/gsave.dat" && break
  done
  [ -e "$saves/gsave.dat" ] || fail "a click on the title started no game"
  away

  demo_step="the first page"
  demo_wait_for 300 line_typed || fail "the first page's text did not come"
  look digest "${line[@]}"
  page="$answer"
  for n in $(seq 1 20); do
    press "$n"
    if [ $((n % 2)) = 0 ]; then
      demo_wait_for 50 shows "$page" "${line[@]}" || fail "the first page, press $n: the page's text changed"
    fi
  done
  quiet_after_the_presses
  demo_wait_for 50 shows "$page" "${line[@]}" || fail "the first page: the page's text changed after the last press"
  echo "PASS ($name)"
}

# Both paths at once, each on its own server; each says how it went.
(play_path plain -no3d) > "$work/plain.txt" 2>&1 &
plain=$!
(play_path opengl) > "$work/opengl.txt" 2>&1 &
opengl=$!
trap 'kill -TERM "$plain" "$opengl" 2>/dev/null; wait; demo_cleanup' EXIT
status=0
wait "$plain" || status=1
wait "$opengl" || status=1
cat "$work/plain.txt" "$work/opengl.txt"
[ "$status" = 0 ] && echo "PASS"
exit "$status"
