#!/usr/bin/env bash
# End-to-end: where the game finds its settings, and a start-up that fails.
#   StartupScenario.sh <vesk-game-driver> <vesk-fixture-title>
# Cases: a settings file in the game's folder wins and nothing goes to the
# per-user folder; a seed alone is copied there once and the copy is used on
# the next start; no settings at all ends with the message box; a damaged
# table ends the game after its box, before the logo; blocked per-user
# folders are named in one box and the game plays on; a refused custom save
# folder is named in one box with why and the folder used instead.
set -u
DRIVER="$1"
FIXTURE="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout; do echo "--- $f"; cat "$f"; done; exit 1; }
quit_at() { printf '%s answer ok\n%s close\n' "$1" "$1" > "$work/quit.txt"; }
run() { # name title out -> exit code
  "$DRIVER" "$2" "$work/quit.txt" "$3" > "$work/$1.stdout" 2> "$work/$1.stderr"
}
peruser() { echo "$1/config/Ondrel Soft/Zelvaran体験版/config.cfg"; }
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
# settings come from the seed, one box names both folders and why, the game
# runs, and nothing is written into the game's folder.
"$FIXTURE" "$work/t6" || fail "fixture"
mkdir -p "$work/o6/config" "$work/o6/data"
printf 'a file' > "$work/o6/config/Ondrel Soft"
printf 'a file' > "$work/o6/data/Ondrel Soft"
before="$(cd "$work/t6" && find . | sort)"
run blocked "$work/t6" "$work/o6" || fail "blocked folders: exit $?"
[ "$(grep -c "^box	エラー	" "$work/blocked.stdout")" = 1 ] || fail "not one box for the blocked folders"
box="$(grep "^box	エラー	" "$work/blocked.stdout")"
for named in "$work/o6/data/Ondrel Soft" "$work/o6/config/Ondrel Soft" "Not a directory"; do
  case "$box" in *"$named"*) ;; *) fail "the box does not name $named" ;; esac
done
grep -q '終了してもよろしいですか' "$work/blocked.stdout" || fail "the game did not run with blocked folders"
[ "$(cd "$work/t6" && find . | sort)" = "$before" ] || fail "the game wrote into its own folder"
[ -f "$work/o6/config/Ondrel Soft" ] && [ -f "$work/o6/data/Ondrel Soft" ] || fail "a blocking file was replaced"

# 5b. A custom save folder the start-up refuses (missing; the root reached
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
echo "PASS"
