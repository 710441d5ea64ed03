#!/usr/bin/env python3
"""Joins the table of ODBC state indexes with a library's message table.

Input: the state table (resources/drvbase_states.txt) and a message table in the format of
gen_resource_table.py (resources/drvbase.txt). Each state row is

    <index> <ODBC 3 SQLSTATE> <ODBC 2 SQLSTATE> <default text> | <condition>

Blank lines and lines starting with "#" are ignored. The index is 1 to 148, so that the SQLSTATE
(string <index>) and the default text (string <index> + 149) never meet; SQLSTATEs are five
characters of digits and upper-case letters; every index appears once; the default text and the
condition are not empty; no id of the message table lies in the range the state rows take
(0 to 297).

Output: one message table with the entries of both inputs, for gen_resource_table.py. Any error
stops the build with the file name and line.
"""

import re
import sys

TEXT_OFFSET = 149
STATE = re.compile(r"^[0-9A-Z]{5}$")


class TableError(Exception):
    pass


def parse_states(path):
    rows = {}
    with open(path, encoding="ascii", errors="strict", newline="") as table:
        for number, line in enumerate(table, start=1):
            where = f"{path}:{number}"
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if "|" not in line:
                raise TableError(f"{where}: the row has no '|' before its condition")
            head, condition = line.split("|", 1)
            parts = head.split(None, 3)
            if len(parts) < 4 or not parts[3].strip():
                raise TableError(f"{where}: expected index, two SQLSTATEs and a default text")
            if not condition.strip():
                raise TableError(f"{where}: the condition is missing")
            if not parts[0].isdigit():
                raise TableError(f"{where}: the index is not a decimal number")
            index = int(parts[0])
            if not 1 <= index < TEXT_OFFSET:
                raise TableError(f"{where}: index {index} is outside 1 to {TEXT_OFFSET - 1}")
            if index in rows:
                raise TableError(f"{where}: index {index} appears twice")
            for state in parts[1:3]:
                if not STATE.match(state):
                    raise TableError(f"{where}: '{state}' is not a five-character SQLSTATE")
            if "\\" in parts[3]:
                raise TableError(f"{where}: a default text takes no escapes")
            rows[index] = (parts[1], parts[3].strip())
    return rows


def main(argv):
    if len(argv) != 4:
        print("usage: gen_state_table.py STATES MESSAGES OUTPUT", file=sys.stderr)
        return 2
    try:
        rows = parse_states(argv[1])
        with open(argv[2], encoding="ascii", errors="strict", newline="") as table:
            messages = table.read()
        for number, line in enumerate(messages.splitlines(), start=1):
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            ident = stripped.split(None, 1)[0]
            if ident.isdigit() and int(ident) < 2 * TEXT_OFFSET:
                raise TableError(f"{argv[2]}:{number}: id {ident} lies in the range of the state rows")
    except (TableError, UnicodeDecodeError, OSError) as error:
        print(f"gen_state_table.py: {error}", file=sys.stderr)
        return 1
    out = [f"# Joined from {argv[1].rsplit('/', 1)[-1]} and {argv[2].rsplit('/', 1)[-1]}."]
    for index in sorted(rows):
        state, text = rows[index]
        out.append(f"{index} {state}")
        out.append(f"{index + TEXT_OFFSET} {text}")
    out.append(messages)
    with open(argv[3], "w", encoding="ascii", newline="\n") as joined:
        joined.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
