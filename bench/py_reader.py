#!/usr/bin/env python3
"""A plain reader of board files, the yardstick for the C++ reader.

It does what any straightforward reader does: split lines, split each
statement into "name = value" pairs (commas inside parentheses or single
quotes do not split), and keep every block and statement as dicts. It checks
nothing beyond the statement keywords.

    py_reader.py FILE      prints the counts it kept and the seconds it took
"""
import re
import sys
import time


# A comma splits unless it stands inside parentheses (or single quotes).
_COMMA_OUTSIDE_PARENS = re.compile(r",(?![^(]*\))")
_COMMA_OUTSIDE_PARENS_AND_QUOTES = re.compile(r",(?![^(]*\))(?=(?:[^']*'[^']*')*[^']*$)")


def split_pairs(text):
    """The "name = value" pairs of `text`, split at top-level commas."""
    if "'" in text:
        pieces = _COMMA_OUTSIDE_PARENS_AND_QUOTES.split(text)
    elif "(" in text:
        pieces = _COMMA_OUTSIDE_PARENS.split(text)
    else:
        pieces = text.split(",")
    out = {}
    for piece in pieces:
        name, eq, value = piece.partition("=")
        if eq:
            out[name.strip()] = value.strip().strip("()'")
    return out


def read(path):
    doc = {"attributes": {}, "blocks": []}
    block = None
    errors = 0
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.replace('"', " ").split("#", 1)[0].strip()
            if not line:
                continue
            word, _, rest = line.partition(" ")
            if word == "BEGIN":
                block = {"type": rest.strip(), "attributes": {}, "parameters": [], "ports": []}
            elif word == "END":
                if block is not None:
                    doc["blocks"].append(block)
                block = None
            elif word == "ATTRIBUTE":
                target = block["attributes"] if block is not None else doc["attributes"]
                target.update(split_pairs(rest))
            elif word in ("PARAMETER", "PORT") and block is not None:
                pairs = split_pairs(rest)
                (name, value), *subs = pairs.items() or [("", "")]
                entry = {"name": name, "value": value, "subs": dict(subs)}
                for key in ("RANGE", "CLOCK_FREQ_HZ"):
                    if key in entry["subs"]:
                        entry["subs"][key] = [p.strip().split(":")
                                              for p in entry["subs"][key].split(",")]
                block["parameters" if word == "PARAMETER" else "ports"].append(entry)
            else:
                errors += 1
    return doc, errors


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: py_reader.py FILE")
    t0 = time.perf_counter()
    doc, errors = read(sys.argv[1])
    seconds = time.perf_counter() - t0
    ports = sum(len(b["ports"]) for b in doc["blocks"])
    print(f"blocks={len(doc['blocks'])} ports={ports} errors={errors} seconds={seconds:.3f}")


if __name__ == "__main__":
    main()
