#!/usr/bin/env python3
"""docs/python.md's examples print what the page shows.

    check_python_examples.py SOURCE_FOLDER

Each ```python block followed by a plain ``` block is an example and what it
prints: it runs as a notebook cell would, in a scratch folder holding
examples/example.trn and the README's heads_obs.csv, each top-level
expression's value shown as the notebook shows it. Trailing blanks do not
count. Prints each example that differs; exits 1 when one does.
"""
import ast
import contextlib
import io
import os
import re
import shutil
import sys
import tempfile
import warnings

root = sys.argv[1]
BLOCK = re.compile(r"^```([a-z]*)\n(.*?)^```", re.S | re.M)


def text_of(path):
    with open(os.path.join(root, path), encoding="utf-8") as page:
        return page.read()


def shown(code, faults):
    """What running `code` as a cell shows: its prints, and each top-level expression's value; an
    expression with a comment after it ("found.count  # 3") is to show that value, on its own."""
    out = io.StringIO()
    namespace = {"korlix": __import__("korlix")}  # as the page's first example imports it
    with contextlib.redirect_stdout(out), warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for statement in ast.parse(code).body:
            if isinstance(statement, ast.Expr):
                value = eval(compile(ast.Expression(statement.value), "<example>", "eval"), namespace)
                line = code.split("\n")[statement.end_lineno - 1]
                said = line[statement.end_col_offset:].strip()
                if said.startswith("#"):
                    if repr(value) != said[1:].strip():
                        faults.append(f"docs/python.md: {line.strip()} is {value!r}")
                elif value is not None:
                    print(repr(value))
                    print()
            else:
                exec(compile(ast.Module([statement], []), "<example>", "exec"), namespace)
    return out.getvalue()


def lines(text):
    return [line.rstrip() for line in text.strip("\n").split("\n")]


blocks = BLOCK.findall(text_of("docs/python.md"))
observations = next(body for kind, body in BLOCK.findall(text_of("README.md"))
                    if body.startswith("name,series,time,observed,reference_time"))
faults, checked = [], 0
with tempfile.TemporaryDirectory() as scratch:
    shutil.copy(os.path.join(root, "examples", "example.trn"), os.path.join(scratch, "example.trn"))
    with open(os.path.join(scratch, "heads_obs.csv"), "w") as out:
        out.write(observations)
    os.chdir(scratch)
    import pandas
    pandas.set_option("display.width", 80)
    for (kind, code), (next_kind, printed) in zip(blocks, blocks[1:]):
        if kind != "python" or next_kind != "":
            continue
        checked += 1
        got = shown(code, faults)
        if lines(got) != lines(printed):
            faults.append(f"this example of docs/python.md:\n{code}prints\n{got}\nnot\n{printed}")
for fault in faults:
    print(fault)
print(f"{checked} examples checked; {len(faults)} differ")
sys.exit(1 if faults else 0)
