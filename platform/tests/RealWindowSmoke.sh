#!/usr/bin/env bash
# Starts the game on a virtual X server and checks that its main window
# appears with an 800x600 client area and the Japanese title, that a second
# copy ends at once, that the game ends when told to, and that its log files
# land in its folder under a fresh XDG_STATE_HOME, its settings in its
# folder under a fresh XDG_CONFIG_HOME, with no stray file beside them or in
# the game's folder.
#   RealWindowSmoke.sh <path of vesk-game>
# Exit 77 (skipped) when xvfb-run or the X utilities are missing.
set -u
GAME="$1"
EXPECTED_TITLE="Zelvaran体験版"

for tool in xvfb-run xwininfo xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)" >&2
    exit 77
  fi
done

if [ "${1:-}" != "--inside" ]; then
  # Under the virtual server: run this script again inside it.
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$GAME"
fi
GAME="$2"

runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export XDG_CONFIG_HOME="$runtime/config"
export XDG_DATA_HOME="$runtime/data"
export XDG_STATE_HOME="$runtime/state"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
strays_before="$(find . -maxdepth 1 -name '*\\*' | sort)"
export QT_QPA_PLATFORM=xcb
unset VESK_HEADLESS_ANSWER
# libxkbcommon-x11 hands strndup a buffer that is not NUL-terminated, which
# is allowed (strndup stops at the length) but which AddressSanitizer's
# strict_string_checks reports; every other check stays on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi

. "$(dirname "$0")/../../tests/support/WaitFor.sh"
# The game's window ($id), or its end ($ended).
window_listed_or_ended() {
  id="$(xwininfo -root -tree 2>/dev/null | awk '/"vesk-game"/ && / 800x600\+/ {print $1; exit}')"
  [ -n "$id" ] && return 0
  kill -0 "$pid" 2>/dev/null && return 1
  ended=yes
}
window_viewable() { xwininfo -id "$id" | grep -q 'Map State: IsViewable'; }

# A game that ends before its window appears is started again, at most
# three times in all: on a busy machine the fresh virtual server now and
# then refuses a first connection.
id=""
for attempt in 1 2 3; do
  "$GAME" &
  pid=$!
  ended=""
  # A loaded machine (or a sanitizer build) can take a while to start.
  wait_for 300 window_listed_or_ended
  [ -z "$ended" ] && break
  echo "the game ended before its window appeared (attempt $attempt)" >&2
  if [ "$attempt" = 3 ]; then
    echo "FAIL: the game ended before its window appeared" >&2
    exit 1
  fi
done
if [ -z "$id" ]; then
  echo "FAIL: no 800x600 window of vesk-game appeared" >&2
  xwininfo -root -tree >&2
  kill "$pid"
  exit 1
fi

status=0
title="$(xprop -id "$id" _NET_WM_NAME)"
case "$title" in
  *"\"$EXPECTED_TITLE\""*) echo "window $id: 800x600, $title" ;;
  *) echo "FAIL: title is $title, expected $EXPECTED_TITLE" >&2; status=1 ;;
esac
# The window can be listed a moment before the server has mapped it.
if ! wait_for 100 window_viewable; then
  echo "FAIL: the window is not shown" >&2
  status=1
fi

# The display starts (and writes its log) right after the window appears.
user_folder="$XDG_STATE_HOME/Ondrel Soft/$EXPECTED_TITLE"
wait_for 200 test -f "$user_folder/device.log"

# A second copy finds the first and ends at once, with success.
if ! timeout 20 "$GAME"; then
  echo "FAIL: a second copy did not end quietly" >&2
  status=1
fi

kill -TERM "$pid"
if ! timeout 20 tail --pid="$pid" -f /dev/null; then
  echo "FAIL: the game did not end when told to" >&2
  kill -KILL "$pid"
  status=1
fi

# Logs: device.log (written by every display start) in the game's folder
# of the state home, system.log there too when something was logged;
# nothing else anywhere in the state home, nothing but the settings in the
# configuration home, and no file with a Windows-shaped name in the game's
# folder.
if [ ! -f "$user_folder/device.log" ]; then
  echo "FAIL: no device.log in $user_folder" >&2
  status=1
fi
unexpected="$(cd "$XDG_STATE_HOME" && find . -type f \
  ! -path "./Ondrel Soft/$EXPECTED_TITLE/device.log" \
  ! -path "./Ondrel Soft/$EXPECTED_TITLE/system.log")
$(cd "$XDG_CONFIG_HOME" && find . -type f ! -path "./Ondrel Soft/$EXPECTED_TITLE/config.cfg")"
if [ -n "${unexpected//$'\n'/}" ]; then
  echo "FAIL: stray files in the state or configuration home: $unexpected" >&2
  status=1
fi
strays_after="$(find . -maxdepth 1 -name '*\\*' | sort)"
if [ "$strays_after" != "$strays_before" ]; then
  echo "FAIL: a file named after a Windows path appeared: $strays_after" >&2
  status=1
fi
[ $status -eq 0 ] && echo "logs in $user_folder: $(ls "$user_folder" | tr '\n' ' ')"
exit $status
