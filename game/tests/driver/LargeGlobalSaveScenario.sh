#!/usr/bin/env bash
# End-to-end: global saves larger than the game's bound for them (16 MiB),
# sparse files (no disk used) with the driver on the fixture title: 100 MB;
# 4 GiB less a byte (read whole, it once ended the game); 4 GiB and 100
# bytes (its size cut to 32 bits would read as 100). Each start refuses the
# file by its size without reading it and keeps it whole under the copy's
# name (gsave.dat.damaged, renamed: every byte, the first and the last
# too); the system log says what was kept, where, and the bound; the
# session's quit writes a fresh gsave.dat. The next start reads the
# session's marks from it, and the kept file lies whole under its name,
# taken by no second copy. The same for another title's global save in
# the save folder (two titles sharing one folder through their settings):
# kept whole as gsave.dat.damaged before the session writes its own, and
# told in the system log. A sound global save a few bytes below the bound
# (a session's own tree, its marks and a long text) is read by the start;
# its session changes four settings-sheet choices to longer values, which
# would seal the global save past the bound: the quit's write fails, told
# in a box and in the system log as a file too large, the file there stays
# byte for byte, and the next start reads the marks it holds.
#   LargeGlobalSaveScenario.sh <vesk-game-driver> <vesk-fixture-title> <vesk-data>
set -u
DRIVER="$1"
FIXTURE="$2"
DATA="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout; do echo "--- $f"; cat "$f"; done; exit 1; }
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
unset XDG_STATE_HOME
printf '1000 set global test/marks 7\n3000 answer ok\n3000 close\n' > "$work/mark.txt"
printf '1000 probe global test/marks\n3000 answer ok\n3000 close\n' > "$work/probe.txt"
question="$(printf 'box\tZelvaran体験版\t終了してもよろしいですか？')"
marks="$(printf 'probe\tglobal\ttest/marks\t7')"
"$FIXTURE" "$work/t" || fail "fixture"
# run NAME TIMELINE HOME: the driver, given two minutes at most (a start
# that read the file's gigabytes would take longer on a busy machine, and
# be killed).
run() {
  timeout -k 10 120 "$DRIVER" "$work/t" "$work/$2.txt" "$3" > "$work/$1.stdout" 2> "$work/$1.stderr"
}

for size in 100000000 4294967295 4294967396; do
  home="$work/o$size"
  saves="$home/data/Ondrel Soft/Zelvaran体験版"
  log="$home/.local/state/Ondrel Soft/Zelvaran体験版/system.log"
  mkdir -p "$saves"
  truncate -s "$size" "$saves/gsave.dat"
  printf 'head' | dd of="$saves/gsave.dat" conv=notrunc status=none
  printf 'tail' | dd of="$saves/gsave.dat" bs=1 seek=$((size - 4)) conv=notrunc status=none
  [ "$(stat -c %s "$saves/gsave.dat")" = "$size" ] || fail "$size: the planted file is not of its size"

  run "first$size" mark "$home" || fail "$size: first start: exit $?"
  grep -qxF "$question" "$work/first$size.stdout" || fail "$size: first start: the game did not run"
  grep -q '^box	エラー' "$work/first$size.stdout" && fail "$size: first start: a box was shown"
  kept="$saves/gsave.dat.damaged"
  [ -f "$kept" ] || fail "$size: the large global save is not kept as gsave.dat.damaged"
  [ "$(stat -c %s "$kept")" = "$size" ] || fail "$size: the kept file holds $(stat -c %s "$kept") bytes"
  [ "$(head -c 4 "$kept")" = head ] && [ "$(tail -c 4 "$kept")" = tail ] || fail "$size: the kept file lost its bytes"
  [ -f "$saves/gsave.dat" ] || fail "$size: no fresh global save was written"
  [ "$(stat -c %s "$saves/gsave.dat")" -lt 1048576 ] || fail "$size: gsave.dat is not a fresh global save"
  # The log names the files as the game does ('\' between the names it
  # joined), in CP932: its lines are matched as bytes.
  LC_ALL=C grep -aq "[/\\]gsave\.dat is too large ($size bytes, more than 16777216); it is kept as .*[/\\]gsave\.dat\.damaged"$'\r$' "$log" ||
    fail "$size: the system log does not say what was kept, where, and the bound"

  run "next$size" probe "$home" || fail "$size: next start: exit $?"
  grep -qxF "$marks" "$work/next$size.stdout" || fail "$size: next start: the fresh global save's marks were not read"
  [ "$(stat -c %s "$kept")" = "$size" ] || fail "$size: next start: the kept file changed"
  [ "$(head -c 4 "$kept")" = head ] && [ "$(tail -c 4 "$kept")" = tail ] || fail "$size: next start: the kept file lost its bytes"
  [ -e "$saves/gsave.dat.damaged2" ] && fail "$size: next start: the fresh global save was taken as damaged"
