#!/bin/sh
# Watching the colony in a real window on a virtual X server, as a user does with the keyboard
# and the mouse: with --controls, Space holds the picture and the tick, '.' steps exactly one
# tick, '-' and '+' set a cap that the run keeps to, a click on a creature prints the line
# --inspect gives for it, Escape ends the run with exit code 0.
#   window_watch_test.sh COLONY
set -eu
program=$1
title="Ant colony"
. "$(dirname "$0")/../common/xvfb.sh"
window_test_begin
shot() {
  import -window "$window" rgb:"$1" 2>/dev/null || fail "no screenshot of the window"
}
start_xvfb "$work" || fail "Xvfb did not start"
cd "$work"

"$program" --controls --seed 3 >"$work/out" 2>"$work/err" </dev/null &
pid=$!
window=$(find_window "^$title - tick") || true
[ -n "$window" ] || fail "no watched window titled $title"
xdotool windowfocus --sync "$window" 2>/dev/null || true
wait_title "$window" ' - tick [0-9]+ - flat out$' >/dev/null || fail "no tick and speed in the title"

# Pause: the picture and the tick hold.
xdotool key space
paused=$(wait_title "$window" ' - paused$') || fail "Space did not pause"
tick=$(step_of "$paused")
shot "$work/a.rgb"
sleep 0.5
shot "$work/b.rgb"
cmp -s "$work/a.rgb" "$work/b.rgb" || fail "the picture changed while paused"
[ "$(step_of "$(xdotool getwindowname "$window")")" = "$tick" ] || fail "the tick moved while paused"

# One step is one tick, and the run stays paused.
xdotool key period
wait_title "$window" " - tick $((tick + 1)) - .* - paused$" >/dev/null || fail "'.' did not step one tick"
sleep 0.5
[ "$(step_of "$(xdotool getwindowname "$window")")" = "$((tick + 1))" ] || fail "'.' ran more than one tick"
shot "$work/c.rgb"
cmp -s "$work/b.rgb" "$work/c.rgb" && fail "the step did not change the picture"

# Six '-' reach the slowest cap, two '+' then 20 ticks/s; over three seconds the run keeps to it.
xdotool key --delay 30 minus minus minus minus minus minus plus plus
wait_title "$window" ' - at most 20 ticks/s - paused$' >/dev/null || fail "no cap of 20 ticks/s"
xdotool key space
first=$(wait_title "$window" ' - at most 20 ticks/s$') || fail "Space did not resume"
start=$(date +%s.%N)
first=$(step_of "$(xdotool getwindowname "$window")")
sleep 3
last=$(step_of "$(xdotool getwindowname "$window")")
end=$(date +%s.%N)
rate=$(awk -v n=$((last - first)) -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", n / (b - a) }')
echo "a cap of 20 ticks/s: $((last - first)) ticks in three seconds, $rate ticks/s"
awk -v r="$rate" 'BEGIN { exit !(r >= 16 && r <= 24) }' || fail "the run went at $rate ticks/s under a cap of 20"

# A click on a creature: the line it prints is --inspect's for that point at that tick.
xdotool key space
paused=$(wait_title "$window" ' - paused$') || fail "Space did not pause again"
tick=$(step_of "$paused")
"$program" --headless --seed 3 --ticks "$tick" --snapshot "$work/at.png" </dev/null 2>/dev/null
# A slave (light red) in the open ground under the panel, away from the graph bands.
point=$(convert "$work/at.png" -crop 360x160+20+110 +repage txt:- |
        sed -nE 's/^([0-9]+),([0-9]+): .*#FF5555.*/\1 \2/p' | head -1)
[ -n "$point" ] || fail "no slave in the open at tick $tick"
x=$(( ${point% *} + 20 ))
y=$(( ${point#* } + 110 ))
expected=$("$program" --headless --seed 3 --ticks "$tick" --inspect "$x,$y" </dev/null 2>/dev/null)
case $expected in *'"kind":"slave"'*) ;; *) fail "--inspect found no slave at $x,$y: $expected" ;; esac
width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
scale=$((width / 640))
xdotool mousemove --window "$window" $((x * scale + scale / 2)) $((y * scale + scale / 2)) click 1
wait_title "$window" " - \\($x, $y\\): slave " >/dev/null || fail "the click was not shown in the title"
[ "$(tail -n 1 "$work/out")" = "$expected" ] || fail "the click printed $(tail -n 1 "$work/out"), not $expected"

xdotool key Escape
wait_end 100
[ "$status" = 0 ] || fail "Escape did not end the run with exit code 0 (${status:-still running})"
echo "paused, stepped one tick, kept to 20 ticks/s, inspected a slave at $x,$y, ended on Escape"
