#!/usr/bin/env bash
# The house style over the tree: clang-format for layout, clang-tidy for the naming rule, eslint
# for the page's JavaScript (web/, the canvas back end's page half, the browser tests).
# Needs a configured build for its compile commands (default build/release), and npm for eslint
# (installed into tests/web/node_modules from its lock file).
set -euo pipefail
command -v clang-format >/dev/null && command -v clang-tidy >/dev/null || { echo "clang-format and clang-tidy are needed (tools/setup.sh)"; exit 1; }
cd "$(dirname "$0")/.."
build=${1:-build/release}
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
mapfile -t units < <(git ls-files '*.cpp' | grep -v '^tests/fuzz/' || true)
# Sources of the browser build only (not in the native compile commands) are checked with the
# host's compiler and emscripten's own headers.
native=() browser=()
for u in "${units[@]}"; do
  if grep -qF "\"file\": \"$PWD/$u\"" "$build/compile_commands.json"; then native+=("$u"); else browser+=("$u"); fi
done
printf '%s\n' "${native[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null \
  | grep -E 'warning:|error:' | sort -u > "$build/naming.txt" || true
if [ ${#browser[@]} -gt 0 ]; then
  emscripten_include=/usr/share/emscripten/cache/sysroot/include/emscripten
  [ -d "$emscripten_include" ] || { echo "emscripten is needed to check ${browser[*]} (tools/setup.sh)"; exit 1; }
  headers=$(mktemp -d)
  ln -s "$emscripten_include" "$headers/emscripten"
  clang-tidy --quiet "${browser[@]}" -- -std=c++20 -I. -isystem "$headers" 2>/dev/null \
    | grep -E 'warning:|error:' | sort -u >> "$build/naming.txt" || true
  rm -rf "$headers"
fi
command -v npm >/dev/null || { echo "npm is needed for eslint (tools/setup.sh)"; exit 1; }
if [ ! -x tests/web/node_modules/.bin/eslint ] ||
   [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs --max-warnings 0 \
  web platform/canvas_backend.js tests/web
if [ -s "$build/naming.txt" ]; then
  cat "$build/naming.txt"
  echo "names that break the house rule (docs/development.md)"
  exit 1
fi
# The sweep tools' package: typed throughout, and PEP 8 at the tree's line length.
sweep_python=(tools/sweep tools/sweep_lib)
/usr/bin/python3 -m flake8 --max-line-length 100 "${sweep_python[@]}"
/usr/bin/python3 -m mypy --strict --ignore-missing-imports --scripts-are-modules --no-error-summary \
  --cache-dir "$build/mypy_cache" "${sweep_python[@]}"
echo "style: layout, names, the page's JavaScript and the sweep tools as the house wants them"
