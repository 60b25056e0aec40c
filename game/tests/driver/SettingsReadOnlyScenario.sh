#!/usr/bin/env bash
# The settings folder made read-only during play (the game's entry on the
# fixture title, the driver on its clock), then the save folder moved in the
# settings sheet: the move cannot be written into the settings, so it is
# refused with a box naming the settings file, and the sheet is cancelled.
# A quick save and the quit's suspend save then go where the settings still
# say; the next start (the folder writable again) finds the quick save and
# continues the suspended game on the page the player was on, and nothing
# of the saves went into the folder the move named.
#   SettingsReadOnlyScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
work="$(mktemp -d)"
# The folder the move names: a usable one (on a disk, not in memory).
elsewhere="$(mktemp -d -p "$PWD")"
settings_folder="$work/out/config/Ondrel Soft/Zelvaran体験版"
cleanup() { rm -rf "$work" "$elsewhere"; }
trap cleanup EXIT
case "$(stat -f -c %T "$elsewhere")" in
  tmpfs|ramfs) echo "SKIP: no folder on a disk to move to"; exit 77 ;;
esac
"$FIXTURE" "$work/title" || { echo "FAIL: fixture"; exit 1; }
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/stdout.txt"; echo "--- stderr"; cat "$work/stderr.txt"; exit 1; }

# The fixture's layout: the quick-save button at (622..642, 560..580).
cat > "$work/timeline.txt" <<TL
9500 down 13
9600 up 13
13000 down 13
13100 up 13
15000 click 400 300
16000 readonly config/Ondrel Soft/Zelvaran体験版
16100 menubar ファイル/設定
16500 tab 2
16600 dialog 1305 check 1
16700 dialog 1307 set $elsewhere
16800 answer ok
16800 dialog 1307 ok
17500 dialog 1307 cancel
18000 click 632 570
19000 probe page exec_ptr/lineno
20000 answer ok
20000 close
TL
"$DRIVER" --wall-time 1704067200 "$work/title" "$work/timeline.txt" "$work/out" > "$work/stdout.txt" 2> "$work/stderr.txt"
code=$?
if [ "$code" = 1 ] && grep -q '^line [0-9]*: step failed: readonly' "$work/stderr.txt"; then
  echo "SKIP: no folder can be made read-only here"; exit 77
fi
[ "$code" = 0 ] || fail "driver exit $code"
grep -q "^box	エラー	セーブデータの保存先を設定ファイルに書き込めませんでした。保存先は変更されません。\\\\n	$settings_folder/config.cfg\\\\n	(" \
  "$work/stdout.txt" || fail "no box naming the settings file"
[ "$(grep -c '^box	エラー' "$work/stdout.txt")" = 1 ] || fail "not one error box"
grep -qx "$(printf 'probe\tpage\texec_ptr/lineno\t6')" "$work/stdout.txt" || fail "not on line 6"
grep -q "^savedest=$elsewhere" "$settings_folder/config.cfg" && fail "the settings name the refused folder"
ls "$work"/out/data/*/*/qsave01.sav > /dev/null 2>&1 || fail "the quick save is not in the save folder"
[ "$(ls "$work"/out/data/*/*/abort*.sav 2> /dev/null | wc -l)" = 1 ] || fail "not one suspend save in the save folder"
ls "$work"/out/data/*/*/gsave.dat > /dev/null 2>&1 || fail "no global save in the save folder"
[ -z "$(find "$elsewhere" -name '*.sav' -o -name 'gsave.dat')" ] || fail "saves went into the refused folder"

# The next start: the suspended game continued from the title, the quick
# save counted.
cat > "$work/continue.txt" <<'TL'
9500 down 13
9600 up 13
14000 probe page exec_ptr/lineno
14000 saves qsave
15000 answer ok
15000 close
TL
"$DRIVER" --title-results 2 "$work/title" "$work/continue.txt" "$work/out" > "$work/stdout.txt" 2> "$work/stderr.txt"
code=$?
[ "$code" = 0 ] || fail "the next start: driver exit $code"
grep -qx "$(printf 'probe\tpage\texec_ptr/lineno\t6')" "$work/stdout.txt" || fail "the next start does not continue on line 6"
grep -qx "$(printf 'saves\tqsave\t1')" "$work/stdout.txt" || fail "the next start does not find the quick save"
grep -q '^box	エラー' "$work/stdout.txt" && fail "the next start showed an error box"
echo "PASS"
