#!/usr/bin/env bash
# What compare makes of the real sets of bench/real-sets/make-sets.sh:
#
#   bench/real-sets/measure.sh DIR
#
# - A/A: each round's quiet sets a and b against each other, with every
#   repetition pooled (--sample repetition), with one sample per run (the
#   default), and paired run by run (--paired): the share of rounds with
#   any figure marked better or worse is the false-alarm rate.
# - Power: each round's quiet set a against its loaded set, the three ways:
#   the share of rounds in which memory comes out worse (a figure worse,
#   none better), and the median count of figures marked worse.
# - Drift within a set: how many quiet sets are marked, and how many sets of
#   a quiet set followed by its loaded set in one file are.
# - Drift over the hour: the first round's quiet set against each later
#   round's, one sample per run: the geometric mean per subsystem.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dir=${1:?usage: measure.sh DIR}
report=${REPORT:-$src/build/default/marnoscope-report}
[ -x "$report" ] || { echo "measure: no marnoscope-report at $report" >&2; exit 1; }
/usr/bin/python3 - "$report" "$dir" <<'PY'
import glob, json, os, statistics, subprocess, sys, tempfile
report, top = sys.argv[1], sys.argv[2]
# A round is complete once its last set has all its runs.
def runs(path):
    lines = open(path, "rb").read().splitlines()
    return sum(1 for l in lines if l.startswith(b"MEM.AllocClear "))  # one in every run of either
def complete_round(d):
    files = [os.path.join(d, f) for f in ("memspeed-a.txt", "memspeed-b.txt", "memspeed-load.txt", "speed-a.txt", "speed-b.txt")]
    files = [f for f in files if os.path.exists(f)]
    return len(files) >= 3 and len({runs(f) for f in files}) == 1
rounds = sorted(d for d in glob.glob(os.path.join(top, "round-*")) if os.path.isdir(d) and complete_round(d))

def compare(files, *flags):
    out = subprocess.run([report, "compare", "--json", *flags, *files], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)

def marked(c, subsystem=None, verdicts=("better", "worse")):
    return [f["label"] for f in c["figures"] if (subsystem is None or f["subsystem"] == subsystem)
            and f["sets"][1].get("verdict") in verdicts]

ways = {"pooled repetitions": ["--sample", "repetition"], "one sample per run": [], "paired runs": ["--paired"]}
for command in ("memspeed", "speed"):
    complete = [r for r in rounds if all(os.path.exists(os.path.join(r, f"{command}-{s}.txt")) for s in "ab")]
    if not complete:
        continue
    print(f"== {command}: {len(complete)} rounds")
    for way, flags in ways.items():
        alarms = []
        for r in complete:
            c = compare([os.path.join(r, f"{command}-a.txt"), os.path.join(r, f"{command}-b.txt")], *flags)
            alarms.append(marked(c))
        flagged = sum(1 for a in alarms if a)
        print(f"A/A {way}: {flagged} of {len(complete)} pairs ({100 * flagged / len(complete):.0f}%) mark a figure;"
              f" figures marked {sum(len(a) for a in alarms)} of {len(complete) * len(c['figures'])}")
    loaded = [r for r in complete if os.path.exists(os.path.join(r, f"{command}-load.txt"))]
    for way, flags in ways.items():
        if not loaded:
            break
        found, worse, means = 0, [], []
        for r in loaded:
            c = compare([os.path.join(r, f"{command}-a.txt"), os.path.join(r, f"{command}-load.txt")], *flags)
            w = marked(c, "memory", ("worse",))
            b = marked(c, "memory", ("better",))
            found += bool(w) and not b
            worse.append(len(w))
            means += [s["sets"][1]["geometric_mean"] for s in c["summaries"] if s["subsystem"] == "memory"]
        print(f"power {way}: memory worse in {found} of {len(loaded)} rounds; figures worse min/median/max "
              f"{min(worse)}/{statistics.median(worse)}/{max(worse)}; memory geometric mean min/median/max "
              f"{min(means):.3f}/{statistics.median(means):.3f}/{max(means):.3f}")
    quietDrift = 0
    for r in complete:
        for s in "ab":
            c = compare([os.path.join(r, f"{command}-{s}.txt"), os.path.join(r, f"{command}-{'b' if s == 'a' else 'a'}.txt")])
            quietDrift += bool(c["drift"] and c["drift"][0]["source"].endswith(f"{command}-{s}.txt"))
    print(f"drift within a set: {quietDrift} of {2 * len(complete)} quiet sets marked")
    if loaded:
        steps = 0
        with tempfile.TemporaryDirectory() as work:
            for r in loaded:
                both = os.path.join(work, "quiet-then-loaded.txt")
                with open(both, "wb") as out:
                    for s in ("a", "load"):
                        out.write(open(os.path.join(r, f"{command}-{s}.txt"), "rb").read())
                c = compare([both, os.path.join(r, f"{command}-b.txt")])
                steps += bool(c["drift"] and c["drift"][0]["source"] == both)
        print(f"drift within a set: {steps} of {len(loaded)} sets of 5 quiet runs then 5 loaded ones marked")
    first = os.path.join(complete[0], f"{command}-a.txt")
    for r in complete[1:]:
        c = compare([first, os.path.join(r, f"{command}-a.txt")])
        means = ", ".join(f"{s['subsystem']} {s['sets'][1]['geometric_mean']:.3f}" for s in c["summaries"]
                          if s["sets"][1]["geometric_mean"] is not None)
        print(f"drift over time: {os.path.basename(r)} set a against {os.path.basename(complete[0])} set a: {means};"
              f" marked {len(marked(c))}")
PY
