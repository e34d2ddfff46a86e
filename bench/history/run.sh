#!/usr/bin/env bash
# bench/history/run.sh [BUILD]: the history's calibration, with the answer
# known, beside R's strucchange on the same series.
#
# For each seed, fleet_sim makes a fleet through time (52 weekly runs a
# machine, run-to-run noise of 8% per figure, 1.5% of runs at half speed,
# steps of 5%, 10% and 20% on 30% of the machines, half of them with a new
# kernel, and a microcode roll-out that slows 15% of one group's CPU by 8%);
# marnoscope-report history screens it; strucchange's breakpoints() (BIC)
# finds breaks in the same levels; score.py sets both against the truth.
# Prints each seed's line and the totals: recall per step size, false
# changes per 100 steady machine-years, false changes next to a half-speed
# run in a series of no step, and the seeds whose roll-out was found as one event with the
# microcode named. Needs r-cran-strucchange (apt-get install
# r-cran-strucchange); without it, the peer is left out.
#
# SEEDS (default 10) and MACHINES (default 400) set the size.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../../build/default}
report=$build/marnoscope-report
sim=$build/tests/fleet_sim
seeds=${SEEDS:-10}
machines=${MACHINES:-400}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peer=1
command -v Rscript >/dev/null && Rscript -e 'library(strucchange)' >/dev/null 2>&1 || peer=0
[ $peer = 1 ] || echo "no R strucchange: the peer is left out (apt-get install r-cran-strucchange)"
for seed in $(seq 1 "$seeds"); do
  "$sim" --out "$work/fleet-$seed" --seed "$seed" --machines "$machines" --groups 4 --runs 52 --weekly \
    --run-noise 0.08 --disturbed 0.015 --fault-share 0 --step-share 0.3 --step-sizes 0.05,0.10,0.20 \
    --step-record-share 0.5 --rollout-group g02 --rollout-share 0.15 --rollout-slowdown 0.08 --rollout-week 26 \
    --truth "$work/truth-$seed.json"
  "$report" history --json -o "$work/history-$seed.json" "$work/fleet-$seed"
  args=("$work/truth-$seed.json" "$work/history-$seed.json")
  if [ $peer = 1 ]; then
    /usr/bin/python3 - "$work/history-$seed.json" > "$work/series-$seed.csv" <<'PY'
import json, sys
h = json.load(open(sys.argv[1]))
# Every run of the series, those history set aside too, in the order made:
# the peer sees the series whole, half-speed runs and all.
for m in h["machines"]:
    for s in m["series"]:
        if s["levels"]:
            runs = sorted(list(zip(s["run_indices"], s["levels"])) + list(zip(s["set_aside"], s["set_aside_levels"])))
            print("%s,%s,%s" % (m["name"], s["subsystem"], ";".join("%.9g" % v for _, v in runs)))
PY
    Rscript "$here/peer.R" "$work/series-$seed.csv" "$work/peer-$seed.csv"
    args+=("$work/peer-$seed.csv")
  fi
  /usr/bin/python3 "$here/score.py" "${args[@]}" | tee -a "$work/scores"
  rm -rf "$work/fleet-$seed"
done
/usr/bin/python3 - "$work/scores" <<'PY'
import json, sys
from collections import defaultdict
rows = [json.loads(l) for l in open(sys.argv[1])]
print("\nseeds: %d; roll-out found as one event with microcode named in %d of %d seeds" % (
    len(rows), sum(r["rollout_found"] for r in rows), len(rows)))
for method in ("marnoscope", "strucchange"):
    if method not in rows[0]:
        continue
    recall = defaultdict(lambda: [0, 0])
    steady = false_steady = false_all = half = 0
    for r in rows:
        m = r[method]
        for size, (hit, total) in m["recall"].items():
            recall[size][0] += hit
            recall[size][1] += total
        steady += m["steady_machines"]
        false_steady += m["steady_false"]
        false_all += m["false"]
        half += m["false_next_to_half_speed"]
    sizes = ", ".join("%s%%: %d of %d (%.1f%%)" % (int(float(s) * 100), h, t, 100.0 * h / max(t, 1))
                      for s, (h, t) in sorted(recall.items(), key=lambda kv: float(kv[0])))
    print("%-12s recall %s; false changes %.2f per 100 steady machine-years (%d in %d), %d false in all "
          "(misplaced steps too), %d in a series of no step next to a half-speed run" % (
              method, sizes, 100.0 * false_steady / max(steady, 1), false_steady, steady, false_all, half))
PY
