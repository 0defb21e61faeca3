#!/usr/bin/env python3
"""The guide's calibration round, run by PEST++ itself.

    check_pestpp_round.py PESTPP_GLM KORLIX_TABLE SOURCE_FOLDER

Builds the round's folder from docs/guide.md (the observations, the control
file, the template and the forward run for a POSIX shell), makes the
instruction file once, and runs pestpp-glm: its phi is the guide's. Then one
observation moves past the last record: the forward run fails, and PEST++
fails the run; and a forward run that hides korlix-table's failure still
cannot pass a value that is not the model's: the instruction file's read of
the empty cell fails, and PEST++ fails the run again. Exits 1 when a check
fails.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

glm, table, root = (os.path.abspath(a) for a in sys.argv[1:4])
guide = open(os.path.join(root, "docs", "guide.md"), encoding="utf-8").read()
blocks = re.findall(r"```(\w*)\n(.*?)```", guide, re.S)
faults = []


def block(starts, language=None):
    for lang, body in blocks:
        if body.startswith(starts) and (language is None or lang == language):
            return body
    raise SystemExit(f"the guide has no block that begins with {starts!r}")


def round_of(folder):
    """pestpp-glm's status and its record of the run."""
    done = subprocess.run([glm, "heads.pst"], cwd=folder, capture_output=True, text=True,
                          env=dict(os.environ, PATH=os.path.dirname(table) + os.pathsep + os.environ["PATH"]))
    return done.returncode, done.stdout + done.stderr


with tempfile.TemporaryDirectory() as folder:
    os.makedirs(os.path.join(folder, "examples"))
    shutil.copy(os.path.join(root, "examples", "example.trn"), os.path.join(folder, "examples"))
    files = {
        "heads_obs.csv": block("name,series,time,observed,reference_time"),
        "heads.pst": block("pcf").replace("forward_run.bat", "sh forward_run.sh"),
        "multiplier.tpl": block("ptf ~"),
        "forward_run.sh": block("#!/bin/sh", "sh"),
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    subprocess.run([table, "examples/example.trn", "W7=POTE:7", "W12=POTE:12", "--observations", "heads_obs.csv",
                    "--start", "2026-12-01 08:00", "-o", "heads_sim.csv", "--instructions", "heads.ins",
                    "--observation-data", "heads.obs"], cwd=folder, check=True)
    status, record = round_of(folder)
    if status != 0 or "Final phi                                           Total : 2.1549" not in record:
        faults.append(f"the guide's round: exit {status}, no phi 2.1549:\n{record[-2000:]}")

    # The first observation past the last record (model time 2.5).
    observations = files["heads_obs.csv"].replace("h7_a,W7,0.75,", "h7_a,W7,9.5,")
    with open(os.path.join(folder, "heads_obs.csv"), "w", encoding="utf-8") as f:
        f.write(observations)
    status, record = round_of(folder)
    if status == 0 or "0 of 1 complete, 1 failed" not in record:
        faults.append(f"the forward run's failure: exit {status}\n{record[-2000:]}")
    with open(os.path.join(folder, "forward_run.sh"), "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nkorlix-table examples/example.trn W7=POTE:7 W12=POTE:12 --observations heads_obs.csv "
                "--start \"2026-12-01 08:00\" -o heads_sim.csv || true\n")
    status, record = round_of(folder)
    if status == 0 or "0 of 1 complete, 1 failed" not in record or "secondary marker" not in record:
        faults.append(f"a failure the forward run hides: exit {status}\n{record[-2000:]}")

for fault in faults:
    print("FAILED:", fault)
print(f"{3 - len(faults)} passed, {len(faults)} failed")
sys.exit(1 if faults else 0)
