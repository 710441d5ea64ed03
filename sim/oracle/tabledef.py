"""CREATE TABLE: the checks that stand in for Oracle's column type rules.

SQLite keeps the declared Oracle type (describe reads it back) but does not
enforce it. Each column gets named CHECK constraints, whose names carry the
Oracle error that a violation gives (`database.CHECK_ERRORS`):
SIM_1401_<col> the length of VARCHAR2, CHAR and RAW (ORA-01401), SIM_1722_<col>
numeric content of NUMBER columns (ORA-01722), SIM_1438_<col> the digits
before the point of NUMBER(p,s) (ORA-01438), SIM_1861_<col> a stored date
text in DATE columns (ORA-01861). Values are not rounded to the scale.
"""

import re

TYPE_RE = re.compile(r'^\s*("[^"]+"|[A-Za-z_][A-Za-z0-9_$#]*)\s+([A-Za-z][A-Za-z0-9 ]*?)\s*'
                     r'(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?(\s.*|)$', re.S)
TABLE_CONSTRAINTS = ("CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK")


def _split_top(text):
    parts, depth, start, quote = [], 0, 0, None
    for i, ch in enumerate(text):
        if quote:
            if ch == quote:
                quote = None
        elif ch in "'\"":
            quote = ch
        elif ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def table_checks(sql):
    """The CREATE TABLE text with a named CHECK constraint per Oracle type rule."""
    open_at = sql.find("(")
    close_at = sql.rfind(")")
    if open_at < 0 or close_at < open_at:
        return sql   # CREATE TABLE ... AS SELECT: no column list
    items = _split_top(sql[open_at + 1:close_at])
    checks = []
    for item in items:
        m = TYPE_RE.match(item)
        if not m or item.strip().split()[0].upper() in TABLE_CONSTRAINTS:
            continue
        col, type_name, length, scale = m.group(1), m.group(2).upper().split(), m.group(3), m.group(4)
        base = type_name[0]
        cname = col.strip('"').upper()
        if base in ("VARCHAR2", "VARCHAR", "NVARCHAR2", "CHAR", "NCHAR", "RAW"):
            checks.append("CONSTRAINT SIM_1401_%s CHECK (length(%s) <= %d)" % (cname, col, int(length or 1)))
        if base in ("NUMBER", "INTEGER", "INT", "SMALLINT", "FLOAT", "DECIMAL", "NUMERIC"):
            checks.append("CONSTRAINT SIM_1722_%s CHECK (typeof(%s) IN ('integer', 'real', 'null'))"
                          % (cname, col))
            if length and base in ("NUMBER", "DECIMAL", "NUMERIC"):
                digits = int(length) - int(scale or 0)
                checks.append("CONSTRAINT SIM_1438_%s CHECK (abs(%s) < 1e%d)" % (cname, col, digits))
        if base == "DATE":
            checks.append("CONSTRAINT SIM_1861_%s CHECK (%s GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-"
                          "[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]')" % (cname, col))
    return sql[:close_at] + "".join(", " + c for c in checks) + sql[close_at:]

