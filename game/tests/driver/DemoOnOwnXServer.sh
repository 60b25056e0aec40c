# Steps shared by the scenarios that play the demo title with the real game
# on an X server of their own (Xvfb) and then start it again with the
# driver over the same user folders. Sourced once the scenario has set
# GAME, DRIVER and DEMO: it skips the case without the X tools, makes the
# case's folder $work and ends the game ($pid) and the server ($xpid) with
# the case (demo_cleanup). The scenario defines fail before its first step.
. "$(dirname "${BASH_SOURCE[0]}")/../../../tests/support/WaitFor.sh"
for tool in Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "SKIP: no $tool"; exit 77; }
done
work="$(mktemp -d)"
pid=""
xpid=""
demo_cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xpid" ] && kill -KILL "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap demo_cleanup EXIT

# The demo's files linked into $work/title; the user folders under
# $work/home, with the settings file and the save folder named.
demo_prepare_folders() {
  mkdir -p "$work/title"
  local f
  for f in data.qvd add01.qvd config.org; do
    [ -e "$DEMO/$f" ] || fail "$DEMO/$f is missing (build the vesk-demo target)"
    ln -s "$DEMO/$f" "$work/title/$f"
  done
  home="$work/home"
  mkdir -p "$home/config" "$home/data" "$home/state" "$home/runtime"
  chmod 700 "$home/runtime"
  settings="$home/config/Ondrel Soft/Zelvaran体験版/config.cfg"
  saves="$home/data/Ondrel Soft/Zelvaran体験版"
}

# The server picks a free display and writes its number once it takes
# connections (within half a minute, on a loaded machine); DISPLAY names it
# for the game. Its screen is 1024x768 unless the scenario sets DEMO_SCREEN
# (as "WIDTHxHEIGHT").
demo_start_x_server() {
  exec 3> "$work/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${DEMO_SCREEN:-1024x768}x24" > /dev/null 2>&1 &
  xpid=$!
  exec 3>&-
  wait_for 300 test -s "$work/display" || fail "the X server did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY VESK_HEADLESS_ANSWER
  export SDL_AUDIODRIVER=dummy
  # libxkbcommon-x11 hands strndup a buffer that is not NUL-terminated, which
  # is allowed (strndup stops at the length) but which AddressSanitizer's
  # strict_string_checks reports; every other check stays on.
  if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
  fi
}

# Becomes the command given, run in FOLDER over the user folders; in a
# subshell: (demo_run_in FOLDER COMMAND...).
demo_run_in() {
  local folder=$1
  shift
  cd "$folder" && XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
    XDG_RUNTIME_DIR="$home/runtime" HOME="$home" exec "$@"
}

# Looks at a condition (a command) until it holds, up to a number of tenths
# of a second (a loaded machine takes its time; a fault stays); 1 when it
# never held: demo_wait_for TENTHS CONDITION... A game ($pid) that ends
# meanwhile fails the case (named by $demo_step), unless the condition holds
# once it has ended: what is waited for may be the end itself, or what the
# game did just before it.
demo_wait_for() {
  local tenths="$1"
  shift
  wait_for "$tenths" demo_holds_unless_ended "$@"
}
demo_holds_unless_ended() {
  "$@" && return 0
  if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
    "$@" && return 0
    fail "${demo_step:+$demo_step: }the game ended by itself"
  fi
  return 1
}

# A key pressed while the game is still starting, or busy, can be lost, as
# a player's would: it is pressed again, up to five times, until the game
# shows it took it: demo_press_until KEY CONDITION...
demo_press_until() {
  local key="$1" try
  shift
  for try in 1 2 3 4 5; do
    xdotool key "$key"
    demo_wait_for 100 "$@" && return 0
  done
  return 1
}
# The quit's question: a second window of the game's. The game's end.
demo_asks() { [ "$(xwininfo -root -tree | grep -c '"Zelvaran')" -ge 2 ]; }
demo_ended() { ! kill -0 "$pid" 2>/dev/null; }
# At least as many of the menu bar's menus shown as given: each is a window
# of the game's laid over the others, which no window manager frames.
demo_menus_shown() {
  local id shown=0
  for id in $(xwininfo -root -children | awk '/"vesk-game"/ { print $1 }'); do
    xwininfo -id "$id" | awk '/Map State: IsViewable/ { v = 1 } /Override Redirect State: yes/ { o = 1 } END { exit !(v && o) }' &&
      shown=$((shown + 1))
  done
  [ "$shown" -ge "$1" ]
}
# The menu bar from the keyboard, each key pressed once the menu the one
# before it opened is shown: demo_menu KEY... (Alt+F, then an item's
# letter); 1 when a menu did not come.
demo_menu() {
  local key shown=0
  for key in "$@"; do
    xdotool key "$key"
    shown=$((shown + 1))
    demo_wait_for 100 demo_menus_shown "$shown" || return 1
  done
}

# The game on the demo title over the user folders, with the options given;
# $pid is its process.
demo_start_game() {
  (demo_run_in "$work/title" "$GAME" "$@") > "$work/stdout.txt" 2> "$work/stderr.txt" &
  pid=$!
}

# Up to the title: the logs are written once the game runs; the logo and
# the title's fade take a few seconds more (longer on a loaded machine).
# A click on the title starts a new game, whose start writes the global
# save (clicks before the title waits are lost: one every two seconds until
# then); once the first line is shown a click brings the second.
demo_read_two_lines() {
  demo_wait_for 300 test -f "$home/state/Ondrel Soft/Zelvaran体験版/device.log" || fail "the game wrote no device.log"
  sleep 5
  wait_for 1200 demo_click_into_a_game || fail "no game started"
  sleep 4
  xdotool click 1
  sleep 3
}

# A click on the title, and up to two seconds for the new game's start to
# write the global save.
demo_click_into_a_game() {
  [ -f "$saves/gsave.dat" ] && return 0
  xdotool mousemove 400 300 click 1
  demo_wait_for 20 test -f "$saves/gsave.dat"
}

# The game's end: waits up to a minute and leaves its exit status in $code.
demo_wait_for_end() {
  timeout 60 tail --pid="$pid" -f /dev/null || fail "$1: the game did not end"
  { wait "$pid"; } 2>/dev/null
  code=$?
  pid=""
}

# The next start, over the same user folders (the driver, headless): it
# reads the second line's read mark and finds one suspend save.
demo_check_next_start() {
  cat > "$work/second.txt" <<'EOF'
500 move 400 300
11000 probe global labels/t02_entory_trial_web
11000 saves abort
12000 answer ok
12000 close
EOF
  # Headless, and without the display's name: the scenario's server may be
  # gone, and its number taken by another test's server meanwhile.
  env -u DISPLAY QT_QPA_PLATFORM=offscreen "$DRIVER" "$work/title" "$work/second.txt" "$home" > "$work/stdout.txt" 2> "$work/stderr.txt" ||
    fail "the second start: driver exit $?"
  mark=$(awk -F'\t' '$1 == "probe" && $3 == "labels/t02_entory_trial_web" { print $4 }' "$work/stdout.txt")
  [ -n "$mark" ] && [ "$mark" -ge 2 ] || fail "the second start reads the read mark '$mark', not the second line's"
  grep -qP '^saves\tabort\t1$' "$work/stdout.txt" || fail "the second start finds not one suspend save"
}
