#!/usr/bin/env bash
# A click in full screen lands where the pointer is: the real game on the
# demo title, on X servers of its own with a window manager (openbox), on
# each drawing path (the plain one, -no3d, and OpenGL) and on two shapes of
# screen: 1366x768, where the 800x600 picture is scaled to 1024x768 with
# bars at the sides, and 1280x1024, where it is scaled to 1280x960 with bars
# above and below. Each run goes to full screen by Alt+Enter on the title,
# then plays with the mouse alone, clicking where things are shown: the
# title starts a game; on the first page MENU opens the system menu without
# turning the page and its last item (閉じる) closes it; a click on the
# scene turns the page; the hero-name question's DEFAULT fills in the name
# and its OK closes it; back in a window (Alt+Enter) MENU and 閉じる again.
# The two paths of one screen run at once, each on its own server.
#   FullScreenMouseScenario.sh <vesk-game> <demo folder>
set -u
GAME="$1"
DEMO="$2"
. "$(dirname "$0")/GameOnOwnScreen.sh"

# Where a rectangle of the game's 800x600 picture is shown on the screen
# now, in a window or scaled into the screen with its proportions kept and
# centred: shown CX CY CW CH sets $at to "X Y WIDTH HEIGHT" (the screen's
# pixels whose centres fall in it). The pixel CX CY itself is at the first
# two numbers.
shown() {
  local x y w h
  ask geometry "$window"
  read -r x y w h <<< "$answer"
  at=$(awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" -v cx="$1" -v cy="$2" -v cw="$3" -v ch="$4" 'BEGIN {
    s = w / 800; if (h / 600 < s) s = h / 600
    l = int((w - 800 * s) / 2); t = int((h - 600 * s) / 2)
    x0 = x + l + int(cx * s + 0.5); y0 = y + t + int(cy * s + 0.5)
    x1 = x + l + int((cx + cw) * s + 0.5); y1 = y + t + int((cy + ch) * s + 0.5)
    print x0, y0, x1 - x0, y1 - y0 }')
}
# A question about a rectangle of the picture where it is shown: look
# digest|bright|settled CX CY CW CH [SECS].
look() {
  local question="$1"
  shift
  shown "$1" "$2" "$3" "$4"
  ask "$question" $at "${@:5}"
}
# A click on the picture's pixel CX CY where it is shown, the pointer
# coming onto it first as a hand brings it.
click_at() {
  shown "$1" "$2" 1 1
  local x y
  read -r x y _ <<< "$at"
  xdotool mousemove "$x" "$y" sleep 0.2 click 1
}
# The pointer out of the way: in the screen's bottom-right corner, off the
# picture in a window and in the bars of full screen, and away from the top
# of the screen, where it would bring the game's menu bar.
away() { xdotool mousemove $((screen_w - 1)) $((screen_h - 1)); }

# A rectangle that shows the same in two looks 1.5 s apart: what the game
# draws in steps (a fade, a line being typed) has come to its end.
still() {
  local first
  look digest "$@"
  first="$answer"
  sleep 1.5
  look digest "$@"
  [ "$answer" = "$first" ]
}
shows() {
  local expected="$1"
  shift
  look digest "$@"
  [ "$answer" = "$expected" ]
}
differs() { ! shows "$@"; }
# The title waits for a click once its white veil has faded: the picture
# stays, and its white is only its name's letters.
whole=(0 0 800 600)
title_waiting() {
  look bright "${whole[@]}"
  [ "$answer" -gt 1000 ] && [ "$answer" -lt 100000 ] && still "${whole[@]}"
}
# The start of a page's line of text (left of the click-wait mark, which
# moves, and goes while the system menu is open) has been typed out.
line=(40 465 300 35)
line_typed() {
  look bright "${line[@]}"
  [ "$answer" -gt 100 ] && still "${line[@]}"
}
# The upper part of the system menu as it opens (over the scene, clear of
# the click-wait mark); the hero-name question's line with the name, and
# the question as a whole.
menu_area=(600 290 180 150)
name_area=(240 258 330 30)
question_area=(230 220 340 160)
# The places clicked: the text window's MENU button, the system menu's last
# item (閉じる), the scene, the name question's DEFAULT and OK.
MENU=(458 452)
CLOSE=(610 555)
SCENE=(400 200)
DEFAULT=(472 317)
OK=(472 357)

