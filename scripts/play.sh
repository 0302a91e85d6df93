#!/usr/bin/env bash
# Sets up the machine, builds Rotorflug and starts the game; options are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/rotorflug "$@"
