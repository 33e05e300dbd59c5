#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, each from a copy of its seed corpus
# (so the committed corpus stays as it is). Fails when any target finds a fault; the input
# that found it is left in build/fuzz/findings/<target>/ to become a regression case.
#   tools/run_fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
work=build/fuzz/runs
rm -rf "$work" build/fuzz/findings
pids=()
targets=(parameters population command_line checkpoint)
for t in "${targets[@]}"; do
  mkdir -p "$work/$t" build/fuzz/findings/"$t"
  cp tests/fuzz/corpus/"$t"/* "$work/$t"/ 2>/dev/null || true
  build/fuzz/bin/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build/fuzz/findings/"$t"/ "$work/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${targets[$i]}: $(grep -E '^#[0-9]+.*(DONE|pulse)' "$work/${targets[$i]}.log" | tail -1)"
  else
    echo "fuzz ${targets[$i]}: FAILED, see $work/${targets[$i]}.log"
    tail -30 "$work/${targets[$i]}.log"
    failed=1
  fi
done
exit $failed
