#!/usr/bin/env bash
# End-to-end: the home's lock, in the folder private to the player, when
# its lock file is not as the game makes it.
#   HomeLockScenario.sh <vesk-game-driver> <vesk-fixture-title>
# Cases: the player's own empty lock file there that the player cannot
# open (mode 000 or 200) stands for no copy: it is mended to the lock
# file's mode (600) as the game plays, the settings folder is cleared of
# the settings file's left-over temporaries as under any held lock, and a
# second copy started while the lock is held ends without a word. A lock
# file that truly cannot be had (a folder at its name) is told in the
# system log by its name and why; the game plays, the save folder's lock
# guarding the saves, and the settings folder is not cleared. The player is
# another account where the superuser runs this (who opens every file);
# without one to be, the mended cases are skipped (exit 77).
set -u
. "$(dirname "$0")/TemporaryName.sh"
DRIVER="$1"
FIXTURE="$2"
. "$(dirname "$0")/OtherAccountCopy.sh"
work="$(account_case_folder)" || { echo "FAIL: no folder for the case that other accounts can enter"; exit 1; }
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout; do echo "--- $f"; cat "$f"; done; exit 1; }
printf '3000 answer ok\n3000 close\n' > "$work/quit.txt"
# The log folder is the one the driver's home gives.
unset XDG_STATE_HOME
question="$(printf 'box\tZelvaran体験版\t終了してもよろしいですか？')"
lockname=vesk-ZelvaranTrialWeb_APP.lock
skipped=""

# A home of the case: the per-user settings with a temporary an
# interrupted write of the settings file left beside them. Sets settings,
# state, leftover and runtime.
home() { # title out
  "$FIXTURE" "$1" || fail "fixture"
  settings="$2/config/Ondrel Soft/Zelvaran体験版"
  state="$2/.local/state/Ondrel Soft/Zelvaran体験版"
  runtime="$2/runtime"
  mkdir -p "$settings" "$runtime"
  chmod 700 "$runtime"
  cp "$1/config.org" "$settings/config.cfg"
  leftover="$settings/$(tmpname config.cfg Ab12Cd)"
  echo x > "$leftover"
}

# 1. The player's own empty lock file that the player cannot open.
player=()
own_driver="$DRIVER"
if [ "$(id -u)" = 0 ]; then
  if accounts_usable; then
    # As a command of its own, for flock to run too.
    player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    own_driver="$(account_copy "$work" "$DRIVER")" || fail "the driver could not be copied for another account"
  else
    own_driver=""
    skipped="the player's own unopenable lock file (needs setpriv to be another account)"
  fi
fi
if [ -n "$own_driver" ]; then
  for mode in 000 200; do
    home "$work/t$mode" "$work/o$mode"
    : > "$runtime/$lockname"
    [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$work/t$mode" "$work/o$mode"
    chmod "$mode" "$runtime/$lockname"
    "${player[@]}" "$own_driver" "$work/t$mode" "$work/quit.txt" "$work/o$mode" \
      > "$work/own-$mode.stdout" 2> "$work/own-$mode.stderr" || fail "mode $mode: exit $?"
    grep -q '^box	エラー' "$work/own-$mode.stdout" && fail "mode $mode: an error box"
    grep -qxF "$question" "$work/own-$mode.stdout" || fail "mode $mode: the game did not play"
    [ "$(stat -c %a "$runtime/$lockname")" = 600 ] || fail "mode $mode: the lock file is not mended"
    [ ! -e "$leftover" ] || fail "mode $mode: the settings folder was not cleared"
    grep -qF "home's lock" "$state/system.log" 2>/dev/null && fail "mode $mode: the lock is told as not had"
    # A second copy while the lock is held (stood in for by flock): it
    # ends without a word, before any window.
    echo x > "$leftover"
    [ "$(id -u)" = 0 ] && chown 65534:65534 "$leftover"
    flock "$runtime/$lockname" "${player[@]}" "$own_driver" "$work/t$mode" "$work/quit.txt" "$work/o$mode" \
      > "$work/second-$mode.stdout" 2> "$work/second-$mode.stderr" || fail "mode $mode, second copy: exit $?"
    grep -qxF "$(printf 'exit\t0')" "$work/second-$mode.stdout" || fail "mode $mode, second copy: no exit line"
    grep -q '^box' "$work/second-$mode.stdout" && fail "mode $mode, second copy: a box"
    [ -e "$leftover" ] || fail "mode $mode, second copy: it cleared the settings folder of the first"
  done
fi

# 2. A folder at the lock file's name: the lock cannot be had. The game
#    plays, says why in the system log, and leaves the settings folder as
#    it is.
home "$work/t-folder" "$work/o-folder"
mkdir "$runtime/$lockname"
"$DRIVER" "$work/t-folder" "$work/quit.txt" "$work/o-folder" > "$work/folder.stdout" 2> "$work/folder.stderr" ||
  fail "a folder in the way: exit $?"
grep -qxF "$question" "$work/folder.stdout" || fail "a folder in the way: the game did not play"
grep -q '^box	エラー' "$work/folder.stdout" && fail "a folder in the way: an error box"
line="start: the home's lock file $runtime/$lockname cannot be had (Is a directory); the settings folder is not cleared, and the save folder's lock guards the saves"
grep -qxF "$line"$'\r' "$state/system.log" || fail "a folder in the way: not in the system log:
$line
--- system.log
$(cat "$state/system.log" 2>/dev/null)"
[ -e "$leftover" ] || fail "a folder in the way: the settings folder was cleared without the lock"

if [ -n "$skipped" ]; then
  echo "SKIPPED: $skipped"
  exit 77
fi
echo "PASS"
