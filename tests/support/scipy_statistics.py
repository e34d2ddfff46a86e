#!/usr/bin/python3
# The peer's answers for the comparison's statistics: reads a JSON document
# {"pairs": [{"x": [...], "y": [...]}], "p": [...], "n": [...]} on standard
# input and writes, with scipy.stats, each pair's Mann-Whitney U of x and its
# two-sided p (method="auto"), the Benjamini-Hochberg adjustment of "p" by
# its definition, and for each n the 1-based ranks of the binomial quantiles
# that bound the median's 95% interval. With "differences": [{"d": [...],
# "exact": bool}], each one's two-sided Wilcoxon signed-rank p (zeros
# dropped, the exact distribution or the normal approximation with continuity
# correction, as asked), and where there are at most 16 differences the 95%
# interval of their centre as R's wilcox.test gives it: the Walsh averages
# of the ranks that the signed-rank distribution gives, that distribution
# counted here by listing every subset of the ranks.
# (And, below, Student's t and the scaled MAD of the fleet screen.)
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

from itertools import combinations

def walsh_interval(d):
    n = len(d)
    sums = [sum(c) for k in range(n + 1) for c in combinations(range(1, n + 1), k)]
    total = len(sums)
    # R's qsignrank(0.025, n): the smallest q with P(V <= q) >= 0.025.
    q = 0
    while sum(1 for s in sums if s <= q) / total < 0.025:
        q += 1
    q = max(q, 1)
    walsh = sorted((d[i] + d[j]) / 2 for i in range(n) for j in range(i, n))
    return [walsh[q - 1], walsh[len(walsh) - q]]

signed_p, walsh = [], []
for case in doc.get("differences", []):
    d = case["d"]
    if all(v == 0 for v in d):
        signed_p.append(1.0)
    else:
        r = stats.wilcoxon(d, zero_method="wilcox", correction=True, alternative="two-sided",
                           method="exact" if case["exact"] else "approx")
        signed_p.append(float(r.pvalue))
    walsh.append(walsh_interval(d) if 0 < len(d) <= 16 else None)

# With "t": [[t, df], ...], Student's P(T <= t); with "mad": [[...], ...],
# each sample's median absolute deviation scaled to a normal's standard
# deviation.
t_lower = [float(stats.t.cdf(t, df)) for t, df in doc.get("t", [])]
mad = [float(stats.median_abs_deviation(x, scale="normal")) for x in doc.get("mad", [])]

# With "fisher": [[a, b, c, d], ...], Fisher's exact test of [[a, b], [c, d]],
# one-sided ("greater"), as the history's events take it.
fisher = [float(stats.fisher_exact([[a, b], [c, d]], alternative="greater")[1]) for a, b, c, d in doc.get("fisher", [])]

# With "binomial": [[k, n, p], ...], P(X >= k) for X binomial (n, p).
binomial = [float(stats.binom.sf(k - 1, n, q)) for k, n, q in doc.get("binomial", [])]

json.dump({"binomial": binomial, "u": u, "p": p, "bh": bh, "low": low, "high": high, "signed_p": signed_p, "walsh": walsh,
           "t_lower": t_lower, "mad": mad, "fisher": fisher}, sys.stdout)
