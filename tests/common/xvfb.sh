# Sourced by the window tests: start_xvfb WORK_DIR starts a virtual X server on a display it
# picks itself (so parallel runs never clash), exports DISPLAY and leaves the server's pid in
# xvfb_pid for the caller's cleanup. Without -noreset the server resets whenever its last client
# leaves, and a program started during that reset finds no display.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$1/display" 2>"$1/xvfb.log" &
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

# find_window PATTERN [SECONDS]: prints the first visible window whose name matches PATTERN,
# waiting (default 30 s) until there is one. A window that SDL replaces while xdotool walks the
# tree makes that search fail with an X error; the next search finds the window that stays.
find_window() {
  for _ in $(seq $((${2:-30} * 10))); do
    fw_window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || fw_window=
    if [ -n "$fw_window" ]; then
      printf '%s\n' "$fw_window"
      return 0
    fi
    sleep 0.1
  done
  return 1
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

# wait_title WINDOW PATTERN [TENTHS]: waits (default 5 s) until the window's title matches the
# extended regular expression PATTERN and prints it; fails when it never does.
wait_title() {
  for _ in $(seq "${3:-50}"); do
    wt_title=$(xdotool getwindowname "$1" 2>/dev/null) || wt_title=
    if printf '%s\n' "$wt_title" | grep -Eq -- "$2"; then
      printf '%s\n' "$wt_title"
      return 0
    fi
    sleep 0.1
  done
  echo "the title never matched $2: $wt_title" >&2
  return 1
}

# step_of TITLE: the step count a watched window's title shows ("... - tick 123 - ...").
step_of() {
  printf '%s\n' "$1" | sed -nE 's/.* - (tick|pass) ([0-9]+) - .*/\2/p'
}

# window_test_begin: a fresh work directory in $work; when the test ends (or is interrupted) the
# program ($pid) and the server are stopped and the directory removed. fail MESSAGE says it with
# the program's output ($work/out, $work/err) and ends the test.
window_test_begin() {
  work=$(mktemp -d)
  xvfb_pid=
  pid=
  trap window_test_end EXIT INT TERM
}
window_test_end() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
fail() {
  echo "FAILED: $1"
  cat "$work/out" "$work/err" 2>/dev/null || true
  exit 1
}

# wait_end [TENTHS]: waits (default 10 s) for the program ($pid) to end, leaving its exit code in
# $status (empty when it did not end; $pid is cleared when it did).
wait_end() {
  status=
  for _ in $(seq "${1:-100}"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      pid=
      return 0
    fi
    sleep 0.1
  done
}
