#!/usr/bin/python3
"""Checks that the bars of a page's subsystem charts stand for the ratios of
the comparison.

usage: check_bars.py PAGE.html COMPARISON.json

COMPARISON.json is `marnoscope-report compare --json` of the same runs. In
each chart "<subsystem>: runs normalised to ...", the bars of run c are
the filled polygons of gnuplot's plot group c+1 that stand on the base line,
left to right one per figure that has a ratio. Each bar's height must be
the run's ratio times the base run's bar height, within one pixel.

Prints one line per problem and exits 1 if there is any; otherwise prints
how many bars it checked.
"""
import collections
import json
import re
import sys
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"
TITLES = {"cpu": "CPU", "file": "FILE", "memory": "memory", "io": "IO"}


def polygons(group):
    for p in group.iter(SVG + "polygon"):
        points = [tuple(map(float, xy.split(","))) for xy in p.get("points").split()]
        xs = [x for x, _ in points]
        ys = [y for _, y in points]
        yield min(xs), min(ys), max(ys)  # left, top, bottom


def main():
    page = ET.parse(sys.argv[1]).getroot()
    comparison = json.load(open(sys.argv[2]))
    runs = len(comparison["runs"])
    problems = []
    checked = 0
    charts = {}
    for figure in page.iter(XHTML + "figure"):
        caption = "".join(figure.find(XHTML + "figcaption").itertext())
        charts[caption.split(":")[0]] = figure.find(SVG + "svg")
    for subsystem, title in TITLES.items():
        rows = [f for f in comparison["figures"]
                if f["subsystem"] == subsystem and any("ratio" in r for r in f["runs"])]
        if not rows:
            if title in charts:
                problems.append(f"{title}: a chart without any ratio")
            continue
        svg = charts.get(title)
        if svg is None:
            problems.append(f"{title}: no chart")
            continue
        groups = {g.get("id"): list(polygons(g)) for g in svg.iter(SVG + "g")
                  if re.fullmatch(r"gnuplot_plot_\d+", g.get("id") or "")}
        # The base line: where most bars end.
        bottoms = collections.Counter(round(b, 2) for shapes in groups.values() for _, _, b in shapes)
        base_line = bottoms.most_common(1)[0][0]
        heights = []
        for c in range(runs):
            bars = sorted((left, bottom - top) for left, top, bottom in groups.get(f"gnuplot_plot_{c + 1}", [])
                          if abs(bottom - base_line) < 0.02)
            expected = [f["runs"][c].get("ratio") for f in rows]
            if len(bars) != sum(r is not None for r in expected):
                problems.append(f"{title}: run {c + 1} has {len(bars)} bars for "
                                f"{sum(r is not None for r in expected)} ratios")
                heights.append(None)
                continue
            it = iter(h for _, h in bars)
            heights.append([next(it) if r is not None else None for r in expected])
        if heights[0] is None:
            continue
        for i, f in enumerate(rows):
            unit = heights[0][i]
            for c in range(runs):
                ratio = f["runs"][c].get("ratio")
                if heights[c] is None or ratio is None:
                    continue
                checked += 1
                # The base's own bars all have ratio 1: the same height.
                if abs(heights[c][i] - ratio * unit) > 1.0 or abs(unit - heights[0][0]) > 1.0:
                    problems.append(f"{title} {f['label']} run {c + 1}: bar {heights[c][i]:.2f} px, "
                                    f"ratio {ratio:.4f} of {unit:.2f} px is {ratio * unit:.2f} px")
    for p in problems:
        print("problem:", p)
    print(f"bars_checked={checked}")
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