# Alt+Enter until the window's size switches (a press while the game is
# busy switching is lost, as a player's is), then the game's picture
# settles in it: the upper half of the window (the scene, where nothing
# moves while a page waits; the click-wait mark below it does) shows the
# same in two looks.
switch_mode() {
  local before try x y w h
  ask geometry "$window"
  read -r x y w h <<< "$answer"
  before="${w}x$h"
  for try in 1 2 3; do
    xdotool key alt+Return
    ask switched "$window" "$before" 6
    [ "$answer" != same ] && break
  done
  [ "$answer" = "$1" ] || fail "Alt+Enter gave a window of $answer, not $1"
  ask geometry "$window"
  read -r x y w h <<< "$answer"
  ask settled "$x" "$y" "$w" $((h / 2)) 10
  [ "$answer" != moving ] || fail "the game's picture did not settle after the switch to $1"
}

# MENU opens the system menu and leaves the page as it is; 閉じる closes
# the menu again. Where: "in full screen" or "in a window".
menu_opens_and_closes() {
  local where="$1" page before
  away
  demo_wait_for 100 line_typed || fail "$where: the page's line did not come"
  look digest "${line[@]}"
  page="$answer"
  look digest "${menu_area[@]}"
  before="$answer"
  click_at "${MENU[@]}"
  if ! demo_wait_for 100 differs "$before" "${menu_area[@]}"; then
    shows "$page" "${line[@]}" || fail "$where: a click on MENU turned the page"
    fail "$where: a click on MENU opened no menu"
  fi
  look settled "${menu_area[@]}" 10
  shows "$page" "${line[@]}" || fail "$where: a click on MENU turned the page"
  click_at "${CLOSE[@]}"
  away
  demo_wait_for 100 shows "$before" "${menu_area[@]}" || fail "$where: a click on the menu's 閉じる did not close it"
  shows "$page" "${line[@]}" || fail "$where: the system menu's 閉じる turned the page"
}

# One drawing path on one screen, on a server of its own: NAME, the
# screen's size and the game's options. Run in a subshell; its output
# says what failed.
play() {
  local page before asked
  start_run "$@"
  screen_w="${DEMO_SCREEN%x*}"
  screen_h="${DEMO_SCREEN#*x}"
  away
  demo_wait_for 600 title_waiting || fail "the title did not come"

  demo_step="full screen"
  switch_mode "$DEMO_SCREEN"
  # The title takes a click anywhere (one too early is lost): the new
  # game's start writes the global save.
  for try in 1 2 3; do
    click_at 400 300
    demo_wait_for 100 test -e "$saves/gsave.dat" && break
  done
  [ -e "$saves/gsave.dat" ] || fail "in full screen: a click on the title started no game"
  menu_opens_and_closes "in full screen"
  look digest "${line[@]}"
  page="$answer"
  click_at "${SCENE[@]}"
  away
  demo_wait_for 100 differs "$page" "${line[@]}" || fail "in full screen: a click on the scene did not turn the page"
  demo_wait_for 100 line_typed || fail "in full screen: the second page's line did not come"
  look digest "${question_area[@]}"
  before="$answer"
  click_at "${SCENE[@]}"
  away
  demo_wait_for 100 differs "$before" "${question_area[@]}" || fail "in full screen: the name question did not come"
  look settled "${question_area[@]}" 10
  look digest "${name_area[@]}"
  before="$answer"
  click_at "${DEFAULT[@]}"
  demo_wait_for 100 differs "$before" "${name_area[@]}" || fail "in full screen: a click on the name question's DEFAULT did not fill in the name"
  look settled "${question_area[@]}" 10
  look digest "${question_area[@]}"
  asked="$answer"
  click_at "${OK[@]}"
  away
  demo_wait_for 100 differs "$asked" "${question_area[@]}" || fail "in full screen: a click on the name question's OK did not close it"

  demo_step="back in a window"
  switch_mode 800x600
  menu_opens_and_closes "back in a window"
  echo "PASS ($run_name)"
}

# The two paths of a screen at once, each on its own server; each says how
# it went.
status=0
for screen in 1366x768 1280x1024; do
  (play "plain-$screen" "$screen" -no3d) > "$work/plain-$screen.txt" 2>&1 &
  plain=$!
  (play "opengl-$screen" "$screen") > "$work/opengl-$screen.txt" 2>&1 &
  opengl=$!
  trap 'kill -TERM "$plain" "$opengl" 2>/dev/null; wait; demo_cleanup' EXIT
  wait "$plain" || status=1
  wait "$opengl" || status=1
  cat "$work/plain-$screen.txt" "$work/opengl-$screen.txt"
done
[ "$status" = 0 ] && echo "PASS"
exit "$status"
