#!/usr/bin/env bash
# Real sets of runs of one machine, for measuring how often a comparison
# of two sets of the same state calls a difference (A/A), how often it
# finds a known one (power), and how far the machine drifts over the hour.
#
#   bench/real-sets/make-sets.sh OUT [ROUNDS]      (GAP=seconds between rounds;
#                                                  SPEED=no for the memspeed sets alone)
#
# Each of ROUNDS rounds (12 by default) makes, one after another:
#   - three memspeed sets of RUNS runs (5), interleaved run by run: quiet
#     set a, quiet set b, and set load beside a memory bandwidth load,
#     started before each loaded run and waited for until it has taken
#     effect: the tests' own (bandwidth_load of the default build, on every
#     other processor, until a copy where the runs are has slowed by a
#     fifth), or with LOAD=stress-ng, stress-ng --stream on three other
#     processors until its workers are running (the 2026-12-25 sets);
#   - two speed sets of RUNS runs, a and b, interleaved the same way.
# into OUT/round-NN/{memspeed-a,memspeed-b,memspeed-load,speed-a,speed-b}.txt,
# with the start time of every run in OUT/times.txt. The runs are pinned to
# the last allowed processor (RUN_CPU).
# bench/real-sets/measure.sh reads the folder.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:?usage: make-sets.sh OUT [ROUNDS]}
rounds=${2:-12}
runs=${RUNS:-5}
gap=${GAP:-0}
host=${HOST:-$src/build/default/marnoscope}
bandwidth_load=$src/build/default/tests/bandwidth_load
load_kind=${LOAD:-bandwidth}
[ -x "$host" ] || { echo "make-sets: no host program at $host (cmake --build --preset default)" >&2; exit 1; }
case $load_kind in
  bandwidth) [ -x "$bandwidth_load" ] || { echo "make-sets: no $bandwidth_load (cmake --build --preset default)" >&2; exit 1; } ;;
  stress-ng) command -v stress-ng >/dev/null || { echo "make-sets: stress-ng is missing" >&2; exit 1; } ;;
  *) echo "make-sets: LOAD is bandwidth or stress-ng" >&2; exit 1 ;;
esac
mapfile -t cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)), sep="\n")')
[ ${#cpus[@]} -ge 4 ] || { echo "make-sets: needs four processors" >&2; exit 1; }
n=${#cpus[@]}
run_cpu=${RUN_CPU:-${cpus[n - 1]}}
if [ "$load_kind" = stress-ng ]; then
  load_cpus=${cpus[n - 4]},${cpus[n - 3]},${cpus[n - 2]}
else
  load_cpus=$(IFS=,; echo "${cpus[*]:0:n-1}")
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d /dev/shm/marnoscope-real-sets.XXXXXX)
load=
hold=
cleanup() {
  [ -z "$hold" ] || exec {hold}>&-
  [ -z "$load" ] || kill "$load" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until every worker of the stress-ng process $1 has run for half a
# second of processor time: its passes over memory have begun.
wait_for_load() {
  local parent=$1 tries=0
  while [ $tries -lt 100 ]; do
    local ready=0 workers=0
    for child in $(cat /proc/"$parent"/task/*/children 2>/dev/null); do
      workers=$((workers + 1))
      local ticks
      ticks=$(awk '{print $14 + $15}' /proc/"$child"/stat 2>/dev/null || echo 0)
      [ "$ticks" -ge 50 ] && ready=$((ready + 1))
    done
    [ $workers -ge 3 ] && [ $ready -eq $workers ] && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  echo "make-sets: the load did not start within 10 s" >&2
  return 1
}

# run DIR SET COMMAND [loaded]: one run of COMMAND appended to DIR/COMMAND-SET.txt.
run() {
  local dir=$1 set=$2 command=$3 loaded=${4:-}
  if [ -n "$loaded" ] && [ "$load_kind" = stress-ng ]; then
    taskset -c "$load_cpus" stress-ng --stream 3 --timeout 300 --quiet &
    load=$!
    wait_for_load $load
  elif [ -n "$loaded" ]; then
    # Its line once the load has taken effect; it runs until its input, a
    # FIFO held open here, ends.
    rm -f "$work/loaded" "$work/hold"
    mkfifo "$work/hold"
    "$bandwidth_load" "$load_cpus" "$run_cpu" < "$work/hold" > "$work/loaded" &
    load=$!
    exec {hold}> "$work/hold"
    while [ ! -s "$work/loaded" ]; do
      kill -0 $load 2>/dev/null || { echo "make-sets: the load did not take effect" >&2; return 1; }
      sleep 0.05
    done
  fi
  echo "$(date +%s.%N) $(basename "$dir") $command-$set" >> "$out/times.txt"
  (cd "$work" && taskset -c "$run_cpu" "$host" "$command" --quiet -o one.txt)
  cat "$work/one.txt" >> "$dir/$command-$set.txt"
  if [ -n "$loaded" ]; then
    if [ "$load_kind" = stress-ng ]; then kill $load; else exec {hold}>&-; fi
    wait $load 2>/dev/null || true
    load=
  fi
}

for ((r = 1; r <= rounds; r++)); do
  dir=$out/$(printf 'round-%02d' "$r")
  rm -rf "$dir"
  mkdir -p "$dir"
  for ((i = 1; i <= runs; i++)); do
    run "$dir" a memspeed
    run "$dir" b memspeed
    run "$dir" load memspeed loaded
  done
  for ((i = 1; i <= runs; i++)); do
    [ "${SPEED:-yes}" = no ] && break
    run "$dir" a speed
    run "$dir" b speed
  done
  echo "make-sets: round $r of $rounds done at $(date +%T)"
  [ "$r" -eq "$rounds" ] || sleep "$gap"
done
