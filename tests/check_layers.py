#!/usr/bin/env python3
"""Includes run one way. Each folder may include only what its layer may:

    extract/          extract/ alone (the standard library besides)
    platform/         platform/ alone
    timeaxis/         the scan library's surface, timeaxis/
    frontend/         the surface, platform/, frontend/
    table/run/        the surface, timeaxis/, platform/, table/run/
    table/scan/       ... and table/scan/
    table/output/     ... and table/output/
    table/workbook/   ... and table/output/, table/workbook/
    a mode (table/tables/, table/list/, table/observations/): the shared
                      rooms above and its own folder, never another mode
    table/table_main.cpp: every mode
    capi/             the C API: all of the above but table_main.cpp, and capi/

The scan library's surface is the list in extract/surface.txt.

    check_layers.py SOURCE_FOLDER

Prints each include that breaks a rule; exits 1 when there is one.
"""
import os
import re
import sys

root = sys.argv[1]
with open(os.path.join(root, "extract", "surface.txt")) as listed:
    surface = {"extract/" + line.strip() for line in listed if line.strip() and not line.startswith("#")}

lower = lambda header: header in surface or header.startswith(("timeaxis/", "platform/"))
shared = ("table/run/", "table/scan/", "table/output/", "table/workbook/")
modes = ("table/tables/", "table/list/", "table/observations/")
rules = [
    ("extract/", lambda f, h: h.startswith("extract/")),
    ("platform/", lambda f, h: h.startswith("platform/")),
    ("timeaxis/", lambda f, h: h in surface or h.startswith("timeaxis/")),
    ("frontend/", lambda f, h: h in surface or h.startswith(("platform/", "frontend/"))),
    ("table/run/", lambda f, h: lower(h) or h.startswith("table/run/")),
    ("table/scan/", lambda f, h: lower(h) or h.startswith(("table/run/", "table/scan/"))),
    ("table/output/", lambda f, h: lower(h) or h.startswith(("table/run/", "table/output/"))),
    ("table/workbook/", lambda f, h: lower(h) or h.startswith(("table/run/", "table/output/", "table/workbook/"))),
    ("table/table_main.cpp", lambda f, h: lower(h) or h.startswith("table/")),
    ("capi/", lambda f, h: lower(h) or h.startswith(("capi/", "table/")) and h != "table/table_main.cpp"),
]
for mode in modes:
    rules.append((mode, lambda f, h, mode=mode: lower(h) or h.startswith(shared + (mode,))))

broken = [f"extract/surface.txt lists {header}, which is not there"
          for header in sorted(surface) if not os.path.exists(os.path.join(root, header))]
checked = 0
for folder in ("extract", "platform", "timeaxis", "frontend", "table", "capi"):
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if not name.endswith((".cpp", ".hpp", ".inl", ".h")):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
            rule = next((allowed for prefix, allowed in rules if path.startswith(prefix)), None)
            if rule is None:
                broken.append(f"{path}: no layer holds it")
                continue
            checked += 1
            for header in re.findall(r'^#include "([^"]+)"', open(os.path.join(root, path)).read(), re.M):
                if not rule(path, header):
                    broken.append(f"{path} includes {header}")
for line in broken:
    print(line)
print(f"{checked} files checked, {len(broken)} includes break the layers")
sys.exit(1 if broken else 0)
