# Sourced by the window tests: start_xvfb WORK_DIR starts a virtual X server on a display it
# picks itself (so parallel runs never clash), exports DISPLAY and leaves the server's pid in
# xvfb_pid for the caller's cleanup.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$1/display" ] && break
    sleep 0.1
  done
  [ -s "$1/display" ] || { echo "Xvfb did not start"; cat "$1/xvfb.log"; return 1; }
  DISPLAY=:$(cat "$1/display")
  export DISPLAY
  # The display libraries that SDL loads and unloads at run time keep a few allocations to the
  # end; under the leak checker they would fail the run for what is not ours.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  export ASAN_OPTIONS
}

# until_ended ACTION...: runs ACTION... WINDOW on the window titled $title up to ten times,
# three seconds apart, until the process $pid has ended; a window found early can still be
# replaced while SDL sets itself up, so it is looked for again each try.
until_ended() {
  for _ in $(seq 10); do
    window=$(xdotool search --onlyvisible --name "$title" | head -1) || true
    [ -n "$window" ] && "$@" "$window" || true
    for _ in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.1
    done
  done
}
# Focuses the window and presses a key through the X test extension, as a user's keyboard would.
press_key() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key space 2>/dev/null || true
}
