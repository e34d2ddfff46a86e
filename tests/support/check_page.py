#!/usr/bin/python3
"""Checks a page of marnoscope-report html (or fleet --html) as a browser
showed it.

usage: check_page.py [--least N] PAGE.html [SCREENSHOT.png NETLOG.json]

- the markup is well-formed XML and, read as HTML, every element is closed
  in order; it has no script element and nothing that loads a resource;
- Chromium's network log holds no request made for the page;
- in the screenshot, each chart's frame holds at least N pixels (1000
  unless given: a bar chart's bars; a strip chart's dots are smaller)
  drawn in the charts' colours or their pale forms (bars of no clear
  difference, intervals), not background alone; how many pixels of each
  chart are pale is printed, and how many are the red of flagged machines.

It also prints the texts drawn in that red in each chart's markup, as one
JSON list per chart on a line of its own (red_texts=...).

Prints one line per problem and exits 1 if there is any; prints what it
measured otherwise.
"""
import html.parser
import json
import re
import sys
import xml.dom.minidom

FRAME = (0x5B, 0x6B, 0x7B)  # figure.chart's border
BAR_COLOURS = {(0x1F, 0x77, 0xB4), (0xFF, 0x7F, 0x0E), (0x2C, 0xA0, 0x2C), (0xD6, 0x27, 0x28),
               (0x94, 0x67, 0xBD), (0x8C, 0x56, 0x4B), (0xE3, 0x77, 0xC2), (0x17, 0xBE, 0xCF)}
