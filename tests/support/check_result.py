#!/usr/bin/python3
"""Checks one marnoscope-report JSON document against its result file.

    check_result.py SCHEMA RESULT_FILE JSON_FILE

The document must be valid against the JSON Schema (python3-jsonschema), and
must hold every number of every line of the result file, read here from the
line's own text: the number, its unit (from the words around it) and its
line. The derived figures and the medians are recomputed from the printed
numbers. Prints what is wrong and exits 1; prints nothing and exits 0 when
all holds.
"""
import json
import re
import statistics
import sys

import jsonschema

NUMBER = re.compile(r"-?\d+(?:\.\d+)?")
problems = []


def problem(text):
    problems.append(text)


def unit_of(line, match, position, name):
    """The unit a number has, judged from the text around it."""
    after = line[match.end():]
    before = line[:match.start()]
    if after.startswith("mS)"):
        return "ms/read"
    if after.startswith(" kB/sec"):
        return "kB/s"
    if after.startswith(" MB/sec"):
        return "MB/s"
    if before.endswith("(Error "):
        return "count"
    if before.endswith("["):
        return "index"
    if name in ("Elap1", "Elap2"):
        return "ticks"
    if name == "cpuflags":
        return "mask"
    if position == 1 and (name == "CPU.t2" or name.startswith("FILE.")):
        return "count"
    return "ms"


def check_stream_lines(lines, doc):
    by_line = {}
    for f in doc["figures"]:
        by_line.setdefault(f["line"], []).append(f)
    failures = {f["line"]: f for f in doc["failures"]}
    seen = 0
    for number, raw in enumerate(lines, 1):
        line = raw
        if line.startswith("ERROR. Unable to allocate memory"):
            if number not in failures:
                problem(f"line {number}: the allocation failure is not in the failures")
            line = line[len("ERROR. Unable to allocate memory"):]
        if not line or line.startswith("Marnoscope: "):
            continue
        gle = re.search(r"gle=(-?\d+)$", line)
        if gle or " FAIL " in line:
            f = failures.get(number)
            if f is None or (gle and f.get("gle") != int(gle.group(1))):
                problem(f"line {number}: {line!r}: no failure with its code in the document")
            continue
        if line.startswith("Pass #"):
            m = re.fullmatch(r"Pass #(-?\d+), Elap1=(-?\d+)  Elap2=(-?\d+)", line)
            if not m:
                problem(f"line {number}: {line!r} is no pass line")
                continue
            pass_number, elap1, elap2 = (int(x) for x in m.groups())
            got = by_line.get(number, [])
            want = [("Elap1", elap1), ("Elap2", elap2)]
            if [(f["name"], f["value"]) for f in got] != want or any(
                    f["repetition"] != pass_number or f["unit"] != "ticks" for f in got):
                problem(f"line {number}: {line!r}: document has {got}")
            seen += len(got)
            continue
        got = by_line.get(number, [])
        if not got:
            problem(f"line {number}: {line!r}: no figure in the document")
            continue
        name = got[0]["name"]
        if not line.startswith(name):
            problem(f"line {number}: {line!r} does not start with the figure's name {name!r}")
            continue
        matches = list(NUMBER.finditer(line, len(name)))
        want = [(float(m.group()), unit_of(line, m, i, name)) for i, m in enumerate(matches)]
        have = [(float(f["value"]), f["unit"]) for f in got]
        if want != have:
            problem(f"line {number}: {line!r}: printed {want}, document {have}")
        if any(f["name"] != name for f in got):
            problem(f"line {number}: figures of different names: {got}")
        seen += len(got)
    if seen != len(doc["figures"]):
        problem(f"the document has {len(doc['figures'])} figures, the lines {seen}")


