#!/usr/bin/env bash
# The real game started where none of the user's folders can be used: HOME
# a regular file, no XDG base variable, and a relative XDG_RUNTIME_DIR.
# The settings come from the seed, one box (answered headless, logged on
# standard error) names the folders, the game runs to its title, the logs'
# lines go to standard error, and nothing at all appears in the working
# folder (no log, no runtime folder of the toolkit).
#   FoldersScenario.sh <vesk-game> <vesk-fixture-title>
set -u
GAME="$1"
FIXTURE="$2"
work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
echo "not a folder" > "$work/home"
fail() { echo "FAIL: $*"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }
. "$(dirname "$0")/../../../tests/support/WaitFor.sh"
before="$(cd "$work/title" && find . | sort)"

(cd "$work/title" && exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME \
   -u XDG_DOCUMENTS_DIR HOME="$work/home" XDG_RUNTIME_DIR=runtime QT_QPA_PLATFORM=offscreen \
   SDL_AUDIODRIVER=dummy VESK_HEADLESS_ANSWER=ok "$GAME") > "$work/stdout.txt" 2> "$work/stderr.txt" &
pid=$!
# The fonts are logged once the title's first picture is drawn (within
# half a minute, on a loaded machine).
fonts_logged() {
  kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
  grep -q '^device.log: font ' "$work/stderr.txt"
}
wait_for 300 fonts_logged || fail "no device log line on standard error"
kill -TERM "$pid"
timeout 30 tail --pid="$pid" -f /dev/null || fail "the game did not end on SIGTERM"
wait "$pid" 2>/dev/null
pid=""
grep -q '^エラー: セーブデータや設定を保存するフォルダが使えません。' "$work/stderr.txt" ||
  fail "the unusable folders were not named"
grep -q '^system.log: start: the folder ' "$work/stderr.txt" || fail "no system log line on standard error"
[ "$(cd "$work/title" && find . | sort)" = "$before" ] || fail "something appeared in the working folder:
$(cd "$work/title" && find . | sort)"
echo "PASS"
