#!/usr/bin/python3
# The peer's answers for the comparison's statistics: reads a JSON document
# {"pairs": [{"x": [...], "y": [...]}], "p": [...], "n": [...]} on standard
# input and writes, with scipy.stats, each pair's Mann-Whitney U of x and its
# two-sided p (method="auto"), the Benjamini-Hochberg adjustment of "p" by
# its definition, and for each n the 1-based ranks of the binomial quantiles
# that bound the median's 95% interval.
import json
import sys

from scipy import stats

doc = json.load(sys.stdin)
u, p = [], []
for pair in doc["pairs"]:
    r = stats.mannwhitneyu(pair["x"], pair["y"], alternative="two-sided", method="auto")
    u.append(float(r.statistic))
    p.append(float(r.pvalue))

# Benjamini-Hochberg by its definition: the i-th smallest of m p-values
# becomes min over j >= i of m p(j) / j, at most 1.
ps = doc["p"]
m = len(ps)
ordered = sorted(ps)
bh = []
for value in ps:
    i = max(k for k in range(m) if ordered[k] == value)  # its largest rank among equals
    bh.append(min(1.0, min(m * ordered[j] / (j + 1) for j in range(i, m))))

low, high = [], []
for n in doc["n"]:
    low.append(int(stats.binom.ppf(0.025, n, 0.5)))
    high.append(int(stats.binom.ppf(0.975, n, 0.5)) + 1)

json.dump({"u": u, "p": p, "bh": bh, "low": low, "high": high}, sys.stdout)
