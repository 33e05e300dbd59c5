#!/bin/sh
# forage watched in a real window on a virtual X server: the population typed, then with
# --controls Space pauses the ants, '.' steps exactly one pass, and Enter (any other key) stops
# them and ends the closing read at once, exit code 0.
#   window_watch_test.sh FORAGE
set -eu
program=$1
title="Foraging ants"
. "$(dirname "$0")/../common/xvfb.sh"
window_test_begin
start_xvfb "$work" || fail "Xvfb did not start"

"$program" --controls --seed 3 >"$work/out" 2>"$work/err" </dev/null &
pid=$!
window=$(find_window "^$title") || true
[ -n "$window" ] || fail "no window titled $title"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5
# The population's keys are typed into its line, not taken as controls: its space pauses nothing.
xdotool key --delay 50 3 0 0 space Return
wait_title "$window" ' - pass [0-9]+ - flat out$' >/dev/null || fail "no passes in the title"
xdotool key space
paused=$(wait_title "$window" ' - paused$') || fail "Space did not pause the ants"
pass=$(step_of "$paused")
sleep 0.5
[ "$(step_of "$(xdotool getwindowname "$window")")" = "$pass" ] || fail "the ants walked on while paused"
xdotool key period
wait_title "$window" " - pass $((pass + 1)) - .* - paused$" >/dev/null || fail "'.' did not step one pass"
xdotool key Return
wait_end 100
[ "$status" = 0 ] || fail "Enter did not end forage with exit code 0 (${status:-still running})"
echo "typed 300, paused at pass $pass, stepped one, Enter ended it: exit 0"
