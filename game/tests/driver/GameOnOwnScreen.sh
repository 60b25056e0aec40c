# Steps shared by the scenarios that play the real game on the demo title
# under a window manager (openbox) and read what it shows from the screen
# (x_screen_reader.py), each run of the game in a subshell of its own with
# an X server of its own, so that runs can go side by side. Sourced once
# the scenario has set GAME and DEMO: it sources DemoOnOwnXServer.sh and
# StartWindowManager.sh, and skips the case without openbox or python3.
for tool in openbox python3; do
  command -v "$tool" > /dev/null || { echo "SKIP: no $tool"; exit 77; }
done
SCREEN_TOOLS="$(dirname "${BASH_SOURCE[0]}")"
. "$SCREEN_TOOLS/DemoOnOwnXServer.sh"
. "$SCREEN_TOOLS/../../../platform/tests/StartWindowManager.sh"
fail() {
  echo "FAIL: $*"
  exit 1
}

# The game's main window (its 800x600 client area), which has the keys.
main_window() { xwininfo -root -tree | awk '/"Zelvaran/ && / 800x600\+/ { print $1; exit }'; }
found_window() { window=$(main_window) && [ -n "$window" ]; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(printf '%d' "$window")" ]; }
# Questions to one reader of the screen, started once the server runs
# (each look would otherwise start programs, slow on a loaded machine):
# ask QUESTION... leaves the answer in $answer.
start_screen_reader() { coproc SCREEN { exec python3 "$SCREEN_TOOLS/x_screen_reader.py"; }; }
ask() {
  echo "$*" >&"${SCREEN[1]}"
  read -r answer <&"${SCREEN[0]}" || fail "the screen could not be read"
}

# One run, in a subshell: start_run NAME SCREEN OPTIONS... starts a server
# with a screen of that size ("WIDTHxHEIGHT"), the window manager, the
# screen's reader and the game with the options given, and returns once
# the game's window ($window) has the keys. The run's folder is $work/NAME;
# the game, the window manager and the server end with the subshell, and
# fail names the run and shows the game's standard error.
start_run() {
  run_name="$1"
  DEMO_SCREEN="$2"
  shift 2
  work="$work/$run_name"
  mkdir "$work"
  wm=""
  trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$wm" ] && kill -KILL "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    demo_cleanup' EXIT
  fail() {
    echo "FAIL ($run_name): $*"
    echo "--- stderr"
    cat "$work/stderr.txt" 2>/dev/null
    exit 1
  }
  demo_prepare_folders
  demo_start_x_server
  start_window_manager || fail "the window manager did not start: $(cat "$work/openbox.txt")"
  start_screen_reader
  # The desktop's language (desktop_language, where a scenario sets one) is
  # the game's alone: the tools that read the screen keep theirs (they
  # cannot take a language the system lacks).
  if [ -n "${desktop_language:-}" ]; then
    LC_ALL="" LC_MESSAGES="" LANGUAGE="" LANG="$desktop_language" demo_start_game "$@"
  else
    demo_start_game "$@"
  fi
  demo_step="the start"
  window=""
  demo_wait_for 300 found_window || fail "no window"
  demo_wait_for 300 focused || fail "the window does not have the keys"
}
