#!/usr/bin/env bash
# End-to-end: what an earlier run ended by a kill left behind, and a second
# copy on the same save folder.
#   LeftoversScenario.sh <vesk-game-driver> <vesk-fixture-title>
# Cases: the temporaries of interrupted writes in the settings and save
# folders are removed at start and nothing else there is; a copy with its
# own home whose save folder is locked by another copy ends at once, with no
# window, no message and nothing written there, and runs once it is free.
set -u
DRIVER="$1"
FIXTURE="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout; do echo "--- $f"; cat "$f"; done; exit 1; }
printf '3000 answer ok\n3000 close\n' > "$work/quit.txt"
# The log folder is the one the driver's home gives.
unset XDG_STATE_HOME
run() { # name title out -> exit code
  "$DRIVER" "$2" "$work/quit.txt" "$3" > "$work/$1.stdout" 2> "$work/$1.stderr"
}
question="$(printf 'box\tZelvaran体験版\t終了してもよろしいですか？')"

# 1. Temporaries left by interrupted writes: the replacement's own names
#    (NAME.tmp and six letters or digits) go, every other name stays.
"$FIXTURE" "$work/t1" || fail "fixture"
settings="$work/o1/config/Ondrel Soft/Zelvaran体験版"
saves="$work/o1/data/Ondrel Soft/Zelvaran体験版"
mkdir -p "$settings" "$saves"
cp "$work/t1/config.org" "$settings/config.cfg"
for name in config.cfg.tmpAb12Cd config.cfg.tmpAb12C notes.txt; do echo x > "$settings/$name"; done
for name in gsave.dat.tmpQw34Er qsave01.sav.tmp0a1B2c gsave.dat.TMPQw34Er qsave01.sav.tmp0a1B2c3 mine.tmp; do
  echo x > "$saves/$name"
done
mkdir "$saves/folder.tmpZZZZZZ"
run temporaries "$work/t1" "$work/o1" || fail "temporaries: exit $?"
grep -qxF "$question" "$work/temporaries.stdout" || fail "the game did not run"
for gone in "$settings/config.cfg.tmpAb12Cd" "$saves/gsave.dat.tmpQw34Er" "$saves/qsave01.sav.tmp0a1B2c"; do
  [ ! -e "$gone" ] || fail "left over: $gone"
done
for kept in "$settings/config.cfg.tmpAb12C" "$settings/notes.txt" "$saves/gsave.dat.TMPQw34Er" \
            "$saves/qsave01.sav.tmp0a1B2c3" "$saves/mine.tmp" "$saves/folder.tmpZZZZZZ"; do
  [ -e "$kept" ] || fail "removed although not a temporary: $kept"
done
# Each removal is logged, before the game's own start, in the game's log
# folder; nothing goes into the game's folder.
grep -qF "gsave.dat.tmpQw34Er in " "$work/o1/.local/state/Ondrel Soft/Zelvaran体験版/system.log" ||
  fail "the removal is not in the log folder's system.log"
[ ! -e "$work/t1/system.log" ] || fail "system.log written into the game's folder"

# 2. Two homes, one save folder: while another copy holds the save folder's
#    lock this copy ends at once; afterwards it runs.
"$FIXTURE" "$work/t2" || fail "fixture"
shared="$work/shared"
mkdir -p "$shared"
printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$shared" \
  > "$work/t2/config.cfg"
flock "$shared/.vesk-ZelvaranTrialWeb_APP.lock" "$DRIVER" "$work/t2" "$work/quit.txt" "$work/o2" \
  > "$work/held.stdout" 2> "$work/held.stderr"
code=$?
[ "$code" = 0 ] || fail "turned away with exit $code"
grep -qxF "$(printf 'exit\t0')" "$work/held.stdout" || fail "no exit line when turned away"
grep -q '^box' "$work/held.stdout" && fail "a box or a window when turned away"
[ -z "$(find "$shared" -type f ! -name '.vesk-*.lock')" ] || fail "files written into the locked save folder"
run free "$work/t2" "$work/o3" || fail "free: exit $?"
grep -qxF "$question" "$work/free.stdout" || fail "the game did not run on a free save folder"
[ -f "$shared/gsave.dat" ] || fail "no global save in the custom save folder"
echo "PASS"
