#!/usr/bin/env bash
# The window's place from one start to the next: the real game on the demo
# title, on an X server of the scenario's own with a window manager
# (openbox) that draws a frame with a title bar around the window. The
# first start moves the window away from the screen's corner (as a player
# drags it; at the corner a place above or left of the screen would be put
# back on it), switches to full screen and back (Alt+Enter twice) and
# quits through the close box's question (Alt+F4, then OK); each of the
# three next starts, which do the same but for the move, shows the window
# where the first left it, its frame and title bar on the screen.
#   WindowPlaceScenario.sh <vesk-game> <demo folder>
set -u
GAME="$1"
DEMO="$2"
command -v openbox > /dev/null || { echo "SKIP: no openbox"; exit 77; }
. "$(dirname "$0")/DemoOnOwnXServer.sh"
wm=""
cleanup() {
  [ -n "$wm" ] && kill -KILL "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  demo_cleanup
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- stderr"; cat "$work/stderr.txt" 2>/dev/null
  exit 1
}

demo_prepare_folders
demo_start_x_server
openbox > /dev/null 2>&1 &
wm=$!
sleep 1

# The game's main window (its 800x600 client area).
main_window() { xwininfo -root -tree | awk '/"Zelvaran/ && / 800x600\+/ { print $1; exit }'; }
# Where the client area lies on the screen, "X,Y"; and where the window
# manager's frame does, from the client area's place inside it.
client_place() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x "," y }'; }
frame_place() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Relative upper-left X/ { rx = $4 } /Relative upper-left Y/ { ry = $4 } END { print x - rx "," y - ry }'
}

first=""
places=""
for start in 1 2 3 4; do
  demo_start_game
  window=""
  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || fail "start $start: the game ended by itself"
    window=$(main_window)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "start $start: no window"
  # The frame is drawn once the window is shown; the title fades in.
  sleep 5
  if [ "$start" = 1 ]; then
    xdotool windowmove "$window" 150 90
    sleep 2
  fi
  place=$(client_place "$window")
  places="$places $place"
  frame=$(frame_place "$window")
  if [ -z "$first" ]; then
    first=$place
    # The window manager's frame holds the client area below its title bar.
    [ "$frame" != "$place" ] || fail "no frame around the window (client area and frame at $place)"
  elif [ "$place" != "$first" ]; then
    fail "start $start: the window's client area is at $place, not at $first as at the first start"
  fi
  [ "${frame#*,}" -ge 0 ] || fail "start $start: the frame's title bar is above the screen (frame at $frame)"

  xdotool key alt+Return
  sleep 3
  xdotool key alt+Return
  sleep 3
  [ "$(client_place "$window")" = "$first" ] ||
    fail "start $start: back from full screen the client area is at $(client_place "$window"), not at $first"
  frame=$(frame_place "$window")
  [ "${frame#*,}" -ge 0 ] || fail "start $start: back from full screen the title bar is above the screen (frame at $frame)"
  xdotool key alt+F4
  sleep 2
  xdotool key Return
  demo_wait_for_end "start $start: the quit"
  [ "$code" = 0 ] || fail "start $start: exit status $code, not 0"
done
echo "PASS (the client area at$places)"
