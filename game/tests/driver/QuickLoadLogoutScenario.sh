#!/usr/bin/env bash
# A logout at several moments of a quick load, with the game's entry on the
# fixture title (the driver, on its clock): the quick-save button saves the
# second page (line 5), a click brings the third (line 6), the quick-load
# button asks and Yes loads; SIGTERM and SIGHUP, as a desktop session that
# ends sends them, then come from 0.2 s to 2.5 s after the answer (the
# fade, the load, the loaded page's start). Each time the game ends as its
# quit does and leaves one suspend save, and the next start continues it
# from the title: on the page the player was on, line 6 until the loaded
# game has replaced it, then line 5, never an earlier session's game. A
# suspended game its owner cannot read is neither outranked by a later
# session's suspend nor deleted once its mode is mended; a private one is
# replaced by one no more open.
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

# The player made the suspend save private (0600): the session's, which
# replaces it, is no more open under the usual umask.
printf '9500 down 13\n9600 up 13\n12000 answer ok\n12000 close\n' > "$work/quit.txt"
cp -r "$work/out200" "$work/private"
chmod 600 "$work/private"/data/*/*/abort*.sav
before="$(ls "$work/private"/data/*/*/abort*.sav)"
(umask 022 && "$DRIVER" "$work/title" "$work/quit.txt" "$work/private") > "$work/stdout.txt" 2> "$work/stderr.txt" ||
  fail "private: driver exit $?"
after="$(ls "$work/private"/data/*/*/abort*.sav)"
[ "$after" != "$before" ] || fail "private: the session's suspend save did not replace the player's"
[ "$(stat -c %a "$after")" = 600 ] || fail "private: the session's suspend save is $(stat -c %a "$after"), not 600"

# The suspend save of the first moment (the player's game on line 6) made
# mode 000 or 200 by its owner: a session that starts a new game and quits
# writes no suspend save beside it (the system log says why), and once the
# mode is mended the next start keeps it and continues it. The player is
# another account where the superuser runs this (whom the mode does not
# stop), with its own copy of the driver, the title and the saves.
. "$(dirname "$0")/OtherAccountCopy.sh"
. "$(dirname "$0")/../../../tests/support/SkippedCases.sh"
account_player "$DRIVER" title
case $? in
  1) skip_case "a suspended game its owner cannot read (needs setpriv)"; end_scenario "($lines)" ;;
  2) fail "no folder, driver or title for the case that another account can enter" ;;
esac
cp "$work/continue.txt" "$case_dir/continue.txt"
cp "$work/quit.txt" "$case_dir/quit.txt"
chmod 644 "$case_dir/continue.txt" "$case_dir/quit.txt"
for mode in 000 200; do
  out="$case_dir/unread$mode"
  rm -rf "$out"
  cp -r "$work/out200" "$out" || fail "mode $mode: the saves could not be copied"
  [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$out"
  suspended="$(ls "$out"/data/*/*/abort*.sav)"
  chmod "$mode" "$suspended"
  "${player[@]}" "$driver" "$case_dir/title" "$case_dir/quit.txt" "$out" > "$work/stdout.txt" 2> "$work/stderr.txt" ||
    fail "mode $mode: the session: driver exit $?"
  [ "$(ls "$out"/data/*/*/abort*.sav)" = "$suspended" ] || fail "mode $mode: a suspend save was written beside it"
  log="$(find "$out" -name system.log | head -n 1)"
  iconv -f CP932 -t UTF-8 < "$log" | grep -F "suspend save: the suspended game " | grep -qF "${suspended##*/} cannot be read" ||
    fail "mode $mode: the system log does not say why no suspend save was written"
  chmod 600 "$suspended"
  "${player[@]}" "$driver" --title-results 2 "$case_dir/title" "$case_dir/continue.txt" "$out" \
    > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "mode $mode: the next start: driver exit $?"
  # Line 6 is the player's game; the session's own was on an earlier page.
  grep -qx "$(printf 'probe\tpage\texec_ptr/lineno\t6')" "$work/stdout.txt" ||
    fail "mode $mode: the next start did not continue the player's game"
done
end_scenario "($lines)"
