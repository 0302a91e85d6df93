#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (Debug)
# into build-asan/ and runs the whole test suite there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DROTORFLUG_SANITIZE=ON -DROTORFLUG_BENCHMARKS=OFF \
  >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E 'Desktop[A-Za-z]*Test\.' || status=1
# The desktop tests run the program in a window through SDL, whose system
# libraries (the session bus, the OpenGL driver, unloaded before the exit)
# keep memory to the end that no suppression can name with fast unwinding,
# and slow unwinding is too slow for a window shown in real time. There the
# leak check is off; every other check stays on. They play in real time, and
# a sanitized program with its sound on only just keeps up with it: one at a
# time, so that a dozen of them do not hold each other back.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
  ctest --test-dir "$build" --output-on-failure -j1 -R 'Desktop[A-Za-z]*Test\.' || status=1
exit "$status"
