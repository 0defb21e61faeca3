#!/usr/bin/env python3
"""The Python package against the programs, on the benchmark's files.

    python_benchmark.py KORLIX REGULAR VARIED OBSERVATIONS NODES [RUNS]

KORLIX is korlix (korlix-table beside it); REGULAR and VARIED are transient
files; OBSERVATIONS an observation file of their series; NODES the comma list
of the 200 series' nodes (POTE and KONZ each). Each case runs the package's
call inside this process and the program's run as a process, in turn, RUNS
times each (default 7), and prints their medians, the ratio and the goal.
Then the peak memory of reading every node, in a fresh process. Outputs go
to /dev/null, and the CSV file of the read_csv case to a temporary folder.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
import pandas as pd

import korlix

korlix_program, regular, varied, observations, nodes = sys.argv[1:6]
runs = int(sys.argv[6]) if len(sys.argv) > 6 else 7
table_program = os.path.join(os.path.dirname(korlix_program), "korlix-table")
series = [f"POTE:{nodes}", f"KONZ:{nodes}"]
every_node = [("POTE", np.arange(1, 50001))]
scratch = tempfile.mkdtemp()


def seconds(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def run(*arguments):
    subprocess.run(arguments, stdout=subprocess.DEVNULL, check=True)


def read_csv_of_table(file):
    target = os.path.join(scratch, "every.csv")
    run(table_program, file, "POTE:1..50000", "-o", target)
    pd.read_csv(target, index_col=0)


def compare(name, goal, package, program):
    """`package` and `program` in turn; prints both medians and their ratio."""
    package_times, program_times = [], []
    package()  # a first call loads what the process needs once
    for _ in range(runs):
        package_times.append(seconds(package))
        program_times.append(seconds(program))
    ours, theirs = statistics.median(package_times), statistics.median(program_times)
    print(f"| {name:<58} | {ours:7.3f} s | {theirs:7.3f} s | {ours / theirs:5.2f} | {goal:<9} |", flush=True)
    return ours, theirs


cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
print(f"\nThe Python package (numpy {np.__version__}, pandas {pd.__version__}) against the programs, "
      f"medians of {runs} runs each in turn, processor: {cpu}")
print(f"| {'call, against':<58} | {'package':<9} | {'program':<9} | ratio | goal      |")
print("|------------------------------------------------------------|-----------|-----------|-------|-----------|")
for label, file in (("", regular), ("varied: ", varied)):
    subprocess.run(["cat", file], stdout=subprocess.DEVNULL)
    compare(f"{label}read 200 series, against korlix-table's wide CSV", "1.1",
            lambda: korlix.read(file, series), lambda: run(table_program, file, *series, "-o", "/dev/null"))
    compare(f"{label}read every POTE node, against korlix's absent-node run", "2",
            lambda: korlix.read(file, every_node), lambda: run(korlix_program, file, "POTE", "99999", os.devnull))
    ours, theirs = compare(f"{label}the same, against korlix-table to a file + read_csv", "0.1",
                           lambda: korlix.read(file, every_node), lambda: read_csv_of_table(file))
    print(f"|   ({theirs / ours:.1f} times faster)")
compare("observe 20,000 observations, against korlix-table's run", "1.1",
        lambda: korlix.observe(regular, observations), lambda: run(table_program, regular, "--observations",
                                                                   observations, "-o", "/dev/null"))
# The call also gives the fit and the observation data.
compare("the same, against its run with --fit and --observation-data", "1.1",
        lambda: korlix.observe(regular, observations),
        lambda: run(table_program, regular, "--observations", observations, "-o", "/dev/null", "--fit", "/dev/null",
                    "--observation-data", "/dev/null"))

# Every node by TYPE:*, against the same numbers listed: the first pass
# that finds them is the cost. The steps alone, against korlix's scan.
for label, file in (("", regular), ("varied: ", varied)):
    compare(f'{label}read "POTE:*", against read of the numbers listed', "1.05",
            lambda: korlix.read(file, "POTE:*"), lambda: korlix.read(file, every_node))
    compare(f"{label}steps, against korlix's absent-node run", "1.1",
            lambda: korlix.steps(file), lambda: run(korlix_program, file, "POTE", "99999", os.devnull))

# An ensemble: 100 files of 10 MiB (links to one, read from memory), at once
# against one call after another.
ensemble = os.path.join(scratch, "ensemble")
os.makedirs(ensemble)
subprocess.run([os.path.join(os.path.dirname(korlix_program), "bench", "make_transient"),
                os.path.join(ensemble, "one.trn"), "10M"], stdout=subprocess.DEVNULL, check=True)
files = []
for i in range(100):
    files.append(os.path.join(ensemble, f"real{i}.trn"))
    os.link(os.path.join(ensemble, "one.trn"), files[-1])
cores = len(os.sched_getaffinity(0))
goal = f"{1 / min(cores, 8) + 0.1:.2f}"
print(f"| ensemble of 100 files of 10 MiB, {cores} cores seen: the goal is 1/min(cores, 8) + 0.1")
warnings.simplefilter("ignore", korlix.KorlixWarning)  # the observations beyond the short files' records
for threads in (1, 2, 4, 8, None):
    named = f"{threads} threads" if threads else "threads by default"
    compare(f"read_many of 200 series, {named}, against 100 reads", goal,
            lambda: korlix.read_many(files, series, threads=threads), lambda: [korlix.read(f, series) for f in files])
for threads in (1, 2, 4, 8, None):
    named = f"{threads} threads" if threads else "threads by default"
    compare(f"observe_many of 20,000 observations, {named}, against 100 observes", goal,
            lambda: korlix.observe_many(files, observations, allow_missing=True, threads=threads),
            lambda: [korlix.observe(f, observations, allow_missing=True) for f in files])

# Peak memory in a process of its own: what a read of every node adds to
# the process at its peak, beside the arrays it returns.
# (VmHWM, the process' own high-water mark: a child's ru_maxrss starts at
# its parent's.)
code = f"""
import numpy as np, korlix
def high_water():
    return int(open("/proc/self/status").read().split("VmHWM:")[1].split()[0])
before = high_water()
table = korlix.read({regular!r}, [("POTE", np.arange(1, 50001))])
after = high_water()
arrays = table.values.nbytes + table.index.get_level_values("time").values.nbytes
print(before, after, arrays)
"""
before, after, arrays = map(int, subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                                                check=True).stdout.split())
print(f"peak memory of reading every POTE node: {(after - before) / 1024:.1f} MiB over the process before it, "
      f"{arrays / 2**20:.1f} MiB of it the arrays returned: {(after - before) / 1024 - arrays / 2**20:.1f} MiB "
      f"besides (goal: at most 64)")
