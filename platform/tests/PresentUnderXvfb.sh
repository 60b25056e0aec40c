#!/usr/bin/env bash
# Runs a test program's OpenGL cases on a virtual X server with Mesa, where
# they must not be skipped.
#   PresentUnderXvfb.sh <test program> <gtest filter>
# Exit 77 (skipped) when xvfb-run is missing.
set -u
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run is not installed (scripts/install-deps.sh installs it)" >&2
  exit 77
fi
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export QT_QPA_PLATFORM=xcb
export VESK_REQUIRE_OPENGL=1
# libxkbcommon-x11 hands strndup a buffer that is not NUL-terminated, which
# is allowed (strndup stops at the length) but which AddressSanitizer's
# strict_string_checks reports; every other check stays on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi
# 960 x 720: three times a 320 x 240 test picture, so that full-screen
# pictures are scaled by whole numbers.
xvfb-run -a -s "-screen 0 960x720x24" "$1" --gtest_filter="$2"
