#!/usr/bin/env bash
# The window's place from one start to the next, and full screen on each
# road into it: the real game on the demo title, on an X server of the
# scenario's own (a 1366x768 screen, on which a frame's place applied to the
# full-screen window showed) with a window manager (openbox) that draws a
# frame with a title bar around the window. The first start switches to
# full screen and back (Alt+Enter twice), moves the window away from the
# screen's corner (as a player drags it; at the corner a place above or
# left of the screen would be put back on it), switches to full screen and
# back again, then starts a game and does the same through the menu bar
# (表示 → 画面モード) and through the settings sheet (its screen mode and
# OK), and quits through the close box's question (Alt+F4, then OK); each
# of the three next starts, which switch with Alt+Enter only, shows the
# window where the first left it, its frame and title bar on the screen.
# Full screen must cover the whole screen from its corner and stay so;
# back in a window, the window is where the player left it.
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
DEMO_SCREEN=1366x768
demo_start_x_server

# Each step waits for what it looks for with demo_wait_for; a key is
# pressed until the game shows it took it (demo_press_until).
start=""
. "$(dirname "$0")/../../../platform/tests/StartWindowManager.sh"
start_window_manager || fail "the window manager did not start: $(cat "$work/openbox.txt")"

# The game's main window (its 800x600 client area).
main_window() { xwininfo -root -tree | awk '/"Zelvaran/ && / 800x600\+/ { print $1; exit }'; }
found_window() { window=$(main_window) && [ -n "$window" ]; }
# Where the client area lies on the screen, "X,Y"; and where the window
# manager's frame does, from the client area's place inside it.
client_place() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x "," y }'; }
frame_place() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Relative upper-left X/ { rx = $4 } /Relative upper-left Y/ { ry = $4 } END { print x - rx "," y - ry }'
}
size() { xwininfo -id "$1" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'; }
framed() { [ "$(frame_place "$window")" != "$(client_place "$window")" ]; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(printf '%d' "$window")" ]; }
full_screen() { [ "$(size "$window")" = "$DEMO_SCREEN" ]; }
covers_screen() { full_screen && [ "$(client_place "$window")" = 0,0 ]; }
in_window() { [ "$(size "$window")" = 800x600 ]; }
in_window_at() { [ "$(size "$window")" = 800x600 ] && [ "$(client_place "$window")" = "$1" ]; }
moved_from() { [ "$(client_place "$window")" != "$1" ]; }
# Full screen reached (its size), then its place, once the window manager
# and the game have finished the switch: the whole screen from its corner,
# and still so a moment later (a step that comes late must not move it).
check_full_screen() {
  local road="$1"
  demo_wait_for 100 covers_screen ||
    fail "start $start: full screen through $road lies at $(client_place "$window") with the size $(size "$window"), not at 0,0 with $DEMO_SCREEN"
  sleep 1
  covers_screen ||
    fail "start $start: full screen through $road moved to $(client_place "$window") with the size $(size "$window")"
}
# Back in a window: the client area where it was before full screen.
check_back() {
  local road="$1" at="$2"
  demo_wait_for 100 in_window_at "$at" ||
    fail "start $start: back from full screen through $road the client area is at $(client_place "$window") with the size $(size "$window"), not at $at"
}
full_screen_and_back() {
  local at
  at=$(client_place "$window")
  demo_press_until alt+Return full_screen || fail "start $start: Alt+Enter did not bring full screen (the window is $(size "$window"))"
  check_full_screen Alt+Enter
  demo_press_until alt+Return in_window || fail "start $start: Alt+Enter did not bring the window back (it is $(size "$window"))"
  check_back Alt+Enter "$at"
}

# A game started from the title (the menu bar's screen modes and the
# settings are for a game in play): clicks until its start writes the
# global save (clicks before the title waits are lost), then the first
# line's time to show.
start_playing() {
  local i
  for i in $(seq 1 60); do
    [ -f "$saves/gsave.dat" ] && break
    kill -0 "$pid" 2>/dev/null || fail "start $start: the game ended by itself"
    xdotool mousemove --window "$window" 400 300 click 1
    sleep 2
  done
  [ -f "$saves/gsave.dat" ] || fail "start $start: no game started"
  sleep 4
}
# The menu bar from the keyboard: 表示 (Alt+V), 画面モード (M), then the
# item's letter: フルクスリーン (F) or ウィンドウ (W). A menu left open by a
# lost key is closed before the next try.
menu_until() {
  local letter="$1" try
  shift
  for try in 1 2 3; do
    demo_menu alt+v m && xdotool key "$letter" && demo_wait_for 100 "$@" && return 0
    xdotool key Escape Escape Escape
  done
  return 1
}
# The settings sheet (ファイル → 設定), its screen mode chosen in the drop-down
# list on its first page ("Down": フルスクリーン, "Up": ウィンドウモード), and
# OK, once, then the condition given must hold. Each step waits for the
# sheet to show it is ready for the next: the sheet framed by the window
# manager and given the keys, with no menu left shown, before the click on
# the list; the list's drop-down shown before the key, gone again before
# OK. Only the opening is tried again (a key to the menu bar lost while the
# game is busy, as a player's would be). The places are the sheet's own,
# from its top-left corner.
sheet_window() { xwininfo -root -tree | awk '/"設定"/ { print $1; exit }'; }
sheet_closed() { [ -z "$(sheet_window)" ]; }
drop_down_shown() { demo_menus_shown 1; }
drop_down_gone() { ! demo_menus_shown 1; }
sheet_ready() {
  sheet=$(sheet_window)
  [ -n "$sheet" ] && [ "$(frame_place "$sheet")" != "$(client_place "$sheet")" ] &&
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(printf '%d' "$sheet")" ] && drop_down_gone
}
sheet_sets() {
  local key="$1" opening
  shift
  for opening in 1 2 3; do
    demo_menu alt+f && xdotool key c && demo_wait_for 100 sheet_ready && break
    sheet_closed || fail "start $start: the settings sheet opened but did not get ready for a click"
    xdotool key Escape Escape
  done
  sheet_ready || fail "start $start: the settings sheet did not open"
  xdotool mousemove --window "$sheet" 364 81 click 1
  demo_wait_for 100 drop_down_shown || fail "start $start: a click on the screen mode showed no drop-down list"
  xdotool key "$key" Return
  demo_wait_for 100 drop_down_gone || fail "start $start: the screen mode's drop-down list did not close"
  xdotool mousemove --window "$sheet" 303 439 click 1
  demo_wait_for 100 sheet_closed || fail "start $start: OK did not close the settings sheet"
  demo_wait_for 100 "$@"
}

first=""
places=""
for start in 1 2 3 4; do
  demo_step="start $start"
  demo_start_game
  window=""
  demo_wait_for 300 found_window || fail "start $start: no window"
  # The frame is drawn once the window is shown, and the window manager
  # hands it the keys.
  demo_wait_for 300 framed || fail "start $start: no frame around the window (at $(client_place "$window"))"
  demo_wait_for 300 focused || fail "start $start: the window does not have the keys"
  if [ -n "$first" ]; then
    # The window manager may place it in steps: the place it comes to rest at.
    demo_wait_for 100 in_window_at "$first" ||
      fail "start $start: the window's client area is at $(client_place "$window"), not at $first as at the first start"
  fi
  frame=$(frame_place "$window")
  [ "${frame#*,}" -ge 0 ] || fail "start $start: the frame's title bar is above the screen (frame at $frame)"

  # Full screen and back. The game takes the keys once it has started (it
  # puts its window in place as it starts, which would undo a move made
  # before).
  full_screen_and_back
  if [ -z "$first" ]; then
    # Back from full screen the game puts its window in place again while
    # it finishes the switch: a move made in that moment is undone, and
    # made again.
    demo_wait_for 100 framed
    before=$(client_place "$window")
    for try in 1 2 3 4 5; do
      xdotool windowmove "$window" 150 90
      sleep 2
      moved_from "$before" && break
    done
    moved_from "$before" || fail "the window was not moved from $before"
    first=$(client_place "$window")
    full_screen_and_back

    start_playing
    menu_until f full_screen || fail "start $start: the menu bar did not bring full screen (the window is $(size "$window"))"
    check_full_screen "the menu bar"
    menu_until w in_window || fail "start $start: the menu bar did not bring the window back (it is $(size "$window"))"
    check_back "the menu bar" "$first"

    sheet_sets Down full_screen || fail "start $start: the settings sheet did not bring full screen (the window is $(size "$window"))"
    check_full_screen "the settings sheet"
    sheet_sets Up in_window || fail "start $start: the settings sheet did not bring the window back (it is $(size "$window"))"
    check_back "the settings sheet" "$first"
  fi
  demo_wait_for 100 in_window_at "$first" ||
    fail "start $start: back from full screen the client area is at $(client_place "$window"), not at $first"
  places="$places $(client_place "$window")"
  frame=$(frame_place "$window")
  [ "${frame#*,}" -ge 0 ] || fail "start $start: back from full screen the title bar is above the screen (frame at $frame)"

  demo_press_until alt+F4 demo_asks || fail "start $start: Alt+F4 brought no question"
  sleep 1
  demo_press_until Return demo_ended || fail "start $start: OK on the question did not end the game"
  demo_wait_for_end "start $start: the quit"
  [ "$code" = 0 ] || fail "start $start: exit status $code, not 0"
done
echo "PASS (the client area at$places)"
