#!/usr/bin/env bash
# One end-to-end case of the demo title:
#   RunCase.sh DRIVER CHECKER DEMO_DIR CASE_DIR RESULTS_DIR
# The game runs in a folder of its own whose archives and settings link to
# DEMO_DIR's (what the game writes there stays in that folder), then the
# checker judges the driver's output. The driver's printed lines go to
# RESULTS_DIR/CASE.txt (for the coverage check); all of its output is kept
# in $VESK_E2E_KEEP/CASE when that is set. CASE_DIR/driver-options holds
# extra driver arguments (e.g. the start tick).
#
# A case may go on in a second process: CASE_DIR/second/ holds its own
# timeline.txt, expected.txt, NAME.paint and optional driver-options. Once
# the first run has passed, a second driver plays it over the same title
# folder and the user folders the first left (settings, saves); its lines
# go to RESULTS_DIR/CASE.second.txt and its output to
# $VESK_E2E_KEEP/CASE.second. Before it starts, each line "BYTES PATH" of
# CASE_DIR/second/cut.txt cuts that file (PATH relative to the folder
# holding the user folders, e.g. "data/Maker/Title/save01.sav") to its
# first BYTES bytes: a save damaged between two sessions.
set -u
driver=$1 checker=$2 demo=$(cd "$3" && pwd) case_dir=$(cd "$4" && pwd) results=$5
name=$(basename "$case_dir")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/title" "$work/out"
for f in data.qvd add01.qvd config.org; do
  [ -e "$demo/$f" ] || { echo "FAIL: $demo/$f is missing (build the vesk-demo target)"; exit 1; }
  ln -s "$demo/$f" "$work/title/$f"
done
mkdir -p "$results"

# run_one TIMELINE_DIR OUT TAG: one driver run judged by the checker.
run_one() {
  local dir=$1 out=$2 tag=$3 options=()
  [ -f "$dir/driver-options" ] && read -r -a options < "$dir/driver-options"
  "$driver" --opens "${options[@]}" "$work/title" "$dir/timeline.txt" "$out" > "$out/stdout.txt" 2> "$out/stderr.txt"
  local code=$?
  # The files the game wrote in its working folder (the script check's
  # report), for the checker's %file lines.
  mkdir -p "$out/title"
  find "$work/title" -maxdepth 1 -type f -exec cp {} "$out/title/" \;
  rm -f "$results/$tag.txt"
  [ "$code" = 0 ] && cp "$out/stdout.txt" "$results/$tag.txt"
  if [ -n "${VESK_E2E_KEEP:-}" ]; then
    rm -rf "${VESK_E2E_KEEP:?}/$tag"
    mkdir -p "$VESK_E2E_KEEP"
    cp -r "$out" "$VESK_E2E_KEEP/$tag"
  fi
  if [ "$code" != 0 ]; then
    echo "FAIL: $tag: driver exit $code"
    tail -n 20 "$out/stdout.txt" "$out/stderr.txt"
    return 1
  fi
  "$checker" "$dir" "$out" "$demo/stage" || {
    echo "--- $tag: driver output"; grep -v '^open' "$out/stdout.txt" | tail -n 40; return 1; }
}

run_one "$case_dir" "$work/out" "$name" || exit 1
[ -f "$case_dir/second/timeline.txt" ] || exit 0

rm -f "$results/$name.second.txt"
mkdir -p "$work/out2"
for d in config data; do
  [ -d "$work/out/$d" ] && cp -a "$work/out/$d" "$work/out2/$d"
done
if [ -f "$case_dir/second/cut.txt" ]; then
  while read -r bytes path; do
    case "$bytes" in ''|'#'*) continue ;; esac
    file="$work/out2/$path"
    if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -le "$bytes" ]; then
      echo "FAIL: cut.txt: $path is missing or not longer than $bytes bytes"; exit 1
    fi
    truncate -s "$bytes" "$file"
  done < "$case_dir/second/cut.txt"
fi
run_one "$case_dir/second" "$work/out2" "$name.second" || exit 1