# Bars of no clear difference: each colour two thirds of the way to white.
PALE_COLOURS = {tuple(c + (255 - c) * 13 // 20 for c in colour) for colour in BAR_COLOURS}
RED = (0xD6, 0x27, 0x28)  # the flagged machines of a fleet's strip charts
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
LOADING = {"script", "img", "iframe", "object", "embed", "link", "audio", "video", "source", "image",
           "foreignobject"}

problems = []


class Strict(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.charts = 0
        self.scripts = 0
        self.red_texts = []  # per chart: the texts drawn in RED
        self.red_depth = None  # the depth of the open element that fills with RED

    def attributes(self, tag, attrs):
        for name, value in attrs:
            value = value or ""
            if name in ("src", "srcset", "data", "action", "formaction", "poster"):
                problems.append(f"<{tag}> has {name}={value!r}")
            if name.endswith("href") and not value.startswith("#"):
                problems.append(f"<{tag}> links out: {name}={value!r}")
            if name.startswith("on"):
                problems.append(f"<{tag}> has an event handler {name}")
            if name == "style" and "url(" in value:
                problems.append(f"<{tag}> style loads {value!r}")
            if tag == "figure" and name == "class" and "chart" in value.split():
                self.charts += 1
                self.red_texts.append([])
        if tag == "script":
            self.scripts += 1
        if tag in LOADING:
            problems.append(f"a <{tag}> element")

    def handle_starttag(self, tag, attrs):
        self.attributes(tag, attrs)
        fill = dict(attrs).get("fill") or ""
        if self.red_depth is None and tag not in VOID and re.fullmatch(r"rgb\(\s*214,\s*39,\s*40\)", fill):
            self.red_depth = len(self.stack)
        if tag not in VOID:
            self.stack.append((tag, self.getpos()))

    def handle_startendtag(self, tag, attrs):
        self.attributes(tag, attrs)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1][0] != tag:
            problems.append(f"line {self.getpos()[0]}: </{tag}> closes "
                            f"{'<' + self.stack[-1][0] + '>' if self.stack else 'nothing'}")
            return
        self.stack.pop()
        if self.red_depth is not None and len(self.stack) <= self.red_depth:
            self.red_depth = None

    def handle_data(self, data):
        if self.red_depth is not None and self.stack and self.stack[-1][0] == "text" and self.red_texts:
            self.red_texts[-1].append(data)
        if self.stack and self.stack[-1][0] == "style" and ("url(" in data or "@import" in data):
            problems.append("the style sheet loads something")


def check_markup(path):
    text = open(path, encoding="utf-8").read()
    try:
        xml.dom.minidom.parseString(text.encode("utf-8"))
    except Exception as e:  # noqa: BLE001 - any parse error is the finding
        problems.append(f"not well-formed: {e}")
    parser = Strict()
    parser.feed(text)
    parser.close()
    for tag, (line, _) in parser.stack:
        problems.append(f"<{tag}> from line {line} is never closed")
    if parser.scripts:
        problems.append(f"{parser.scripts} <script> elements")
    if not re.search(r"Content-Security-Policy\" content=\"default-src 'none'", text):
        problems.append("no content security policy that forbids loading")
    return parser.charts, parser.red_texts


def check_network_log(path):
    log = json.load(open(path))
    names = {v: k for k, v in log["constants"]["logEventTypes"].items()}
    requests = 0
    for event in log["events"]:
        if names.get(event["type"]) != "URL_REQUEST_START_JOB":
            continue
        params = event.get("params", {})
        if "url" not in params:  # the end of a request already counted
            continue
        requests += 1
        # The browser's own background requests have no origin; the page's
        # come from its file:// origin.
        if params.get("initiator") != "not an origin" or "file:" in params.get("network_isolation_key", ""):
            problems.append(f"the page requested {params.get('url')}")
    return requests


def frames(image):
    """The chart frames: rectangles whose top and bottom rows are long runs
    of the frame colour. Returns (left, top, right, bottom) boxes."""
    width, height = image.size
    data = image.tobytes()
    pattern = bytes(FRAME) * 200
    runs = {}  # left x -> list of rows with a long run starting there
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        at = row.find(pattern)
        while at != -1:
            if at % 3:
                at = row.find(pattern, at + 1)
                continue
            end = at
            while end + 3 <= len(row) and row[end:end + 3] == bytes(FRAME):
                end += 3
            runs.setdefault(at // 3, []).append((y, end // 3))
            at = row.find(pattern, end)
    boxes = []
    for left, rows in runs.items():
        edges = []  # consecutive rows make one edge
        for y, right in rows:
            if edges and y - edges[-1][1] <= 1:
                edges[-1][1] = y
            else:
                edges.append([y, y, right])
        for top, bottom in zip(edges[0::2], edges[1::2]):
            boxes.append((left, top[1] + 1, top[2], bottom[0]))
    return sorted(boxes, key=lambda b: (b[1], b[0]))


pale_counts = []
red_counts = []


def check_screenshot(path, charts, least):
    from PIL import Image
    image = Image.open(path).convert("RGB")
    boxes = frames(image)
    if len(boxes) != charts:
        problems.append(f"{charts} charts in the page, {len(boxes)} chart frames in the screenshot")
    counts = []
    for n, (left, top, right, bottom) in enumerate(boxes):
        # Below the key: the plot area with its bars.
        area = image.crop((left, top + (bottom - top) // 4, right, bottom))
        colours = area.getcolors(maxcolors=1 << 22) or []
        solid = sum(count for count, colour in colours if colour in BAR_COLOURS)
        pale = sum(count for count, colour in colours if colour in PALE_COLOURS)
        bars = solid + pale
        counts.append(bars)
        pale_counts.append(pale)
        whole = image.crop((left, top, right, bottom)).getcolors(maxcolors=1 << 22) or []
        red_counts.append(sum(count for count, colour in whole if colour == RED))
        if bars < least:
            problems.append(f"chart {n + 1} at ({left},{top}): {bars} pixels of bars, background alone")
    return counts


def main():
    args = sys.argv[1:]
    least = 1000
    if args[:1] == ["--least"]:
        least = int(args[1])
        args = args[2:]
    page = args[0]
    charts, red_texts = check_markup(page)
    report = [f"charts={charts}"]
    if len(args) > 2:
        report.append(f"bar_pixels={check_screenshot(args[1], charts, least)}")
        report.append(f"pale_pixels={pale_counts}")
        report.append(f"red_pixels={red_counts}")
        report.append(f"browser_requests={check_network_log(args[2])}")
    for p in problems:
        print("problem:", p)
    print(" ".join(report))
    print("red_texts=" + json.dumps(red_texts))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
