#!/usr/bin/python3
"""Checks a marnoscope-report compare --json document against its JSON
Schema (python3-jsonschema), and that its members come in the schema's
order.

usage: check_comparison.py SCHEMA COMPARISON.json

Prints what is wrong and exits 1; prints nothing and exits 0 when all holds.
"""
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1]))
document = json.load(open(sys.argv[2]))
jsonschema.validators.validator_for(schema).check_schema(schema)
validator = jsonschema.validators.validator_for(schema)(schema)
problems = [f"{'/'.join(map(str, e.absolute_path))}: {e.message}" for e in validator.iter_errors(document)]
order = list(schema["properties"])
if list(document) != [k for k in order if k in document]:
    problems.append(f"top-level members {list(document)}, not in the order {order}")
value_order = list(schema["$defs"]["setValue"]["properties"])
for figure in document.get("figures", []):
    for value in figure.get("sets", []):
        if list(value) != [k for k in value_order if k in value]:
            problems.append(f"{figure.get('label')}: members {list(value)} out of order")
for p in problems:
    print("problem:", p)
sys.exit(1 if problems else 0)
