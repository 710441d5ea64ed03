"""Checks that a driver library exports exactly the names of its linker version script.

Usage: check_exports.py LIBRARY VERSION_SCRIPT

The defined dynamic symbols come from `nm -D --defined-only`; the expected names are the
entries of the script's `global:` section. Exits 0 when the two sets are equal, else prints
the names missing from the library and the names it exports beyond the list, and exits 1.
"""
import re
import subprocess
import sys


def expected_names(script_path):
    text = open(script_path, encoding="ascii").read()
    text = re.sub(r"#[^\n]*", "", text)
    match = re.search(r"global:(.*?)local:", text, re.S)
    if match is None:
        sys.exit(f"{script_path}: no global: ... local: section")
    return {name.strip() for name in match.group(1).split(";") if name.strip()}


def exported_names(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        kind, name = fields[-2], fields[-1]
        if kind == "A":  # version node names, not symbols
            continue
        names.add(name.split("@")[0])
    return names


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    library, script = sys.argv[1], sys.argv[2]
    want, have = expected_names(script), exported_names(library)
    missing, extra = sorted(want - have), sorted(have - want)
    for name in missing:
        print(f"missing from {library}: {name}")
    for name in extra:
        print(f"exported beyond the list: {name}")
    if missing or extra:
        sys.exit(1)
    print(f"{library}: exactly the {len(want)} names of {script}")


if __name__ == "__main__":
    main()
