#!/usr/bin/env bash
# Speed of Rotorflug, as docs/performance.md reports it:
#   1. the Google Benchmarks of bench/ (a frame of play beside its floor, the
#      autopilot's planner, drawing, the waiting headless host, the sound
#      renderer);
#   2. the headless host on the autopilot's whole six-level game (plain, with
#      --wav, with --trace --wav) and on a plain replay of that game's
#      recorded input: wall-clock time (hyperfine), virtual seconds per
#      wall-clock second, peak memory;
#   3. the instructions those two games execute (valgrind's callgrind), which
#      do not vary from run to run as times do;
#   4. the start-up cost of the program;
#   5. the desktop host under Xvfb (SDL_AUDIODRIVER=dummy): exec to the window
#      and to the first picture, and peak memory;
#   6. the desktop host's processor time in a window under Xvfb, waiting on the
#      title and flying, and the X server's own beside it (desktop_cpu_use,
#      about a minute a build).
#
# Usage: scripts/bench.sh [--against REV] [BUILD_DIR]
#   BUILD_DIR: a Release build with the benchmarks (default: build;
#   scripts/build.sh makes it). With --against REV, REV is built as well (in a
#   temporary git worktree) and steps 1 to 3 run both, old and new side by
#   side on the same core, so that a comparison does not depend on how busy
#   the machine was at two different times; the headless timings end with
#   the new build's as a share of the old's, and step 6 runs both as well.
# Every timed run is pinned to one processor: CPU=N (default: the last one).
# RUNS=N sets the runs of each whole-program timing (default 5); DESKTOP_SECONDS
# the virtual seconds the desktop host plays before it stops (default 10).
# JOBS=N builds --against's revision with N jobs (default: every processor);
# BENCH_DISPLAY=:N picks the X display of step 5 (default: a random one).
# SKIP_MICRO=1 leaves out step 1, SKIP_INSTRUCTIONS=1 step 3 (callgrind takes
# a few minutes), SKIP_DESKTOP=1 steps 5 and 6, SKIP_CPU_USE=1 step 6.
set -euo pipefail
cd "$(dirname "$0")/.."

against=""
build=build
while (($#)); do
  case "$1" in
    --against) against=${2:?--against needs a revision}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" 2>/dev/null && pwd) || { echo "bench.sh: no build directory $build; build first (scripts/build.sh)" >&2; exit 2; }
runs=${RUNS:-5}
desktop_seconds=${DESKTOP_SECONDS:-10}
cpu=${CPU:-$(($(nproc) - 1))}
pin="taskset -c $cpu"
exe="$build/rotorflug"
probe="$build/first_picture_probe.so"
[[ -x "$exe" ]] || { echo "bench.sh: no $exe; build first (scripts/build.sh)" >&2; exit 2; }
for tool in hyperfine Xvfb /usr/bin/time taskset valgrind git; do
  command -v "$tool" >/dev/null || { echo "bench.sh: $tool missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
old_tree=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  [[ -n "$old_tree" ]] && git worktree remove --force "$old_tree" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

section() { printf '\n== %s\n' "$1"; }

# The builds to compare: "name directory" pairs, the old one first.
builds=()
if [[ -n "$against" ]]; then
  section "Building $against for the comparison"
  old_tree="$work/old"
  git worktree add --detach "$old_tree" "$against" >/dev/null 2>&1 \
    || { echo "bench.sh: cannot check out $against" >&2; exit 2; }
  cmake -S "$old_tree" -B "$old_tree/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DROTORFLUG_BENCHMARKS=ON >/dev/null
  cmake --build "$old_tree/build" -j"${JOBS:-$(nproc)}" >/dev/null
  echo "old: $against ($(git rev-parse --short "$against")), new: the build in $build"
  builds+=("old $old_tree/build")
fi
builds+=("new $build")
echo "every timed run pinned to processor $cpu"

# A data directory as shipped: the six levels and no l.dat, so every run plays the same game.
fresh() {
  rm -rf "$work/data"
  mkdir -p "$work/data"
  cp "$build"/lev[1-6].lev "$work/data/"
}
prepare="rm -rf $work/data && mkdir -p $work/data && cp $build/lev[1-6].lev $work/data/"

if [[ -z "${SKIP_MICRO:-}" ]]; then
  section "Google Benchmarks (frame_bench: the frame, its floor and the ratio x_floor)"
  for b in frame_bench autopilot_bench graphics_bench headless_bench sound_bench; do
    for entry in "${builds[@]}"; do
      read -r name dir <<<"$entry"
      [[ -x "$dir/$b" ]] || continue
      $pin "$dir/$b" --benchmark_min_time=0.5 2>/dev/null | grep -E '^BM_' | sed "s/^/$name  /"
    done
  done
fi

section "Headless host: the autopilot's whole game, and a replay of its input"
fresh
$pin "$exe" --headless --autopilot --data-dir "$work/data" --trace "$work/game.jsonl" \
  --record "$work/game.script" >/dev/null
# The virtual time of the last trace line (the exit), in seconds.
virtual=$(tail -n 1 "$work/game.jsonl" | sed -E 's/^\{"t":([0-9.]+),.*/\1/' | awk '{printf "%.3f", $1 / 1000}')
frames=$(grep -c '"event":"frame"' "$work/game.jsonl")
echo "virtual length of the game: $virtual s, $frames frames of play"

commands=()
for entry in "${builds[@]}"; do
  read -r name dir <<<"$entry"
  commands+=(-n "$name autopilot" "$pin $dir/rotorflug --headless --autopilot --data-dir $work/data")
  commands+=(-n "$name autopilot --wav"
    "$pin $dir/rotorflug --headless --autopilot --data-dir $work/data --wav $work/game.wav")
  commands+=(-n "$name autopilot --trace --wav"
    "$pin $dir/rotorflug --headless --autopilot --data-dir $work/data --trace $work/t.jsonl --wav $work/game.wav")
  commands+=(-n "$name replay --script"
    "$pin $dir/rotorflug --headless --script $work/game.script --data-dir $work/data")
done
# One run first, not timed, so that no build's first run pays for cold file caches.
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "$prepare" --export-csv "$work/headless.csv" \
  "${commands[@]}" >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
awk -F, -v v="$virtual" 'NR > 1 {
  printf "%-30s median %6.3f s  min %6.3f s  (+- %.3f)  %7.0f virtual s per s (median)\n",
         $1, $4, $7, $3, v / $4 }' "$work/headless.csv"
if [[ -n "$against" ]]; then
  # New against old, by medians: the replay's target is at most 0.5.
  awk -F, 'NR > 1 { split($1, w, " "); what = substr($1, length(w[1]) + 2); t[w[1], what] = $4
                    if (w[1] == "new") order[++n] = what }
    END { for (i = 1; i <= n; ++i)
            printf "new / old, %-24s %5.2f\n", order[i], t["new", order[i]] / t["old", order[i]] }' \
    "$work/headless.csv"
