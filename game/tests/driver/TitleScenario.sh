#!/usr/bin/env bash
# End-to-end: the fixture title's brand logo and title screen. The logo
# (flat red) stands 900 ms after the start; the title (flat blue) follows,
# a key held through it does not leave it, and a new press after its
# release starts the game (the script's first page, line 3).
#   TitleScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
cat > "$work/timeline.txt" <<'TL'
1500 capture logo
# Enter (13) held from before the title until well after it came up.
2000 down 13
9000 capture held
9500 up 13
10500 down 13
10600 up 13
12500 probe page exec_ptr/lineno
14000 answer ok
14000 close
TL
"$DRIVER" "$work/title" "$work/timeline.txt" "$work/out" > "$work/stdout.txt" 2> "$work/stderr.txt"
code=$?
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout.txt"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }
[ "$code" = 0 ] || fail "driver exit $code"
grep -qx "probe	page	exec_ptr/lineno	3" "$work/stdout.txt" || fail "the press did not start the game"
pixel() { python3 "$HERE/png_pixel.py" "$work/out/$1.png" 400 300; }
# Expected colours from the fixture: the PNG logo exactly, the JPEG title
# within its coding error, nothing left on the screen after the title.
[ "$(pixel logo)" = "C00000" ] || fail "logo pixel $(pixel logo)"
held="$(pixel held)"
python3 - "$held" <<'PY' || fail "title pixel $held while the key was held"
import sys
v = sys.argv[1]
r, g, b = int(v[0:2], 16), int(v[2:4], 16), int(v[4:6], 16)
sys.exit(0 if r < 8 and g < 8 and abs(b - 0xC0) < 8 else 1)
PY
echo "PASS"
