"""What the package's tests share: the programs to compare with, scratch folders, generated files."""
import os
import random
import subprocess

import pytest

KORLIX = os.environ.get("KORLIX_PROGRAM")
KORLIX_TABLE = os.environ.get("KORLIX_TABLE_PROGRAM")


def run_table(*arguments, check=True):
    """korlix-table with `arguments`; its completed process."""
    done = subprocess.run([KORLIX_TABLE, *map(str, arguments)], capture_output=True)
    if check and done.returncode != 0:
        raise AssertionError(f"korlix-table {arguments} failed: {done.stderr.decode()}")
    return done


def run_korlix(*arguments):
    return subprocess.run([KORLIX, *map(str, arguments)], capture_output=True, input=b"\n")


@pytest.fixture
def folder(tmp_path):
    return tmp_path


def transient_text(seed, steps=8, nodes=12, restarts=True, dates=None):
    """A transient file of POTE and KONZ blocks: model times (or dates with their time of day),
    a step going back now and then, two POTE blocks in a step, value fields without a number."""
    rng = random.Random(seed)
    dated = rng.random() < 0.4 if dates is None else dates
    lines = ["header"] * 6 + ["NUM     6"]
    quarters = 0
    for _ in range(steps):
        move = rng.randrange(10)
        quarters = max(0, quarters + (1 + rng.randrange(6) if move < 7 or not restarts else -rng.randrange(8)))
        if dated:
            day, quarter = divmod(quarters, 4)
            lines += ["DATUM", f"2026-05-{1 + day:02d} {quarter * 6:02d}:00:00"]
        else:
            lines += ["ZEIT", f"{quarters / 4:.6f}"]
        for block in ("POTE", "KONZ", "POTE") if rng.random() < 0.15 else ("POTE", "KONZ"):
            lines.append(block)
            for first in range(1, nodes + 1, 5):
                pairs = []
                for node in range(first, min(first + 5, nodes + 1)):
                    value = "  ********" if rng.random() < 0.05 else f"{rng.uniform(-500, 500):10.{rng.randrange(1, 5)}f}"
                    pairs.append(f"{node:6d}{value:>10}")
                lines.append("".join(pairs))
    return "\n".join(lines) + "\n", dated


def write_transient(folder, seed, **settings):
    text, dated = transient_text(seed, **settings)
    path = folder / f"run{seed}.trn"
    path.write_text(text)
    return path, dated


def large_transient(path, megabytes):
    """A file of about `megabytes` MB: read in two parts by korlix-table (64 MiB and more)."""
    block = ["POTE"]
    for first in range(1, 2001, 5):
        block.append("".join(f"{node:6d}{node * 0.25 + (node % 7):10.4f}" for node in range(first, first + 5)))
    block = "\n".join(block) + "\n"
    with open(path, "w") as out:
        out.write("h\nh\nh\nh\nh\nh\nNUM     6\n")
        step, written = 0, 0
        while written < megabytes * 1_000_000:
            part = f"ZEIT\n{step * 0.5:.6f}\n" + block
            out.write(part)
            written += len(part)
            step += 1
    return path