done

# Another title's global save (its own name, its own marks), sealed as a
# global save is.
home="$work/other"
saves="$home/data/Ondrel Soft/Zelvaran体験版"
log="$home/.local/state/Ondrel Soft/Zelvaran体験版/system.log"
mkdir -p "$saves"
printf '{"app": {"name": "Another Title (Another) Maker"}, "test": {"marks": 3}}' > "$work/other.json"
"$DATA" cdb build "$work/other.json" "$work/other.tree" && "$DATA" seal < "$work/other.tree" > "$saves/gsave.dat" ||
  fail "another title's global save could not be made"
cp "$saves/gsave.dat" "$work/other.dat"
run first-other mark "$home" || fail "another title's: first start: exit $?"
grep -qxF "$question" "$work/first-other.stdout" || fail "another title's: first start: the game did not run"
grep -q '^box	エラー' "$work/first-other.stdout" && fail "another title's: first start: a box was shown"
cmp -s "$work/other.dat" "$saves/gsave.dat.damaged" || fail "another title's global save is not kept whole as gsave.dat.damaged"
cmp -s "$work/other.dat" "$saves/gsave.dat" && fail "another title's global save was not followed by the session's"
LC_ALL=C grep -aq "[/\\]gsave\.dat is another application's; it is kept as .*[/\\]gsave\.dat\.damaged"$'\r$' "$log" ||
  fail "another title's: the system log does not say what was kept and where"
run next-other probe "$home" || fail "another title's: next start: exit $?"
grep -qxF "$marks" "$work/next-other.stdout" || fail "another title's: next start: the session's marks were not read"
cmp -s "$work/other.dat" "$saves/gsave.dat.damaged" || fail "another title's: next start: the kept file changed"

# The bound: a session's own global save, grown to just below it.
home="$work/bound"
saves="$home/data/Ondrel Soft/Zelvaran体験版"
log="$home/.local/state/Ondrel Soft/Zelvaran体験版/system.log"
run bound-seed probe "$work/seed" || fail "bound: the seed session: exit $?"
python3 "$(dirname "$0")/near_bound_global_save.py" "$DATA" "$work/seed/data/Ondrel Soft/Zelvaran体験版/gsave.dat" \
  16777216 "$work/bound.dat" || fail "bound: no global save just below the bound could be made"
mkdir -p "$saves"
cp "$work/bound.dat" "$saves/gsave.dat"
printf '%s\n' '1000 probe global test/marks' '1000 set config control/mouse_hide disable' \
  '1000 set config control/right_button skip_to_menu' '1000 set config control/middle_button skip_to_menu' \
  '1000 set config sound/music_over_voice down_more' '3000 answer ok' '3000 close' > "$work/longer.txt"
run bound-first longer "$home" || fail "bound: first start: exit $?"
grep -qxF "$marks" "$work/bound-first.stdout" || fail "bound: the global save just below the bound was not read"
grep -qF "$(printf '\\n\t%s/gsave.dat\\n\t(File too large)' "$saves")" "$work/bound-first.stdout" ||
  fail "bound: the player was not told that the global save could not be written"
cmp -s "$work/bound.dat" "$saves/gsave.dat" || fail "bound: the global save was written past the bound, or changed"
[ -e "$saves/gsave.dat.damaged" ] && fail "bound: the global save was kept as a damaged one"
# Written as the game ends, the line goes where the end's lines go: the
# system log, or standard error once the game has let go of its folders.
cat "$log" "$work/bound-first.stderr" 2>/dev/null | LC_ALL=C grep -aq "[/\\]gsave\.dat could not be written: File too large" ||
  fail "bound: the system log does not say why the global save was not written"
run bound-next probe "$home" || fail "bound: next start: exit $?"
grep -qxF "$marks" "$work/bound-next.stdout" || fail "bound: next start: the marks were not read"
echo "PASS"
