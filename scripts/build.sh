#!/usr/bin/env bash
# Sets up the machine for the tests and builds everything (Release: the game,
# its tools, the tests and the benchmarks) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DROTORFLUG_BENCHMARKS=ON -DROTORFLUG_BOARD=ON >/dev/null
cmake --build build -j"$(nproc)"
