#!/usr/bin/python3
"""Checks that every chart of a page, or a chart of `plot`, holds what it draws.

usage: check_charts.py PAGE.html|CHART.svg [COMPARISON.json]

- In every chart, each drawn value lies inside the plot's frame: every bar,
  interval and line of the plots within it, clear of its top edge (a bar
  that gnuplot cut off at the top of its axis ends on that edge), every
  point's centre within it. What stands wholly beside, above or under the
  frame is the key's.
- With COMPARISON.json (`marnoscope-report compare --json` of the same
  sets, one sample per run), each chart "<subsystem>: every run of each
  set ..." has, at each figure, one point of each set's colour per run of
  the set that has the figure.

Prints one line per problem and exits 1 if there is any; otherwise prints
how many charts, drawn values and points it checked.
"""
import json
import re
import sys
import xml.etree.ElementTree as ET

from chart_frame import frame_of

XHTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"
XLINK = "{http://www.w3.org/1999/xlink}"
COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#17becf"]
TITLES = {"cpu": "CPU", "file": "FILE", "memory": "memory", "io": "IO"}
NUMBER = r"-?[\d.]+(?:e-?\d+)?"

problems = []


def rgb(text):
    m = re.fullmatch(r"\s*rgb\(\s*(\d+),\s*(\d+),\s*(\d+)\)\s*", text or "")
    return "#%02x%02x%02x" % tuple(map(int, m.groups())) if m else None


def drawn(svg):
    """What the plots draw: (kind, colour, left, top, right, bottom); a point is its centre."""
    found = []
    for plot in svg.iter(SVG + "g"):
        if not re.fullmatch(r"gnuplot_plot_\d+", plot.get("id") or ""):
            continue
        for e in plot.iter():
            if e.tag == SVG + "polygon":
                v = [float(n) for n in re.findall(NUMBER, e.get("points") or "")]
                found.append(("bar", None, min(v[0::2]), min(v[1::2]), max(v[0::2]), max(v[1::2])))
            elif e.tag == SVG + "path":
                v = [float(n) for n in re.findall(NUMBER, e.get("d") or "")]
                if len(v) >= 4:
                    found.append(("line", None, min(v[0::2]), min(v[1::2]), max(v[0::2]), max(v[1::2])))
            elif e.tag == SVG + "use":
                m = re.match(r"translate\((" + NUMBER + r"),(" + NUMBER + r")\)", e.get("transform") or "")
                if m:
                    x, y = float(m.group(1)), float(m.group(2))
                    found.append(("point", rgb(e.get("color")), x, y, x, y))
    return found


def check_bounds(name, svg):
    frame = frame_of(svg)
    if frame is None:
        problems.append(f"{name}: no plot frame")
        return 0, []
    left, top, right, bottom = frame
    inside, points = 0, []
    for kind, colour, l, t, r, b in drawn(svg):
        if l > right + 0.5 or b < top - 0.5 or t > bottom + 0.5:  # the key, beside, above or under the plot
            continue
        inside += 1
        if l < left - 0.5 or r > right + 0.5 or b > bottom + 0.5 or t < top + (0 if kind == "point" else 0.5):
            problems.append(f"{name}: a {kind} from ({l:.2f},{t:.2f}) to ({r:.2f},{b:.2f}) is not inside the "
                            f"frame ({left:.2f},{top:.2f}) to ({right:.2f},{bottom:.2f})")
        if kind == "point":
            points.append((colour, l))
    return inside, points


def x_ticks(svg):
    """The x tick labels: text -> x, from the rotated labels under the frame (the key's are upright)."""
    frame = frame_of(svg)
    found = {}
    for g in svg.iter(SVG + "g"):
        m = re.match(r"translate\(([\d.]+),([\d.]+)\)", g.get("transform") or "")
        text = g.find(SVG + "text")
        if (m and "rotate(" in g.get("transform") and text is not None and text.text and frame
                and float(m.group(2)) > frame[3] and frame[0] <= float(m.group(1)) <= frame[2]):
            found[text.text] = float(m.group(1))
    return found


def check_points(name, svg, points, comparison, subsystem):
    ticks = x_ticks(svg)
    checked = 0
    for figure in comparison["figures"]:
        if figure["subsystem"] != subsystem or figure["sets"][0].get("median") is None:
            continue
        x = ticks.get(figure["label"])
        if x is None:
            problems.append(f"{name}: no tick for {figure['label']}")
            continue
        for c, value in enumerate(figure["sets"]):
            colour = COLOURS[c % len(COLOURS)]
            near = [p for p in points if p[0] == colour and
                    min(ticks.values(), key=lambda t: abs(t - p[1])) == x]
            want = value.get("n", 0)
            checked += len(near)
            if len(near) != want:
                problems.append(f"{name} {figure['label']} set {c + 1}: {len(near)} points for {want} runs")
    return checked


def main():
    root = ET.parse(sys.argv[1]).getroot()
    comparison = json.load(open(sys.argv[2])) if len(sys.argv) > 2 else None
    charts = []
    if root.tag == SVG + "svg":
        charts.append(("chart", root))
    for figure in root.iter(XHTML + "figure"):
        charts.append(("".join(figure.find(XHTML + "figcaption").itertext()), figure.find(SVG + "svg")))
    values = points_checked = 0
    for name, svg in charts:
        inside, points = check_bounds(name, svg)
        values += inside
        if comparison is not None and ": every run of each set" in name:
            subsystem = next(k for k, v in TITLES.items() if name.startswith(v + ":"))
            points_checked += check_points(name, svg, points, comparison, subsystem)
    for p in problems:
        print("problem:", p)
    print(f"charts={len(charts)} values_checked={values} points_checked={points_checked}")
    return 1 if problems or values == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
