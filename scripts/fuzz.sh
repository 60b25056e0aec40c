#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang in their own build
# folder, makes a seed for each from vesk-data, and runs each harness for a
# short fixed time. A crash fails the script; its input is left in the
# build folder's artifacts/.
#   VESK_FUZZ_SECONDS    seconds per harness (default 20)
#   VESK_FUZZ_BUILD_DIR  build folder (default: <source>/build-fuzz)
#   VESK_FUZZ_TARGETS    harnesses to build and run, by name (default: all)
set -euo pipefail

SRC="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_EACH="${VESK_FUZZ_SECONDS:-20}"
BUILD="${VESK_FUZZ_BUILD_DIR:-$SRC/build-fuzz}"
targets=(lzss seal cdb archive pgx bmp jpeg png amap image_info gfnt markup wav savedata table cells script debugcommand
         page_text window_layout effect stx scene_fade memory_lists save_slot history)
[ -n "${VESK_FUZZ_TARGETS:-}" ] && read -r -a targets <<<"$VESK_FUZZ_TARGETS"

"$SRC/scripts/install-deps.sh"

# Seeds come from the ordinary build's vesk-data.
TOOL_BUILD="$("$SRC/scripts/build.sh" --target vesk-data)"
TOOL="$TOOL_BUILD/tools/vesk-data"

