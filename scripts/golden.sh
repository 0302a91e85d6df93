#!/usr/bin/env bash
# Writes the golden games' references anew (tests/golden/NAME/) from this
# build, for a change that is meant to alter them, and shows what changed.
# Review the diff and commit it together with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ROTORFLUG_GOLDEN_UPDATE=1 ROTORFLUG_BIN_DIR="$PWD/build" build/golden_tests
git status --short tests/golden
git diff --stat tests/golden
