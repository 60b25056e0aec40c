#!/usr/bin/env bash
# End-to-end: what an earlier run ended by a kill left behind, and a second
# copy on the same save folder.
#   LeftoversScenario.sh <vesk-game-driver> <vesk-fixture-title>
# Cases: the temporaries of interrupted writes in the settings and save
# folders are removed at start and nothing else there is, not even the
# temporaries of other programs in a custom save folder, and nothing in the
# working folder of a copy that keeps its settings there; a copy with its
# own home whose save folder is locked by another copy says so in a box
# naming the folder and ends, with no window and nothing written there, and
# runs once it is free; a save folder whose lock file is a pipe is named in
# a box, the game runs, and nothing there is cleared.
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

# 1b. A custom save folder among the player's own files, and settings kept
#     in the game's folder: only the game's own names' temporaries go from
#     the save folder, and the game's folder is not swept at all.
"$FIXTURE" "$work/t4" || fail "fixture"
docs="$work/Documents"
mkdir -p "$docs"
printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$docs" \
  > "$work/t4/config.cfg"
for name in notes.tmpAB12cd photo.jpg.tmp123456 thesis.odt.tmpXyZ123 qsave01.sav.tmpQw34Er gsave.dat.tmpAb12Cd \
            auto202612122231050.sav.tmp0a1B2c; do
  echo x > "$docs/$name"
done
chmod 444 "$docs/thesis.odt.tmpXyZ123"
echo x > "$work/t4/config.cfg.tmpAb12Cd"
run portable "$work/t4" "$work/o4" || fail "portable: exit $?"
grep -qxF "$question" "$work/portable.stdout" || fail "the game did not run with a custom save folder"
for gone in qsave01.sav.tmpQw34Er gsave.dat.tmpAb12Cd auto202612122231050.sav.tmp0a1B2c; do
  [ ! -e "$docs/$gone" ] || fail "left over: $docs/$gone"
done
for kept in "$docs/notes.tmpAB12cd" "$docs/photo.jpg.tmp123456" "$docs/thesis.odt.tmpXyZ123" \
            "$work/t4/config.cfg.tmpAb12Cd"; do
  [ -e "$kept" ] || fail "removed although not the game's own: $kept"
done

# 2. Two homes, one save folder: while another copy holds the save folder's
#    lock this copy says so and ends; afterwards it runs.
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
grep -qxF "$(printf 'box\tエラー\tセーブデータの保存先フォルダは、別に起動しているゲームが使用中です。プログラムを終了します。\\n\t%s/' "$shared")" \
  "$work/held.stdout" || fail "no box naming the held save folder"
[ "$(grep -c '^box' "$work/held.stdout")" = 1 ] || fail "more than the one box when turned away"
grep -q '終了してもよろしいですか' "$work/held.stdout" && fail "a window came up when turned away"
[ -z "$(find "$shared" -type f ! -name '.vesk-*.lock')" ] || fail "files written into the locked save folder"
run free "$work/t2" "$work/o3" || fail "free: exit $?"
grep -qxF "$question" "$work/free.stdout" || fail "the game did not run on a free save folder"
[ -f "$shared/gsave.dat" ] || fail "no global save in the custom save folder"

# 3. A save folder whose lock file is a pipe (planted by another account):
#    the folder is named in a box with why, the game runs, and nothing of
#    the folder is cleared, as this copy holds no lock there.
"$FIXTURE" "$work/t5" || fail "fixture"
piped="$work/piped"
mkdir -p "$piped"
mkfifo "$piped/.vesk-ZelvaranTrialWeb_APP.lock"
echo x > "$piped/qsave01.sav.tmpQw34Er"
printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$piped" \
  > "$work/t5/config.cfg"
run piped "$work/t5" "$work/o5" || fail "piped: exit $?"
box="$(grep '^box	エラー	セーブデータの保存先フォルダをロックできませんでした' "$work/piped.stdout")"
[ -n "$box" ] || fail "no box for a lock that cannot be had"
for named in "$piped/" ".vesk-ZelvaranTrialWeb_APP.lock: is not a regular file"; do
  case "$box" in *"$named"*) ;; *) fail "the box does not name $named" ;; esac
done
grep -qxF "$question" "$work/piped.stdout" || fail "the game did not run beside a lock it cannot have"
[ -e "$piped/qsave01.sav.tmpQw34Er" ] || fail "a folder whose lock is not held was cleared"
echo "PASS"
