#!/usr/bin/env bash
# The page in a real browser: builds it (scripts/web.sh --build-only) and the
# native program, then web/webtest.mjs serves it on 127.0.0.1 and plays it in
# Debian's Chromium: a game with the browser's own input whose high score
# outlives a reload, the canvas as displayed against the headless pictures at
# every screen, pausing while the page is away, ?nopause, recordings replayed
# on the page, a game on an emulated phone played by touch, the page offline,
# the world board (rotorflug-board) serving it, "Neues Spiel", two tabs, every
# picture shown, the keyboard, sound, bad recordings and English chosen (the
# list at the top of web/webtest.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/web.sh --build-only
native="${ROTORFLUG_NATIVE_BUILD:-build}"
web="${ROTORFLUG_WEB_BUILD:-build-web}"
targets=(rotorflug)
# The board server, where the build has it (without it its checks fail).
if grep -q '^ROTORFLUG_BOARD:BOOL=ON$' "$native/CMakeCache.txt"; then targets+=(rotorflug-board); fi
cmake --build "$native" -j"$(nproc)" --target "${targets[@]}"

if [ ! -d web/node_modules/playwright-core ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
# The page's level files are the ones the headless run gets too.
node web/webtest.mjs "$web/page" "$native/rotorflug" "$web" "$native/rotorflug-board"
