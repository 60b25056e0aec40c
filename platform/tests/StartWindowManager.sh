# Starts the window manager (openbox) on $DISPLAY for a test on an X server
# of its own; sourced. start_window_manager sets wm to its process and
# returns 1 when it does not start (its output is in $work/openbox.txt). On
# a loaded machine it can find the new server not yet taking connections,
# and is started again.
. "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/WaitFor.sh"
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_running_or_ended() { wm_running || ! kill -0 "$wm" 2>/dev/null; }
start_window_manager() {
  local try
  for try in 1 2 3; do
    openbox > "$work/openbox.txt" 2>&1 &
    wm=$!
    wait_for 300 wm_running_or_ended && wm_running && return 0
    kill -KILL "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    wm=""
    sleep 1
  done
  return 1
}
