#!/usr/bin/env bash
# Speed of Rotorflug, as docs/performance.md reports it:
#   1. the Google Benchmarks of bench/ (a frame of play, drawing, the waiting
#      headless host, the sound renderer);
#   2. the headless host on the autopilot's whole six-level game, with and
#      without --wav: wall-clock time (hyperfine), virtual seconds per
#      wall-clock second, peak memory;
#   3. the desktop host under Xvfb (SDL_AUDIODRIVER=dummy): exec to the window
#      and to the first picture, and peak memory;
#   4. the desktop host's processor time in a window under Xvfb, waiting on the
#      title and flying (desktop_cpu_use, about a minute).
#
# Usage: scripts/bench.sh [BUILD_DIR]   (default: build, a Release build with
#        the benchmarks; scripts/build.sh makes it)
# RUNS=N sets the runs of each whole-program timing (default 5); DESKTOP_SECONDS
# the virtual seconds the desktop host plays before it stops (default 10);
# SKIP_MICRO=1 leaves out step 1, SKIP_CPU_USE=1 step 4.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${RUNS:-5}
desktop_seconds=${DESKTOP_SECONDS:-10}
exe="$build/rotorflug"
probe="$PWD/$build/first_picture_probe.so"
[[ -x "$exe" ]] || { echo "bench.sh: no $exe; build first (scripts/build.sh)" >&2; exit 2; }
for tool in hyperfine Xvfb /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench.sh: $tool missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A data directory as shipped: the six levels and no l.dat, so every run plays the same game.
fresh() {
  rm -rf "$work/data"
  mkdir -p "$work/data"
  cp "$build"/lev[1-6].lev "$work/data/"
}
prepare="rm -rf $work/data && mkdir -p $work/data && cp $build/lev[1-6].lev $work/data/"

section() { printf '\n== %s\n' "$1"; }

if [[ -z "${SKIP_MICRO:-}" ]]; then
  section "Google Benchmarks"
  for b in frame_bench graphics_bench headless_bench sound_bench; do
    [[ -x "$build/$b" ]] && "$build/$b" --benchmark_min_time=0.5 2>/dev/null | grep -E '^BM_'
  done
fi

section "Headless host, the autopilot's whole game"
fresh
"$exe" --headless --autopilot --data-dir "$work/data" --trace "$work/game.jsonl" >/dev/null
# The virtual time of the last trace line (the exit), in seconds.
virtual=$(tail -n 1 "$work/game.jsonl" | sed -E 's/^\{"t":([0-9.]+),.*/\1/' | awk '{printf "%.3f", $1 / 1000}')
frames=$(grep -c '"event":"frame"' "$work/game.jsonl")
echo "virtual length of the game: $virtual s, $frames frames of play"

hyperfine --style basic --runs "$runs" --prepare "$prepare" --export-csv "$work/headless.csv" \
  -n headless "$exe --headless --autopilot --data-dir $work/data" \
  -n "headless --wav" "$exe --headless --autopilot --data-dir $work/data --wav $work/game.wav" \
  -n "headless --trace --wav" \
  "$exe --headless --autopilot --data-dir $work/data --trace $work/t.jsonl --wav $work/game.wav" \
  >/dev/null
awk -F, -v v="$virtual" 'NR > 1 {
  printf "%-24s median %6.3f s  min %6.3f s  (+- %.3f)  %7.0f virtual s per s (median)\n",
         $1, $4, $7, $3, v / $4 }' "$work/headless.csv"

fresh
/usr/bin/time -f '%M' -o "$work/rss" "$exe" --headless --autopilot --data-dir "$work/data" >/dev/null
echo "peak memory (max RSS), headless: $(cat "$work/rss") KiB"

section "Start-up (headless): the program until its first wait"
# The second stops at its time limit (exit code 124), hence -i.
hyperfine --style basic --runs 20 --prepare "$prepare" -i --export-csv "$work/start.csv" \
  -n "rotorflug --version" "$exe --version" \
  -n "headless to 0.1 s virtual" "$exe --headless --data-dir $work/data --max-time 0.1" \
  >/dev/null 2>&1
awk -F, 'NR > 1 { printf "%-34s median %6.1f ms  min %6.1f ms\n", $1, $4 * 1000, $7 * 1000 }' "$work/start.csv"

section "Desktop host under Xvfb"
if [[ ! -f "$probe" ]]; then
  echo "no $probe (built with the benchmarks); skipped"
else
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  for ((i = 1; i <= runs; ++i)); do
    fresh
    rm -f "$work/probe.log"
    t0=$(date +%s%N)
    DISPLAY=$display SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" ROTORFLUG_PROBE_LOG="$work/probe.log" LD_PRELOAD="$probe" \
      /usr/bin/time -f '%M' -o "$work/desktop.rss" \
      "$exe" --autopilot --data-dir "$work/data" --max-time "$desktop_seconds" \
      --trace "$work/desktop.jsonl" >/dev/null 2>&1 || true
    # The probe's own /usr/bin/time line comes first; the program's "window" and presents after.
    awk -v t0="$t0" -v rss="$(tail -n 1 "$work/desktop.rss")" '
      $1 == "window" && !w { w = ($2 - t0) / 1e6 }
      $1 == "present-picture" { p = ($2 - t0) / 1e6 }
      END { printf "run: window %6.1f ms, first picture %6.1f ms after exec; max RSS %d KiB\n", w, p, rss }' \
      "$work/probe.log"
  done
  echo "(the game leaves text mode at once; its first picture is the first retrace, 14.3 ms of virtual time)"
fi

if [[ -z "${SKIP_CPU_USE:-}" ]]; then
  section "Desktop host under Xvfb: processor time over 10 s of real time"
  if [[ -x "$build/desktop_cpu_use" ]]; then
    "$build/desktop_cpu_use" "$exe"
  else
    echo "no $build/desktop_cpu_use (built with the benchmarks); skipped"
  fi
fi
