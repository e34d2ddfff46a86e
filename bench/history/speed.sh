#!/usr/bin/env bash
# bench/history/speed.sh [BUILD]: marnoscope-report history over a fleet of
# MACHINES (default 10,000) machines of 52 weekly runs each, against what
# converting the same runs to JSON Lines costs: jsonl of the machines'
# folders, history of the folders, and history of those JSON Lines, each
# timed ROUNDS times (default 3) in turn, with its peak memory (GNU time).
# Prints each time and the ratios of the best; the target is history within
# 3 times the conversion, under 2 GiB. BEFORE=PROGRAM times another
# marnoscope-report the same way in the same rounds (a build of an earlier
# commit), for figures before and after.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../../build/default}
report=$build/marnoscope-report
machines=${MACHINES:-10000}
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/fleet_sim" --out "$work/fleet" --seed 1 --machines "$machines" --groups 20 --runs 52 --weekly \
  --run-noise 0.08 --disturbed 0.015 --fault-share 0 --step-share 0.1 --step-record-share 0.5 \
  --rollout-group g10 >/dev/null
echo "fleet: $machines machines, $(find "$work/fleet" -name 'speed-*' | wc -l) runs, $(du -sh "$work/fleet" | cut -f1)"
"$report" jsonl -o "$work/fleet.jsonl" "$work/fleet/"*/ 
echo "JSON Lines: $(du -sh "$work/fleet.jsonl" | cut -f1)"

# measure NAME COMMAND...: seconds and peak resident MiB, appended to NAME's list.
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
  read -r seconds kib < "$work/time"
  echo "$name: ${seconds} s, $((kib / 1024)) MiB"
  echo "$seconds $((kib / 1024))" >> "$work/$name"
}
for round in $(seq 1 "$rounds"); do
  measure jsonl "$report" jsonl -o "$work/again.jsonl" "$work/fleet/"*/
  measure history-folders "$report" history -o "$work/history.txt" "$work/fleet"
  measure history-jsonl "$report" history -o "$work/history2.txt" "$work/fleet.jsonl"
  if [ -n "${BEFORE:-}" ]; then
    measure before-jsonl "$BEFORE" jsonl -o "$work/before.jsonl" "$work/fleet/"*/
    cmp -s "$work/before.jsonl" "$work/again.jsonl" || echo "round $round: BEFORE's JSON Lines differ"
    rm -f "$work/before.jsonl"
    measure before-history-folders "$BEFORE" history -o "$work/before-history.txt" "$work/fleet"
    measure before-history-jsonl "$BEFORE" history -o "$work/before-history2.txt" "$work/fleet.jsonl"
    cmp -s "$work/before-history.txt" "$work/history.txt" || echo "round $round: BEFORE's history differs"
  fi
done
cmp "$work/history.txt" "$work/history2.txt" > /dev/null || echo "the two histories differ (their sources are named apart)"
best() { sort -n "$work/$1" | head -1; }
read -r j jm < <(best jsonl)
read -r f fm < <(best history-folders)
read -r l lm < <(best history-jsonl)
echo
echo "best of $rounds: jsonl ${j} s (${jm} MiB); history of the folders ${f} s (${fm} MiB), $(awk "BEGIN{printf \"%.2f\", $f/$j}") x jsonl;" \
     "history of the JSON Lines ${l} s (${lm} MiB), $(awk "BEGIN{printf \"%.2f\", $l/$j}") x jsonl"
if [ -n "${BEFORE:-}" ]; then
  for name in jsonl history-folders history-jsonl; do
    read -r b bm < <(best "before-$name")
    read -r n nm < <(best "$name")
    echo "before ($BEFORE), $name: best ${b} s (${bm} MiB); now $(awk "BEGIN{printf \"%.2f\", $b/$n}") x as fast"
  done
fi
head -3 "$work/history.txt"
