#!/bin/sh
# The colony in a real window on a virtual X server with the outputs of an experiment: a run
# ended by --ticks leaves its recording (one frame every tenth tick), its statistics and its
# picture, as a headless run does.
#   window_record_test.sh PROGRAM
set -eu
program=$1
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

. "$(dirname "$0")/../common/xvfb.sh"
start_xvfb "$work"

cd "$work"
status=0
timeout 120 "$program" --seed 4 --ticks 200 --record run.gif --record-every 10 --stats run.csv \
  --snapshot end.png >out 2>err </dev/null || status=$?
[ "$status" -eq 0 ] || { echo "exit code $status"; cat out err; exit 1; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 run.gif)
[ "$frames" = 20 ] || { echo "$frames frames, not 20"; exit 1; }
rows=$(grep -c '^[0-9]' run.csv)
[ "$rows" = 200 ] || { echo "$rows rows, not 200"; exit 1; }
[ -s end.png ] || { echo "no picture"; exit 1; }
leftovers=$(find . -name '.*.tmp-*')
[ -z "$leftovers" ] || { echo "left behind: $leftovers"; exit 1; }
echo "a window run left its recording, statistics and picture"
