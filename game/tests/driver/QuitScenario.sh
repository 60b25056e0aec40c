#!/usr/bin/env bash
# End-to-end: the game over a title folder holding only its settings seed.
# The close box asks first: Cancel keeps the game running, OK ends it; the
# window settings are written into the per-user copy of the settings and the
# global save file is written.
#   QuitScenario.sh <vesk-game-driver> <folder holding config.org>
set -u
DRIVER="$1"
SEED="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/title" "$work/out"
cp "$SEED/config.org" "$work/title/"
cat > "$work/timeline.txt" <<'TL'
# Cancel first: the game goes on.
3000 answer cancel
3000 close
4000 probe root app/productname
# Then OK: the game ends.
6000 answer ok
6000 close
TL
"$DRIVER" "$work/title" "$work/timeline.txt" "$work/out" > "$work/stdout.txt" 2> "$work/stderr.txt"
code=$?
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout.txt"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }
[ "$code" = 0 ] || fail "driver exit $code"
question="$(printf 'box\tZelvaran体験版\t終了してもよろしいですか？')"
[ "$(grep -cxF "$question" "$work/stdout.txt")" = 2 ] || fail "the close question was not asked twice"
grep -qxF "$(printf 'probe\troot\tapp/productname\tZelvaran体験版')" "$work/stdout.txt" || fail "no probe after Cancel"
grep -qxF "$(printf 'exit\t0')" "$work/stdout.txt" || fail "no exit line"
settings="$work/out/config/Ondrel Soft/Zelvaran体験版/config.cfg"
[ -f "$settings" ] || fail "the seed was not copied to the per-user folder"
tr -d '\r' < "$settings" | grep -qx 'screen=window' || fail "setting/screen not written"
tr -d '\r' < "$settings" | grep -qE '^pos=-?[0-9]+,-?[0-9]+$' || fail "setting/pos not written"
[ -n "$(find "$work/out" -name gsave.dat)" ] || fail "no global save file"
[ -s "$work/out/mix.wav" ] || fail "no mix"
echo "PASS"
