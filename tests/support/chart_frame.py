"""The plot's frame in a chart that gnuplot drew as SVG, for the checks of charts."""
import re

SVG = "{http://www.w3.org/2000/svg}"


def frame_of(svg):
    """The plot's frame (left, top, right, bottom): the largest closed rectangle drawn in black."""
    best = None
    for path in svg.iter(SVG + "path"):
        m = re.fullmatch(r"\s*M([\d.]+),([\d.]+) L([\d.]+),([\d.]+) L([\d.]+),([\d.]+) L([\d.]+),([\d.]+) "
                         r"L([\d.]+),([\d.]+) Z\s*", path.get("d") or "")
        if not m or path.get("stroke") != "black":
            continue
        v = list(map(float, m.groups()))
        xs, ys = v[0::2], v[1::2]
        box = (min(xs), min(ys), max(xs), max(ys))
        if best is None or (box[2] - box[0]) * (box[3] - box[1]) > (best[2] - best[0]) * (best[3] - best[1]):
            best = box
    return best
