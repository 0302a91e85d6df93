#!/usr/bin/env bash
# Sets up the machine, builds Rotorflug and runs every test: the suite, the
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, a short
# run of every fuzz target, and the browser build in a real browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash scripts/sanitize.sh
bash scripts/fuzz.sh 20
bash scripts/webtest.sh
