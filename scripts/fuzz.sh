#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ (FUZZ_BUILD names another) and runs every target on its
# corpus in fuzz/corpus/ for N seconds each, all at once.
# Usage: scripts/fuzz.sh [SECONDS=30] [WORKERS=1]
# WORKERS > 1 runs each target in that many forked processes.
# New interesting inputs land in build-fuzz/corpus/NAME/, findings in
# build-fuzz/findings/; the committed corpus is only read.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
workers="${2:-1}"
if ! [[ "$seconds" =~ ^[0-9]+$ && "$workers" =~ ^[0-9]+$ ]] || ((seconds < 1 || workers < 1)); then
  echo "usage: $0 [SECONDS] [WORKERS]" >&2
  exit 2
fi

# Clang 14's own headers cannot compile the game's std::source_location with
# Debian 12's libstdc++; clang 16 can, and brings libFuzzer with its runtimes.
cxx="${FUZZ_CXX:-}"
if [[ -z "$cxx" ]]; then
  for c in clang++-16 clang++-17 clang++-18 clang++; do
    if command -v "$c" >/dev/null; then cxx="$c" && break; fi
  done
fi
if [[ -z "$cxx" ]]; then
  echo "fuzz: no clang++ found; run scripts/setup.sh" >&2
  exit 1
fi
version="$("$cxx" -dumpversion | cut -d. -f1)"
for s in llvm-symbolizer-"$version" llvm-symbolizer; do
  if command -v "$s" >/dev/null; then
    export ASAN_SYMBOLIZER_PATH
    ASAN_SYMBOLIZER_PATH="$(command -v "$s")"
    break
  fi
done

build="${FUZZ_BUILD:-build-fuzz}"
# The coverage ignorelist comes from the build (ROTORFLUG_FUZZ), which quotes
# its path: a checkout's path may hold spaces.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DROTORFLUG_SANITIZE=ON -DROTORFLUG_FUZZ=ON -DBUILD_TESTING=OFF -DROTORFLUG_BENCHMARKS=OFF \
  >/dev/null
# CMake does not see a change of the ignorelist: the build starts from clean after one.
ignorelist=fuzz/coverage_ignorelist.txt
if ! cmp -s "$ignorelist" "$build/coverage_ignorelist.txt"; then
  cmake --build "$build" --target clean
  cp "$ignorelist" "$build/coverage_ignorelist.txt"
fi
cmake --build "$build" -j"$(nproc)" --target rotorflug-fuzz

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

targets=()
for dir in fuzz/corpus/*/; do
  name="$(basename "$dir")"
  if [[ -x "$build/fuzz_$name" ]]; then targets+=("$name"); fi
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets were built" >&2
  exit 1
fi

mkdir -p "$build/findings" "$build/logs" "$build/tmp"
# The targets' scratch directories, where a killed worker's are left behind:
# in memory where there is a place for it, since the game syncs every file it
# closes, else in the build.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  TMPDIR="$(mktemp -d /dev/shm/rotorflug-fuzz.XXXXXX)"
  trap 'rm -rf "$TMPDIR"' EXIT
else
  TMPDIR="$(cd "$build/tmp" && pwd)"
fi
export TMPDIR
pids=()
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
           -print_final_stats=1 -artifact_prefix="$build/findings/$name-")
  if ((workers > 1)); then options+=(-fork="$workers" -ignore_crashes=0); fi
  "$build/fuzz_$name" "${options[@]}" "$build/corpus/$name" "fuzz/corpus/$name" \
    >"$build/logs/$name.log" 2>&1 &
  pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$name.log" | tail -1 |
      awk '{print $2}')"
    echo "fuzz_$name: ok, ${runs:-?} inputs in ${seconds} s"
  else
    failed=$((failed + 1))
    echo "fuzz_$name: FAILED (log: $build/logs/$name.log, input in $build/findings/)"
    grep -E -A30 'ERROR: |runtime error|check failed|==[0-9]+== ' "$build/logs/$name.log" | head -60
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
