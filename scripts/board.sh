#!/usr/bin/env bash
# Serves the page with the world board on http://127.0.0.1:PORT/ (PORT: 8480
# unless given): rotorflug-board replays every game sent to it from the page
# and ranks what the replay shows. The board is kept in ROTORFLUG_BOARD_DATA
# (${XDG_DATA_HOME:-~/.local/share}/rotorflug-board unless set). The native
# build and the page are built first where they are missing, the page also
# where web/ changed since.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8480
for arg in "$@"; do
  case "$arg" in
    [0-9]*) port="$arg" ;;
    *) echo "usage: scripts/board.sh [PORT]" >&2; exit 2 ;;
  esac
done

native="${ROTORFLUG_NATIVE_BUILD:-build}"
web="${ROTORFLUG_WEB_BUILD:-build-web}"
data="${ROTORFLUG_BOARD_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/rotorflug-board}"

# scripts/build.sh builds build/ with the board (ROTORFLUG_BOARD=ON).
if [ ! -x "$native/rotorflug-board" ]; then bash scripts/build.sh; fi
if [ ! -x "$native/rotorflug-board" ]; then
  echo "scripts/board.sh: no $native/rotorflug-board (configure $native with -DROTORFLUG_BOARD=ON)" >&2
  exit 1
fi
if [ ! -f "$web/page/sw.js" ] || [ -n "$(find web -maxdepth 1 -type f -newer "$web/page/sw.js")" ]; then
  bash scripts/web.sh --build-only
fi

mkdir -p "$data"
echo "Rotorflug with its world board: http://127.0.0.1:$port/ (Ctrl+C ends; kept in $data)"
exec "$native/rotorflug-board" --listen 127.0.0.1 --port "$port" --data "$data" --page "$web/page"
