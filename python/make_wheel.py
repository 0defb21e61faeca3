#!/usr/bin/env python3
"""Makes the korlix wheel: the package's Python files and the library beside them.

    make_wheel.py VERSION PLATFORM_TAG LIBRARY OUTPUT_FOLDER

PLATFORM_TAG as pip knows it: linux_x86_64, win_amd64. Writes
OUTPUT_FOLDER/korlix-VERSION-py3-none-PLATFORM_TAG.whl, a zip with the
package, its .dist-info (METADATA, WHEEL, RECORD with each file's hash) and
nothing else; installable offline with pip install FILE.whl. The standard
library alone: no network, no build backend.
"""
import base64
import hashlib
import os
import sys
import zipfile
from pathlib import Path

version, platform_tag, library, output = sys.argv[1:5]
here = Path(__file__).resolve().parent
name = f"korlix-{version}-py3-none-{platform_tag}.whl"
info = f"korlix-{version}.dist-info"

metadata = f"""Metadata-Version: 2.1
Name: korlix
Version: {version}
Summary: Series of a simulation's transient file as numpy arrays and pandas DataFrames
Requires-Python: >=3.8
Requires-Dist: numpy
Provides-Extra: pandas
Requires-Dist: pandas; extra == "pandas"
Description-Content-Type: text/markdown

korlix reads the transient files of groundwater simulations: series as arrays and
DataFrames, what a file holds, and the model's values at observation times with the
fit and observation data a calibration program reads. See docs/python.md.
"""
wheel = f"""Wheel-Version: 1.0
Generator: korlix make_wheel.py
Root-Is-Purelib: false
Tag: py3-none-{platform_tag}
"""

files = [(f"korlix/{path.name}", path.read_bytes()) for path in sorted((here / "korlix").glob("*.py"))]
files.append((f"korlix/{Path(library).name}", Path(library).read_bytes()))
files += [(f"{info}/METADATA", metadata.encode()), (f"{info}/WHEEL", wheel.encode()),
          (f"{info}/top_level.txt", b"korlix\n")]


def digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


record = "".join(f"{path},{digest(data)},{len(data)}\n" for path, data in files) + f"{info}/RECORD,,\n"
files.append((f"{info}/RECORD", record.encode()))

os.makedirs(output, exist_ok=True)
target = Path(output) / name
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
    for path, data in files:
        entry = zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0))
        entry.external_attr = (0o755 if path.endswith((".so", ".dll")) else 0o644) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        out.writestr(entry, data)
print(target)
