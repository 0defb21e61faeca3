#!/usr/bin/env python3
"""The README and docs/ hold together: every link to a file or a heading
resolves, every option korlix-table defines (table/run/option_table.cpp) is in
the README's table and the guide, and the README stays short.

    check_docs.py SOURCE_FOLDER

Prints each fault; exits 1 when there is one.
"""
import os
import re
import sys

root = sys.argv[1]
faults = []
pages = ["README.md"] + sorted("docs/" + n for n in os.listdir(os.path.join(root, "docs")) if n.endswith(".md"))


def text_of(page):
    with open(os.path.join(root, page), encoding="utf-8") as f:
        return f.read()


def without_code(text):
    return re.sub(r"```.*?```", "", text, flags=re.S)


def anchors(page):
    """The headings' anchors, as GitHub makes them."""
    found = set()
    for heading in re.findall(r"^#+ (.*)$", without_code(text_of(page)), re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        found.add(slug)
    return found


links = 0
for page in pages:
    for target in re.findall(r"\]\(([^)\s]+)\)", without_code(text_of(page))):
        if re.match(r"[a-z]+://", target):
            continue
        links += 1
        path, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(os.path.join(root, linked)):
            faults.append(f"{page}: {target}: no such file")
        elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
            faults.append(f"{page}: {target}: no such heading in {linked}")

definitions = text_of("table/run/option_table.cpp")
options = re.findall(r'\{"(--[a-z-]+)", ', definitions)
if len(options) < 10:
    faults.append(f"table/run/option_table.cpp: only {len(options)} options found; has the table's form changed?")
for page in ("README.md", "docs/guide.md"):
    text = text_of(page)
    for option in options:
        if not re.search(r"`" + re.escape(option) + r"[` =\[]", text):
            faults.append(f"{page}: the option {option} is not in it")

# The library's docs name every function of its header and of the Python
# package, and show the C example as the file holds it.
header = text_of("capi/korlix.h")
for function in re.findall(r"^KORLIX_API [^(;]*?\b(korlix_\w+)\(", header, re.M):
    if not re.search(r"`" + function + r"[`(]", text_of("docs/c-api.md")):
        faults.append(f"docs/c-api.md: the function {function} is not in it")
package = text_of("python/korlix/__init__.py")
for function in re.findall(r"^def ([a-z]\w*)\(", package, re.M):
    if not re.search(r"`korlix\." + function + r"[`(]", text_of("docs/python.md")):
        faults.append(f"docs/python.md: korlix.{function} is not in it")
example = text_of("examples/read_heads.c")
if "```c\n" + example + "```" not in text_of("docs/c-api.md"):
    faults.append("docs/c-api.md: its C example is not examples/read_heads.c as it stands")

lines = text_of("README.md").count("\n")
if lines > 250:
    faults.append(f"README.md: {lines} lines, more than 250")

for fault in faults:
    print(fault)
print(f"{len(pages)} pages, {links} links, {len(options)} options checked; {len(faults)} faults")
sys.exit(1 if faults else 0)
