#!/usr/bin/env bash
# The house style over the tree: clang-format for layout, clang-tidy for the naming rule.
# Needs a configured build for its compile commands (default build/release).
set -euo pipefail
command -v clang-format >/dev/null && command -v clang-tidy >/dev/null || { echo "clang-format and clang-tidy are needed (tools/setup.sh)"; exit 1; }
cd "$(dirname "$0")/.."
build=${1:-build/release}
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
mapfile -t units < <(git ls-files '*.cpp' | grep -v '^tests/fuzz/' || true)
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null \
  | grep -E 'warning:|error:' | sort -u > "$build/naming.txt" || true
if [ -s "$build/naming.txt" ]; then
  cat "$build/naming.txt"
  echo "names that break the house rule (README, Development)"
  exit 1
fi
echo "style: layout and names as the house wants them"
