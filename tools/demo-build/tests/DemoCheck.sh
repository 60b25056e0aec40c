#!/usr/bin/env bash
# Checks of the demo title the build made (the folder the game's end-to-end
# cases play):
#   DemoCheck.sh Reproducible|Manifest|Formats|Routes DEMO_DIR BUILD_TOOL DATA_TOOL CHECK_DIR BUILT_DIR
# Reproducible  a fresh build in a folder of its own gives the same bytes in
#               every file as BUILT_DIR holds, so the other checks and the
#               game's cases read exactly what a fresh build makes
# Manifest      each archive's listing names exactly the MANIFEST's entries
# Formats       each entry is read back as the kind its maker writes (STX:
#               "stx info" reads its tree)
# Routes        each route of the prologue, played by "scenario run" with the
#               tables aliased as the game does, gives the committed log
#               (CHECK_DIR/routes/choose-N.log) and no script error
# The build of the title is the slow part (above all in the sanitizer
# build): only Reproducible makes one.
set -euo pipefail
check=$1 demo=$2 build=$3 data=$4 here=$5 out=$(cd "$6" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "demo.$check: $*" >&2; exit 1; }
[ -f "$out/data.qvd" ] || fail "$out/data.qvd is missing (build the vesk-demo target)"

# MANIFEST lines without comments: archive-path TAB maker TAB source [TAB options]
entries() { grep -v '^#' "$demo/MANIFEST" | grep -v '^$'; }

case $check in
Reproducible)
  "$build" "$demo" "$work/fresh" --data-tool "$data" || fail "the build failed"
  # Everything the build makes, compared both ways; a file someone left at
  # the top of the built folder (a game run there) is no part of the build.
  for made in "$work/fresh"/*; do
    name=${made##*/}
    diff -r "$made" "$out/$name" >/dev/null ||
      fail "a fresh build differs: $(diff -rq "$made" "$out/$name" 2>&1 | head -3)"
  done
  ;;
Manifest)
  for archive in $(entries | cut -f1 | cut -d/ -f1 | sort -u); do
    [ -f "$out/$archive" ] || fail "$archive was not made"
    "$data" archive list "$out/$archive" | cut -f1 | tr 'a-z' 'A-Z' | sort > "$work/listed"
    entries | cut -f1 | grep "^$archive/" | cut -d/ -f2- | tr 'a-z' 'A-Z' | sort > "$work/expected"
    diff "$work/expected" "$work/listed" >&2 || fail "$archive does not list what MANIFEST names"
  done
  ;;
Formats)
  # The tool's whole output goes to a file first: "grep -q" ending a pipe
  # early would break the tool's pipe (and fail the check under pipefail).
  said() { "$@" > "$work/said.txt" 2>&1 || true; }
  while IFS=$'\t' read -r path maker source options; do
    file=$out/stage/$path
    case $maker in
      png|bmp|jpeg|jgx|pgx|amap)
        said "$data" image info "$file"; grep -qx "format $maker" "$work/said.txt" || fail "$path is not read as $maker" ;;
      pcm16) said "$data" sound info "$file"; grep -qE '^format 1 [12] [0-9]+ [0-9]+ [0-9]+ 16$' "$work/said.txt" || fail "$path is not 16-bit PCM" ;;
      pcm8) said "$data" sound info "$file"; grep -qE '^format 1 [12] [0-9]+ [0-9]+ [0-9]+ 8$' "$work/said.txt" || fail "$path is not 8-bit PCM" ;;
      ima) said "$data" sound info "$file"; grep -qE '^format 17 ' "$work/said.txt" || fail "$path is not IMA ADPCM" ;;
      vorbis) said "$data" sound info "$file"; grep -qE '^format 26447 ' "$work/said.txt" || fail "$path is not Vorbis" ;;
      csv) said "$data" table dump "$file"; grep -q $'^form\tcsv\t' "$work/said.txt" || fail "$path is not a readable CSV table" ;;
      bcs) said "$data" table dump "$file"; grep -q $'^form\tbcs\t' "$work/said.txt" || fail "$path is not a readable BCS table" ;;
      text) [ -s "$file" ] || fail "$path is empty" ;;
      stx) said "$data" stx info "$file"; grep -q $'^frame\t' "$work/said.txt" || fail "$path is not a readable STX file" ;;
      *) fail "$path: no check for maker $maker" ;;
    esac
  done < <(entries)
  ;;
Routes)
  # The game finds the scripts under "scenario", an alias of data.qvd's root.
  mkdir "$work/game"
  ln -s "$out/data.qvd" "$work/game/scenario"
  found=0
  for log in "$here"/routes/choose-*.log; do
    choice=${log##*/choose-}
    choice=${choice%.log}
    "$data" scenario run "$work/game" t02_entory_trial_web --choose "$choice" > "$work/run.log" ||
      fail "route $choice did not end cleanly"
    ! grep -q '^error' "$work/run.log" || fail "route $choice reports a script error: $(grep -m1 '^error' "$work/run.log")"
    diff "$log" "$work/run.log" >&2 || fail "route $choice differs from $log"
    found=$((found + 1))
  done
  [ "$found" -gt 0 ] || fail "no committed route logs"
  ;;
*) fail "unknown check" ;;
esac
