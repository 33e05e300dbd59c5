#!/usr/bin/env bash
# The browser tests: builds the native programs (preset release) and the page (preset wasm),
# installs the test driver (puppeteer-core from tests/web/package-lock.json, no browser of its
# own: Debian's chromium is used) and runs tests/web/test.mjs in headless chromium against a
# static server on 127.0.0.1 that the test starts and stops.
#   tools/run_web_tests.sh           the tests
#   tools/run_web_tests.sh --bench   the goal figures instead (tests/web/bench.mjs)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
command -v emcmake >/dev/null && command -v chromium >/dev/null && command -v node >/dev/null \
  || { echo "emscripten, chromium and node are needed (tools/setup.sh)"; exit 1; }
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target colony colonyfix forage >/dev/null
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs" >/dev/null
if [ ! -f tests/web/node_modules/.package-lock.json ] ||
   [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
script=test.mjs
if [ "${1:-}" = "--bench" ]; then
  script=bench.mjs
  shift
fi
node "tests/web/$script" --web build/wasm/web --native build/release/bin "$@"
