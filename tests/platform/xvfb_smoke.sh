#!/bin/sh
# Manual check of the window back end on a virtual X server, for machines without a desktop.
# Builds the smoke program unless one is given, then checks: no display gives the no-display
# message and exit 1; on Xvfb a key press ends the poll loop; typed text, Backspace and Return
# make a line; and a key pressed while polling is the start of that line.
#
#   tests/platform/xvfb_smoke.sh [path/to/sdl_backend_smoke]
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

smoke=${1:-}
if [ -z "$smoke" ]; then
  smoke=$work/sdl_backend_smoke
  # Stroked faces are only drawn from files, so building them in costs nothing at run time.
  g++ -std=c++20 -O2 -Wall -Wextra -I"$root" \
    "$root"/platform/screen.cpp "$root"/platform/font8x8.cpp "$root"/platform/stroke_font.cpp \
    "$root"/platform/backend.cpp "$root"/platform/sdl_backend.cpp \
    "$root"/tests/platform/sdl_backend_smoke.cpp $(pkg-config --cflags --libs sdl2) -o "$smoke"
fi

failures=0
check() {  # name, expected, actual
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

status=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$smoke" 2>/dev/null) || status=$?
check "no display exits 1" 1 "$status"
check "no display message" "open: -2 No display available" "$(echo "$out" | head -1 | cut -c1-29)"

. "$root/tests/common/xvfb.sh"
start_xvfb "$work"
echo "Xvfb on $DISPLAY"

run() {  # output file, smoke arguments...; leaves the program's pid in $pid
  out_file=$1
  shift
  "$smoke" "$@" >"$out_file" 2>&1 &
  pid=$!
  xdotool search --sync --name sdl_backend_smoke >/dev/null
  sleep 0.3
}
finish() {  # leaves the exit status of $pid in $s; not in a subshell, which could not wait
  s=0
  wait "$pid" || s=$?
}

run "$work/key" 10
xdotool key a
finish
check "a key ends the poll loop" 0 "$s"
grep "polls/s" "$work/key" || true

run "$work/line" 10 --read
xdotool type --delay 20 "abc"
sleep 0.2
xdotool type --delay 20 "dx"
xdotool key BackSpace
xdotool type --delay 20 "e"
xdotool key Return
finish
check "line read exits 0" 0 "$s"
check "line typed while polling and reading" "line: true [abcde] key waiting after: 0" \
  "$(grep '^line:' "$work/line")"

run "$work/enter" 10 --read
xdotool key Return
finish
check "Return while polling ends the read" 0 "$s"
check "empty line" "line: true [] key waiting after: 0" "$(grep '^line:' "$work/enter")"

run "$work/animate" 3 --animate
finish
check "animated run times out" 2 "$s"
grep "polls/s" "$work/animate" || true

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
