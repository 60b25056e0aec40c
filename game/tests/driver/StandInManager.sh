# The tests' session manager (the stand-in, $MANAGER) for the scenarios that
# run the real game as its client. Sourced after DemoOnOwnXServer.sh; it
# defines fail (the game's and the manager's stderr with the message) and
# ends the manager and the scenario's server when the scenario ends.
#   manager_start [silent]   starts it ("silent": one that takes each
#                            connection and never answers); SESSION_MANAGER
#                            names it, $SM_PID is its process
#   manager_end              ends it
#   manager_queued           a client's connection waits in its queue, not
#                            taken yet (one stopped takes none); needs ss
#   ask COMMAND EXPECTED...  tells it a command, then reads its answer
#                            line by line
#   read_properties          the client's properties, each
#                            NAME<tab>VALUES... line in $work/properties.txt
#   property NAME            the line of one property
SM_PID=""
cleanup() {
  manager_end
  demo_cleanup
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- stderr"; cat "$work/stderr.txt" 2>/dev/null
  echo "--- the session manager's stderr"; cat "$work/manager.txt" 2>/dev/null
  exit 1
}
manager_start() {
  local line
  coproc SM { exec "$MANAGER" "$@" 2> "$work/manager.txt"; }
  IFS= read -r -t 10 line <&"${SM[0]}" || fail "the session manager did not start"
  [ "${line%%$'\t'*}" = manager ] || fail "the session manager said '$line'"
  export SESSION_MANAGER="${line#*$'\t'}"
}
manager_end() {
  [ -n "$SM_PID" ] || return 0
  kill -KILL "$SM_PID" 2>/dev/null
  wait "$SM_PID" 2>/dev/null
  SM_PID=""
}
manager_queued() {
  ss -xl | awk -v addresses="$SESSION_MANAGER" '
    BEGIN { n = split(addresses, entry, ","); for (i = 1; i <= n; i++) { sub(/^[^:]*:/, "", entry[i]); ours[entry[i]] = 1 } }
    ($5 in ours) && $3 > 0 { queued = 1 }
    END { exit !queued }'
}
ask() {
  local command=$1 expected line
  shift
  [ -n "$command" ] && echo "$command" >&"${SM[1]}"
  for expected in "$@"; do
    IFS= read -r -t 90 line <&"${SM[0]}" || fail "$command: the session manager did not answer"
    [ "$line" = "$expected" ] || fail "$command: the session manager said '$line', not '$expected'"
  done
}
read_properties() {
  local line
  echo properties >&"${SM[1]}"
  : > "$work/properties.txt"
  while IFS= read -r -t 90 line <&"${SM[0]}"; do
    [ "$line" = end ] && return
    printf '%s\n' "$line" >> "$work/properties.txt"
  done
  fail "properties: the session manager did not answer"
}
property() { awk -F'\t' -v name="$1" '$1 == name' "$work/properties.txt"; }
