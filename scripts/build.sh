#!/usr/bin/env bash
# Configures and builds the project in a build folder at the top of the
# source tree (ignored by git). Inside the tree, every path a compile sees is
# the same relative path in any clone, so the compiler cache serves a fresh
# clone from an earlier build of another.
#   VESK_BUILD_DIR  build folder (default: <source>/build-<variant>)
#   VESK_JOBS       parallel jobs (default: the number of processors)
#   VESK_SANITIZE   1 for an AddressSanitizer + UndefinedBehaviorSanitizer build
# Extra arguments are passed to "cmake --build" (for example "--target vesk-game").
# The build's own output goes to stderr, so that a failed build says why;
# stdout carries one line, the build folder.
set -euo pipefail

SRC="$(cd "$(dirname "$0")/.." && pwd)"
variant=release
cmake_args=()
if [ "${VESK_SANITIZE:-0}" = "1" ]; then
  variant=sanitize
  cmake_args+=(-DVESK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DVESK_BUILD_BENCH=OFF)
fi
BUILD="${VESK_BUILD_DIR:-$SRC/build-$variant}"

"$SRC/scripts/install-deps.sh" >&2

# A new build folder is made for Ninja, which keeps every processor busy to
# the end of the build; a folder made earlier keeps its generator.
if [ ! -f "$BUILD/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  cmake_args+=(-G Ninja)
fi
cmake -S "$SRC" -B "$BUILD" -Wno-dev "${cmake_args[@]}" >/dev/null
cmake --build "$BUILD" --parallel "${VESK_JOBS:-$(nproc)}" "$@" >&2
echo "$BUILD"
