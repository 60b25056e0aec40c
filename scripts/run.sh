#!/usr/bin/env bash
# Installs what is missing, builds the game and its bundled demo title, and
# starts the game in the demo's folder. Arguments are passed to the game
# (for example "-no3d").
set -euo pipefail

SRC="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$("$SRC/scripts/build.sh" --target vesk-game vesk-demo)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: the game needs a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  echo "On a machine without one, run it in a virtual X server:" >&2
  echo "  xvfb-run -a -s '-screen 0 1024x768x24' scripts/run.sh" >&2
  exit 1
fi

cd "$BUILD/demo"
exec "$BUILD/game/vesk-game" "$@"