def check_cpuid_lines(lines, doc):
    report = doc.get("cpuid")
    if report is None:
        problem("no cpuid section in the document of a CPUID report")
        return
    leaves = {l["line"]: l for l in report["basic_leaves"] + report["extended_leaves"]}
    count = 0
    for number, line in enumerate(lines, 1):
        m = re.fullmatch(r"#(\w+?)(?:\((\d+)\))?, EAX=(\w{8}) EBX=(\w{8}) ECX=(\w{8}) EDX=(\w{8})", line)
        if m:
            count += 1
            leaf = leaves.get(number)
            extended = m.group(2) is not None
            want = [int(m.group(1), 16 if extended else 10)] + [int(m.group(i), 16) for i in range(3, 7)]
            if leaf is None or [leaf[k] for k in ("leaf", "eax", "ebx", "ecx", "edx")] != want:
                problem(f"line {number}: {line!r}: document has {leaf}")
            continue
        m = re.fullmatch(r"MaxMask=(-?\d+)", line)
        if m and report.get("max_basic_leaf") != int(m.group(1)):
            problem(f"line {number}: {line!r}: max_basic_leaf {report.get('max_basic_leaf')}")
        m = re.fullmatch(r"MaxMaskE=(-?\d+)", line)
        if m and report.get("extended_count") != int(m.group(1)):
            problem(f"line {number}: {line!r}: extended_count {report.get('extended_count')}")
        m = re.fullmatch(r" BrandIndex=(\w+), CFlush Line Size=(\d+), MaxAddressId=(\d+), Initial APID Id=(\w+)", line)
        if m and [report.get(k) for k in ("brand_index", "clflush_line_size", "max_address_id", "initial_apic_id")] != [
                int(m.group(1), 16), int(m.group(2)), int(m.group(3)), int(m.group(4), 16)]:
            problem(f"line {number}: {line!r}: document differs")
        m = re.fullmatch(r"CacheLineSize=(\d+) L2CacheSize=(\d+)K L2 Associativity=(\w+) \((.*)\)", line)
        if m:
            l2 = report.get("l2_cache", {})
            if [l2.get(k) for k in ("line_size", "size_kib", "associativity", "associativity_name")] != [
                    int(m.group(1)), int(m.group(2)), int(m.group(3), 16), m.group(4)]:
                problem(f"line {number}: {line!r}: l2_cache {l2}")
        if line.startswith("Brand String: ") and report.get("brand_string") != line[len("Brand String: "):]:
            problem(f"line {number}: brand string {report.get('brand_string')!r}")
        for key, prefix in (("features1", "Features(1):"), ("features2", "Features(2):"),
                            ("features3", "Features(3):")):
            if line.startswith(prefix) and report.get(key) != line[len(prefix):].split():
                problem(f"line {number}: {key} {report.get(key)!r}")
    if count != len(leaves):
        problem(f"{count} leaf lines, {len(leaves)} leaves in the document")


def check_derived(doc):
    want = []
    figures = doc["figures"]
    for i, f in enumerate(figures):
        if f["unit"] != "ms" or f["value"] <= 0:
            continue
        seconds = f["value"] / 1000
        if f["subsystem"] == "memory":
            mib = 100 if f["name"] == "MEM.Para64.4B" else 200
            want.append((f["line"], f["name"], "worker_bandwidth" if f["quantity"] == "worker_time" else "bandwidth",
                         mib / seconds))
        elif f["name"] == "CPU.t2":
            want.append((f["line"], f["name"], "blocks_per_second", figures[i + 1]["value"] / seconds))
        elif f["name"].startswith("FILE."):
            want.append((f["line"], f["name"], "operations_per_second", figures[i + 1]["value"] / seconds))
    have = [(d["line"], d["name"], d["quantity"], d["value"]) for d in doc["derived"]]
    if len(want) != len(have) or any(
            w[:3] != h[:3] or abs(w[3] - h[3]) > 1e-9 * abs(w[3]) for w, h in zip(want, have)):
        problem(f"derived figures: want {want[:5]}..., document {have[:5]}...")


def check_medians(doc):
    groups = {}
    for derived, figures in ((False, doc["figures"]), (True, doc["derived"])):
        for f in figures:
            if f["unit"] in ("mask", "index"):
                continue
            groups.setdefault((f["name"], f["quantity"]), (derived, []))[1].append(f["value"])
    have = {(m["name"], m["quantity"]): m for m in doc["medians"]}
    if set(have) != set(groups):
        problem(f"medians of {sorted(set(have) ^ set(groups))} missing or extra")
    for key, (derived, values) in groups.items():
        m = have.get(key)
        if m and (m["count"] != len(values) or abs(m["median"] - statistics.median(values)) > 1e-9 * max(1, abs(m["median"]))
                  or m["derived"] != derived):
            problem(f"median of {key}: {m}, values {values}")


def main():
    schema_path, result_path, json_path = sys.argv[1:4]
    with open(schema_path) as f:
        schema = json.load(f)
    with open(json_path) as f:
        doc = json.load(f)
    try:
        jsonschema.Draft7Validator(schema).validate(doc)
    except jsonschema.ValidationError as e:
        problem(f"not valid against the schema: {e.message} at {list(e.absolute_path)}")
    with open(result_path, "rb") as f:
        text = f.read().decode("latin-1")
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if doc.get("kind") == "cpuid":
        check_cpuid_lines(lines, doc)
    else:
        check_stream_lines(lines, doc)
    if doc.get("cut_short") or doc.get("warnings"):
        problem("the document says the run was cut short or had bad lines")
    check_derived(doc)
    check_medians(doc)
    for p in problems[:20]:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
