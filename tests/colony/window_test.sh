#!/bin/sh
# The colony in a real window on a virtual X server: it opens, runs, and a key press ends it
# with exit code 0 and an empty trace file; closing the window ends it too. Its statistics file
# says which of the two ended it.
#   window_test.sh PROGRAM WINDOW_TITLE CLOSE_WINDOW
set -eu
program=$1
title=$2
close_window=$3
. "$(dirname "$0")/../common/xvfb.sh"
window_test_begin
start_xvfb "$work"

cd "$work"
"$program" --stats key.csv >"$work/out" 2>"$work/err" </dev/null &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -1)
[ -n "$window" ] || { echo "no window titled $title"; cat "$work/err"; exit 1; }
sleep 1
kill -0 "$pid" || { echo "the program ended before a key was pressed"; cat "$work/out" "$work/err"; exit 1; }
status=0
until_ended press_key
kill -0 "$pid" 2>/dev/null && { echo "no key press ended the run"; exit 1; }
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "exit code $status"; cat "$work/out" "$work/err"; exit 1; }
[ -f trace.dat ] && [ ! -s trace.dat ] || { echo "trace.dat missing or not empty"; exit 1; }
grep -qx '# end key' key.csv || { echo "the statistics do not say a key ended the run"; tail -n3 key.csv; exit 1; }
echo "window opened, a key ended the run with exit code 0"

# The window's close button, as a window manager passes it on.
"$program" --stats closed.csv >"$work/out" 2>"$work/err" </dev/null &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -1)
[ -n "$window" ] || { echo "no window titled $title"; cat "$work/err"; exit 1; }
sleep 1
until_ended "$close_window"
kill -0 "$pid" 2>/dev/null && { echo "closing the window did not end the run"; exit 1; }
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "exit code $status after the window closed"; cat "$work/out" "$work/err"; exit 1; }
grep -qx '# end window' closed.csv || { echo "the statistics do not say the window was closed"; tail -n3 closed.csv; exit 1; }
echo "closing the window ended the run with exit code 0, and its statistics say so"
