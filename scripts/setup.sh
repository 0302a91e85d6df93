#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and play Rotorflug.
set -euo pipefail

packages=(build-essential cmake pkg-config libpng-dev googletest libgtest-dev libgmock-dev
          libbenchmark-dev libsdl2-dev xvfb xauth libxtst6 hyperfine time clang-16 libclang-rt-16-dev llvm-16
          emscripten nodejs chromium)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# npm comes with some builds of nodejs (which then conflict with Debian's npm package).
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
