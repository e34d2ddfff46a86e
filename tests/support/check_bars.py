#!/usr/bin/python3
"""Checks that the bars of a page's ratio charts stand for the comparison.

usage: check_bars.py PAGE.html COMPARISON.json

COMPARISON.json is `marnoscope-report compare --json` of the same sets. In
each chart "<subsystem>: sets normalised to ...":
- the y axis is logarithmic: 1 is a tick, and every tick label stands
  where a log scale through the outer two puts it, within a pixel;
- the axis holds every bar and interval, and reaches 0.8 and 1.25 at least;
- set c's bars (the polygons of its colour, solid, or its pale colour) stand
  left to right one per figure that has a ratio, each from the line of 1 to
  the ratio on that axis, within a pixel;
- a bar is pale exactly where its verdict is "same" or "too_few";
- each bar with a ratio interval at least 2 pixels long has an error bar: a vertical segment at
  its centre from the interval's low to its high end, within a pixel.

Prints one line per problem and exits 1 if there is any; otherwise prints
how many bars and error bars it checked and how many were pale.
"""
import json
import math
import re
import sys
import xml.etree.ElementTree as ET

from chart_frame import frame_of

XHTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"
TITLES = {"cpu": "CPU", "file": "FILE", "memory": "memory", "io": "IO"}
COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#17becf"]


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def pale(colour):
    return tuple(c + (255 - c) * 13 // 20 for c in colour)


def fill_of(polygon):
    m = re.fullmatch(r"\s*rgb\(\s*(\d+),\s*(\d+),\s*(\d+)\)\s*", polygon.get("fill") or "")
    return tuple(map(int, m.groups())) if m else None


def ticks(svg):
    """The y tick labels: text -> y, from the right-aligned labels left of the plot."""
    found = {}
    for g in svg.iter(SVG + "g"):
        if g.get("text-anchor") != "end":
            continue
        m = re.match(r"translate\(([\d.]+),([\d.]+)\)", g.get("transform") or "")
        text = g.find(SVG + "text")
        if m and text is not None and text.text and re.fullmatch(r"[\d.]+", text.text):
            found[text.text] = float(m.group(2)) - 3.5  # the label's baseline is below the tick
    return found


def main():
    page = ET.parse(sys.argv[1]).getroot()
    comparison = json.load(open(sys.argv[2]))
    sets = len(comparison["sets"])
    problems = []
    checked = errors_checked = pale_bars = 0
    charts = {}
    for figure in page.iter(XHTML + "figure"):
        caption = "".join(figure.find(XHTML + "figcaption").itertext())
        if ": sets normalised to " in caption:
            charts[caption.split(":")[0]] = figure.find(SVG + "svg")
    for subsystem, title in TITLES.items():
        rows = [f for f in comparison["figures"]
                if f["subsystem"] == subsystem and any(v.get("ratio") is not None for v in f["sets"][1:])]
        svg = charts.get(title)
        if not rows:
            if svg is not None:
                problems.append(f"{title}: a chart without any ratio")
            continue
        if svg is None:
            problems.append(f"{title}: no chart")
            continue
        y = ticks(svg)
        if "1" not in y or len(y) < 3:
            problems.append(f"{title}: tick labels {sorted(y)} lack 1 or have fewer than three")
            continue
        low, high = min(y, key=float), max(y, key=float)
        per_log2 = (y[low] - y[high]) / (math.log2(float(high)) - math.log2(float(low)))
        for label in y:
            want = y[low] - (math.log2(float(label)) - math.log2(float(low))) * per_log2
            if abs(y[label] - want) > 1.0:
                problems.append(f"{title}: tick label {label} at {y[label]:.2f} px, a log scale puts it at {want:.2f}")
        if float(low) > 0.8 or float(high) < 1.25:
            problems.append(f"{title}: the axis from {low} to {high} is tighter than 0.8 to 1.25")
        values = [v for f in rows for v in f["sets"][1:] if v.get("ratio") is not None]
        lowest = min(min([v["ratio"]] + list(v.get("ratio_interval") or [])) for v in values)
        highest = max(max([v["ratio"]] + list(v.get("ratio_interval") or [])) for v in values)
        # As the chart takes a value a rounding away from a tick (a relative
        # 1e-9) to be on it: a ratio of 0.4999999999 stands on the tick 0.5.
        if lowest < float(low) * (1 - 1e-9) or highest > float(high) * (1 + 1e-9):
            problems.append(f"{title}: ratios and intervals from {lowest:.12g} to {highest:.12g} outside the axis "
                            f"from {low} to {high}")

        def at(ratio):
            return y["1"] - math.log2(ratio) * per_log2

        plot_top = min(y.values()) - 1
        _, _, plot_right, plot_bottom = frame_of(svg) or (0, 0, float("inf"), float("inf"))
        polygons = []
        for g in svg.iter(SVG + "g"):
            if not re.fullmatch(r"gnuplot_plot_\d+", g.get("id") or ""):
                continue
            for p in g.iter(SVG + "polygon"):
                points = [tuple(map(float, xy.split(","))) for xy in p.get("points").split()]
                xs = [px for px, _ in points]
                ys = [py for _, py in points]
                if min(ys) < plot_top or min(xs) > plot_right or min(ys) > plot_bottom:  # the key's sample boxes
                    continue
                polygons.append(((min(xs) + max(xs)) / 2, min(ys), max(ys), fill_of(p)))
        segments = []
        for g in svg.iter(SVG + "g"):
            if not re.fullmatch(r"gnuplot_plot_\d+", g.get("id") or ""):
                continue
            for path in g.iter(SVG + "path"):
                for x1, y1, x2, y2 in re.findall(r"M([\d.]+),([\d.]+)\s+L([\d.]+),([\d.]+)", path.get("d") or ""):
                    x1, y1, x2, y2 = map(float, (x1, y1, x2, y2))
                    if abs(x1 - x2) < 0.02 and abs(y1 - y2) > 0.5 and min(y1, y2) >= plot_top and x1 < plot_right and min(y1, y2) < plot_bottom:
                        segments.append((x1, min(y1, y2), max(y1, y2)))
        for c in range(1, sets):
            solid, faded = rgb(COLOURS[c % len(COLOURS)]), pale(rgb(COLOURS[c % len(COLOURS)]))
            bars = sorted(b for b in polygons if b[3] in (solid, faded))
            expected = [f for f in rows if f["sets"][c].get("ratio") is not None]
            if len(bars) != len(expected):
                problems.append(f"{title}: set {c + 1} has {len(bars)} bars for {len(expected)} ratios")
                continue
            for (x, top, bottom, fill), f in zip(bars, expected):
                v = f["sets"][c]
                ratio = v["ratio"]
                checked += 1
                want_top, want_bottom = sorted((at(1), at(ratio)))
                if abs(top - want_top) > 1.0 or abs(bottom - want_bottom) > 1.0:
                    problems.append(f"{title} {f['label']} set {c + 1}: bar {top:.2f} to {bottom:.2f} px, "
                                    f"ratio {ratio:.4f} is {want_top:.2f} to {want_bottom:.2f} px")
                is_pale = fill == faded
                pale_bars += is_pale
                if is_pale != (v["verdict"] in ("same", "too_few")):
                    problems.append(f"{title} {f['label']} set {c + 1}: verdict {v['verdict']}, "
                                    f"{'pale' if is_pale else 'solid'} bar")
                interval = v.get("ratio_interval")
                if interval is None or interval[0] == interval[1]:
                    continue
                lo, hi = sorted((at(interval[1]), at(interval[0])))
                if hi - lo < 2:  # too short to see, or to tell from its caps
                    continue
                errors_checked += 1
                if not any(abs(sx - x) < 1.0 and abs(st - lo) < 1.0 and abs(sb - hi) < 1.0
                           for sx, st, sb in segments):
                    problems.append(f"{title} {f['label']} set {c + 1}: no error bar at x {x:.2f} "
                                    f"from {lo:.2f} to {hi:.2f} px")
    for p in problems:
        print("problem:", p)
    print(f"bars_checked={checked} error_bars_checked={errors_checked} pale_bars={pale_bars}")
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
