#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang in their own build
# folder, makes a seed for each from vesk-data, and runs each harness for a
# short fixed time. A crash fails the script; its input is left in the
# build folder's artifacts/.
#   VESK_FUZZ_SECONDS    seconds per harness (default 20)
#   VESK_FUZZ_BUILD_DIR  build folder (default: ~/.cache/vesk/build-fuzz-<id>)
set -euo pipefail

SRC="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_EACH="${VESK_FUZZ_SECONDS:-20}"
id="$(printf '%s' "$SRC" | cksum | cut -d' ' -f1)"
BUILD="${VESK_FUZZ_BUILD_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vesk/build-fuzz-$id}"
targets=(lzss seal cdb archive pgx bmp jpeg png amap image_info gfnt markup wav savedata table cells script)

"$SRC/scripts/install-deps.sh"

# Seeds come from the ordinary build's vesk-data.
TOOL_BUILD="$("$SRC/scripts/build.sh" --target vesk-data | tail -n 1)"
TOOL="$TOOL_BUILD/tools/vesk-data"

CC=clang CXX=clang++ cmake -S "$SRC" -B "$BUILD" -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_BUILD_FUZZ=ON -DVESK_SANITIZE=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}" wav_seeds make_savedata_seed

seeds="$BUILD/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{lzss,seal,cdb,archive,table,cells,script} "$seeds/tree/sub"
text="The quick brown fox jumps over the lazy dog. The quick brown fox jumps again."
printf '%s' "$text" | "$TOOL" lzss encode >"$seeds/lzss/text"
printf '%s' "$text" | "$TOOL" seal >"$seeds/seal/text"
printf '{"n": 5, "s": "x", "a": [1, 2], "t": ["p", "q"], "b": {"$binary": "00 ff"}, "sub": {"m": 1}}' \
  >"$seeds/tree.json"
"$TOOL" cdb build "$seeds/tree.json" "$seeds/cdb/tree"
printf '%s' "$text" >"$seeds/tree/a.txt"
: >"$seeds/tree/sub/empty.txt"
"$TOOL" archive pack "$seeds/archive/tree.qvd" "$seeds/tree"
# Image seeds: a small bitmap, then each saver's file made from it.
mkdir -p "$seeds"/{pgx,bmp,jpeg,png,amap}
printf 'BM\x56\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x04\0\0\0\x02\0\0\0\x01\0\x20\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >"$seeds/bmp/a.bmp"
head -c 32 /dev/zero | tr '\0' '\200' >>"$seeds/bmp/a.bmp"
printf 'info' >"$seeds/info.bin"
"$TOOL" image encode --buffer "info=$seeds/info.bin" pgx "$seeds/bmp/a.bmp" "$seeds/pgx/a.pgx"
"$TOOL" image encode jpeg "$seeds/bmp/a.bmp" "$seeds/jpeg/a.jpg"
"$TOOL" image encode jgx "$seeds/pgx/a.pgx" "$seeds/jpeg/a.jgx"
"$TOOL" image encode amap "$seeds/bmp/a.bmp" "$seeds/amap/a.amap"
"$TOOL" image decode "$seeds/pgx/a.pgx" "$seeds/png/a.png"
# An image's info tree: patterns, parts and a zoom entry.
mkdir -p "$seeds/image_info"
printf '{"PgxInfo": {"width": 8, "height": 8, "num": 2}, "LayerInfo": {"%%parts": {"0": {"rect": [0, 0, 4, 8]}}, "%%zoom": {"0": {"rect": [1, 1, 3, 7], "option": "false;true"}}}}' \
  >"$seeds/image_info.json"
"$TOOL" cdb build "$seeds/image_info.json" "$seeds/image_info/info"
mkdir -p "$seeds"/{gfnt,markup}
"$TOOL" gfnt make "$seeds/gfnt/ms8.fnt" "ＭＳ ゴシック" 8 1
i=0
for s in '<font color=FFFFFFFF color2=A5AAC5FF><edge size=1 color=969BB77F><shadow dx=1 dy=1 color=62769B7F>' \
  '<font color=c0e0FFFF><shadow color=00000040 dx=1 dy=1><edge size=1 color=000000FF>' \
  '<edge color=80304030 size=1><blur x=4 y=2>' '<jpeg quality=90 baseline=enable method=slow>' \
  '<a x="q\"r" y='"'"'s t'"'"'>' $'\x95\x5C<a x=\x81\x5C>'; do
  printf '%s' "$s" >"$seeds/markup/$i"
  i=$((i + 1))
done
mkdir -p "$seeds/wav"
"$BUILD/fuzz/wav_seeds" "$seeds/wav"
mkdir -p "$seeds/savedata"
"$BUILD/fuzz/make_savedata_seed" "$seeds/savedata/save.sav"
# Scenario seeds: a script (also as a table, text and BCS) and cells.
script=$'%line%,%seq%,%text%\r\n1,@start,\r\n2,,hello\r\n3,"$cmd a,""b""",\r\n4,*sub,\r\n5,,x\r\n6,&shut,\r\n7,,y'
printf '%s' "$script" >"$seeds/script/main.csv"
printf '%s' "$script" >"$seeds/table/main.csv"
printf '%s' "$script" | "$TOOL" bcs encode >"$seeds/table/main.bcs"
printf '%s' '$go a, "b,\"c", d\,e' >"$seeds/cells/seq"
printf '%s' '<fade time=300 in> <shake x="1 2" y='"'"'3'"'"'>' >"$seeds/cells/effect"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for t in "${targets[@]}"; do
  corpus="$BUILD/corpus/$t"
  mkdir -p "$corpus" "$BUILD/artifacts"
  echo "fuzz_$t: ${SECONDS_EACH}s"
  "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$BUILD/artifacts/$t-" "$corpus" "$seeds/$t" 2>&1 | tail -n 12
  test "${PIPESTATUS[0]}" -eq 0
done
