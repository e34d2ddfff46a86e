#!/usr/bin/python3
"""Checks that the strip charts of a fleet's page stand for its screen.

usage: check_strips.py PAGE.html FLEET.json

FLEET.json is `marnoscope-report fleet --json` of the same fleet. Each
screened group with a tested figure (one with p_slower) has one chart, the
figure with id "group-G", and no other group has one. In each chart:
- the y axis is logarithmic: the tick labels' distances are in proportion
  to the distances of their logarithms, within a pixel;
- each tested figure of the group is a tick of the x axis, and its strip
  holds one dot per machine tested in it: blue where its verdict is same,
  red where it is slower or faster, each at the machine's ratio and with
  its interval (the median's interval divided by the peers' median, turned
  over for a time) as a segment through the dot, within a pixel;
- every dot, whole, and every interval lies inside the plot's frame;
- the shaded band runs from 1 / (1 + threshold) to 1 + threshold (none
  where the threshold is 0);
- every machine with a red dot is named in red beside one of its red dots
  (right of it, left, above or below; its name as shown: control
  characters as "?", perhaps cut short with an ellipsis), and no other red
  text is in the plot.

Prints one line per problem and exits 1 if there is any; otherwise prints
how many charts, dots and names it checked.
"""
import json
import math
import re
import sys
import xml.etree.ElementTree as ET

from chart_frame import frame_of

XHTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"
BLUE, PALE_BLUE, RED = (31, 119, 180), (176, 207, 228), (214, 39, 40)
BAND = (227, 238, 217)
ELLIPSIS = "\u2026"

problems = []


def colour(text):
    m = re.fullmatch(r"\s*rgb\(\s*(\d+),\s*(\d+),\s*(\d+)\)\s*", text or "")
    return tuple(map(int, m.groups())) if m else None


def shown(name):
    """The name with control characters as gnuplot shows it: '?'."""
    return "".join("?" if ord(c) < 0x20 or ord(c) == 0x7F else c for c in name)


def segments(svg):
    """Every straight segment of the data plots: (colour, width, x1, y1, x2, y2)."""
    found = []
    for plot in svg.iter(SVG + "g"):
        if not re.fullmatch(r"gnuplot_plot_\d+", plot.get("id") or ""):
            continue
        for g in plot.iter(SVG + "g"):
            width = float(g.get("stroke-width") or 1)
            for path in g.findall(SVG + "path"):
                c = colour(path.get("stroke"))
                for x1, y1, x2, y2 in re.findall(r"M([\d.]+),([\d.]+)\s+L([\d.]+),([\d.]+)", path.get("d") or ""):
                    found.append((c, width) + tuple(map(float, (x1, y1, x2, y2))))
    return found


def texts(svg):
    """Every text: (text, x, y, anchor, fill)."""
    found = []
    for g in svg.iter(SVG + "g"):
        m = re.match(r"translate\(([\d.]+),([\d.]+)\)", g.get("transform") or "")
        text = g.find(SVG + "text")
        if m and text is not None:
            found.append(("".join(text.itertext()), float(m.group(1)), float(m.group(2)), g.get("text-anchor"),
                          colour(g.get("fill"))))
    return found