generator=()
if [ ! -f "$BUILD/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
# No compiled headers here: clang's hold the clone's own paths, so a fresh
# clone's compiles that use them would never be served by the compiler
# cache (the library sources are still compiled in groups).
CC=clang CXX=clang++ cmake -S "$SRC" -B "$BUILD" -Wno-dev "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_BUILD_FUZZ=ON -DVESK_SANITIZE=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF -DVESK_PCH=OFF >/dev/null
if [ -n "${VESK_FUZZ_TARGETS:-}" ]; then
  build_targets=("${targets[@]/#/fuzz_}" wav_seeds make_savedata_seed make_archive_seeds make_deep_tree_seeds)
else
  build_targets=(fuzz_all)
fi
cmake --build "$BUILD" --parallel "${VESK_JOBS:-$(nproc)}" --target "${build_targets[@]}"

seeds="$BUILD/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{lzss,seal,cdb,archive,table,cells,script,debugcommand} "$seeds/tree/sub"
text="The quick brown fox jumps over the lazy dog. The quick brown fox jumps again."
printf '%s' "$text" | "$TOOL" lzss encode >"$seeds/lzss/text"
printf '%s' "$text" | "$TOOL" seal >"$seeds/seal/text"
printf '{"n": 5, "s": "x", "a": [1, 2], "t": ["p", "q"], "b": {"$binary": "00 ff"}, "sub": {"m": 1}}' \
  >"$seeds/tree.json"
"$TOOL" cdb build "$seeds/tree.json" "$seeds/cdb/tree"
printf '%s' "$text" >"$seeds/tree/a.txt"
: >"$seeds/tree/sub/empty.txt"
"$TOOL" archive pack "$seeds/archive/tree.qvd" "$seeds/tree"
# Archives whose descriptors lie: entries claiming gigabytes, running past
# the end, starting beyond it, or lying inside an archive inside the archive.
"$BUILD/fuzz/make_archive_seeds" "$seeds/archive"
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
# A font file of the first glyphs of a whole made font: the header's count
# and data size are rewritten for them (every glyph would make each input
# render thousands).
"$TOOL" gfnt make "$seeds/ms8.fnt" "ＭＳ ゴシック" 8 1
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
part() { dd if="$1" bs=4096 iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none; }
glyphs=48
total=$(od -An -t u4 -j 20 -N 4 "$seeds/ms8.fnt" | tr -d ' ')
bytes=$(od -An -t u4 -j $((28 + glyphs * 20 + 12)) -N 4 "$seeds/ms8.fnt" | tr -d ' ')
{ part "$seeds/ms8.fnt" 0 20; printf "$(le32 $glyphs)$(le32 "$bytes")"; part "$seeds/ms8.fnt" 28 $((glyphs * 20))
  part "$seeds/ms8.fnt" $((28 + total * 20)) "$bytes"; } >"$seeds/gfnt/ms8.fnt"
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
# A script using every sequence command the player knows, and one it does
# not ("\x81\xab" is the continuation mark).
d=$'\x81\xab'
every=$'%line%,%seq%,%text%,%bg%,%cg%,%st0_name%,%st0_face%,%st0_pos%,%ov%,%effect%,%music%,%voice%\r\n'
every+=$'1,@start,,"1,2,3,1.5",$prior,"rin,coat","1,2","3,4,5",sky,<shake time=1>,"2,80,0","v1,90"\r\n'
every+=$'2,"$fset %jump%,7",\r\n3,"$frand %jump%,5",\r\n4,"$fadd %jump%,1",\r\n5,"$fsub %jump%,1",\r\n'
every+=$'6,"$fmul %jump%,3",\r\n7,"$fdiv %jump%,0",\r\n8,"$fmod %jump%,2",\r\n'
every+=$'9,"$fcdb_get_local %jump%,flags/%jump%",\r\n10,"$fcdb_get_global %jump%,x",\r\n'
every+=$'11,"$fcdb_get_table %jump%,x",\r\n12,"$fcdb_set_local x,1",\r\n13,"$fcdb_set_global x,1",\r\n'
every+=$'14,"$fcdb_set_table x,1",\r\n15,"$cmp %jump%,>=,0",\r\n'"$d"$',"$and_cmp 1,==,1",\r\n'
every+="$d"$',"$or_cmp 0,&&,1",\r\n'"$d"$',$true,\r\n'"$d"$',,t\r\n'"$d"$',$false,\r\n'"$d"$',,f\r\n'
every+=$'16,$true_begin,\r\n'"$d"$',$false_begin,\r\n'"$d"$',$false_end,\r\n'"$d"$',$true_end,\r\n'
every+=$'17,$request_enable,\r\n18,$request_disable,\r\n19,"$request win_hide,1",\r\n20,$request_proc,\r\n'
every+=$'21,"$stand rin,coat",\r\n22,$stand_reset,\r\n23,"$menu_begin T,mem_only",\r\n'
every+="$d"$',"$menu_item 1,a,s1",\r\n'"$d"$',"$menu_item 2,b,s1,0",\r\n'"$d"$',"$menu_disable 1",\r\n'"$d"$',$menu_end,\r\n'
every+=$'24,$menu_begin,\r\n'"$d"$',"$menu_item 1,a,s1",\r\n'"$d"$',$menu_end,\r\n'
every+=$'25,*s1,\r\n26,$jump_begin,\r\n'"$d"$',"$jump_item 7,x,s2",\r\n'"$d"$',$jump_end,\r\n'
every+=$'27,*s2,\r\n28,"$gosub sub,s3",\r\n29,*s3,\r\n30,"$macro sub,s4,a,b",\r\n31,*s4,\r\n'
every+=$'32,$menu_item 1,\r\n33,$menu_end,\r\n34,$jump_item 1,\r\n35,$jump_end,\r\n36,$event_return,\r\n'
every+=$'37,$game_command p,\r\n38,$go end,\r\n39,&sub,\r\n40,,in sub\r\n41,$return,\r\n42,@end,\r\n43,$exit done,'
printf '%s' "$every" >"$seeds/script/every.csv"
# Script names that key trees (labels, continual ids, a stand name) and a
# macro whose page runs it again.
printf '%s' $'%line%,%seq%,%text%,%st0_name%,%effect%\r\n1,@start,,,\r\n2,,a,"rin,coat","<se_loop id=a file=x.wav><macro label=m param=""1,2"">"\r\n3,,b,,<stop id=a>\r\n4,,c,,<yugami lx=3>\r\n5,$exit,,,\r\n6,@m,,,\r\n7,,in macro,,<macro label=m>\r\n8,*k,,,\r\n9,,d,,<stop id=/plane>' \
  >"$seeds/script/names.csv"
# Debug commands: rows to run, and a run from a row.
printf '###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\nexec_this\r\nbegin\r\n%%line%%,%%seq%%,%%text%%\r\n\r\n1,,a\r\nEND\r\n###AVG_DEBUG_EXCEL_DATA_END###' \
  >"$seeds/debugcommand/rows"
printf '###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\nexec_from,scene01,12###AVG_DEBUG_EXCEL_DATA_END###' \
  >"$seeds/debugcommand/from"
# The text window's seeds: a layout tree, then name, key, text and settings.
mkdir -p "$seeds/window_layout"
printf '{"LayerInfo": {"%%text": {"0": {"rect": [10, 10, 200, 80]}}, "%%name": {"0": {"rect": [0, 0, 90, 20]}}}}' \
  >"$seeds/window_layout.json"
"$TOOL" cdb build "$seeds/window_layout.json" "$seeds/window_layout/tree"
printf '\x01\x01\x82\x60\x01\x8e\xe5\x90\x6c\x8c\xf6\x01\x8a\xbf\x81\x83\x82\xa9\x81\x84\x01\xc8\x01\x01\x02\x01\x01\x02' \
  >>"$seeds/window_layout/tree"
printf '%s' '<fade time=300 in> <shake x="1 2" y='"'"'3'"'"'>' >"$seeds/cells/effect"
# Effect commands: name, then key and value fields, split at 0 bytes.
mkdir -p "$seeds/effect"
printf 'shake\0x\00010,100,0\0time\000300,200,1\0edge\0001' >"$seeds/effect/shake"
printf 'se_loop\0file\0a.wav\0fadein\000100\0id\0s' >"$seeds/effect/se_loop"
printf 'yugami\0id\0y\0lx\000300\0ly\0000' >"$seeds/effect/yugami"
printf 's_fade\0param\0a=1&b=2\0wa\0true' >"$seeds/effect/s_fade"
printf 'macro\0label\0m\0param\0a,b,c' >"$seeds/effect/macro"
printf 'wait\0time\0005000' >"$seeds/effect/wait"
# Page text seeds: page flag, overlay, text, voices, postfix, stand path and
# layer name, separated by 0x01.
mkdir -p "$seeds/page_text"
printf 'wait,1500\x01ov.pgx, 10,-20\x01A\x81\x41\x82\xa0\x98\x5b\x01v1\x81\x97\x89\x97\x01_b\x01pic/\x95\x5c.stx\x01st3' \
  >"$seeds/page_text/a"
printf 'p,false,auto\x01#obi\x01\x82\x01\x01\x01a\\b\x01stage' >"$seeds/page_text/b"

# STX: an info tree, then layer images after "\xFFSTX" markers. Scene
# fades: type, parameter pairs and a time text, split at 0 bytes.
mkdir -p "$seeds"/{stx,scene_fade}
printf '{"StxInfo": {"rect": [0, 0, 8, 8], "face": {"1": 0}, "base": {"0": {"cloth": {"u": ["b"]}, "face": {"1": ["e", "f"]}}}}, "LayerInfo": {"b": {"0": {"filename": "0", "rect": [0, 0, 4, 2]}}, "e": {"0": {"filename": "0", "option": "eye"}}, "f": {"0": {"filename": "0", "rect": [1, 1, 3, 2]}}}}' \
  >"$seeds/stx.json"
"$TOOL" cdb build "$seeds/stx.json" "$seeds/stx.info"
{ cat "$seeds/stx.info"; printf '\xffSTX'; cat "$seeds/pgx/a.pgx"; } >"$seeds/stx/a"
printf 'cross\x00range\x00-48\x00trans\x004\x001000' >"$seeds/scene_fade/cross"
printf 'shadeoff\x00type\x00both\x00flush\x00TRUE\x000,0|100,0|100,100' >"$seeds/scene_fade/shade"
printf 'wipe\x00dir\x00both_h2\x00sudare\x003\x00width\x000\x00700' >"$seeds/scene_fade/wipe"
printf 'block\x00size\x003\x00dir\x00Up\x00time_ratio\x000.9\x00float\x00-5\x00900' >"$seeds/scene_fade/block"
printf 'raster\x00t\x000\x00l\x00-7\x00as\x00-30\x001200' >"$seeds/scene_fade/raster"
printf 'rotate\x00round\x00-725\x00rotate\x00b\x00zoom\x00b\x00reverce\x00t\x00800' >"$seeds/scene_fade/rotate"
printf 'panel\x00type\x006\x00time_ratio\x002.5\x00size\x00-40\x00600' >"$seeds/scene_fade/panel"

# The memory lists: a 16-bit length, a table tree, then a global tree.
mkdir -p "$seeds/memory_lists"
printf '{"cg": {"10": {"type": "T", "thumbnail": "t.pgx", "filename": "a.png"}, "11": {"type": ""}, "20": {}}, "event": {"1": {"label": "s", "cg": 10}}, "music": {"6": {"filename": "m.ogg", "volume": -100}, "1": {}}}' \
  >"$seeds/memory_lists.tables.json"
printf '{"cg": {"10": 1, "20": 1}, "labels": {"s": 3}}' >"$seeds/memory_lists.global.json"
"$TOOL" cdb build "$seeds/memory_lists.tables.json" "$seeds/memory_lists.tables"
"$TOOL" cdb build "$seeds/memory_lists.global.json" "$seeds/memory_lists.global"
n=$(wc -c <"$seeds/memory_lists.tables")
printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8 & 255)))" >"$seeds/memory_lists/a"
cat "$seeds/memory_lists.tables" "$seeds/memory_lists.global" >>"$seeds/memory_lists/a"
# A save slot: an information tree and a thumbnail JPEG, each after its
# 32-bit length, then its width and height (16-bit each). History: the keys byte, then a history tree.
mkdir -p "$seeds"/{save_slot,history}
printf '{"game": {"chaptor": {"title": "t"}}, "page": {"plane": {"cg": {"no": 1}}, "text": {"text": "a<b=c>d"}}}' \
  >"$seeds/save_slot.json"
