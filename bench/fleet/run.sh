#!/usr/bin/env bash
# bench/fleet/run.sh [SEEDS] [BUILD]: the fleet screen at the size of its
# targets, on fleets of fleet_sim (10,000 machines in 20 groups of 10 to
# 2,000, five speed runs each, 3% run-to-run noise, 1% between machines, 1%
# of runs at half speed).
#
# - Speed: one such fleet screened from its folders and from JSON Lines
#   (targets: 20 s and 10 s on 15 cores, at most 1 GiB resident), each
#   three times in turn, beside DuckDB (bench/fleet/duckdb_peer.mjs: each
#   group's median and MAD of each figure over the same JSON Lines); the
#   medians of the times, the largest resident size, and the ratios.
# - Error rates over SEEDS fleets (default 100) with 0.5% of the machines
#   10% slower in one subsystem: the mean recall of those machines (target
#   >= 90%) and the mean share of flagged machines that are healthy
#   (target <= 5%); and over SEEDS fleets without a fault, the share that
#   flag nothing (target >= 95%).
#
# BEFORE=PROGRAM times another marnoscope-report in the same rounds (say, a
# build of an earlier commit), for figures before and after; each round
# also times `fleet --json` beside the text form (target: within 1.3x).
#
# Needs the default build (with its tests' tools), /usr/bin/python3, and
# node with npm for the DuckDB peer (installed here, in node_modules, for
# this benchmark alone).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/../.." && pwd)
seeds=${1:-100}
build=$(cd "${2:-$src/build/default}" && pwd)
sim=$build/tests/fleet_sim
report=$build/marnoscope-report
work=$(mktemp -d /tmp/marnoscope-bench-fleet-XXXXXX)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
# Runs "$@", appending "SECONDS KB" (wall time, largest resident size).
timed() {
  local log=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null
  cat "$work/time" >> "$log"
}

echo "== speed: 10,000 machines x 5 speed runs"
"$sim" --out "$work/fleet" --seed 1 --truth "$work/truth.json" > /dev/null
ls "$work/fleet" | xargs -P "$(nproc)" -I{} sh -c \
  "'$report' -j 1 jsonl --machine '$work/fleet/{}/machine.json' '$work/fleet/{}/'*.txt > '$work/{}.part'"
cat "$work"/*.part > "$work/fleet.jsonl"
rm -f "$work"/*.part
echo "fleet.jsonl: $(du -h "$work/fleet.jsonl" | cut -f1)"
(cd "$here" && [ -d node_modules/@duckdb/node-api ] || npm ci --silent)
for round in 1 2 3; do
  timed "$work/folders" "$report" fleet -o "$work/screen.txt" "$work/fleet"
  timed "$work/lines" "$report" fleet -o "$work/screen-jsonl.txt" "$work/fleet.jsonl"
  timed "$work/json" "$report" fleet --json -o "$work/screen.json" "$work/fleet"
  if [ -n "${BEFORE:-}" ]; then
    timed "$work/before-folders" "$BEFORE" fleet -o "$work/before.txt" "$work/fleet"
    timed "$work/before-lines" "$BEFORE" fleet -o "$work/before-jsonl.txt" "$work/fleet.jsonl"
    timed "$work/before-json" "$BEFORE" fleet --json -o "$work/before.json" "$work/fleet"
    cmp -s "$work/before.txt" "$work/screen.txt" && cmp -s "$work/before-jsonl.txt" "$work/screen-jsonl.txt" &&
      cmp -s "$work/before.json" "$work/screen.json" || echo "round $round: the screens differ from BEFORE's"
  fi
  (cd "$here" && node duckdb_peer.mjs "$work/fleet.jsonl") | sed -E 's/.* in ([0-9.]+) s/\1/' >> "$work/duckdb"
done
folders=$(cut -d' ' -f1 "$work/folders" | median)
lines=$(cut -d' ' -f1 "$work/lines" | median)
duck=$(median < "$work/duckdb")
echo "from folders:    median ${folders} s, largest resident $(cut -d' ' -f2 "$work/folders" | sort -n | tail -1) kB (times: $(cut -d' ' -f1 "$work/folders" | tr '\n' ' '))"
echo "from JSON Lines: median ${lines} s, largest resident $(cut -d' ' -f2 "$work/lines" | sort -n | tail -1) kB (times: $(cut -d' ' -f1 "$work/lines" | tr '\n' ' '))"
echo "DuckDB, group medians and MADs only: median ${duck} s (times: $(tr '\n' ' ' < "$work/duckdb"))"
awk -v a="$lines" -v b="$duck" 'BEGIN {printf "fleet from JSON Lines / DuckDB: %.2f\n", a / b}'
json=$(cut -d' ' -f1 "$work/json" | median)
echo "fleet --json from folders: median ${json} s, largest resident $(cut -d' ' -f2 "$work/json" | sort -n | tail -1) kB (times: $(cut -d' ' -f1 "$work/json" | tr '\n' ' '))"
awk -v a="$json" -v b="$folders" 'BEGIN {printf "fleet --json / fleet text, from folders: %.2f\n", a / b}'
if [ -n "${BEFORE:-}" ]; then
  for form in folders lines json; do
    before=$(cut -d' ' -f1 "$work/before-$form" | median)
    now=$(cut -d' ' -f1 "$work/$form" | median)
    echo "before ($BEFORE), $form: median $before s, largest resident $(cut -d' ' -f2 "$work/before-$form" | sort -n | tail -1) kB (times: $(cut -d' ' -f1 "$work/before-$form" | tr '\n' ' ')); now $(awk -v a="$before" -v b="$now" 'BEGIN {printf "%.2f", a / b}')x as fast"
  done
fi
rm -rf "$work/fleet" "$work/fleet.jsonl"

echo "== error rates over $seeds fleets with faults and $seeds without"
: > "$work/scores"
clean=0
for ((seed = 1; seed <= seeds; ++seed)); do
  rm -rf "$work/f"
  "$sim" --out "$work/f" --seed "$seed" --truth "$work/t.json" > /dev/null
  "$report" fleet -o "$work/s.txt" "$work/f"
  /usr/bin/python3 "$here/score.py" "$work/t.json" "$work/s.txt" | tee -a "$work/scores" | sed "s/^/seed $seed: /"
  rm -rf "$work/f"
  "$sim" --out "$work/f" --seed "$((seeds + seed))" --fault-share 0 > /dev/null
  flagged=$("$report" fleet "$work/f" | sed -nE '1s/.*; ([0-9]+) flagged.*/\1/p')
  [ "$flagged" = 0 ] && clean=$((clean + 1))
  echo "seed $((seeds + seed)), no fault: $flagged flagged"
done
awk -v clean="$clean" -v seeds="$seeds" '{r += $10; s += $12; n++}
  END {printf "mean recall %.4f (target >= 0.90), mean false-flag share %.4f (target <= 0.05), fleets without a fault that flag nothing: %d of %d = %.2f (target >= 0.95)\n", r / n, s / n, clean, seeds, clean / seeds}' "$work/scores"
