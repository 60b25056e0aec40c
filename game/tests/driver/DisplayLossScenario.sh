#!/usr/bin/env bash
# The display going away under the real game, as when a desktop session's X
# server ends with a logout: the demo title on an X server of the
# scenario's own (Xvfb), a new game started and its first two lines read
# with clicks, then the server ended. Qt's X11 back end ends the game
# (exit status 1) once it finds the connection broken; before that the
# game writes what its quit writes: the window settings, the global save
# with the read marks, and the suspend save. A second start (the test
# driver, headless, over the same user folders) reads the read mark and
# finds the suspend save.
#   DisplayLossScenario.sh <vesk-game> <vesk-game-driver> <demo folder>
set -u
GAME="$1"
DRIVER="$2"
DEMO="$3"
for tool in Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "SKIP: no $tool"; exit 77; }
done
work="$(mktemp -d)"
pid=""
xpid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xpid" ] && kill -KILL "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- stderr"; cat "$work/stderr.txt" 2>/dev/null; exit 1; }

mkdir -p "$work/title"
for f in data.qvd add01.qvd config.org; do
  [ -e "$DEMO/$f" ] || fail "$DEMO/$f is missing (build the vesk-demo target)"
  ln -s "$DEMO/$f" "$work/title/$f"
done
home="$work/home"
mkdir -p "$home/config" "$home/data" "$home/state" "$home/runtime"
chmod 700 "$home/runtime"
settings="$home/config/Ondrel Soft/Zelvaran体験版/config.cfg"
saves="$home/data/Ondrel Soft/Zelvaran体験版"

# The server picks a free display and writes its number once it takes
# connections.
exec 3> "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 > /dev/null 2>&1 &
xpid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "the X server did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY SESSION_MANAGER VESK_HEADLESS_ANSWER
export SDL_AUDIODRIVER=dummy
# libxkbcommon-x11 hands strndup a buffer that is not NUL-terminated, which
# is allowed (strndup stops at the length) but which AddressSanitizer's
# strict_string_checks reports; every other check stays on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi

(cd "$work/title" && XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
   XDG_RUNTIME_DIR="$home/runtime" HOME="$home" exec "$GAME") > "$work/stdout.txt" 2> "$work/stderr.txt" &
pid=$!
# Up to the title: the logs are written once the game runs; the logo and
# the title's fade take a few seconds more (longer on a loaded machine).
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
  [ -f "$home/state/Ondrel Soft/Zelvaran体験版/device.log" ] && break
  sleep 0.1
done
# A click on the title starts a new game, whose start writes the global
# save (clicks before the title waits are lost: one every two seconds until
# then); once the first line is shown a click brings the second.
sleep 5
for _ in $(seq 1 60); do
  kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
  [ -f "$saves/gsave.dat" ] && break
  xdotool mousemove 400 300 click 1
  sleep 2
done
[ -f "$saves/gsave.dat" ] || fail "no game started"
sleep 4
xdotool click 1
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
! grep -qE '^pos=' "$settings" || fail "the window settings were there before the display went away"

kill -TERM "$xpid"
xpid=""
timeout 60 tail --pid="$pid" -f /dev/null || fail "the game did not end when the display went away"
{ wait "$pid"; } 2>/dev/null
code=$?
pid=""
[ "$code" = 1 ] || fail "exit status $code, not Qt's 1 for a broken connection"
grep -qE '^pos=-?[0-9]+,-?[0-9]+'$'\r''?$' "$settings" || fail "the window settings were not written"
ls "$saves"/abort*.sav > /dev/null 2>&1 || fail "no suspend save"
# A box asked for once the display is gone is answered unshown and logged
# as "CAPTION: TEXT".
if grep -E '^(エラー|Zelvaran体験版|Error): ' "$work/stderr.txt"; then
  fail "a message box was asked for"
fi

# The next start, over the same user folders.
cat > "$work/second.txt" <<'EOF'
500 move 400 300
11000 probe global labels/t02_entory_trial_web
11000 saves abort
12000 answer ok
12000 close
EOF
QT_QPA_PLATFORM=offscreen "$DRIVER" "$work/title" "$work/second.txt" "$home" > "$work/stdout.txt" 2> "$work/stderr.txt" ||
  fail "the second start: driver exit $?"
mark=$(awk -F'\t' '$1 == "probe" && $3 == "labels/t02_entory_trial_web" { print $4 }' "$work/stdout.txt")
[ -n "$mark" ] && [ "$mark" -ge 2 ] || fail "the second start reads the read mark '$mark', not the second line's"
grep -qP '^saves\tabort\t1$' "$work/stdout.txt" || fail "the second start finds no suspend save"
echo "PASS (read mark $mark)"
