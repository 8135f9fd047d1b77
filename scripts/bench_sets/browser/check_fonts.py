#!/usr/bin/python3
"""Checks that families.json and bench/held_out_fonts.txt name the same families, that every face file is
installed, and that each family name is what PIL reports for its regular face (the name the training
generator compares). Exits non-zero, naming each mismatch, when they disagree.

Usage: /usr/bin/python3 scripts/bench_sets/browser/check_fonts.py
"""

import json
import os
import subprocess
import sys

from PIL import ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))


def held_out_list():
    rows = {}
    with open(os.path.join(REPO, "bench", "held_out_fonts.txt"), encoding="utf-8") as file:
        for line in file:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                family, package = line.split("\t")
                rows[family] = package
    return rows


def owning_package(path):
    result = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
    return result.stdout.split(":")[0] if result.returncode == 0 else None


def main():
    listed = held_out_list()
    with open(os.path.join(HERE, "families.json"), encoding="utf-8") as file:
        table = {entry["family"]: entry for entry in json.load(file)["families"]}
    problems = []
    for family in sorted(set(listed) ^ set(table)):
        problems.append("%s is in only one of held_out_fonts.txt and families.json" % family)
    for family, entry in table.items():
        for weight, path in entry["faces"].items():
            if not os.path.exists(path):
                problems.append("%s %s: %s is not installed" % (family, weight, path))
                continue
            package = owning_package(path)
            if family in listed and package != listed[family]:
                problems.append("%s: %s belongs to %s, not %s" % (family, path, package, listed[family]))
        regular = entry["faces"]["400"]
        if os.path.exists(regular):
            name = ImageFont.truetype(regular).getname()[0]
            if name != family:
                problems.append("%s: PIL names its regular face %r" % (family, name))
    for problem in problems:
        print(problem, file=sys.stderr)
    print("%d held-out families, %d problems" % (len(table), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