"$TOOL" cdb build "$seeds/save_slot.json" "$seeds/save_slot.info"
{ printf "$(le32 "$(wc -c <"$seeds/save_slot.info")")"; cat "$seeds/save_slot.info"
  printf "$(le32 "$(wc -c <"$seeds/jpeg/a.jpg")")"; cat "$seeds/jpeg/a.jpg"; printf '\x04\x00\x02\x00'; } \
  >"$seeds/save_slot/a"
printf '{"info": {"max": 3, "num": 3}, "history": {"0": {"text": {"name": "n", "text": "a", "voice": "a.wav|b.wav"}}, "1": {"text": {"text": "b"}, "exec_ptr": {"line": 2}}, "2": {}}}' \
  >"$seeds/history.json"
"$TOOL" cdb build "$seeds/history.json" "$seeds/history.tree"
{ printf '\x15'; cat "$seeds/history.tree"; } >"$seeds/history/a"
# Trees nested as deep as a stored tree may be, and twice as deep, in every
# harness that reads one (made by the trees' and the saves' own writers).
"$BUILD/fuzz/make_deep_tree_seeds" "$seeds"

# The harnesses make their data folders below the working folder: each runs
# in a folder of its own, as many at once as there are processors (each
# harness is one process on one core). A failed harness fails the script
# once all have ended.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$SRC/scripts/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_target() {
  local t=$1 corpus="$BUILD/corpus/$1"
  mkdir -p "$corpus" "$BUILD/artifacts" "$BUILD/run/$t"
  # The image decoders must keep within a small multiple of the picture:
  # no single allocation of the PNG decoder may reach 256 MB, so text chunks
  # inflating to many times their size fail the run. The whole process (the
  # sanitizer's own memory and the growing corpus come to some hundreds of
  # MB) keeps the common limit.
  limits=(-rss_limit_mb=2048)
  [ "$t" = png ] && limits=(-rss_limit_mb=2048 -malloc_limit_mb=256)
  # Sizes read from the data are never believed before the bytes are there:
  # no single allocation of these harnesses may come near the claims their
  # seeds make (gigabytes), while the largest they may really need is a few
  # times their input (the storage readers) or one picture of the largest
  # size the loaders accept (256 MB of pixels).
  case "$t" in
    archive | seal | lzss | gfnt) limits+=(-malloc_limit_mb=64) ;;
    pgx | bmp | jpeg | amap) limits+=(-malloc_limit_mb=320) ;;
  esac
  # The tree and save harnesses take at most 1 MB: no single allocation of
  # theirs may reach 64 MB, so a size or count read and taken on trust fails.
  case "$t" in cdb | savedata | save_slot | history | memory_lists | stx | image_info) limits+=(-malloc_limit_mb=64) ;; esac
  # -print_funcs=0: naming each newly reached function runs the symbolizer,
  # which costs a short run much of its time.
  cd "$BUILD/run/$t" && "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" "${limits[@]}" -print_funcs=0 \
    -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t-" "$corpus" "$seeds/$t"
}
logs="$BUILD/logs"
rm -rf "$logs"
mkdir -p "$logs"
jobs_max="${VESK_JOBS:-$(nproc)}"
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  ( run_target "$t" >"$logs/$t.log" 2>&1; echo $? >"$logs/$t.status" ) &
done
wait
failed=0
for t in "${targets[@]}"; do
  echo "fuzz_$t: ${SECONDS_EACH}s"
  tail -n 12 "$logs/$t.log"
  if [ "$(cat "$logs/$t.status" 2>/dev/null)" != 0 ]; then
    echo "fuzz_$t FAILED (full output: $logs/$t.log)"
    failed=1
  fi
done
exit "$failed"
