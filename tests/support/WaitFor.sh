# The scenario scripts' wait for what a program they started does: a
# condition (a command) looked at every tenth of a second until it holds or
# a time limit on the clock has passed. The limit is never a count of looks:
# a look (xwininfo, xdotool, a grep) takes its own time on a busy machine,
# and a slow build takes longer to get there. Sourced.
#   wait_for TENTHS CONDITION...   0 once the condition holds; 1 when TENTHS
#                                  tenths of a second passed first (the last
#                                  look comes after the last pause)
wait_for() {
  # Microseconds on the clock, whatever the locale's decimal point.
  local wait_for_end=$((${EPOCHREALTIME//[!0-9]/} + $1 * 100000))
  shift
  until "$@"; do
    ((${EPOCHREALTIME//[!0-9]/} < wait_for_end)) || return 1
    sleep 0.1
  done
}
