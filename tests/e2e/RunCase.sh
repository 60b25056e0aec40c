#!/usr/bin/env bash
# One end-to-end case of the demo title:
#   RunCase.sh DRIVER CHECKER DEMO_DIR CASE_DIR RESULTS_DIR
# The game runs in a folder of its own whose archives and settings link to
# DEMO_DIR's (what the game writes there stays in that folder), then the
# checker judges the driver's output. The driver's printed lines go to
# RESULTS_DIR/CASE.txt (for the coverage check); all of its output is kept
# in $VESK_E2E_KEEP/CASE when that is set. CASE_DIR/driver-options holds
# extra driver arguments (e.g. the start tick).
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
options=()
[ -f "$case_dir/driver-options" ] && read -r -a options < "$case_dir/driver-options"
"$driver" --opens "${options[@]}" "$work/title" "$case_dir/timeline.txt" "$work/out" > "$work/out/stdout.txt" 2> "$work/out/stderr.txt"
code=$?
# The files the game wrote in its working folder (the script check's
# report), for the checker's %file lines.
mkdir -p "$work/out/title"
find "$work/title" -maxdepth 1 -type f -exec cp {} "$work/out/title/" \;
mkdir -p "$results"
rm -f "$results/$name.txt"
[ "$code" = 0 ] && cp "$work/out/stdout.txt" "$results/$name.txt"
if [ -n "${VESK_E2E_KEEP:-}" ]; then
  rm -rf "${VESK_E2E_KEEP:?}/$name"
  mkdir -p "$VESK_E2E_KEEP"
  cp -r "$work/out" "$VESK_E2E_KEEP/$name"
fi
if [ "$code" != 0 ]; then
  echo "FAIL: driver exit $code"
  tail -n 20 "$work/out/stdout.txt" "$work/out/stderr.txt"
  exit 1
fi
"$checker" "$case_dir" "$work/out" "$demo/stage" || {
  echo "--- driver output"; grep -v '^open' "$work/out/stdout.txt" | tail -n 40; exit 1; }
