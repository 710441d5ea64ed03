"""CREATE TABLE: the checks that stand in for Oracle's column type rules.

SQLite keeps the declared Oracle type (describe reads it back) but does not
enforce it. Each column gets named CHECK constraints, whose names carry the
Oracle error that a violation gives (`database.CHECK_ERRORS`):
SIM_1401_<col> the length of VARCHAR2, CHAR and RAW (ORA-01401), SIM_1722_<col>
numeric content of NUMBER columns (ORA-01722), SIM_1438_<col> the digits
before the point of NUMBER(p,s) (ORA-01438), SIM_1861_<col> a DATE value in
DATE columns: a stored date text, or a text that the session's
NLS_DATE_FORMAT reads (ORA-01861 and the other TO_DATE errors), which
triggers then store as a date (`date_triggers`). Values are not rounded to
the scale. A DEFAULT expression goes into parentheses, as SQLite wants for
anything but a literal. A column type that Oracle does not have is
ORA-00902 (`check_type`), a VARCHAR2, VARCHAR, NVARCHAR2 or RAW without a
length ORA-00906.

`table_structure` reads the column names and the constraints (`Constraint`)
of the statement for the catalog.
"""

import re

from errors import OraError

TYPE_RE = re.compile(r'^\s*("[^"]+"|[A-Za-z_][A-Za-z0-9_$#]*)\s+([A-Za-z][A-Za-z0-9 ]*?)\s*'
                     r'(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?(\s.*|)$', re.S)
TABLE_CONSTRAINTS = ("CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK")
DEFAULT_RE = re.compile(r"(\bDEFAULT\s+)(.+?)(?=\s+(?:NOT|NULL|CONSTRAINT|PRIMARY|UNIQUE|CHECK|"
                        r"REFERENCES)\b|\s*$)", re.S | re.I)
LITERAL_RE = re.compile(r"^(?:'(?:[^']|'')*'|[-+]?\d+(?:\.\d*)?|NULL|\(.*\))$", re.S | re.I)
COLUMN_RE = re.compile(r'^\s*("(?:[^"]|"")*"|[^\s(]+)\s*([A-Za-z_][A-Za-z0-9_$#]*)?\s*(\S*)', re.S)
# The column types of Oracle's SQL (DOUBLE only as DOUBLE PRECISION); those that need a length.
ORACLE_TYPES = {"CHAR", "CHARACTER", "NCHAR", "VARCHAR2", "VARCHAR", "NVARCHAR2", "NUMBER", "NUMERIC",
                "DECIMAL", "DEC", "INTEGER", "INT", "SMALLINT", "FLOAT", "REAL", "DOUBLE", "DATE",
                "LONG", "RAW", "CLOB", "NCLOB", "BLOB", "BFILE", "ROWID", "UROWID", "MLSLABEL"}
NEEDS_LENGTH = {"VARCHAR2", "VARCHAR", "NVARCHAR2", "RAW"}
DATE_GLOB = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"


def check_type(name, following):
    """Raise ORA-00902 unless `name` (with `following`, the next word or "(" or None) is an
    Oracle column type, ORA-00906 for a type that needs a length and has none."""
    name = (name or "").upper()
    following = (following or "").upper() or None
    if name not in ORACLE_TYPES or (name == "DOUBLE" and following != "PRECISION"):
        raise OraError(902)
    if name in NEEDS_LENGTH and following != "(":
        raise OraError(906)


def _check_column(item):
    m = COLUMN_RE.match(item)
    if m and m.group(1).upper() in TABLE_CONSTRAINTS:
        return
    following = m.group(3) if m else None
    if following and following.startswith("("):
        following = "("
    elif following:
        following = re.match(r"[A-Za-z_]*", following).group() or following[0]
    check_type(m.group(2) if m else None, following)


def _parenthesised_default(item):
    def wrap(m):
        expr = m.group(2).strip()
        return m.group(1) + (expr if LITERAL_RE.match(expr) else "(%s)" % expr)
    return DEFAULT_RE.sub(wrap, item, count=1)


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
    if re.search(r"\sAS(\s|$)", sql[:open_at].upper()):
        return sql   # CREATE TABLE ... AS SELECT
    items = [_parenthesised_default(item) for item in _split_top(sql[open_at + 1:close_at])]
    for item in items:
        _check_column(item)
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
            checks.append("CONSTRAINT SIM_1861_%s CHECK (%s GLOB '%s' OR SIM_DATE_OK(%s))"
                          % (cname, col, DATE_GLOB, col))
    return (sql[:open_at + 1] + ",".join(items) + "".join(", " + c for c in checks)
            + sql[close_at:])


def _quoted(name):
    return '"%s"' % name.replace('"', '""')


def date_triggers(sdb, table):
    """Triggers that store what is written into the DATE columns of `table` as DATE text: a text
    other than the stored form is read under the session's NLS_DATE_FORMAT (SIM_DATE_IN)."""
    for row in sdb.conn.execute("PRAGMA table_info(%s)" % _quoted(table)).fetchall():
        column = row[1]
        if (row[2] or "").upper() != "DATE":
            continue
        for event, when in (("I", "INSERT"), ("U", "UPDATE OF %s" % _quoted(column))):
            sdb._sql("CREATE TRIGGER IF NOT EXISTS %s AFTER %s ON %s WHEN NEW.%s NOT GLOB '%s' BEGIN "
                     "UPDATE %s SET %s = SIM_DATE_IN(NEW.%s) WHERE rowid = NEW.rowid; END" % (
                         _quoted("SIM_DATE %s.%s %s" % (table, column, event)), when, _quoted(table),
                         _quoted(column), DATE_GLOB, _quoted(table), _quoted(column), _quoted(column)),
                     [])