def check_chart(title, svg, fleet, group, expected):
    """expected: label -> [(ratio, low, high, flagged, name)]."""
    frame = frame_of(svg)
    if frame is None:
        problems.append(f"{title}: no plot frame")
        return 0, 0
    left, top, right, bottom = frame
    all_texts = texts(svg)
    ticks = {}
    for text, x, y, anchor, _ in all_texts:
        if anchor == "end" and x < left and re.fullmatch(r"[\d.]+", text):
            ticks[float(text)] = y - 3.5  # the label's baseline is below its tick
    if len(ticks) < 2:
        problems.append(f"{title}: {len(ticks)} tick labels on the y axis")
        return 0, 0
    values = sorted(ticks)
    scale = (ticks[values[0]] - ticks[values[-1]]) / math.log(values[-1] / values[0])
    for v in values:
        want = ticks[values[0]] - math.log(v / values[0]) * scale
        if abs(ticks[v] - want) > 1.0:
            problems.append(f"{title}: tick {v} at {ticks[v]:.2f} px, a log axis puts it at {want:.2f} px")

    def at(ratio):
        return ticks[values[0]] - math.log(ratio / values[0]) * scale

    strips = {}
    for text, x, y, anchor, _ in all_texts:
        if y > bottom and text in expected:
            strips[text] = x
    # Rotated tick labels end at their tick; the others centre on it.
    missing = [label for label in expected if label not in strips]
    if missing:
        problems.append(f"{title}: no strip for {missing}")
    extra = [t for t, x, y, a, _ in all_texts if y > bottom and re.match(r"(CPU|FILE|MEM|IO)\.", t) and t not in expected]
    if extra:
        problems.append(f"{title}: strips {extra} for figures that were not tested in group {group}")

    segs = segments(svg)
    dots = [(c, (x1 + x2) / 2, (y1 + y2) / 2, w) for c, w, x1, y1, x2, y2 in segs
            if c in (BLUE, RED) and w >= 3 and abs(x1 - x2) < 0.02 and abs(y1 - y2) < 1.5]
    bars = [(c, x1, min(y1, y2), max(y1, y2)) for c, w, x1, y1, x2, y2 in segs
            if (c == PALE_BLUE or (c == RED and w < 3)) and abs(x1 - x2) < 0.02]
    for c, x, y, w in dots:
        r = w / 2
        if x - r < left - 0.5 or x + r > right + 0.5 or y - r < top - 0.5 or y + r > bottom + 0.5:
            problems.append(f"{title}: a dot at ({x:.2f}, {y:.2f}) is not inside the plot {frame}")
    for c, x, y1, y2 in bars:
        if x < left - 0.5 or x > right + 0.5 or y1 < top - 0.5 or y2 > bottom + 0.5:
            problems.append(f"{title}: an interval at x {x:.2f} from {y1:.2f} to {y2:.2f} is not inside the plot {frame}")

    # Each strip's dots: the nearest strip's by x, matched to its machines.
    centres = sorted((x, label) for label, x in strips.items())
    spacing = (centres[1][0] - centres[0][0]) if len(centres) > 1 else (right - left)
    checked = 0
    red_dots = {}
    for c, x, y, w in dots:
        label = min(centres, key=lambda cx: abs(cx[0] - x))[1] if centres else None
        if label is None or abs(strips[label] - x) > spacing / 2:
            problems.append(f"{title}: a dot at ({x:.2f}, {y:.2f}) in no strip")
            continue
        bar = [(b1, b2) for bc, bx, b1, b2 in bars if abs(bx - x) < 0.02 and bc == (RED if c == RED else PALE_BLUE)]
        low_px, high_px = bar[0] if bar else (y, y)
        match = None
        for i, (ratio, low, high, flagged, name) in enumerate(expected[label]):
            if flagged != (c == RED) or abs(at(ratio) - y) > 1.0:
                continue
            if abs(at(high) - low_px) > 1.0 or abs(at(low) - high_px) > 1.0:
                continue
            match = i
            break
        if match is None:
            problems.append(f"{title} {label}: a {'red' if c == RED else 'blue'} dot at ratio "
                            f"{math.exp((ticks[values[0]] - y) / scale) * values[0]:.4f} with an interval from "
                            f"{low_px:.2f} to {high_px:.2f} px stands for no machine")
            continue
        entry = expected[label].pop(match)
        checked += 1
        if entry[3]:
            red_dots.setdefault(entry[4], []).append((x, y))
    for label, rest in expected.items():
        for ratio, low, high, flagged, name in rest:
            problems.append(f"{title} {label}: no {'red' if flagged else 'blue'} dot for {name!r} at ratio {ratio:.4f}")

    band = [p for p in svg.iter(SVG + "polygon") if colour(p.get("fill")) == BAND]
    in_plot = []
    for p in band:
        points = [tuple(map(float, xy.split(","))) for xy in p.get("points").split()]
        ys = [py for _, py in points]
        if min(ys) >= top - 0.5:
            in_plot.append((min(ys), max(ys)))
    t = fleet["threshold"]
    if t > 0:
        want = (at(1 + t), at(1 / (1 + t)))
        if not any(abs(a - want[0]) < 1.0 and abs(b - want[1]) < 1.0 for a, b in in_plot):
            problems.append(f"{title}: no band from {want[0]:.2f} to {want[1]:.2f} px (ratios {1 / (1 + t):.4f} "
                            f"to {1 + t:.4f}); bands at {in_plot}")
    elif in_plot:
        problems.append(f"{title}: a band where the threshold is 0")

    names = 0
    reds = [(text, x, y, anchor) for text, x, y, anchor, fill in all_texts if fill == RED and y > top and y < bottom]
    for name, places in red_dots.items():
        whole = shown(name)
        beside = []
        for text, x, y, anchor in reds:
            cut = text[:-1] if text.endswith(ELLIPSIS) else text
            if not whole.startswith(cut) or (cut != whole and len(cut) < 16):
                continue
            for dx, dy in places:
                # The baseline sits a third of the font below the middle of
                # the text, which starts just right of the dot, ends just
                # left of it, or stands just above or below it.
                if anchor == "middle":
                    near = abs(x - dx) < 2 and 6 < abs(y - 3.5 - dy) < 18
                else:
                    side = x - dx if anchor == "start" else dx - x
                    near = abs(y - dy - 3.5) < 4 and 0 < side < 14
                if near:
                    beside.append(text)
        if beside:
            names += 1
        else:
            problems.append(f"{title}: {name!r} has red dots but no red name beside one")
    for text, x, y, anchor in reds:
        if not any(shown(n).startswith(text.rstrip(ELLIPSIS)) for n in red_dots):
            problems.append(f"{title}: red text {text!r} names no machine with a red dot")
    return checked, names


