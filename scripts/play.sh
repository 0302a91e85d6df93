#!/usr/bin/env bash
# Sets up what playing needs, builds the game, its tools and its levels into
# build/ (no tests, no benchmarks) and starts the game; options are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DROTORFLUG_BENCHMARKS=OFF \
  -DROTORFLUG_BOARD=OFF >/dev/null
cmake --build build -j"$(nproc)" --target rotorflug rotorflug-level rotorflug-levels
exec build/rotorflug "$@"
