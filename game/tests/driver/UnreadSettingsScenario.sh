#!/usr/bin/env bash
# End-to-end: settings files that are there but cannot be read, with the
# driver on the fixture title. Each case: what the start tells (one box
# naming the file and why, a line in the system log), what the run reads
# (the seed's add-on archive, or none), that nothing is written over the
# file, and what the next start reads.
# - a sparse config.cfg of 64 GiB in the game's folder, then per-user: the
#   run goes on with the seed's settings, the file keeps its bytes (a
#   save-folder move in the settings sheet is refused as one the file
#   cannot record); the next start, the file still that large, tells it
#   again; once it is mended, its own settings are read;
# - a sparse seed config.org of 64 GiB with no per-user settings yet: not
#   copied, the run goes on with the defaults and makes no per-user file;
#   once the seed is mended, the next start copies it;
# - a per-user config.cfg of mode 000 or 200 that names a custom save
#   folder, one in a settings folder of mode 000, and a config.cfg of mode
#   000 in the game's folder, as their owner (another account where the
#   superuser runs this, with its own copy of the driver and the title in
#   a folder made for the case): told, the file kept as it was, the saves
#   in the default folder; once its mode is mended, the next start reads
#   it and the saves go to the folder it names;
# - a per-user config.cfg that is a link to a file on a disk not mounted
#   now, and a pipe at its name: told in the player's language, the link
#   and the pipe left as they are; once the disk is there, the next start
#   reads the file the link leads to;
# - a per-user config.cfg just under the size bound: the run's writes
#   never take it past the bound, and the next start reads it.
#   UnreadSettingsScenario.sh <vesk-game-driver> <vesk-fixture-title>
set -u
DRIVER="$1"
FIXTURE="$2"
. "$(dirname "$0")/OtherAccountCopy.sh"
. "$(dirname "$0")/../../../tests/support/SkippedCases.sh"
# A custom save folder must lie on a disk (the start-up refuses one in
# memory): the case's folder goes where a disk is, /tmp or /var/tmp.
parent=""
for at in /tmp /var/tmp; do
  [[ "$(stat -f -c %T "$at")" =~ ^(tmpfs|ramfs)$ ]] || { parent="$at"; break; }
done
on_disk="${parent:+yes}"
work="$(account_case_folder "${parent:-/tmp}")" ||
  { echo "FAIL: no folder for the case that other accounts can enter"; exit 1; }
trap 'rm -rf "$work"' EXIT
[ -n "$on_disk" ] || skip_case "a save-folder move refused, and saves where the mended file says" \
  "(neither /tmp nor /var/tmp lies on a disk)"
