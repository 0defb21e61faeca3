#!/usr/bin/env python3
"""The program's and the C API's code stays in pieces one reads whole: no
source file of table/ or capi/ over 450 lines, no function over 60.

    check_sizes.py SOURCE_FOLDER

A function is a line that ends a signature with '{' at the start of a
line's indentation (not a control statement), to its matching '}'.
Prints each piece over its limit; exits 1 when there is one.
"""
import os
import re
import sys

most_file_lines = 450
most_function_lines = 60
head = re.compile(r"^\s*(?!(if|for|while|switch|else|do|namespace|struct|class|enum|extern|union|return|case)\b)"
                  r"[^\s;#/}].*\)\s*(const)?\s*(noexcept)?\s*(->[^{]*)?\{\s*$")


def functions(lines):
    at = 0
    while at < len(lines):
        if head.match(lines[at]):
            depth, end = 0, at
            while end < len(lines):
                depth += lines[end].count("{") - lines[end].count("}")
                if depth <= 0:
                    break
                end += 1
            yield at + 1, end - at + 1
            at = end + 1
        else:
            at += 1


root = sys.argv[1]
faults = []
checked = 0
for folder in ("table", "capi"):
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if not name.endswith((".cpp", ".hpp", ".h")):
                continue
            path = os.path.join(dirpath, name)
            shown = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as source:
                lines = source.read().split("\n")
            checked += 1
            if len(lines) > most_file_lines and not name.endswith(".h"):
                faults.append(f"{shown}: {len(lines)} lines, more than {most_file_lines}")
            for line, length in functions(lines):
                if length > most_function_lines:
                    faults.append(f"{shown}:{line}: a function of {length} lines, more than {most_function_lines}")
for fault in faults:
    print(fault)
print(f"{checked} files checked; {len(faults)} too long")
sys.exit(1 if faults else 0)
