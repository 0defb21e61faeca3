#!/usr/bin/env python3
"""The korlix wheel: its contents (names, tags, hashes, the library inside and its exports)
and, for this machine's wheel, an offline install into a fresh virtual environment, imported
from outside the source tree.

    check_wheel.py HEADER WHEEL [--install EXAMPLE_TRANSIENT_FILE]
"""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

header, wheel_path = sys.argv[1], Path(sys.argv[2])
install = "--install" in sys.argv
example = sys.argv[sys.argv.index("--install") + 1] if install else None
problems = []

name = wheel_path.name
parts = name[:-len(".whl")].split("-")
if len(parts) != 5 or parts[0] != "korlix" or parts[2:4] != ["py3", "none"]:
    problems.append(f"{name}: not korlix-VERSION-py3-none-PLATFORM.whl")
version, platform_tag = parts[1], parts[4]
library = "korlix.dll" if platform_tag.startswith("win") else "libkorlix.so"
info = f"korlix-{version}.dist-info"
with zipfile.ZipFile(wheel_path) as wheel:
    names = set(wheel.namelist())
    wanted = {"korlix/__init__.py", "korlix/_native.py", "korlix/py.typed", f"korlix/{library}", f"{info}/METADATA",
              f"{info}/WHEEL", f"{info}/RECORD", f"{info}/top_level.txt"}
    if names != wanted:
        problems.append(f"holds {sorted(names)}, not {sorted(wanted)}")
    tags = wheel.read(f"{info}/WHEEL").decode()
    if f"Tag: py3-none-{platform_tag}\n" not in tags or "Root-Is-Purelib: false" not in tags:
        problems.append(f"WHEEL says {tags!r}")
    for line in wheel.read(f"{info}/RECORD").decode().splitlines():
        path, digest, size = line.split(",")
        if path == f"{info}/RECORD":
            continue
        data = wheel.read(path)
        expected = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        if digest != expected or int(size) != len(data):
            problems.append(f"RECORD's hash or size of {path} is wrong")
    with tempfile.TemporaryDirectory() as scratch:
        inside = wheel.extract(f"korlix/{library}", scratch)
        exports = subprocess.run([sys.executable, str(Path(__file__).with_name("check_exports.py")), header, inside],
                                 capture_output=True, text=True)
        if exports.returncode != 0:
            problems.append("the library inside: " + exports.stdout)

if install and not problems:
    with tempfile.TemporaryDirectory() as scratch:
        environment = Path(scratch) / "venv"
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True)
        python = environment / "bin" / "python"
        done = subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--quiet", str(wheel_path)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            problems.append("pip install: " + done.stdout + done.stderr)
        else:
            clean = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "KORLIX_LIBRARY")}
            code = ("import korlix, sys; t = korlix.read(sys.argv[1], 'POTE:7'); "
                    "print(korlix.__file__); print(korlix._native.library_path); print(len(t))")
            run = subprocess.run([str(python), "-c", code, example], capture_output=True, text=True, cwd=scratch,
                                 env=clean)
            lines = run.stdout.splitlines()
            if run.returncode != 0 or len(lines) != 3 or not all(line.startswith(str(environment)) for line in lines[:2]):
                problems.append(f"the installed package: {run.stdout}{run.stderr}")
            elif lines[2] != "4":
                problems.append(f"the example read {lines[2]} steps, not 4")

for problem in problems:
    print(problem)
print(f"{name}: {'fine' if not problems else f'{len(problems)} problems'}")
sys.exit(1 if problems else 0)