fail() { echo "FAIL: $*"; for f in "$work"/*.stdout "$work"/*.stderr; do echo "--- $f"; cat "$f"; done; exit 1; }
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
unset XDG_STATE_HOME
printf '3000 answer ok\n3000 close\n' > "$work/quit.txt"
chmod 644 "$work/quit.txt"
question="$(printf 'box\tZelvaran体験版\t終了してもよろしいですか？')"
told_head="$(printf 'box\tエラー\t設定ファイルを読み込めませんでした。今回は初期設定でゲームを続けます（セーブデータも初期設定の保存先に保存されます）。今回の設定の変更は保存されません。')"
too_large='設定ファイルとしては大きすぎます'
peruser() { echo "$1/config/Ondrel Soft/Zelvaran体験版/config.cfg"; }
state_log() { echo "$1/.local/state/Ondrel Soft/Zelvaran体験版/system.log"; }
# A title whose seed names the add-on archive add01.qvd; the player's own
# settings name add02.qvd.
title() {
  "$FIXTURE" "$1" || fail "fixture"
  printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\n[archive]\r\nadd=add01.qvd\r\n' \
    > "$1/config.org"
  local add
  for add in 01 02; do mkdir -p "$1/add$add.qvd" && printf "voice$add" > "$1/add$add.qvd/alias"; done
}
players_settings() { # [savedest]
  printf '[setting]\r\nscreen=window\r\npos=0,0\r\n[config]\r\nenable_d3d=false\r\nsavedest=%s\r\n' "${1:-}"
  printf '[archive]\r\nadd=add02.qvd\r\n'
}
run() { # name title out [runner...]
  local name="$1" t="$2" o="$3"
  shift 3
  "$@" timeout -k 10 120 "${driver:-$DRIVER}" --opens "$t" "$work/quit.txt" "$o" > "$work/$name.stdout" 2> "$work/$name.stderr"
}
opened() { grep -qxF "$(printf 'open\tadd%s.qvd/alias\tok' "$2")" "$work/$1.stdout"; }
# The one box of the start, naming each file with why.
told() { # name file why...
  local name="$1" box
  shift
  [ "$(grep -c '^box	エラー' "$work/$name.stdout")" = 1 ] || fail "$name: not one box"
  box="$(grep '^box	エラー' "$work/$name.stdout")"
  case "$box" in "$told_head"*) ;; *) fail "$name: not the box of settings not read" ;; esac
  while [ $# -gt 0 ]; do
    case "$box" in *"\\n	$1\\n	($2)"*) ;; *) fail "$name: the box does not name $1 ($2)" ;; esac
    shift 2
  done
  grep -qxF "$question" "$work/$name.stdout" || fail "$name: the game did not play on"
}
untold() { # name
  grep -q '^box	エラー' "$work/$1.stdout" && fail "$1: a box was shown"
  grep -qxF "$question" "$work/$1.stdout" || fail "$1: the game did not run"
}
same() { stat -c '%s %i %a' "$1"; }
# The logs stay CP932.
logged() { iconv -f CP932 -t UTF-8 < "$1" | grep -qF -- "$2"; }
sparse() { # file size
  truncate -s "$2" "$1" 2> /dev/null ||
    { skip_case "a file of $2 and the cases after it (no sparse file of $2 here)"; end_scenario; }
}

# 1. A config.cfg of 64 GiB in the game's folder, made from the player's
#    settings.
title "$work/t1"
players_settings > "$work/t1/config.cfg"
length="$(stat -c %s "$work/t1/config.cfg")"
sparse "$work/t1/config.cfg" 64G
before="$(same "$work/t1/config.cfg")"
for start in local-large local-large-again; do
  run "$start" "$work/t1" "$work/o1" || fail "$start: exit $?"
  told "$start" "$work/t1/config.cfg" "$too_large"
  opened "$start" 01 || fail "$start: the seed's add-on archive was not opened"
  opened "$start" 02 && fail "$start: the add-on archive of the file too large was opened"
  [ "$(same "$work/t1/config.cfg")" = "$before" ] || fail "$start: the file was written"
  [ -e "$work/o1/config/Ondrel Soft" ] && fail "$start: per-user settings were made"
done
logged "$work/t1/system.log" "start: the settings file $work/t1/config.cfg is larger than the 67108864 bytes" ||
  fail "no line in the system log beside the settings"
truncate -s "$length" "$work/t1/config.cfg"
run local-mended "$work/t1" "$work/o1" || fail "local-mended: exit $?"
untold local-mended
opened local-mended 02 || fail "local-mended: the mended settings were not read"
tr -d '\r' < "$work/t1/config.cfg" | grep -qx 'add=add02.qvd' || fail "local-mended: the settings lost their archive"

# 2. A per-user config.cfg of 64 GiB: the seed is not copied over it.
title "$work/t2"
settings="$(peruser "$work/o2")"
mkdir -p "$(dirname "$settings")"
players_settings > "$settings"
length="$(stat -c %s "$settings")"
sparse "$settings" 64G
before="$(same "$settings")"
run user-large "$work/t2" "$work/o2" || fail "user-large: exit $?"
told user-large "$settings" "$too_large"
opened user-large 01 || fail "user-large: the seed's add-on archive was not opened"
[ "$(same "$settings")" = "$before" ] || fail "user-large: the file was written"
logged "$(state_log "$work/o2")" "start: the settings file $settings is larger than" ||
  fail "user-large: no line in the system log"
# A save-folder move in the settings sheet of that run (opened at the
# title) cannot be recorded:
# refused with the box that names the file and why, nothing goes into the
# folder it named, and the file stays as it was.
if [ -n "$on_disk" ]; then
  elsewhere="$work/elsewhere"
  mkdir -p "$elsewhere"
  cat > "$work/move.txt" <<TL
9500 down 13
9600 up 13
11000 menubar ファイル/設定
11500 tab 2
11600 dialog 1305 check 1
11700 dialog 1307 set $elsewhere
11800 answer ok
11800 dialog 1307 ok
12500 dialog 1307 cancel
14000 answer ok
14000 close
TL
  "$DRIVER" "$work/t2" "$work/move.txt" "$work/o2" > "$work/user-large-move.stdout" 2> "$work/user-large-move.stderr" ||
    fail "user-large-move: exit $?"
  grep -qxF "$(printf 'box	エラー	セーブデータの保存先を設定ファイルに書き込めませんでした。保存先は変更されません。\\n	%s\\n	(%s)' \
    "$settings" "$too_large")" "$work/user-large-move.stdout" || fail "user-large-move: the move was not refused naming the file"
  [ -z "$(ls -A "$elsewhere")" ] || fail "user-large-move: something went into the folder the move named"
  [ "$(same "$settings")" = "$before" ] || fail "user-large-move: the file was written"
fi
truncate -s "$length" "$settings"
run user-mended "$work/t2" "$work/o2" || fail "user-mended: exit $?"
untold user-mended
opened user-mended 02 || fail "user-mended: the mended settings were not read"

# 3. A seed of 64 GiB and no per-user settings yet: the defaults, and no
#    per-user file made of them.
title "$work/t3"
seed_length="$(stat -c %s "$work/t3/config.org")"
sparse "$work/t3/config.org" 64G
before="$(same "$work/t3/config.org")"
run seed-large "$work/t3" "$work/o3" || fail "seed-large: exit $?"
told seed-large "$work/t3/config.org" "$too_large"
opened seed-large 01 && fail "seed-large: an add-on archive came from the seed too large"
[ "$(same "$work/t3/config.org")" = "$before" ] || fail "seed-large: the seed was written"
[ -e "$(peruser "$work/o3")" ] && fail "seed-large: per-user settings were made of the defaults"
truncate -s "$seed_length" "$work/t3/config.org"
run seed-mended "$work/t3" "$work/o3" || fail "seed-mended: exit $?"
untold seed-mended
opened seed-mended 01 || fail "seed-mended: the seed was not read"
tr -d '\r' < "$(peruser "$work/o3")" | grep -qx 'add=add01.qvd' || fail "seed-mended: the seed was not copied"

# 4. What stands at the per-user config.cfg's name and is no file to read:
#    a link to a file on a disk not mounted now, and a pipe. Told in the
#    player's language, and left as they are.
title "$work/t6"
settings="$(peruser "$work/o6")"
mkdir -p "$(dirname "$settings")"
ln -s "$work/disk/config.cfg" "$settings"
run user-link "$work/t6" "$work/o6" || fail "user-link: exit $?"
told user-link "$settings" "リンク先のファイルが見つかりません"
opened user-link 01 || fail "user-link: the seed's add-on archive was not opened"
[ "$(readlink "$settings")" = "$work/disk/config.cfg" ] || fail "user-link: the link was replaced"
[ -e "$work/disk" ] && fail "user-link: something was made where the link leads"
logged "$(state_log "$work/o6")" "start: the settings file $settings is a link to a file that is not there" ||
  fail "user-link: no line in the system log"
# The disk is there again: the file it leads to is read.
mkdir -p "$work/disk" && players_settings > "$work/disk/config.cfg"
run user-link-mounted "$work/t6" "$work/o6" || fail "user-link-mounted: exit $?"
untold user-link-mounted
opened user-link-mounted 02 || fail "user-link-mounted: the settings the link leads to were not read"
rm "$settings" && mkfifo "$settings"
run user-pipe "$work/t6" "$work/o6" || fail "user-pipe: exit $?"
told user-pipe "$settings" "通常のファイルではありません"
[ -p "$settings" ] || fail "user-pipe: the pipe was replaced"

# 5. A per-user config.cfg four bytes under the size bound (a comment line
#    of a hole of NUL bytes) is read, and the start's write of the save
#    folder and the quit's of the window do not take it past the bound,
#    where the next start would refuse it (as in case 2).
title "$work/t7"
settings="$(peruser "$work/o7")"
mkdir -p "$(dirname "$settings")"
{ players_settings; printf ';'; } > "$settings"
sparse "$settings" $((64 * 1024 * 1024 - 4))
before="$(same "$settings")"
run user-near-bound "$work/t7" "$work/o7" || fail "user-near-bound: exit $?"
untold user-near-bound
opened user-near-bound 02 || fail "user-near-bound: the player's settings were not read"
[ "$(same "$settings")" = "$before" ] || fail "user-near-bound: the file was written past the bound"

# 6. Settings their owner cannot read. The player is another account where
#    the superuser runs this (the superuser reads such a file), with a
#    copy of the driver and the title in a folder of that account's.
player=()
driver="$DRIVER"
if [ "$(id -u)" = 0 ]; then
  if ! accounts_usable; then
    skip_case "settings the player cannot read (needs setpriv)"
    end_scenario
  fi
  player=(as_account 65534)
  driver="$(account_copy "$work" "$DRIVER")" || fail "the driver could not be copied for another account"
fi
own() { [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$@"; return 0; }
n=0
# What is made unreadable: the file (mode 000 or 200), or the settings
# folder (mode 000, which the file's stat cannot pass).
for what in file:000 file:200 folder:000; do
  n=$((n + 1))
  mode="${what#*:}"
  title "$work/t4$n"
  out="$work/o4$n"
  mine="$out/mysaves"
  settings="$(peruser "$out")"
  mkdir -p "$(dirname "$settings")" "$mine"
  players_settings "${on_disk:+$mine}" > "$settings"
  own "$work/t4$n" "$out"
  bytes="$(md5sum < "$settings")"
  if [ "${what%%:*}" = file ]; then
    chmod "$mode" "$settings"
  else
    mode="folder-$mode"
    chmod 000 "$(dirname "$settings")"
  fi
  before="$(same "$settings")"
  run "user-$mode" "$work/t4$n" "$out" "${player[@]}" || fail "user-$mode: exit $?"
  told "user-$mode" "$settings" "Permission denied"
  opened "user-$mode" 01 || fail "user-$mode: the seed's add-on archive was not opened"
  [ "$(same "$settings")" = "$before" ] || fail "user-$mode: the file was replaced"
  [ -z "$(ls -A "$mine")" ] || fail "user-$mode: something went into the folder the file names"
  [ -f "$out/data/Ondrel Soft/Zelvaran体験版/gsave.dat" ] || fail "user-$mode: no global save in the default folder"
  logged "$(state_log "$out")" "start: the settings file $settings cannot be read (Permission denied)" ||
    fail "user-$mode: no line in the system log"
  chmod 700 "$(dirname "$settings")"
  chmod 600 "$settings"
  [ "$(md5sum < "$settings")" = "$bytes" ] || fail "user-$mode: the file was written"
  run "user-$mode-mended" "$work/t4$n" "$out" "${player[@]}" || fail "user-$mode-mended: exit $?"
  untold "user-$mode-mended"
  opened "user-$mode-mended" 02 || fail "user-$mode-mended: the mended settings were not read"
  if [ -n "$on_disk" ]; then
    [ -f "$mine/gsave.dat" ] || fail "user-$mode-mended: the saves did not go to the folder the file names"
  fi
done

# 7. A config.cfg of mode 000 in the game's folder.
title "$work/t5"
players_settings > "$work/t5/config.cfg"
own "$work/t5" && mkdir -p "$work/o5" && own "$work/o5"
chmod 000 "$work/t5/config.cfg"
before="$(same "$work/t5/config.cfg")"
run local-000 "$work/t5" "$work/o5" "${player[@]}" || fail "local-000: exit $?"
told local-000 "$work/t5/config.cfg" "Permission denied"
opened local-000 01 || fail "local-000: the seed's add-on archive was not opened"
[ "$(same "$work/t5/config.cfg")" = "$before" ] || fail "local-000: the file was written"
[ -e "$work/o5/config/Ondrel Soft" ] && fail "local-000: per-user settings were made"
chmod 600 "$work/t5/config.cfg"
run local-000-mended "$work/t5" "$work/o5" "${player[@]}" || fail "local-000-mended: exit $?"
untold local-000-mended
opened local-000-mended 02 || fail "local-000-mended: the mended settings were not read"
end_scenario