def main():
    page = ET.parse(sys.argv[1]).getroot()
    fleet = json.load(open(sys.argv[2]))
    charts = {}
    for figure in page.iter(XHTML + "figure"):
        if figure.get("id"):
            charts[figure.get("id")] = figure
    expected_groups = {}
    for m in fleet["machines"]:
        for f in m["figures"]:
            if f["p_slower"] is None or f["ratio"] is None:
                continue
            group = fleet["groups"][f["group"]]
            if group["too_few_peers"]:
                continue
            peers, interval = f["peer_median"], f["interval"]
            low, high = (interval["low"] / peers, interval["high"] / peers) if f["higher_is_better"] else (
                peers / interval["high"], peers / interval["low"])
            strips = expected_groups.setdefault(f["group"], {})
            strips.setdefault(f["label"], []).append(
                (f["ratio"], low, high, f["verdict"] in ("slower", "faster"), m["name"]))
    for g in range(len(fleet["groups"])):
        if g not in expected_groups and f"group-{g}" in charts:
            problems.append(f"group {g} has a chart but no tested figure or too few peers")
    total_dots = total_names = 0
    for g, expected in sorted(expected_groups.items()):
        figure = charts.get(f"group-{g}")
        if figure is None:
            problems.append(f"group {g}: no chart")
            continue
        svg = figure.find(SVG + "svg")
        dots, names = check_chart(f"group {g}", svg, fleet, g, expected)
        total_dots += dots
        total_names += names
    for p in problems:
        print("problem:", p)
    print(f"charts_checked={len(expected_groups)} dots_checked={total_dots} names_checked={total_names}")
    return 1 if problems or not expected_groups else 0


if __name__ == "__main__":
    sys.exit(main())
