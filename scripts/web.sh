#!/usr/bin/env bash
# Builds Rotorflug as a page for the browser into build-web/page/ and serves it
# on http://127.0.0.1:PORT/ for a local player (PORT: 8080 unless given).
# The art, level and icon tools run natively: they come from the native build in
# build/ (or ROTORFLUG_NATIVE_BUILD). With --build-only nothing is served.
set -euo pipefail
cd "$(dirname "$0")/.."

serve=1
port=8080
for arg in "$@"; do
  case "$arg" in
    --build-only) serve=0 ;;
    [0-9]*) port="$arg" ;;
    *) echo "usage: scripts/web.sh [--build-only] [PORT]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh test
native="${ROTORFLUG_NATIVE_BUILD:-build}"
web="${ROTORFLUG_WEB_BUILD:-build-web}"
jobs="$(nproc)"

if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j"$jobs" --target rotorflug-art-table rotorflug-level rotorflug-icon
tools="$(cd "$native" && pwd)"  # the build may be named relative to here or absolute

export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emcmake cmake -S . -B "$web" -DCMAKE_BUILD_TYPE=Release -DROTORFLUG_WEB=ON \
  -DROTORFLUG_ART_TABLE="$tools/rotorflug-art-table" \
  -DROTORFLUG_LEVEL_TOOL="$tools/rotorflug-level" \
  -DROTORFLUG_ICON_TOOL="$tools/rotorflug-icon" >/dev/null
cmake --build "$web" -j"$jobs"

if [ "$serve" = 1 ]; then
  echo "Rotorflug: http://127.0.0.1:$port/ (Ctrl+C ends)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$web/page" "$port"
fi