fi

for entry in "${builds[@]}"; do
  read -r name dir <<<"$entry"
  fresh
  /usr/bin/time -f '%M' -o "$work/rss" $pin "$dir/rotorflug" --headless --autopilot --data-dir "$work/data" >/dev/null
  echo "$name peak memory (max RSS), headless whole game: $(cat "$work/rss") KiB"
done

if [[ -z "${SKIP_INSTRUCTIONS:-}" ]]; then
  section "Instructions executed (callgrind)"
  for entry in "${builds[@]}"; do
    read -r name dir <<<"$entry"
    for what in autopilot replay; do
      fresh
      if [[ $what == autopilot ]]; then
        args=(--headless --autopilot --data-dir "$work/data")
      else
        args=(--headless --script "$work/game.script" --data-dir "$work/data")
      fi
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$dir/rotorflug" "${args[@]}" \
        >/dev/null 2>"$work/callgrind.log" || true
      refs=$(sed -nE 's/.*Collected : ([0-9]+).*/\1/p' "$work/callgrind.log")
      awk -v n="$name" -v w="$what" -v r="${refs:-0}" \
        'BEGIN { printf "%-4s %-10s %7.2f x 10^9 instructions\n", n, w, r / 1e9 }'
    done
  done
fi

section "Start-up (headless): the program until its first wait"
# The second stops at its time limit (exit code 124), hence -i.
hyperfine --style basic --runs 20 --prepare "$prepare" -i --export-csv "$work/start.csv" \
  -n "rotorflug --version" "$pin $exe --version" \
  -n "headless to 0.1 s virtual" "$pin $exe --headless --data-dir $work/data --max-time 0.1" \
  >/dev/null 2>&1
awk -F, 'NR > 1 { printf "%-34s median %6.1f ms  min %6.1f ms\n", $1, $4 * 1000, $7 * 1000 }' "$work/start.csv"

[[ -n "${SKIP_DESKTOP:-}" ]] && exit 0

section "Desktop host under Xvfb"
if [[ ! -f "$probe" ]]; then
  echo "no $probe (built with the benchmarks); skipped"
else
  display=${BENCH_DISPLAY:-:$((90 + RANDOM % 100))}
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
  section "Desktop host under Xvfb: processor time over 10 s of real time (the game, and Xvfb's own)"
  if [[ -x "$build/desktop_cpu_use" ]]; then
    # The same measuring program for both builds, one after the other.
    for entry in "${builds[@]}"; do
      read -r name dir <<<"$entry"
      "$build/desktop_cpu_use" "$dir/rotorflug" | sed "s/^/$name  /"
    done
  else
    echo "no $build/desktop_cpu_use (built with the benchmarks); skipped"
  fi
fi
