#!/usr/bin/env python3
"""Fails when library code includes from a folder at its own level or above.

Each folder of src/ has a level; a file may include from its own folder and
from folders of a lower level only. Tests, benchmarks and fuzz targets, and
the test support in testing/, may reach anywhere, as they put the layers
together; no library code reaches testing/.
"""
import pathlib
import re
import sys

LEVELS = {
    "platform": 0,
    "text": 1, "geometry": 1,
    "catalogue": 2, "trap": 2,
    "tablet": 3, "ascgraph": 3, "hpglsymb": 3, "dmplsymb": 3,
    "output": 4,
    "modes": 5, "readers": 5,
    "control": 6, "checks": 6, "fit": 6,
    "companion": 7,
    "gis": 8, "view": 8,
}
TEST_ONLY = {"e2e", "fuzz", "testing"}
INCLUDE = re.compile(r'^#include "([a-z_0-9]+)/')


def is_library(path):
    name = path.name
    return not re.search(r"_(test|bench|fuzz)\.cc$", name)


def main(src):
    faults = []
    for path in sorted(pathlib.Path(src).rglob("*")):
        if path.suffix not in (".h", ".cc") or not is_library(path):
            continue
        folder = path.relative_to(src).parts[0]
        if folder in TEST_ONLY:
            continue
        if folder not in LEVELS:
            faults.append(f"{path}: the folder {folder}/ has no level")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == folder:
                continue
            target = match.group(1)
            if LEVELS.get(target, 99) >= LEVELS[folder]:
                faults.append(f"{path}:{number}: {folder}/ includes {target}/, which is not below it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
