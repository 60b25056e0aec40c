#!/usr/bin/env bash
# End-to-end: where the game finds its settings, and a start-up that fails.
#   StartupScenario.sh <vesk-game-driver> <vesk-fixture-title>
# Cases: a settings file in the game's folder wins and nothing goes to the
# per-user folder; a seed alone is copied there once and the copy is used on
# the next start; no settings at all ends with the message box; a damaged
# table ends the game after its box, before the logo; blocked per-user
# folders are named in one box and the game plays on with every setting of
# the seed (its add-on archive opened); a settings folder that can be
# written only later, or that is removed or emptied during play, gets the
# whole settings at the quit, never only the keys the game wrote; an empty
# settings file at the start is seeded again, and so is one of only a
# byte-order mark or only comments, and an empty one in the game's folder
# is passed over, and so are settings files of only NUL bytes, per-user
# and in the game's folder; a byte-order mark before the first section
# loses nothing; a settings file whose lines end in CR alone is read line
# by line and keeps its line ends;
# a refused custom save folder is named in one box with why and the folder
# used instead.
set -u
DRIVER="$1"
FIXTURE="$2"
. "$(dirname "$0")/../../../tests/support/SkippedCases.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout; do echo "--- $f"; cat "$f"; done; exit 1; }
quit_at() { printf '%s answer ok\n%s close\n' "$1" "$1" > "$work/quit.txt"; }
run() { # name title out [timeline] -> exit code
  "$DRIVER" --opens "$2" "${4:-$work/quit.txt}" "$3" > "$work/$1.stdout" 2> "$work/$1.stderr"
}
peruser() { echo "$1/config/Ondrel Soft/Zelvaran体験版/config.cfg"; }
# A title whose seed names an add-on archive (a folder with its alias), with
# a comment and keys the game never writes.
addon_title() {
  "$FIXTURE" "$1" || fail "fixture"
  printf '; The add-on title.\r\n[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\n' > "$1/config.org"
  printf '[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=\r\n' >> "$1/config.org"
  mkdir -p "$1/add01.qvd" && printf 'voice' > "$1/add01.qvd/alias"
}
addon_opened() { grep -qxF "$(printf 'open\tadd01.qvd/alias\tok')" "$work/$1.stdout"; }
# Every line of the seed but those of the keys the game writes (the
# window's two, the save folder) is in the file, and so are the window's.
whole_settings() { # file seed
  local line
  while IFS= read -r line; do
    case "$line" in screen=*|pos=*|savedest=*) continue ;; esac
    tr -d '\r' < "$1" | grep -qxF -- "$line" || { echo "missing: $line"; return 1; }
  done < <(tr -d '\r' < "$2")
  tr -d '\r' < "$1" | grep -qx 'screen=window' && tr -d '\r' < "$1" | grep -q '^pos='
}
remove_then_quit() { # path -> timeline
  printf '1000 remove %s\n3000 answer ok\n3000 close\n' "$1" > "$work/remove.txt"
}
quit_at 3000

# 1. config.cfg in the game's folder.
"$FIXTURE" "$work/t1" || fail "fixture"
cp "$work/t1/config.org" "$work/t1/config.cfg"
run local "$work/t1" "$work/o1" || fail "local settings: exit $?"
[ ! -e "$work/o1/config/Ondrel Soft" ] || fail "the per-user folder was written with a local config.cfg"
tr -d '\r' < "$work/t1/config.cfg" | grep -qx 'screen=window' || fail "settings not written back locally"

# 2. Only the seed: copied once, then the copy is read.
"$FIXTURE" "$work/t2" || fail "fixture"
run first "$work/t2" "$work/o2" || fail "first start: exit $?"
copy="$(peruser "$work/o2")"
[ -f "$copy" ] || fail "the seed was not copied"
printf '[mark]\r\nkept=1\r\n' >> "$copy"
run second "$work/t2" "$work/o2" || fail "second start: exit $?"
tr -d '\r' < "$copy" | grep -qx 'kept=1' || fail "the copy was replaced on the second start"
[ ! -e "$work/t2/config.cfg" ] || fail "a config.cfg appeared in the game's folder"

# 3. No settings at all.
mkdir -p "$work/t3"
run none "$work/t3" "$work/o3" || fail "no settings: exit $?"
grep -qxF "$(printf 'box\tエラー\tアプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。')" \
  "$work/none.stdout" || fail "no settings message"
grep -q '終了してもよろしいですか' "$work/none.stdout" && fail "a window came up without settings"

