#!/bin/sh
# forage in a real window on a virtual X server: the population typed as keys and echoed, a run
# that draws ants, Enter to stop it and end the closing read at once, exit code 0.
#   window_test.sh FORAGE PICTURE_COLOURS
set -eu
program=$1
colours=$2
title="Foraging ants"
. "$(dirname "$0")/../common/xvfb.sh"
window_test_begin
start_xvfb "$work" || fail "Xvfb did not start"

"$program" --snapshot "$work/end.png" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
window=$(find_window "$title") || true
[ -n "$window" ] || fail "no window titled $title"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5
# Typed as separate keys: each digit is text for the line read, Return ends the line.
xdotool key --delay 50 3 0 0 Return
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended before the stopping key"
xdotool key Return

wait_end 300
[ -n "$status" ] || fail "the program did not end within 30 s of the stopping key"
[ "$status" -eq 0 ] || fail "exit code $status"

yellow=$("$colours" "$work/end.png" 14)
[ "$yellow" -ge 1 ] && [ "$yellow" -le 300 ] || fail "$yellow ant pixels, expected 1 to 300"
# The echoed digits, in the prompt's colour, right of the prompt.
echoed=$("$colours" "$work/end.png" 11 476 20 639 39)
[ "$echoed" -ge 10 ] || fail "no echo of the typed population ($echoed pixels)"
echo "typed 300 and Return, stopped with Return: exit 0, $yellow ant pixels"
