#!/usr/bin/env bash
# Configures and builds the project in a folder outside the source tree.
#   VESK_BUILD_DIR  build folder (default: ~/.cache/vesk/build-<variant>-<id>)
#   VESK_SANITIZE   1 for an AddressSanitizer + UndefinedBehaviorSanitizer build
# Extra arguments are passed to "cmake --build" (for example "--target vesk-game").
set -euo pipefail

SRC="$(cd "$(dirname "$0")/.." && pwd)"
variant=release
cmake_args=()
if [ "${VESK_SANITIZE:-0}" = "1" ]; then
  variant=sanitize
  cmake_args+=(-DVESK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DVESK_BUILD_BENCH=OFF)
fi
id="$(printf '%s' "$SRC" | cksum | cut -d' ' -f1)"
BUILD="${VESK_BUILD_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vesk/build-$variant-$id}"

"$SRC/scripts/install-deps.sh"

cmake -S "$SRC" -B "$BUILD" -Wno-dev "${cmake_args[@]}" >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" "$@"
echo "$BUILD"