# 4. A damaged table: its box, then the game ends before the logo.
"$FIXTURE" "$work/t4" || fail "fixture"
printf '%%no%%,%%bogus%%\r\n1,2\r\n' > "$work/t4/data.qvd/_cg.csv"
run damaged "$work/t4" "$work/o4" || fail "damaged table: exit $?"
grep -qxF "$(printf 'box\tエラー\t列定義が異常です（cg table)')" "$work/damaged.stdout" || fail "no table box"
[ "$(grep -c '^box' "$work/damaged.stdout")" = 1 ] || fail "more boxes than the table's"
grep -q '終了してもよろしいですか' "$work/damaged.stdout" && fail "the game went on after the table failed"
# 5. The user's settings and save folders blocked by regular files: the
# settings come from the seed, every one of them (its add-on archive is
# opened), one box names both folders and why, the game runs, and nothing
# is written into the game's folder. The quit's global save, which cannot
# be written there, is told at the quit (once).
addon_title "$work/t6"
mkdir -p "$work/o6/config" "$work/o6/data"
printf 'a file' > "$work/o6/config/Ondrel Soft"
printf 'a file' > "$work/o6/data/Ondrel Soft"
before="$(cd "$work/t6" && find . | sort)"
run blocked "$work/t6" "$work/o6" || fail "blocked folders: exit $?"
at_start="$(sed '/終了してもよろしいですか/q' "$work/blocked.stdout")"
[ "$(grep -c "^box	エラー	" <<< "$at_start")" = 1 ] || fail "not one box for the blocked folders"
box="$(grep "^box	エラー	" <<< "$at_start")"
[ "$(grep -c "^box	エラー	グローバルセーブデータを保存できませんでした。" "$work/blocked.stdout")" = 1 ] ||
  fail "the global save that cannot be written is not told once"
for named in "$work/o6/data/Ondrel Soft" "$work/o6/config/Ondrel Soft" "Not a directory"; do
  case "$box" in *"$named"*) ;; *) fail "the box does not name $named" ;; esac
done
grep -q '終了してもよろしいですか' "$work/blocked.stdout" || fail "the game did not run with blocked folders"
[ "$(cd "$work/t6" && find . | sort)" = "$before" ] || fail "the game wrote into its own folder"
[ -f "$work/o6/config/Ondrel Soft" ] && [ -f "$work/o6/data/Ondrel Soft" ] || fail "a blocking file was replaced"
addon_opened blocked || fail "the seed's add-on archive was not opened with the settings folder blocked"

# 7. The settings folder blocked at the start and free later in the run: the
# quit makes the per-user settings as the whole seed with the window's
# place, not a file of the keys it writes.
addon_title "$work/t7"
mkdir -p "$work/o7/config"
printf 'a file' > "$work/o7/config/Ondrel Soft"
remove_then_quit "config/Ondrel Soft"
run freed "$work/t7" "$work/o7" "$work/remove.txt" || fail "settings folder freed: exit $?"
addon_opened freed || fail "the add-on archive was not opened from the seed"
[ -f "$(peruser "$work/o7")" ] || fail "no settings written once their folder was free"
whole_settings "$(peruser "$work/o7")" "$work/t7/config.org" || fail "the settings written are not the whole seed"
[ ! -e "$work/t7/config.cfg" ] || fail "a config.cfg appeared in the game's folder"

# 8. The settings folder removed during play: the quit makes it again with
# the whole settings, and the next start reads them.
addon_title "$work/t8"
remove_then_quit "config/Ondrel Soft"
run removed "$work/t8" "$work/o8" "$work/remove.txt" || fail "settings folder removed: exit $?"
[ -f "$(peruser "$work/o8")" ] || fail "the settings were not written again after their folder went"
whole_settings "$(peruser "$work/o8")" "$work/t8/config.org" || fail "the settings written again are not whole"
run removed-again "$work/t8" "$work/o8" || fail "start after the removed folder: exit $?"
addon_opened removed-again || fail "the add-on archive was not opened after the settings were made again"

# 10. The settings file emptied during play (another program wrote it empty,
# an editor died before it wrote) with a custom save folder in it: the quit
# makes it whole again from the settings read, the folder included, and the
# next start opens the add-on archive and takes its save folder's lock there.
addon_title "$work/t10"
quit_at 3000
run seed10 "$work/t10" "$work/o10" || fail "first start for the emptied settings: exit $?"
mkdir -p "$work/o10/mysaves"
sed -i "s|^savedest=.*|savedest=$work/o10/mysaves\r|" "$(peruser "$work/o10")"
printf '1000 empty config/Ondrel Soft/Zelvaran体験版/config.cfg\n3000 answer ok\n3000 close\n' > "$work/empty.txt"
run emptied "$work/t10" "$work/o10" "$work/empty.txt" || fail "settings emptied during play: exit $?"
whole_settings "$(peruser "$work/o10")" "$work/t10/config.org" || fail "the settings emptied during play were not made whole"
tr -d '\r' < "$(peruser "$work/o10")" | grep -qxF "savedest=$work/o10/mysaves" || fail "the custom save folder was lost"
rm -rf "$work/o10/mysaves" && mkdir -p "$work/o10/mysaves"
run after-emptied "$work/t10" "$work/o10" || fail "start after the emptied settings: exit $?"
addon_opened after-emptied || fail "the add-on archive was not opened after the settings were made whole"
# (A folder in memory is no save folder: the start-up refuses it.)
case "$(stat -f -c %T "$work")" in
  tmpfs|ramfs) skip_case "the next start's use of the custom save folder (the case's folder lies in memory)" ;;
  *) [ -n "$(ls -A "$work/o10/mysaves")" ] || fail "the next start did not use the custom save folder" ;;