def rename_date_triggers(sdb, table):
    """After RENAME: the DATE triggers of the table, named after its new name."""
    for (name,) in sdb.conn.execute("SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                                    "tbl_name = ? AND name GLOB 'SIM_DATE *'", [table]).fetchall():
        sdb._sql("DROP TRIGGER %s" % _quoted(name), [])
    date_triggers(sdb, table)


class Constraint:
    """A constraint of a CREATE TABLE: name (None: the server names it), type P, U, R or C,
    its columns, and for R the referenced table (owner or None, name, columns or None) and
    the delete rule; for C its condition text."""

    def __init__(self, name, ctype, columns, ref=None, delete_rule=None, condition=None):
        self.name = name
        self.type = ctype
        self.columns = columns
        self.ref = ref
        self.delete_rule = delete_rule
        self.condition = condition


class TableStructure:
    def __init__(self, columns, constraints):
        self.columns = columns          # column names in order
        self.constraints = constraints


def token_name(token):
    """The name an identifier token stands for: upper case unless quoted."""
    return token.text.strip('"') if token.kind == "qident" else token.upper


def list_items(tokens, start):
    """The comma-separated items of the parenthesised list opening at `start`, and its end."""
    items, current, depth = [], [], 0
    for i in range(start, len(tokens)):
        t = tokens[i]
        if t.text == "(":
            depth += 1
            if depth == 1:
                continue
        elif t.text == ")":
            depth -= 1
            if depth == 0:
                items.append(current)
                return items, i
        if depth == 1 and t.text == ",":
            items.append(current)
            current = []
        else:
            current.append(t)
    raise ValueError("unbalanced parentheses")


def _column_list(tokens, at):
    """Names of a "(a, b)" list at `at` and the index after it."""
    items, end = list_items(tokens, at)
    names = []
    for item in items:
        if len(item) != 1 or item[0].kind not in ("ident", "qident"):
            raise ValueError("column list")
        names.append(token_name(item[0]))
    return names, end + 1


def _reference(tokens, at):
    """REFERENCES [owner.]table [(cols)] [ON DELETE CASCADE | SET NULL] at `at`."""
    at += 1
    owner, name = None, token_name(tokens[at])
    at += 1
    if at + 1 < len(tokens) and tokens[at].text == ".":
        owner, name = name, token_name(tokens[at + 1])
        at += 2
    columns = None
    if at < len(tokens) and tokens[at].text == "(":
        columns, at = _column_list(tokens, at)
    rule = "NO ACTION"
    words = [t.upper for t in tokens[at:at + 4]]
    if words[:3] == ["ON", "DELETE", "CASCADE"]:
        rule, at = "CASCADE", at + 3
    elif words[:4] == ["ON", "DELETE", "SET", "NULL"]:
        rule, at = "SET NULL", at + 4
    return (owner, name, columns), rule, at


def _condition(tokens, at):
    """The text inside the parentheses of CHECK at `at`, and the index after them."""
    _, end = list_items(tokens, at + 1)
    return " ".join(t.text for t in tokens[at + 2:end]), end + 1


def table_structure(tokens):
    """Columns and constraints of CREATE TABLE, from its significant tokens.

    Raises ValueError for a column or constraint list this parser cannot read.
    """
    open_at = next((i for i, t in enumerate(tokens) if t.text == "("), None)
    if open_at is None:
        return None     # CREATE TABLE ... AS SELECT
    items, _ = list_items(tokens, open_at)
    columns, constraints, table_checks = [], [], []
    for item in items:
        if not item:
            raise ValueError("empty item")
        name = None
        if item[0].upper in TABLE_CONSTRAINTS:
            at = 0
            if item[0].upper == "CONSTRAINT":
                name, at = token_name(item[1]), 2
            word = item[at].upper
            if word == "PRIMARY" or word == "UNIQUE":
                at += 2 if word == "PRIMARY" else 1
                cols, _ = _column_list(item, at)
                constraints.append(Constraint(name, "P" if word == "PRIMARY" else "U", cols))
            elif word == "FOREIGN":
                cols, at = _column_list(item, at + 2)
                ref, rule, _ = _reference(item, at)
                constraints.append(Constraint(name, "R", cols, ref, rule))
            elif word == "CHECK":
                text, _ = _condition(item, at)
                named = [token_name(t) for t in item[at:] if t.kind in ("ident", "qident")]
                constraints.append(Constraint(name, "C", named, condition=text))
                table_checks.append(constraints[-1])
            else:
                raise ValueError("constraint %s" % word)
            continue
        column = token_name(item[0])
        columns.append(column)
        at = 1
        while at < len(item):
            word = item[at].upper
            if word == "CONSTRAINT":
                name = token_name(item[at + 1])
                at += 2
                continue
            if word == "NOT" and at + 1 < len(item) and item[at + 1].upper == "NULL":
                constraints.append(Constraint(name, "C", [column],
                                              condition='"%s" IS NOT NULL' % column))
                at += 2
            elif word == "PRIMARY":
                constraints.append(Constraint(name, "P", [column]))
                at += 2
            elif word == "UNIQUE":
                constraints.append(Constraint(name, "U", [column]))
                at += 1
            elif word == "REFERENCES":
                ref, rule, at = _reference(item, at)
                constraints.append(Constraint(name, "R", [column], ref, rule))
            elif word == "CHECK":
                text, at = _condition(item, at)
                constraints.append(Constraint(name, "C", [column], condition=text))
            else:
                at += 1
                continue
            name = None
    for c in table_checks:      # a table's CHECK lists the columns its condition names
        c.columns = [col for col in columns if col in c.columns]
    return TableStructure(columns, constraints)
