#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
#   VESK_SANITIZE=1 runs them in a sanitizer build instead.
#   VESK_JOBS       parallel jobs of the build and the tests (default: the
#                   number of processors)
set -euo pipefail

SRC="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$("$SRC/scripts/build.sh")"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$SRC/scripts/lsan.supp:print_suppressions=0}"

cd "$BUILD"
ctest --output-on-failure --parallel "${VESK_JOBS:-$(nproc)}" --timeout 600
