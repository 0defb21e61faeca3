#!/usr/bin/env python3
"""Builds the korlix wheel from python/pyproject.toml with setuptools, offline:
the package's files and the library beside them, staged in a folder of the
build tree so that the source tree stays as it is.

    build_wheel.py LIBRARY PLATFORM_TAG STAGE_FOLDER OUTPUT_FOLDER

PLATFORM_TAG as pip knows it: linux_x86_64, win_amd64. Prints the wheel's path.
"""
import contextlib
import io
import os
import shutil
import sys
import warnings
from pathlib import Path

library, platform_tag, stage, output = sys.argv[1], sys.argv[2], Path(sys.argv[3]), Path(sys.argv[4])
here = Path(__file__).resolve().parent
if stage.exists():
    shutil.rmtree(stage)
(stage / "korlix").mkdir(parents=True)
for name in ("pyproject.toml", "setup.py"):
    shutil.copy2(here / name, stage / name)
for path in sorted((here / "korlix").iterdir()):
    if path.suffix == ".py" or path.name == "py.typed":
        shutil.copy2(path, stage / "korlix" / path.name)
shutil.copy2(library, stage / "korlix" / Path(library).name)
output.mkdir(parents=True, exist_ok=True)
for old in output.glob("korlix-*.whl"):
    old.unlink()

os.chdir(stage)
sys.path.insert(0, str(stage))
# pyproject.toml's [tool.setuptools] table is called beta by setuptools 66.
warnings.filterwarnings("ignore", message=r".*\[tool.setuptools\].*beta")
import setuptools.build_meta as backend  # noqa: E402  (after the folder is the project's)

# setuptools says every step it takes: only a failure's account is shown.
said = io.StringIO()
try:
    with contextlib.redirect_stdout(said), contextlib.redirect_stderr(said):
        name = backend.build_wheel(str(output.resolve()),
                                   config_settings={"--build-option": ["--plat-name", platform_tag]})
except BaseException:
    sys.stderr.write(said.getvalue())
    raise
print(output / name)
