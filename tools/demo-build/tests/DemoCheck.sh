#!/usr/bin/env bash
# Checks of the demo title, each on a fresh build in a folder of its own:
#   DemoCheck.sh Reproducible|Manifest|Formats|Routes DEMO_DIR BUILD_TOOL DATA_TOOL CHECK_DIR
# Reproducible  a second build gives the same bytes in every file
# Manifest      each archive's listing names exactly the MANIFEST's entries
# Formats       each entry is read back as the kind its maker writes (STX:
#               "stx info" reads its tree)
# Routes        each route of the prologue, played by "scenario run" with the
#               tables aliased as the game does, gives the committed log
#               (CHECK_DIR/routes/choose-N.log) and no script error
set -euo pipefail
check=$1 demo=$2 build=$3 data=$4 here=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "demo.$check: $*" >&2; exit 1; }

"$build" "$demo" "$work/out" --data-tool "$data" || fail "the build failed"
out=$work/out

# MANIFEST lines without comments: archive-path TAB maker TAB source [TAB options]
entries() { grep -v '^#' "$demo/MANIFEST" | grep -v '^$'; }

case $check in
Reproducible)
  "$build" "$demo" "$work/again" --data-tool "$data" || fail "the second build failed"
  diff -r "$out" "$work/again" >/dev/null || fail "a second build differs: $(diff -rq "$out" "$work/again" | head -3)"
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
