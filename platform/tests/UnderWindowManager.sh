#!/usr/bin/env bash
# Runs a test program's cases on an X server of its own (Xvfb, a 1366x768
# screen) with a window manager (openbox) that draws a frame with a title
# bar around each window and answers full screen, maximise and moves as a
# desktop does, late and in steps. VESK_WINDOW_MANAGER names it for the
# cases that need one (they skip without it), VESK_WINDOW_MANAGER_PID is its
# process (for cases that stop it for a while, to have its answers come
# all at once).
#   UnderWindowManager.sh <test program> <gtest filter>
# Exit 77 (skipped) when Xvfb, openbox or xprop is missing.
set -u
for tool in Xvfb openbox xprop; do
  command -v "$tool" > /dev/null || { echo "SKIPPED: no $tool (scripts/install-deps.sh installs it)"; exit 77; }
done
work="$(mktemp -d)"
xpid=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill -KILL "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xpid" ] && kill -KILL "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number once it takes
# connections (within half a minute, on a loaded machine).
exec 3> "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1366x768x24 > /dev/null 2>&1 &
xpid=$!
exec 3>&-
. "$(dirname "$0")/../../tests/support/WaitFor.sh"
wait_for 300 test -s "$work/display" || { echo "FAIL: the X server did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

. "$(dirname "$0")/StartWindowManager.sh"
start_window_manager || { echo "FAIL: the window manager did not start: $(cat "$work/openbox.txt")"; exit 1; }

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
export VESK_WINDOW_MANAGER=openbox
export VESK_WINDOW_MANAGER_PID="$wm"
unset WAYLAND_DISPLAY
# libxkbcommon-x11 hands strndup a buffer that is not NUL-terminated, which
# is allowed (strndup stops at the length) but which AddressSanitizer's
# strict_string_checks reports; every other check stays on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi
"$1" --gtest_filter="$2"
