# Other accounts for the scenarios' cases of accounts sharing a folder (the
# superuser becomes them with setpriv), and what such an account needs to
# run, in a place it can reach. The build and the source tree may lie in a
# folder only their owner can enter (root's home, a folder made by
# mktemp -d), and so may $TMPDIR: the case's folder is made under /tmp and
# opened to all to enter, and the account runs its own copy of each program
# there (the programs need nothing of the build beside them; Qt's plugins
# come from the system). Sourced.
#   accounts_usable                0 when other accounts can be had: the
#                                  superuser, with setpriv
#   as_account ACCOUNT COMMAND...  the command as that account (its user and
#                                  group, no other groups)
#   account_case_folder [PARENT]   a new folder for the case under PARENT
#                                  (/tmp unless given; /var/tmp, for a
#                                  folder on a disk where /tmp lies in
#                                  memory), which every account may enter
#                                  (tried as one where accounts can be
#                                  had); its path on stdout
#   account_copy FOLDER PROGRAM    a copy of the program in FOLDER/bin, for
#                                  every account to run; its path on stdout
#   account_player PROGRAM ITEM... a case of a file its owner cannot read
#                                  (which the superuser could): where the
#                                  superuser runs, the player is another
#                                  account, in a case folder with its own
#                                  copy of PROGRAM and of each ITEM of the
#                                  case's $work; elsewhere the case runs in
#                                  $work as it is. Sets case_dir, driver
#                                  and player (the words that run a command
#                                  as the player). 1 when the superuser can
#                                  have no other account, 2 when the folder
#                                  or a copy could not be made
accounts_usable() { [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; }
as_account() {
  local account="$1"
  shift
  setpriv --reuid="$account" --regid="$account" --clear-groups "$@"
}
account_case_folder() {
  local folder
  folder="$(mktemp -d -p "${1:-/tmp}")" && chmod 755 "$folder" || return 1
  if accounts_usable && ! as_account 65534 test -x "$folder"; then
    rm -rf "$folder"
    return 1
  fi
  echo "$folder"
}
account_copy() {
  mkdir -p "$1/bin" && chmod 755 "$1/bin" && cp "$2" "$1/bin/" && chmod 755 "$1/bin/${2##*/}" &&
    echo "$1/bin/${2##*/}"
}
account_player() {
  local program="$1" item
  shift
  player=()
  driver="$program"
  case_dir="$work"
  [ "$(id -u)" = 0 ] || return 0
  accounts_usable || return 1
  case_dir="$(account_case_folder)" || return 2
  trap 'rm -rf "$work" "$case_dir"' EXIT
  driver="$(account_copy "$case_dir" "$program")" || return 2
  for item in "$@"; do
    cp -r "$work/$item" "$case_dir/" || return 2
  done
  player=(as_account 65534)
}
