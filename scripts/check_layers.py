#!/usr/bin/python3
"""Fails when a source file includes a folder above its own, or a library its folder may not use.

The folders stand in ranks, top to bottom; a file may include its own folder and the folders of lower ranks,
never a higher one and never a sibling of its own rank. Each folder also names the libraries it may include,
so that, say, our recognizer stays free of the picture decoder's library. Tests, benchmarks, fuzzers and
examples stand outside the ranks and may include anything.

Usage: /usr/bin/python3 scripts/check_layers.py   (prints every offending include; exit status 1 if any)
"""

import os
import re
import sys

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# Folder: (rank, libraries whose headers it may include, by the first part of the include path).
FOLDERS = {
    "app": (6, set()),
    "worker": (5, set()),
    "clock_reading": (4, set()),
    "clock_text": (3, {"Eigen"}),
    "engines": (3, {"tesseract", "leptonica"}),
    "imaging": (2, set()),
    "platform": (1, {"leptonica", "simdjson"}),
}
# Headers of libraries, told apart from the C++ and C standard library and the system's own headers.
LIBRARIES = {"Eigen", "tesseract", "leptonica", "simdjson", "unicode", "gtest", "gmock", "benchmark", "opencv2"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".S.in")


def offences(path, folder):
    rank, libraries = FOLDERS[folder]
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            first = target.split("/", 1)[0]
            if first in FOLDERS and "/" in target:
                if first != folder and FOLDERS[first][0] >= rank:
                    yield number, f"{target}: {first}/ is not below {folder}/"
            elif first in LIBRARIES and first not in libraries:
                yield number, f"{target}: {folder}/ does not use {first}"


def main():
    found = 0
    for folder in FOLDERS:
        for root, _, files in os.walk(os.path.join(REPO, folder)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                for number, why in offences(path, folder):
                    print(f"{os.path.relpath(path, REPO)}:{number}: {why}")
                    found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
