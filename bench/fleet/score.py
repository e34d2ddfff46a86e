#!/usr/bin/python3
# score.py TRUTH.json SCREEN.txt: how a fleet screen (marnoscope-report
# fleet, its text) did against the simulator's truth (fleet_sim --truth).
# The text names each flagged machine under its subsystem's heading
# ("memory:"), one line "  NAME: slower in ..." each. Prints one line:
# faulty machines, found (flagged slower in the subsystem the fault is
# in), flagged, flagged healthy, recall and false-flag share.
import json
import re
import sys

truth = {m["name"]: m for m in json.load(open(sys.argv[1]))["machines"]}
flagged, found, healthy = set(), set(), set()
subsystem = None
for line in open(sys.argv[2]):
    heading = re.match(r"^(cpu|file|memory|io):$", line)
    if heading:
        subsystem = heading.group(1)
        continue
    if line.startswith("Groups:"):
        break
    flag = re.match(r"^  (\S+): (slower|faster) in ", line)
    if not flag or subsystem is None:
        continue
    name, verdict = flag.groups()
    flagged.add(name)
    t = truth[name]
    if t["faulty"] and t["fault"] == subsystem and verdict == "slower":
        found.add(name)
    elif not t["faulty"]:
        healthy.add(name)
faulty = sum(1 for t in truth.values() if t["faulty"])
recall = len(found) / faulty if faulty else 1.0
share = len(healthy) / len(flagged) if flagged else 0.0
print(f"faulty {faulty} found {len(found)} flagged {len(flagged)} healthy_flagged {len(healthy)} "
      f"recall {recall:.4f} false_share {share:.4f}")