esac

# 11. The per-user settings file holds nothing at the start (blanks and line
# ends only): it counts as missing, and the seed is copied again.
addon_title "$work/t11"
mkdir -p "$(dirname "$(peruser "$work/o11")")"
printf ' \r\n\n' > "$(peruser "$work/o11")"
run empty-start "$work/t11" "$work/o11" || fail "empty settings at the start: exit $?"
addon_opened empty-start || fail "the add-on archive was not opened with empty settings at the start"
whole_settings "$(peruser "$work/o11")" "$work/t11/config.org" || fail "empty settings were not seeded again"

# 12. The per-user settings file holds no section and no key at the start
# (only a UTF-8 byte-order mark; only comments and blank lines): it counts
# as missing, the seed is copied over it (its add-on archive is opened), the
# quit leaves the whole seed with the window's keys, and the next start
# reads that.
n=0
for shape in '\357\273\277' '; my notes\r\n;[archive]\r\n\r\n  ; add=other.qvd\r\n'; do
  n=$((n + 1))
  addon_title "$work/t12-$n"
  mkdir -p "$(dirname "$(peruser "$work/o12-$n")")"
  printf "$shape" > "$(peruser "$work/o12-$n")"
  run "nothing$n" "$work/t12-$n" "$work/o12-$n" || fail "settings of no key ($n) at the start: exit $?"
  addon_opened "nothing$n" || fail "the add-on archive was not opened with settings of no key ($n)"
  whole_settings "$(peruser "$work/o12-$n")" "$work/t12-$n/config.org" || fail "settings of no key ($n) were not seeded"
  run "nothing$n-next" "$work/t12-$n" "$work/o12-$n" || fail "start after settings of no key ($n): exit $?"
  addon_opened "nothing$n-next" || fail "the next start after settings of no key ($n) did not open the add-on archive"
  whole_settings "$(peruser "$work/o12-$n")" "$work/t12-$n/config.org" || fail "the next start left settings not whole ($n)"
done

