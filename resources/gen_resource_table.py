#!/usr/bin/env python3
"""Compiles a message table of resources/ into the C source of a companion resource library.

Input: one entry a line, "<id> <text>": a decimal id from 0 to 65535, white space, then the text
up to the end of the line (trailing white space dropped). Blank lines and lines whose first
non-blank character is "#" are ignored. In the text, "\\n", "\\t" and "\\\\" stand for a line
feed, a tab and a backslash; any other backslash is an error. Texts are printable ASCII and at
most 255 bytes long (the posting buffer of a message holds 255 bytes and a NUL). Ids are unique.

Output: a C source that defines the exported DrvResourceTable (util/platform/bosrestab.h) with the
entries sorted by id. Any error in the table stops the build with the file name and line.
"""

import sys

MAX_TEXT = 255
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\"}


class TableError(Exception):
    pass


def unescape(raw, where):
    out = []
    i = 0
    while i < len(raw):
        ch = raw[i]
        if ch == "\\":
            nxt = raw[i + 1] if i + 1 < len(raw) else ""
            if nxt not in ESCAPES:
                raise TableError(f"{where}: unknown escape '\\{nxt}'")
            out.append(ESCAPES[nxt])
            i += 2
            continue
        if not (" " <= ch <= "~"):
            raise TableError(f"{where}: character {ord(ch):#x} is not printable ASCII")
        out.append(ch)
        i += 1
    return "".join(out)


def parse(path):
    entries = {}
    with open(path, encoding="ascii", errors="strict", newline="") as table:
        for number, line in enumerate(table, start=1):
            where = f"{path}:{number}"
            line = line.rstrip("\r\n").rstrip()
            stripped = line.lstrip()
            if not stripped or stripped.startswith("#"):
                continue
            parts = stripped.split(None, 1)
            if not parts[0].isdigit():
                raise TableError(f"{where}: the line does not start with a decimal id")
            ident = int(parts[0])
            if ident > 0xFFFF:
                raise TableError(f"{where}: id {ident} is above 65535")
            if ident in entries:
                raise TableError(f"{where}: id {ident} appears twice")
            text = unescape(parts[1] if len(parts) > 1 else "", where)
            if len(text) > MAX_TEXT:
                raise TableError(f"{where}: text of id {ident} has {len(text)} bytes, at most {MAX_TEXT}")
            entries[ident] = text
    return entries


def c_literal(text):
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def render(entries, source):
    lines = [
        f"/* Generated from {source} by gen_resource_table.py; edit the table, not this file. */",
        '#include "platform/bosrestab.h"',
        "",
    ]
    ids = sorted(entries)
    if ids:
        lines.append("static const DrvResourceEntry entries[] = {")
        for ident in ids:
            text = entries[ident]
            lines.append(f"  {{{ident}u, {len(text)}u, {c_literal(text)}}},")
        lines.append("};")
        first = "entries"
    else:
        first = "0"
    lines += [
        "",
        '__attribute__((visibility("default"))) const DrvResourceTable drvResourceTable = {',
        f"  DRV_RESOURCE_MAGIC, DRV_RESOURCE_VERSION, {len(ids)}u, {first}",
        "};",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        print("usage: gen_resource_table.py TABLE OUTPUT.c", file=sys.stderr)
        return 2
    try:
        entries = parse(argv[1])
    except (TableError, UnicodeDecodeError) as error:
        print(f"gen_resource_table.py: {error}", file=sys.stderr)
        return 1
    text = render(entries, argv[1].rsplit("/", 1)[-1])
    with open(argv[2], "w", encoding="ascii", newline="\n") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
