#!/usr/bin/env bash
# scripts/setup.sh on a machine where nothing is installed yet, with apt and
# dpkg stood in for: `play` asks for the build and play packages only, none
# of the test tooling; `test` asks for those and the tooling.
# Usage: setup_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Nothing is installed; apt-get writes down what it is asked for.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "$@" >>"%s/apt.log"\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
failed=0

for purpose in play test; do
  rm -f "$work/apt.log"
  PATH="$work/bin:$PATH" bash "$source_dir/scripts/setup.sh" "$purpose" >/dev/null
  asked="$(grep '^install' "$work/apt.log" | tr ' ' '\n')"
  grep -q '^update' "$work/apt.log" || { echo "FAIL: $purpose: no apt-get update first" >&2; failed=1; }
  for p in build-essential cmake pkg-config libsdl2-dev libpng-dev libinih-dev; do
    grep -qx "$p" <<<"$asked" || { echo "FAIL: $purpose does not install $p" >&2; failed=1; }
  done
  for p in googletest libgtest-dev libbenchmark-dev xvfb hyperfine clang-16 emscripten chromium \
           dpkg-dev appstream lintian postgresql; do
    if [[ "$purpose" == play ]] && grep -qx "$p" <<<"$asked"; then
      echo "FAIL: play installs the test tool $p" >&2
      failed=1
    fi
    if [[ "$purpose" == test ]] && ! grep -qx "$p" <<<"$asked"; then
      echo "FAIL: test does not install $p" >&2
      failed=1
    fi
  done
done
exit "$failed"
