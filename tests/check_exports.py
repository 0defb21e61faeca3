#!/usr/bin/env python3
"""The korlix library exports the C API of capi/korlix.h and nothing else.

    check_exports.py HEADER LIBRARY

Lists the library's exports (nm -D for a shared object, objdump -p for a
DLL, the MinGW-w64 one where there is one) and compares them with the
functions the header declares with KORLIX_API. Exits 1 when they differ.
"""
import re
import shutil
import subprocess
import sys

header, library = sys.argv[1], sys.argv[2]
declared = set(re.findall(r"^KORLIX_API [^(;]*?\b(korlix_\w+)\(", open(header).read(), re.M))

if library.lower().endswith(".dll"):
    objdump = shutil.which("x86_64-w64-mingw32-objdump") or "objdump"
    table = subprocess.run([objdump, "-p", library], capture_output=True, text=True, check=True).stdout
    # The name pointer table: "[   0] name" lines up to the first blank line.
    start = table.find("[Ordinal/Name Pointer] Table")
    exports = table[start:].split("\n\n")[0] if start >= 0 else ""
    exported = set(re.findall(r"^\s*\[\s*\d+\]\s+(\w+)\s*$", exports, re.M))
else:
    symbols = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True, check=True).stdout
    exported = {line.split()[-1] for line in symbols.splitlines() if line.split() and line.split()[1] in "TtWwDdBbRrVvi"}
    # What every shared object defines besides its code.
    exported -= {"_init", "_fini", "__bss_start", "_edata", "_end"}

missing = sorted(declared - exported)
extra = sorted(exported - declared)
for name in missing:
    print(f"declared in {header}, not exported: {name}")
for name in extra:
    print(f"exported, not in {header}: {name}")
print(f"{len(declared)} functions declared, {len(exported)} exported")
sys.exit(1 if missing or extra or not declared else 0)
