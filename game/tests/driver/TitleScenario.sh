#!/usr/bin/env bash
# End-to-end: the fixture title's brand logo and title screen. The logo
# (flat red) stands 900 ms after the start; the title (flat blue) follows,
# a key held through it does not leave it, and a new press after its
# release starts the game (the script's first page, line 3). The white box
# over the title fades as 255 x (1 - t / 2400). The logo's call is one
# speaker's tone (the fixture's 440, 550, 660 Hz) chosen from the tick
# count: the default start tick gives the first speaker alone; a start tick
# pinned in the window of choices 3 and 4 gives all three, each 6 dB lower.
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
# The title's white box fades from 2945 ms on (the fixture's start-up and
# logo take that long on the hand clock): 600, 1200 and 1800 ms into it.
3545 capture white600
4145 capture white1200
4745 capture white1800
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
# The white box over the blue title: the red channel is the box's alpha
# (the title's red is 0), 255 x (1 - t / 2400): 191, 127, 63 within 3.
for pair in white600:191 white1200:127 white1800:63; do
  name="${pair%%:*}"; want="${pair##*:}"
  v="$(pixel "$name")"; red=$((16#${v:0:2}))
  [ $((red - want)) -le 3 ] && [ $((want - red)) -le 3 ] || fail "$name: red $red, want $want"
done
tones() { python3 "$HERE/wav_tones.py" "$1" 440 550 660; }
level() { echo "$2" | tr ' ' '\n' | awk -F: -v hz="$1" '$1 == hz {print $2}'; }
one="$(tones "$work/out/mix.wav")"
[ "$(level 440 "$one")" -gt 1000 ] && [ "$(level 550 "$one")" -lt 100 ] && [ "$(level 660 "$one")" -lt 100 ] \
  || fail "one speaker's call expected, tones $one"
mkdir -p "$work/out3"
printf '2500 answer ok\n2500 close\n' > "$work/quit.txt"
"$DRIVER" --start-tick 1000200 "$work/title" "$work/quit.txt" "$work/out3" > /dev/null 2>&1 || fail "second run"
three="$(tones "$work/out3/mix.wav")"
full="$(level 440 "$one")"
for hz in 440 550 660; do
  v="$(level "$hz" "$three")"
  # -600 hundredths of a dB: half the amplitude, within the measure's error.
  [ $((v * 100)) -ge $((full * 40)) ] && [ $((v * 100)) -le $((full * 60)) ] \
    || fail "three calls at half level expected, tones $three against $full"
done
echo "PASS"
