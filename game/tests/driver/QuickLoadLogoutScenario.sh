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
# private one is replaced by one no more open. A suspend save its owner
# cannot read does not stop the next session's suspend, which is written
# beside it, and stays; another account's file under a suspend save's name
# in a shared save folder is neither offered, told of nor touched.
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

# The player's sessions from here on: the calendar stands at 2026-12-12
# 22:31:05 (UTC), later than the suspend saves above. A session starts a
# new game, reads its line and the quick-load list, and quits; a next
# start continues the suspended game, reads its line and the list again.
now=1797114665
cat > "$work/session.txt" << 'TL'
9500 down 13
9600 up 13
11000 probe page exec_ptr/lineno
11200 menubar ファイル/クイックロード items
13000 answer ok
13000 close
TL
cat > "$work/next.txt" << 'TL'
9500 down 13
9600 up 13
14000 probe page exec_ptr/lineno
14200 menubar ファイル/クイックロード items
16000 answer ok
16000 close
TL
line_of() { awk -F'\t' '$1 == "probe" && $3 == "exec_ptr/lineno" { print $4 }' "$work/stdout.txt"; }
# listed CAPTION-PREFIX STATE: the quick-load list read in the run shows an
# item whose caption begins so, in that state.
listed() {
  awk -F'\t' -v want="$1" -v state="$2" \
    '$1 == "menubar" && $3 == "item" && index($4, want) == 1 && $5 == state { found = 1 } END { exit !found }' \
    "$work/stdout.txt"
}
list_of() { grep "$(printf '^menubar\t[^\t]*\titem\t<')" "$work/stdout.txt"; }
# own_suspends FOLDER: the player's suspend saves there, by name.
own_suspends() { find "$1" -maxdepth 1 -name 'abort*.sav' -uid "${player_account:-$(id -u)}" | sort; }
# mode_is FILE MODE: the file's permission bits are MODE (three digits).
mode_is() { [ "$(printf '%03d' "$(stat -c %a "$1")")" = "$2" ]; }

# The suspend save of the first moment (the player's game on line 6) made
# mode 000 or 200 by its owner: a session that starts a new game and quits
# writes its own suspend save beside it, and the file that cannot be read
# stays as it was. The quick-load list tells of it: in the suspended
# game's place while none reads, beside the suspended game once one does;
# the next start continues the session's game and deletes neither. The
# player is another account where the superuser runs this (whom the mode
# does not stop), with its own copy of the driver, the title and the
# saves.
. "$(dirname "$0")/OtherAccountCopy.sh"
. "$(dirname "$0")/../../../tests/support/SkippedCases.sh"
account_player "$DRIVER" title
case $? in
  1) skip_case "a suspended game its owner cannot read (needs setpriv)"; end_scenario "($lines)" ;;
  2) fail "no folder, driver or title for the case that another account can enter" ;;
esac
player_account=""
[ "$(id -u)" = 0 ] && player_account=65534
for timeline in session next; do
  cp "$work/$timeline.txt" "$case_dir/$timeline.txt"
  chmod 644 "$case_dir/$timeline.txt"
