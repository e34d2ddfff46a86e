#!/usr/bin/python3
# score.py TRUTH.json SCREEN.json: how a fleet screen (marnoscope-report
# fleet --json) did against the simulator's truth (fleet_sim --truth).
# Prints one line: faulty machines, found (flagged slower in the subsystem
# the fault is in), flagged, flagged healthy, recall and false-flag share.
import json
import sys

truth = {m["name"]: m for m in json.load(open(sys.argv[1]))["machines"]}
screen = json.load(open(sys.argv[2]))
flagged, found, healthy = set(), set(), set()
for machine in screen["machines"]:
    for s in machine["subsystems"]:
        if s["verdict"] not in ("slower", "faster"):
            continue
        name = machine["name"]
        flagged.add(name)
        t = truth[name]
        if t["faulty"] and t["fault"] == s["subsystem"] and s["verdict"] == "slower":
            found.add(name)
        elif not t["faulty"]:
            healthy.add(name)
faulty = sum(1 for t in truth.values() if t["faulty"])
recall = len(found) / faulty if faulty else 1.0
share = len(healthy) / len(flagged) if flagged else 0.0
print(f"faulty {faulty} found {len(found)} flagged {len(flagged)} healthy_flagged {len(healthy)} "
      f"recall {recall:.4f} false_share {share:.4f}")
