#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for Rotorflug.
# Usage: scripts/setup.sh [play|test]
#   play  what building and playing need: compiler, CMake, pkg-config, SDL2
#         with SDL_ttf and the DejaVu font for the window's notes, libpng,
#         libinih, and cpp-httplib with nlohmann-json for sending a game to a
#         high-score board (--submit)
#   test  that and everything the tests, benchmarks (valgrind for their
#         instruction counts), sanitizers, fuzzers,
#         browser build and package need, and the board server with its
#         PostgreSQL for the tests (the default)
set -euo pipefail

purpose="${1:-test}"
play=(build-essential cmake pkg-config libpng-dev libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
      libinih-dev libcpp-httplib-dev nlohmann-json3-dev)
test=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libxtst6 openbox hyperfine time valgrind
      clang-16 libclang-rt-16-dev llvm-16 emscripten nodejs chromium
      dpkg-dev file groff-base appstream desktop-file-utils lintian
      libsoci-dev libsqlite3-dev postgresql libpq-dev)
case "$purpose" in
  play) packages=("${play[@]}") ;;
  test) packages=("${play[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/setup.sh [play|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# npm comes with some builds of nodejs (which then conflict with Debian's npm package).
if [ "$purpose" = test ] && ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