done
for mode in 000 200; do
  out="$case_dir/unread$mode"
  rm -rf "$out"
  cp -r "$work/out200" "$out" || fail "mode $mode: the saves could not be copied"
  [ -n "$player_account" ] && chown -R "$player_account:$player_account" "$out"
  unreadable="$(ls "$out"/data/*/*/abort*.sav)"
  saves="${unreadable%/*}"
  bytes="$(md5sum < "$unreadable")"
  chmod "$mode" "$unreadable"
  "${player[@]}" "$driver" --wall-time "$now" "$case_dir/title" "$case_dir/session.txt" "$out" \
    > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "mode $mode: the session: driver exit $?"
  session_line="$(line_of)"
  [ -n "$session_line" ] && [ "$session_line" != 6 ] || fail "mode $mode: the session's game is on line '$session_line'"
  listed "<中断したゲーム(&A)>    [使用不可]" disabled ||
    fail "mode $mode: the session's list does not tell of the one that cannot be read: $(list_of)"
  [ "$(ls "$saves"/abort*.sav | wc -l)" = 2 ] || fail "mode $mode: no suspend save written beside it"
  [ -f "$unreadable" ] && mode_is "$unreadable" "$mode" ||
    fail "mode $mode: the one that cannot be read did not stay as it was"
  "${player[@]}" "$driver" --wall-time "$now" --title-results 2 "$case_dir/title" "$case_dir/next.txt" "$out" \
    > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "mode $mode: the next start: driver exit $?"
  [ "$(line_of)" = "$session_line" ] ||
    fail "mode $mode: the next start continues line '$(line_of)', not the session's line $session_line"
  listed "<中断したゲーム(&A)>    [2" enabled && listed "<中断したゲーム>    [使用不可]" disabled ||
    fail "mode $mode: the next start's list is not the suspended game with the one that cannot be read beside it: $(list_of)"
  [ "$(ls "$saves"/abort*.sav | wc -l)" = 2 ] || fail "mode $mode: not the two suspend saves after the next start"
  mode_is "$unreadable" "$mode" || fail "mode $mode: the one that cannot be read changed its mode"
  chmod 600 "$unreadable"
  [ "$(md5sum < "$unreadable")" = "$bytes" ] || fail "mode $mode: the one that cannot be read changed"
done

# A save folder shared with other accounts (a 1777 folder the settings
# name) holding the player's suspend save and another account's empty
# private file under a suspend save's name stamped a minute before now:
# the quick-load list offers the player's own and tells of nothing that
# cannot be read, the session's suspend replaces the player's own only,
# the other account's file stays as it was, and the next start continues
# the session's game.
if [ -z "$player_account" ]; then
  skip_case "another account's file in a shared save folder (needs the superuser and setpriv)"
  end_scenario "($lines)"
fi
shared="$case_dir/shared"
mkdir "$shared" && chmod 1777 "$shared" || fail "shared: no shared folder"
cp -r "$case_dir/title" "$case_dir/title-shared"
printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$shared" \
  > "$case_dir/title-shared/config.cfg"
mine="$(basename "$(ls "$work/out200"/data/*/*/abort*.sav)")"
cp "$work/out200"/data/*/*/abort*.sav "$shared/$mine"
chmod 644 "$shared/$mine"
others="$shared/abort$(TZ=UTC date -d "@$((now - 60))" +%Y%m%d%H%M%S)0.sav"
: > "$others"
chmod 600 "$others"
out="$case_dir/sharedhome"
mkdir -p "$out"
chown -R 65534:65534 "$case_dir/title-shared" "$out" "$shared/$mine"
chown 65533:65533 "$others"
"${player[@]}" "$driver" --wall-time "$now" "$case_dir/title-shared" "$case_dir/session.txt" "$out" \
  > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "shared: the session: driver exit $?"
session_line="$(line_of)"
[ -n "$session_line" ] && [ "$session_line" != 6 ] || fail "shared: the session's game is on line '$session_line'"
listed "<中断したゲーム(&A)>    [2" enabled || fail "shared: the player's own is not offered: $(list_of)"
list_of | grep -qF '使用不可' && fail "shared: the list tells of a suspend save that cannot be read: $(list_of)"
[ -e "$shared/$mine" ] && fail "shared: the session's suspend did not replace the player's own"
[ "$(own_suspends "$shared" | wc -l)" = 1 ] || fail "shared: not one suspend save of the player's: $(ls -l "$shared")"
[ "$(stat -c '%u %s %a' "$others")" = "65533 0 600" ] ||
  fail "shared: the other account's file did not stay as it was: $(stat -c '%u %s %a' "$others")"
"${player[@]}" "$driver" --wall-time "$now" --title-results 2 "$case_dir/title-shared" "$case_dir/next.txt" "$out" \
  > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "shared: the next start: driver exit $?"
[ "$(line_of)" = "$session_line" ] ||
  fail "shared: the next start continues line '$(line_of)', not the session's line $session_line"
list_of | grep -qF '使用不可' && fail "shared: the next start's list tells of one that cannot be read: $(list_of)"
[ "$(stat -c '%u %s %a' "$others")" = "65533 0 600" ] || fail "shared: the other account's file changed at the next start"
end_scenario "($lines)"
