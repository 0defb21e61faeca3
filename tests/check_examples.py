#!/usr/bin/env python3
"""The README's and the guide's examples print what the program prints.

    check_examples.py KORLIX_TABLE SOURCE_FOLDER

Each example is a korlix-table command in a code block with what it writes
after it: in the same block after a line "$ korlix-table ..." (up to the
next such line), or in the next block when that shows a table or the file
the command names with -o ("`heads_sim.csv`:" before it). Commands run in a
scratch folder holding examples/example.trn and, for --observations FILE,
the observation file the text showed last (a block that begins with its
header). "..." ends what is compared of an output. Commands given for
cmd.exe (backslashes in paths, "^" at a line's end) run as their POSIX
twins. Prints each example that differs; exits 1 when one does.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

program, root = os.path.abspath(sys.argv[1]), sys.argv[2]
launcher = shlex.split(os.environ.get("KORLIX_EXAMPLES_LAUNCHER", ""))

BLOCK = re.compile(r"^```([a-z]*)\n(.*?)^```", re.S | re.M)
OBSERVATION_HEADERS = ("series,time", "name,series,time,observed")
OUTPUT_HEADERS = ("label,", "name,series,time,simulated", "group,count")


def joined(lines):
    """Command lines with their continuations (\\ or ^) joined."""
    commands, current = [], ""
    for line in lines:
        line = line.rstrip()
        if line.endswith("\\") or line.endswith("^"):
            current += line[:-1] + " "
            continue
        commands.append(current + line)
        current = ""
    if current:
        commands.append(current)
    return commands


def posix(command):
    command = command.replace("examples\\", "examples/")
    return shlex.split(command)


def run(words, folder):
    assert words[0] == "korlix-table", words
    done = subprocess.run(launcher + [program] + words[1:], cwd=folder, capture_output=True, text=True)
    return done.stdout.replace("\r\n", "\n")


def differs(expected_lines, actual):
    actual_lines = actual.splitlines()
    for i, line in enumerate(expected_lines):
        if line.strip() == "...":
            return False
        if i >= len(actual_lines) or actual_lines[i] != line:
            return True
    return len(actual_lines) != len(expected_lines)


def check(page, folder, observations):
    text = open(os.path.join(root, page), encoding="utf-8").read()
    # Each block with the last line of text before it.
    blocks = []
    for m in BLOCK.finditer(text):
        before = [line for line in text[:m.start()].splitlines() if line.strip()]
        blocks.append((before[-1] if before else "", m.group(1), m.group(2)))
    faults, checked = [], 0
    for index, (before, language, body) in enumerate(blocks):
        lines = body.splitlines()
        if lines and lines[0].startswith(OBSERVATION_HEADERS) and not lines[0].startswith(OUTPUT_HEADERS):
            observations[0] = body
            continue
        examples = []  # (command, expected lines, output file or None)
        if any(line.startswith("$ korlix-table") for line in lines):
            current = None
            for line in lines:
                if line.startswith("$ "):
                    current = [line[2:], [], None]
                    examples.append(current)
                elif current is not None and current[0].endswith("\\") and not current[1]:
                    current[0] = current[0][:-1] + " " + line.strip()
                elif current is not None:
                    current[1].append(line)
        elif (named := re.search(r"`(?:build/default/)?(korlix-table [^`]+)`\)?:$", before.strip())) and \
                "..." not in named.group(1) and lines and lines[0].startswith(OUTPUT_HEADERS):
            examples.append([named.group(1), lines, None])
        elif lines and lines[0].startswith("korlix-table ") and "[" not in lines[0] and index + 1 < len(blocks):
            commands = joined(lines)
            following_before, _, following = blocks[index + 1]
            expected = following.splitlines()
            if len(commands) == 1 and expected and expected[0].startswith(OUTPUT_HEADERS):
                words = posix(commands[0])
                named = re.fullmatch(r"`([^`]+)`:", following_before.strip())
                target = words[words.index("-o") + 1] if "-o" in words else None
                if named and target == named.group(1):
                    examples.append([commands[0], expected, target])
                elif target is None and not named:
                    examples.append([commands[0], expected, None])
        for command, expected, target in examples:
            words = posix(command)
            if target is None and "-o" in words:
                target = words[words.index("-o") + 1]
            if "--observations" in words:
                name = words[words.index("--observations") + 1]
                with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                    file.write(observations[0])
            output = run(words, folder)
            if target is not None:
                output = open(os.path.join(folder, target), encoding="utf-8").read()
            checked += 1
            if os.environ.get("KORLIX_EXAMPLES_VERBOSE"): print("checked:", page, command)
            if differs(expected, output):
                faults.append(f"{page}: {command}\n  shows:\n    " + "\n    ".join(expected) +
                              "\n  writes:\n    " + "\n    ".join(output.splitlines()))
    return faults, checked


folder = tempfile.mkdtemp()
try:
    os.makedirs(os.path.join(folder, "examples"))
    shutil.copy(os.path.join(root, "examples", "example.trn"), os.path.join(folder, "examples"))
    observations = [""]
    faults, checked = [], 0
    for page in ("README.md", "docs/guide.md"):
        page_faults, page_checked = check(page, folder, observations)
        faults += page_faults
        checked += page_checked
finally:
    shutil.rmtree(folder)
for fault in faults:
    print(fault)
print(f"{checked} examples checked, {len(faults)} differ")
sys.exit(1 if faults or checked == 0 else 0)
