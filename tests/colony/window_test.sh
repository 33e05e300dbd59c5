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
window=$(find_window "$title") || true
[ -n "$window" ] || fail "no window titled $title"
sleep 1
kill -0 "$pid" || fail "the program ended before a key was pressed"
status=0
until_ended press_key
kill -0 "$pid" 2>/dev/null && fail "no key press ended the run"
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status"
[ -f trace.dat ] && [ ! -s trace.dat ] || fail "trace.dat missing or not empty"
grep -qx '# end key' key.csv || { echo "the statistics do not say a key ended the run"; tail -n3 key.csv; exit 1; }
echo "window opened, a key ended the run with exit code 0"

# The window's close button, as a window manager passes it on.
"$program" --stats closed.csv >"$work/out" 2>"$work/err" </dev/null &
pid=$!
window=$(find_window "$title") || true
[ -n "$window" ] || fail "no window titled $title"
sleep 1
until_ended "$close_window"
kill -0 "$pid" 2>/dev/null && fail "closing the window did not end the run"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status after the window closed"
grep -qx '# end window' closed.csv || { echo "the statistics do not say the window was closed"; tail -n3 closed.csv; exit 1; }
echo "closing the window ended the run with exit code 0, and its statistics say so"
