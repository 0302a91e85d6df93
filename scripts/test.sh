#!/usr/bin/env bash
# Sets up the machine, builds Rotorflug and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
