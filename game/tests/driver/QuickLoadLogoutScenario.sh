#!/usr/bin/env bash
# A logout at several moments of a quick load, with the game's entry on the
# fixture title (the driver, on its clock): the quick-save button saves the
# second page (line 5), a click brings the third (line 6), the quick-load
# button asks and Yes loads; SIGTERM and SIGHUP, as a desktop session that
# ends sends them, then come from 0.2 s to 2.5 s after the answer (the
# fade, the load, the loaded page's start). Each time the game ends as its
# quit does and leaves one suspend save, and the next start continues it
# from the title: on the page the player was on, line 6 until the loaded
# game has replaced it, then line 5, never an earlier session's game.
#   QuickLoadLogoutScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout.txt"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }

# The fixture's layout: quick-save and quick-load buttons at (622..642,
# 560..580) and (644..664, 560..580); the question's Yes button at (444..504,
# 325..345); the answer is taken as the click (50 ms) ends.
cat > "$work/continue.txt" <<'TL'
9500 down 13
9600 up 13
14000 probe page exec_ptr/lineno
15000 answer ok
15000 close
TL
lines=""
for after in 200 600 1000 1400 1600 1800 2000 2500; do
  out="$work/out$after"
  cat > "$work/logout.txt" <<TL
9500 down 13
9600 up 13
13000 down 13
13100 up 13
15000 click 632 570
17000 click 400 300
18000 probe page exec_ptr/lineno
19000 click 654 570
20000 click 474 335
$((20050 + after)) signal TERM HUP
30000 answer ok
30000 close
TL
  "$DRIVER" --wall-time 1704067200 "$work/title" "$work/logout.txt" "$out" > "$work/stdout.txt" 2> "$work/stderr.txt"
  code=$?
  [ "$code" = 0 ] || fail "$after ms: driver exit $code"
  grep -qx "$(printf 'probe\tpage\texec_ptr/lineno\t6')" "$work/stdout.txt" || fail "$after ms: not on line 6 before the load"
  grep -qx "$(printf 'exit\t0')" "$work/stdout.txt" || fail "$after ms: the game did not end as its quit does"
  grep -q '^box' "$work/stdout.txt" && fail "$after ms: a box was shown"
  [ "$(ls "$out"/data/*/*/abort*.sav 2> /dev/null | wc -l)" = 1 ] || fail "$after ms: not one suspend save"

  "$DRIVER" --title-results 2 "$work/title" "$work/continue.txt" "$out" > "$work/stdout.txt" 2> "$work/stderr.txt"
  code=$?
  [ "$code" = 0 ] || fail "$after ms: the next start: driver exit $code"
  line=$(awk -F'\t' '$1 == "probe" && $3 == "exec_ptr/lineno" { print $4 }' "$work/stdout.txt")
  case "$line" in
    5|6) lines="$lines$line" ;;
    *) fail "$after ms: the next start continues on line '$line', not the player's" ;;
  esac
done
# The running game until the load has replaced it, then the loaded one.
case "$lines" in
  6*5) ;;
  *) echo "FAIL: the games kept, moment by moment: $lines"; exit 1 ;;
esac
[ -z "$(echo "$lines" | grep '56')" ] || { echo "FAIL: the running game kept after the loaded one: $lines"; exit 1; }
echo "PASS ($lines)"
