#!/usr/bin/env bash
# End-to-end: a sound global save just below its bound (16 MiB: a session's
# own tree, its marks and a long text) read by the driver on the fixture
# title with its address space capped (prlimit --as) at 160, 180, 200, 220
# and 250 MB, where memory may run out for the read, for the start's
# pictures or for the quit's write; where it runs out differs from one run
# to the next, so each limit is judged by what must hold whatever ran out:
# the driver ends by itself and never on an uncaught exception; the global
# save is never set aside as damaged; it stays byte for byte unless the
# session read it (and then what the quit wrote holds the marks); a read
# that ran out of memory is told to the player with the system's reason.
# A build whose programs cannot run with a capped address space at all (the
# sanitizers reserve terabytes of it) skips the case.
#   LowMemoryGlobalSaveScenario.sh <vesk-game-driver> <vesk-fixture-title> <vesk-data>
set -u
DRIVER="$1"
FIXTURE="$2"
DATA="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout "$work"/*.stderr; do echo "--- $f"; head -c 4000 "$f"; done; exit 1; }
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
unset XDG_STATE_HOME
printf '1000 probe global test/marks\n3000 answer ok\n3000 close\n' > "$work/probe.txt"
"$FIXTURE" "$work/t" || fail "fixture"
# run NAME HOME [BYTES]: the driver with its address space capped at BYTES,
# given two minutes at most.
run() {
  timeout -k 10 120 prlimit --as="${3:-4000000000}" "$DRIVER" "$work/t" "$work/probe.txt" "$2" \
    > "$work/$1.stdout" 2> "$work/$1.stderr"
}

run seed "$work/seed" 2000000000
if ! grep -qxF "$(printf 'exit\t0')" "$work/seed.stdout"; then
  echo "SKIPPED: the driver does not run with its address space capped at 2 GB (a sanitizer build?)"
  exit 77
fi
python3 "$(dirname "$0")/near_bound_global_save.py" "$DATA" "$work/seed/data/Ondrel Soft/Zelvaran体験版/gsave.dat" \
  16777216 "$work/bound.dat" || fail "no global save just below the bound could be made"

for mb in 160 180 200 220 250; do
  home="$work/m$mb"
  saves="$home/data/Ondrel Soft/Zelvaran体験版"
  mkdir -p "$saves"
  cp "$work/bound.dat" "$saves/gsave.dat"
  run "m$mb" "$home" "${mb}000000"
  status=$?
  # The lines of the game's end go to standard error once the game has let
  # go of its folders.
  log="$(cat "$home/.local/state/Ondrel Soft/Zelvaran体験版/system.log" "$work/m$mb.stderr" 2>/dev/null)"
  [ "$status" = 0 ] || fail "$mb MB: exit $status"
  grep -q 'terminate called' "$work/m$mb.stderr" && fail "$mb MB: the driver ended on an uncaught exception"
  grep -qxF "$(printf 'exit\t0')" "$work/m$mb.stdout" || fail "$mb MB: the driver did not end by itself"
  ls "$saves" | grep -q damaged && fail "$mb MB: the sound global save was set aside as a damaged one"
  LC_ALL=C grep -aqE 'is damaged|holds no readable tree' <<< "$log" && fail "$mb MB: the sound global save was taken for damaged"
  if LC_ALL=C grep -aq 'gsave\.dat could not be read: out of memory; it is not written over' <<< "$log"; then
    grep -qF '(読み込めないファイルなので、上書きしません: Cannot allocate memory)' "$work/m$mb.stdout" ||
      fail "$mb MB: the player was not told that the global save could not be read, and why"
    what="not read for want of memory"
  else
    what="read"
  fi
  if cmp -s "$work/bound.dat" "$saves/gsave.dat"; then
    what="$what, left as it was"
  else
    [ "$what" = read ] || fail "$mb MB: a global save that was not read was written over"
    "$DATA" unseal < "$saves/gsave.dat" > "$work/m$mb.tree" && "$DATA" cdb dump "$work/m$mb.tree" | grep -qx ' *- marks=7' ||
      fail "$mb MB: what the quit wrote does not hold the marks"
    what="$what, written again"
  fi
  LC_ALL=C grep -aq 'memory ran out' <<< "$log" && what="$what; the run ended for want of memory"
  echo "$mb MB: $what"
done
echo "PASS"