# 13. A byte-order mark in front of a first line [archive] (an editor that
# saved the per-user file as UTF-8): that section is read, and the quit
# keeps the mark and the section.
addon_title "$work/t13"
mkdir -p "$(dirname "$(peruser "$work/o13")")"
printf '\357\273\277[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=\r\n' > "$(peruser "$work/o13")"
run bom "$work/t13" "$work/o13" || fail "settings behind a byte-order mark: exit $?"
addon_opened bom || fail "the add-on archive behind a byte-order mark was not opened"
[ "$(head -c 3 "$(peruser "$work/o13")" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the byte-order mark was not kept"
[ "$(tr -d '\r' < "$(peruser "$work/o13")" | grep -c 'archive]$')" = 1 ] || fail "the archive section was written twice"
tr -d '\r' < "$(peruser "$work/o13")" | grep -qx 'screen=window' || fail "the window's keys were not written behind the mark"
run bom-next "$work/t13" "$work/o13" || fail "start after settings behind a byte-order mark: exit $?"
addon_opened bom-next || fail "the next start did not open the add-on archive behind the mark"

# 14. An empty config.cfg in the game's folder (the place the start-up
# tries first): it counts as missing, the per-user settings are seeded and
# used, nothing is written into the game's folder, and the next start does
# the same.
addon_title "$work/t14"
: > "$work/t14/config.cfg"
before="$(cd "$work/t14" && find . -printf '%p %s\n' | sort)"
run local-empty "$work/t14" "$work/o14" || fail "an empty local config.cfg: exit $?"
addon_opened local-empty || fail "the add-on archive was not opened with an empty local config.cfg"
[ "$(cd "$work/t14" && find . -printf '%p %s\n' | sort)" = "$before" ] || fail "the game wrote into its own folder"
whole_settings "$(peruser "$work/o14")" "$work/t14/config.org" || fail "the per-user settings were not seeded"
run local-empty-next "$work/t14" "$work/o14" || fail "start after an empty local config.cfg: exit $?"
addon_opened local-empty-next || fail "the next start did not open the add-on archive"
[ "$(cd "$work/t14" && find . -printf '%p %s\n' | sort)" = "$before" ] || fail "the next start wrote into the game's folder"
whole_settings "$(peruser "$work/o14")" "$work/t14/config.org" || fail "the next start left the settings not whole"

# 15. Settings files of only NUL bytes (what a system crash right after a
# write can leave: the file's length, its blocks never written), per-user
# and in the game's folder: each counts as missing, the per-user settings
# are seeded again and used (the add-on archive opened), nothing is
# written into the game's folder, and the next start does the same.
addon_title "$work/t15"
mkdir -p "$(dirname "$(peruser "$work/o15")")"
head -c 4096 /dev/zero > "$(peruser "$work/o15")"
head -c 4096 /dev/zero > "$work/t15/config.cfg"
before="$(cd "$work/t15" && find . -printf '%p %s\n' | sort)"
run nul "$work/t15" "$work/o15" || fail "settings of NUL bytes: exit $?"
addon_opened nul || fail "the add-on archive was not opened with settings of NUL bytes"
[ "$(cd "$work/t15" && find . -printf '%p %s\n' | sort)" = "$before" ] || fail "the game wrote into its own folder"
whole_settings "$(peruser "$work/o15")" "$work/t15/config.org" || fail "settings of NUL bytes were not seeded again"
run nul-next "$work/t15" "$work/o15" || fail "start after settings of NUL bytes: exit $?"
addon_opened nul-next || fail "the next start after settings of NUL bytes did not open the add-on archive"
[ "$(cd "$work/t15" && find . -printf '%p %s\n' | sort)" = "$before" ] || fail "the next start wrote into the game's folder"

# 16. Per-user settings whose lines end in CR alone (as an old editor saves
# them): read line by line (the add-on archive is opened), the quit's keys
# go in with the same line ends, and the next start reads them.
addon_title "$work/t16"
cr_settings="$(peruser "$work/o16")"
mkdir -p "$(dirname "$cr_settings")"
printf '; mine\r[setting]\rscreen=window\rpos=0,0\r[config]\renable_d3d=false\r[archive]\radd=add01.qvd\r' > "$cr_settings"
run cr "$work/t16" "$work/o16" || fail "settings of CR line ends: exit $?"
addon_opened cr || fail "the add-on archive was not opened from settings of CR line ends"
[ "$(tr -cd '\n' < "$cr_settings" | wc -c)" = 0 ] || fail "the settings of CR line ends got LF line ends"
tr '\r' '\n' < "$cr_settings" | grep -qx 'add=add01.qvd' || fail "the settings of CR line ends lost the archive"
tr '\r' '\n' < "$cr_settings" | grep -q '^pos=' || fail "the quit's keys are not in the settings of CR line ends"
[ "$(tr '\r' '\n' < "$cr_settings" | grep -c '^\[setting\]$')" = 1 ] || fail "the setting section was written twice"
run cr-next "$work/t16" "$work/o16" || fail "start after settings of CR line ends: exit $?"
addon_opened cr-next || fail "the next start did not open the add-on archive from settings of CR line ends"

# 9. A custom save folder the start-up refuses (missing; the root reached
# through the process's view of it): one box names it, says why and names
# the default folder used instead, and the game runs.
n=0
for dest in "$work/gone" /proc/self/root; do
  n=$((n + 1))
  "$FIXTURE" "$work/r$n" || fail "fixture"
  printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "$dest" \
    > "$work/r$n/config.cfg"
  run "refused$n" "$work/r$n" "$work/q$n" || fail "refused folder $dest: exit $?"
  [ "$(grep -c '^box	エラー' "$work/refused$n.stdout")" = 1 ] || fail "not one box for the refused folder $dest"
  box="$(grep "^box	エラー	設定ファイルで指定されたセーブデータの保存先フォルダが使えません。" "$work/refused$n.stdout")"
  case "$dest" in /proc/*) why="ドライブ全体（ルートフォルダ）は指定できません" ;; *) why="フォルダが見つかりません" ;; esac
  for named in "\\n	$dest\\n	($why)\\n" "かわりに次のフォルダにセーブします。\\n	$work/q$n/data/Ondrel Soft/Zelvaran体験版/"; do
    case "$box" in *"$named"*) ;; *) fail "the box for $dest does not say: $named" ;; esac
  done
  grep -q '終了してもよろしいですか' "$work/refused$n.stdout" || fail "the game did not run after refusing $dest"
done

# 6. The driver's own command line: a bad one ends with 2.
"$DRIVER" "$work/t4" > /dev/null 2>&1
[ "$?" = 2 ] || fail "a missing argument did not end with 2"
"$DRIVER" --ready sometimes "$work/t4" "$work/quit.txt" "$work/o5" > /dev/null 2>&1
[ "$?" = 2 ] || fail "an unknown --ready did not end with 2"
end_scenario
