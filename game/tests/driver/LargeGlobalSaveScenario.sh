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
# told in the system log.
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
echo "PASS"
