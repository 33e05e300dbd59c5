#!/usr/bin/env bash
# The browser tests: builds the native programs (preset release) and the page (preset wasm),
# installs the test driver (puppeteer-core from tests/web/package-lock.json, no browser of its
# own: Debian's chromium is used) and runs, in headless chromium against a static server on
# 127.0.0.1 that each test starts and stops, tests/web/test.mjs (the page's runs against the
# native ones), watch_test.mjs (watching and exploring), ensemble_test.mjs (ensembles and
# loading) and panes_test.mjs (side-by-side panes against native runs), test.mjs, watch_test.mjs
# and panes_test.mjs once more with the runs on the page's own thread
# (WEB_RUN_THREAD=page: ?worker=0), then under node node_resume.mjs (the browser build going on with native
# checkpoints) and the unit tests of the page's pure modules (tests/web/unit, node's test
# runner: the state value, the form's rules, the checkpoints kept, the rows). Every file runs;
# any failure fails.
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
if [ "${1:-}" = "--bench" ]; then
  shift
  exec node tests/web/bench.mjs --web build/wasm/web --native build/release/bin "$@"
fi
status=0
for script in test.mjs watch_test.mjs drive_test.mjs ensemble_test.mjs panes_test.mjs node_resume.mjs; do
  echo "# tests/web/$script"
  node "tests/web/$script" --web build/wasm/web --native build/release/bin "$@" || status=1
done
# The page's runs against the native ones, watching them and the panes again, with the runs on the page's
# own thread (?worker=0), the way a browser without workers runs them.
for script in test.mjs watch_test.mjs panes_test.mjs; do
  echo "# tests/web/$script, runs on the page's thread"
  WEB_RUN_THREAD=page node "tests/web/$script" --web build/wasm/web --native build/release/bin "$@" || status=1
done
echo "# tests/web/unit"
node --test tests/web/unit/ || status=1
exit $status
