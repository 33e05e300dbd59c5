#!/bin/sh
# Checkpoints in a real window on a virtual X server: a run checkpointed headless goes on in a
# window and ends on the picture and rows of the same run resumed headless, and a window run
# ended by a key leaves a checkpoint that goes on headless.
#   window_resume_test.sh PROGRAM WINDOW_TITLE
set -eu
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
title=$2
. "$(dirname "$0")/../common/xvfb.sh"
window_test_begin
start_xvfb "$work"
cd "$work"

"$program" --headless --seed 5 --ticks 300 --checkpoint c.ckpt </dev/null 2>/dev/null
"$program" --headless --resume c.ckpt --ticks 600 --snapshot headless.png --stats headless.csv \
  </dev/null 2>/dev/null
"$program" --resume c.ckpt --ticks 600 --snapshot window.png --stats window.csv </dev/null \
  2>"$work/err" || fail "the resumed window run failed"
# The pictures' pixels and the files' rows; their notes say how each run was started.
pixels() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 - | md5sum; }
[ "$(pixels headless.png)" = "$(pixels window.png)" ] || fail "the window's picture is not the headless one"
[ "$(grep -v '^#' headless.csv)" = "$(grep -v '^#' window.csv)" ] \
  || fail "the window's rows are not the headless ones"

# A key ends a window run; its checkpoint holds the tick its last row shows.
"$program" --seed 8 --checkpoint k.ckpt --stats k.csv >"$work/out" 2>"$work/err" </dev/null &
pid=$!
find_window "$title" >/dev/null || fail "no window"
sleep 1
until_ended press_key
kill -0 "$pid" 2>/dev/null && fail "no key press ended the run"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status"
last=$(grep -v '^#' k.csv | tail -1 | cut -d, -f1)
"$program" --headless --resume k.ckpt --ticks $((last + 50)) --stats more.csv </dev/null 2>/dev/null \
  || fail "the window's checkpoint did not resume"
grep -qx "# resumed_tick $last" more.csv || fail "the checkpoint is not at tick $last"
[ "$(grep -vc '^#' more.csv)" -eq 51 ] || fail "the resumed run did not make its 50 ticks"
echo "a checkpoint goes on in a window, and a window run's checkpoint goes on headless"
