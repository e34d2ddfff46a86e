#!/usr/bin/python3
"""Scores a simulated history against what fleet_sim made (its --truth).

score.py TRUTH HISTORY.json [PEER.csv]

Prints, for marnoscope-report history (and, given PEER.csv, for the peer's
change points on the same series), the recall of each step size (a step
found in its subsystem, its direction, its first run after within one run
of the true week), the false changes per 100 steady machine-years, the false
changes next to a half-speed run, and whether the roll-out was found as one
event with the microcode named. One line of JSON at the end, for run.sh.
"""
import json
import sys
from collections import defaultdict

WEEK = 7 * 86400


def seconds(iso):
    import calendar
    import time
    return calendar.timegm(time.strptime(iso, "%Y-%m-%dT%H:%M:%SZ"))


def main():
    truth = json.load(open(sys.argv[1]))
    history = json.load(open(sys.argv[2]))
    peer = sys.argv[3] if len(sys.argv) > 3 else None
    machines = {m["name"]: m for m in truth["machines"]}
    first = {m["name"]: seconds(m["first_run"]["set_start"]) for m in history["machines"]}
    rollout_week = truth["settings"].get("rollout_week", 26)

    def week_of(machine, run):
        return round((seconds(run["set_start"]) - first[machine]) / WEEK)

    # What was made: per machine, subsystem, the true steps (week, slower).
    steps = defaultdict(list)
    for m in truth["machines"]:
        if m.get("step"):
            s = m["step"]
            steps[(m["name"], s["subsystem"])].append((s["week"], s["factor"] < 1, s["factor"]))
        if m.get("rollout"):
            steps[(m["name"], "cpu")].append((rollout_week, True, None))

    def score(found):
        """found: list of (machine, subsystem, week of first run after, slower, week of last run before)."""
        hits = set()
        false = []
        for machine, subsystem, week, slower, before in found:
            true = [t for t in steps.get((machine, subsystem), []) if abs(t[0] - week) <= 1 and t[1] == slower]
            if true:
                hits.add((machine, subsystem, true[0][0]))
            else:
                false.append((machine, subsystem, week, before))
        recall = defaultdict(lambda: [0, 0])
        for (machine, subsystem), made in steps.items():
            for week, slower, factor in made:
                if factor is None:
                    continue
                size = round(abs(1 - factor) if slower else abs(1 - 1 / factor), 2)
                recall[size][1] += 1
                recall[size][0] += (machine, subsystem, week) in hits
        steady = [n for n, m in machines.items() if not m.get("step") and not m.get("rollout")]
        steady_false = [f for f in false if f[0] in set(steady)]
        # A false change in a series with no step at all whose last run
        # before or first run after is a run at half speed: that run taken
        # for a change.
        disturbed = 0
        for machine, subsystem, week, before in false:
            if (machine, subsystem) in steps:
                continue
            runs = set(machines[machine]["disturbed_runs"])  # from 1
            if week + 1 in runs or before + 1 in runs:
                disturbed += 1
                print("next to a half-speed run: %s %s, first run after at week %d, half-speed runs %s" % (
                    machine, subsystem, week, sorted(runs)), file=sys.stderr)
        return recall, len(steady), steady_false, false, disturbed

    found = []
    for c in history["changes"]:
        found.append((c["machine"], c["subsystem"], week_of(c["machine"], c["first_after"]), c["direction"] == "slower",
                      week_of(c["machine"], c["last_before"])))
    results = {"marnoscope": score(found)}
    if peer:
        peer_found = []
        series = {}
        for m in history["machines"]:
            for s in m["series"]:
                series[(m["name"], s["subsystem"])] = s
        for line in open(peer):
            name, subsystem, split, before, after = line.strip().split(",")
            # The peer's break after position `split` (1-based): its first run after is run `split`.
            peer_found.append((name, subsystem, int(split), float(after) < float(before), int(split) - 1))
        results["strucchange"] = score(peer_found)

    # The roll-out: an event of CPU, slower, its machines mostly the roll-out's, microcode named.
    rolled = {n for n, m in machines.items() if m.get("rollout")}
    event_found = False
    for e in history["events"]:
        if e["subsystem"] != "cpu" or e["direction"] != "slower":
            continue
        share = len(set(e["machines"]) & rolled) / max(1, len(rolled))
        named = any(f["field"] == "microcode" and f["p_adjusted"] is not None and f["p_adjusted"] <= history["alpha"]
                    for f in e["fields"][:1])
        if share >= 0.5 and named:
            event_found = True
    summary = {"rollout_machines": len(rolled), "rollout_found": event_found}
    for method, (recall, steady, steady_false, false, disturbed) in results.items():
        sizes = {str(k): v for k, v in sorted(recall.items())}
        summary[method] = {"recall": sizes, "steady_machines": steady, "steady_false": len(steady_false),
                           "false": len(false), "false_next_to_half_speed": disturbed}
    print(json.dumps(summary))


main()
