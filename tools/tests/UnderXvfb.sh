#!/usr/bin/env bash
# Runs some of a test program's cases on a virtual X server (Qt's xcb
# platform instead of the offscreen one).
#   UnderXvfb.sh <test program> <gtest filter>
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
# libxkbcommon-x11 hands strndup a buffer that is not NUL-terminated, which
# AddressSanitizer's strict_string_checks reports; every other check stays on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi
xvfb-run -a -s "-screen 0 1024x768x24" "$1" --gtest_filter="$2"
