#!/usr/bin/env bash
# Speed of rotorflug-board, as docs/board.md reports it, in Markdown tables:
#   1. verified six-level games a second through the board's replay pool, with
#      one worker (pinned to one processor) and with one a processor;
#   2. GET /api/board on 100 000 seeded runs, on SQLite and on PostgreSQL (a
#      throwaway cluster on 127.0.0.1): requests a second and the 50th and
#      99th percentile latency of 8 kept-alive clients. The seeded runs carry
#      no recording unless SEED_FILES=1, which adds SQLite with the
#      autopilot's recording in every verified run, as the server keeps them
#      (about 90 s more, and 10 GB in the temporary directory while it runs);
#   3. bounded load runs on 127.0.0.1: submitters sending distinct games (one
#      in ten sent again) for a fixed time, then a check that every accepted
#      game is stored once and verified: SQLite and PostgreSQL with one server,
#      PostgreSQL with two servers on one database, one replay worker, and
#      four submitters a processor.
# Not part of the tests: it takes about five minutes and wants the machine to
# itself. Every server and cluster it starts is stopped at the end of its step.
#
# Usage: scripts/bench-board.sh [BUILD_DIR]
#   BUILD_DIR: a build with the benchmarks (default: build; scripts/build.sh
#   makes it). RUNS=N seeds N runs (default 100000), READ_SECONDS each board
#   query's time (default 5), LOAD_SECONDS each load run's (default 20).
#   SKIP_POSTGRES=1 leaves PostgreSQL out; SEED_FILES=1 is described in 2.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
while (($#)); do
  case "$1" in
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" 2>/dev/null && pwd) || { echo "bench-board.sh: no build directory $build; build first (scripts/build.sh)" >&2; exit 2; }
bench="$build/board_bench"
[[ -x "$bench" ]] || { echo "bench-board.sh: no $bench (built with the benchmarks: scripts/build.sh)" >&2; exit 2; }
runs=${RUNS:-100000}
read_seconds=${READ_SECONDS:-5}
load_seconds=${LOAD_SECONDS:-20}
processors=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One recording of the autopilot's game for every step.
mkdir -p "$work/data"
cp "$build"/lev[1-6].lev "$work/data/"
"$build/rotorflug" --headless --autopilot --record "$work/game.rec" --data-dir "$work/data" >/dev/null

databases=sqlite
[[ -z "${SKIP_POSTGRES:-}" ]] && databases=sqlite,postgresql
read_databases=$databases
[[ -n "${SEED_FILES:-}" ]] && read_databases=sqlite,sqlite+files${databases#sqlite}

section() { printf '\n## %s\n\n' "$1"; }

echo "# rotorflug-board on $(hostname)"
echo
echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "- build: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "- processors: $processors ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1))"
echo "- memory: $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"

# A step that fails (a game not verified, a wrong answer, a lost run) says so
# in its table and on standard error; the others still run.
status=0

section "Replays: verified six-level games a second"
"$bench" replay --recording "$work/game.rec" --workers "1,$processors" || status=1

section "GET /api/board on $runs runs (8 clients, ${read_seconds} s a query)"
"$bench" read --recording "$work/game.rec" --runs "$runs" --seconds "$read_seconds" \
  --databases "$read_databases" || status=1

section "Load runs: ${load_seconds} s of submissions, then every accepted game checked"
# One table: the header of the first run, the rows of the others.
header=1
load() {
  "$bench" load --recording "$work/game.rec" --seconds "$load_seconds" "$@" >"$work/load.md" || status=1
  if ((header)); then cat "$work/load.md"; else tail -n +3 "$work/load.md"; fi
  header=0
}
load --databases "$databases"
if [[ -z "${SKIP_POSTGRES:-}" ]]; then
  load --databases postgresql --servers 2 --workers $(((processors + 1) / 2))
fi
load --databases sqlite --workers 1
load --databases sqlite --submitters $((4 * processors))
exit "$status"
