#!/usr/bin/env bash
# The page's processor time at rest, beside the window's, as
# docs/performance.md reports it: web/bench-idle.mjs at the start-up prompt and
# at the still title, the page in Debian's headless Chromium (all its
# processes) and the desktop program under a private Xvfb
# (SDL_AUDIODRIVER=dummy), all pinned to one core, taking turns.
#
# Usage: scripts/bench-page.sh [--against REV]...
#   Builds the page (scripts/web.sh --build-only) and the native program into
#   ROTORFLUG_WEB_BUILD and ROTORFLUG_NATIVE_BUILD (default build-web, build).
#   With --against REV, REV's page is built as well (in a temporary git
#   worktree) and measured in the same run, before the new one; the option
#   may be given more than once.
# CPU=N picks the core (default: the last one); MEASURE_SECONDS the time of
# each measurement (default 10); ROUNDS how often each is taken (default 2);
# JOBS=N builds REV with N jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

against=()
while (($#)); do
  case "$1" in
    --against) against+=("${2:?--against needs a revision}"); shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: scripts/bench-page.sh [--against REV]..." >&2; exit 2 ;;
  esac
done
for tool in Xvfb taskset git node; do
  command -v "$tool" >/dev/null || { echo "bench-page.sh: $tool missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

bash scripts/web.sh --build-only
native="${ROTORFLUG_NATIVE_BUILD:-build}"
web="${ROTORFLUG_WEB_BUILD:-build-web}"
jobs="${JOBS:-$(nproc)}"
cmake --build "$native" -j"$jobs" --target rotorflug
if [ ! -d web/node_modules/playwright-core ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi

work=$(mktemp -d)
old_trees=()
cleanup() {
  for tree in "${old_trees[@]}"; do git worktree remove --force "$tree" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

pages=()
for rev in "${against[@]}"; do
  echo "Building the page of $rev for the comparison"
  tree="$work/old-${#old_trees[@]}"
  git worktree add --detach "$tree" "$rev" >/dev/null 2>&1 \
    || { echo "bench-page.sh: cannot check out $rev" >&2; exit 2; }
  old_trees+=("$tree")
  (
    cd "$tree"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DROTORFLUG_BENCHMARKS=OFF \
      -DROTORFLUG_BOARD=OFF >/dev/null
    cmake --build build -j"$jobs" --target rotorflug-art-table rotorflug-level rotorflug-icon >/dev/null
    tools="$(pwd)/build"
    NODE_PATH="${NODE_PATH:-/usr/share/nodejs}" emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
      -DROTORFLUG_WEB=ON -DROTORFLUG_ART_TABLE="$tools/rotorflug-art-table" \
      -DROTORFLUG_LEVEL_TOOL="$tools/rotorflug-level" -DROTORFLUG_ICON_TOOL="$tools/rotorflug-icon" >/dev/null 2>&1
    cmake --build build-web -j"$jobs" >/dev/null
  )
  pages+=("$(git rev-parse --short "$rev")=$tree/build-web/page")
done
pages+=("$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src web || echo +)=$web/page")

# The page's level files are the ones the window gets too.
node web/bench-idle.mjs "$native/rotorflug" "$web" "${pages[@]}"
