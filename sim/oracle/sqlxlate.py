"""Translation of the Oracle SQL dialect into SQLite.

`translate(text, context)` tokenizes the Oracle text and rewrites, token by
token, what SQLite does not take:

- placeholders ":name" and ":n" become "?"; every occurrence is a bind
  position of its own, in order of appearance (the rule for SQL; PL/SQL
  blocks, where equal names share a position, never come here);
- unquoted identifiers are upper-cased (Oracle's case rule, so described
  names come out as Oracle gives them); quoted ones stay as they are;
- SYSDATE and USER become calls of registered functions; `owner.` prefixes
  naming a user are dropped (the simulator has one schema);
- ROWID (bare or qualified by a table or alias) becomes the 18-character
  ROWID text of SQLite's rowid for the table it belongs to;
  dbms_rowid.rowid_create builds the same text from its parts;
- '' is NULL, and `a || b` keeps Oracle's rule that NULL concatenates as an
  empty string;
- FOR UPDATE [OF ...] [NOWAIT] is dropped (SQLite locks the database on the
  first write anyway);
- CREATE TABLE column types: the Oracle type stays the declared type (so
  describe can read it back), LONG is declared "LONG VARCHAR" so that SQLite
  gives it text affinity, and named CHECK constraints enforce lengths,
  precision and numeric content (`tabledef`).

The outer-join marker (+) is refused with ORA-00933. Raises `OraError`.
"""

import re

import tabledef
from errors import OraError

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>--[^\n]*|/\*.*?\*/)
  | (?P<string>'(?:[^']|'')*')
  | (?P<qident>"[^"]*")
  | (?P<number>(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)
  | (?P<bind>:(?:[A-Za-z][A-Za-z0-9_$#]*|\d+))
  | (?P<ident>[A-Za-z_][A-Za-z0-9_$#]*)
  | (?P<op>\|\||<=|>=|<>|!=|:=|=>|\*\*|[-+*/(),.;=<>@%|&!])
""", re.S | re.X)

QUERY, DML, DDL, SESSION, TRANSACTION, PLSQL = "query", "dml", "ddl", "session", "transaction", "plsql"
VERB_KINDS = {"SELECT": QUERY, "WITH": QUERY, "INSERT": DML, "UPDATE": DML, "DELETE": DML,
              "CREATE": DDL, "DROP": DDL, "ALTER": DDL, "TRUNCATE": DDL, "COMMENT": DDL,
              "GRANT": DDL, "REVOKE": DDL, "RENAME": DDL, "COMMIT": TRANSACTION,
              "ROLLBACK": TRANSACTION, "SET": SESSION, "BEGIN": PLSQL, "DECLARE": PLSQL}
CLAUSE_END = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "MINUS", "INTERSECT", "CONNECT",
              "START", "FOR", "SET", "VALUES"}


class Token:
    __slots__ = ("kind", "text")

    def __init__(self, kind, text):
        self.kind = kind
        self.text = text

    @property
    def upper(self):
        return self.text.upper()

    def __repr__(self):
        return "%s:%s" % (self.kind, self.text)


def tokenize(text):
    """All tokens of `text`, white space and comments included; raises OraError(911)."""
    out, pos = [], 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise OraError(911)
        out.append(Token(m.lastgroup, m.group()))
        pos = m.end()
    return out


def significant(tokens):
    return [t for t in tokens if t.kind not in ("ws", "comment")]


def statement_kind(text):
    """QUERY, DML, DDL, SESSION (ALTER SESSION, SET TRANSACTION), TRANSACTION or PLSQL."""
    words = [t.upper for t in significant(tokenize(text))[:2]]
    if not words:
        raise OraError(900)
    if words[0] == "(":
        return QUERY
    if words[:2] == ["ALTER", "SESSION"] or words[0] == "SET":
        return SESSION
    kind = VERB_KINDS.get(words[0])
    if kind is None:
        raise OraError(900)
    return kind


class Translated:
    """The SQLite text and what the statement layer needs to know about it."""

    def __init__(self, sql, binds, kind, target):
        self.sql = sql
        self.binds = binds      # placeholder names in bind-position order
        self.kind = kind
        self.target = target    # the table of INSERT/UPDATE/DELETE, else None


class Context:
    """What the translator asks of the session: user names and table object numbers."""

    def __init__(self, user, users, object_id):
        self.user = user
        self.users = {u.upper() for u in users} | {user.upper()}
        self.object_id = object_id


def translate(text, ctx):
    tokens = tokenize(text)
    sig = significant(tokens)
    kind = statement_kind(text)
    tables = _tables(sig)
    target = _dml_target(sig) if kind == DML else None
    out = []
    binds = []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        nxt = _next_sig(tokens, i)
        prev = _prev_sig(out)
        if t.kind == "comment":
            i += 1
            continue
        if t.kind == "bind":
            binds.append(t.text[1:].upper())
            out.append(Token("bind", "?"))
        elif t.kind == "string" and t.text == "''":
            out.append(Token("ident", "NULL"))
        elif t.kind == "op" and t.text == "(" and _is_outer_join(tokens, i):
            raise OraError(933, text="ORA-00933: SQL command not properly ended")
        elif t.kind == "ident":
            u = t.upper
            if u in ctx.users and nxt is not None and tokens[nxt].text == "." \
                    and (prev is None or prev.text != "."):
                i = nxt + 1   # drop "owner."
                continue
            if u == "DBMS_ROWID" and nxt is not None and tokens[nxt].text == ".":
                after = _next_sig(tokens, nxt)
                if after is not None and tokens[after].upper == "ROWID_CREATE":
                    out.append(Token("ident", "SIM_ROWID_CREATE"))
                    i = after + 1
                    continue
            if u == "SYSDATE" and (prev is None or prev.text != "."):
                out.append(Token("ident", "SIM_SYSDATE()"))
            elif u == "USER" and (prev is None or prev.text != ".") and \
                    (nxt is None or tokens[nxt].text not in (".", "(")):
                out.append(Token("ident", "SIM_USER()"))
            elif u == "ROWID" and kind in (QUERY, DML):
                qualifier = None
                if prev is not None and prev.text == ".":
                    out.pop()  # the "."
                    while out and out[-1].kind == "ws":
                        out.pop()
                    qualifier = out.pop().text.upper().strip('"')
                table = _rowid_table(tables, qualifier)
                ref = (qualifier + "." if qualifier else "") + "rowid"
                out.append(Token("ident", "SIM_ROWID(%s, %d)" % (ref, ctx.object_id(table))))
            elif u == "FOR" and nxt is not None and tokens[nxt].upper == "UPDATE" and kind == QUERY:
                i = _skip_for_update(tokens, nxt + 1)
                continue
            elif u == "NOWAIT":
                pass
            elif u == "LONG" and kind == DDL:
                after = _next_sig(tokens, i)
                raw = after is not None and tokens[after].upper == "RAW"
                out.append(Token("ident", "LONG" if raw else "LONG VARCHAR"))
            else:
                out.append(Token("ident", u))
        else:
            out.append(t)
        i += 1
    out = _real_division(_null_safe_concat(out))
    hidden_rowid = None
    if kind == QUERY and len(set(tables.values())) == 1 and _plain_select(sig):
        hidden_rowid = _add_hidden_rowid(out)
    sql = "".join(t.text for t in out).strip().rstrip(";")
    if kind == DDL and [t.upper for t in sig[:2]] == ["CREATE", "TABLE"]:
        sql = tabledef.table_checks(sql)
    result = Translated(sql, binds, kind, target)
    # The same text with NULL in place of every placeholder, for describing.
    result.sql_without_binds = "".join("NULL" if t.kind == "bind" else t.text
                                       for t in out).strip().rstrip(";")
    result.hidden_rowid = hidden_rowid
    result.table = next(iter(tables.values())) if len(set(tables.values())) == 1 else None
    return result


def _plain_select(sig):
    words = {t.upper for t in sig if t.kind == "ident"}
    return sig[0].upper == "SELECT" and not words & {"DISTINCT", "UNIQUE", "GROUP", "UNION", "MINUS",
                                                     "INTERSECT", "COUNT", "SUM", "MIN", "MAX", "AVG"}


HIDDEN_ROWID = "SIM_HIDDEN_ROWID"


def _add_hidden_rowid(out):
    """Insert ", rowid AS SIM_HIDDEN_ROWID" before the top-level FROM (for LOB locators)."""
    depth = 0
    for i, t in enumerate(out):
        depth += {"(": 1, ")": -1}.get(t.text, 0)
        if depth == 0 and t.kind == "ident" and t.text == "FROM":
            out[i:i] = [Token("op", ", rowid AS %s " % HIDDEN_ROWID)]
            return HIDDEN_ROWID
    return None


def _next_sig(tokens, i):
    for j in range(i + 1, len(tokens)):
        if tokens[j].kind not in ("ws", "comment"):
            return j
    return None


def _prev_sig(out):
    for t in reversed(out):
        if t.kind not in ("ws", "comment"):
            return t
    return None


def _is_outer_join(tokens, i):
    a = _next_sig(tokens, i)
    b = _next_sig(tokens, a) if a is not None else None
    return a is not None and b is not None and tokens[a].text == "+" and tokens[b].text == ")"


def _skip_for_update(tokens, i):
    """Index after FOR UPDATE [OF list] [NOWAIT]: the end of the statement text."""
    while i < len(tokens) and tokens[i].text != ";":
        i += 1
    return i


def _tables(sig):
    """Table name by alias (and by name) of the FROM list or the UPDATE / INTO target."""
    tables = {}
    for i, t in enumerate(sig):
        if t.upper in ("FROM", "UPDATE", "INTO") and (i == 0 or sig[i - 1].upper not in (".", "FOR")):
            j = i + 1
            while j < len(sig) and sig[j].kind in ("ident", "qident"):
                name = sig[j].text.strip('"').upper() if sig[j].kind == "ident" else sig[j].text.strip('"')
                j += 1
                if j + 1 < len(sig) and sig[j].text == "." and sig[j + 1].kind in ("ident", "qident"):
                    name = sig[j + 1].text.strip('"').upper()   # owner.table
                    j += 2
                tables.setdefault(name, name)
                if j < len(sig) and sig[j].kind == "ident" and sig[j].upper not in CLAUSE_END:
                    tables[sig[j].upper] = name
                    j += 1
                if j < len(sig) and sig[j].text == ",":
                    j += 1
                    continue
                break
    return tables


def _rowid_table(tables, qualifier):
    if qualifier:
        if qualifier not in tables:
            raise OraError(904, '"%s"."ROWID"' % qualifier)
        return tables[qualifier]
    names = set(tables.values())
    if len(names) != 1:
        raise OraError(918, text="ORA-00918: column ambiguously defined")
    return names.pop()


def _dml_target(sig):
    words = [t.upper for t in sig]
    at = 2 if words[0] in ("INSERT", "DELETE") else 1
    if words[0] == "DELETE" and len(words) > 1 and words[1] != "FROM":
        at = 1
    if at >= len(sig):
        return None
    name = sig[at].text.strip('"').upper() if sig[at].kind == "ident" else sig[at].text.strip('"')
    if at + 2 < len(sig) and sig[at + 1].text == ".":
        name = sig[at + 2].text.strip('"').upper()
    return name


def _primary_bounds(out, at, step):
    """Index range of the operand next to an operator at `at`, walking by `step`."""
    j = at + step
    while 0 <= j < len(out) and out[j].kind == "ws":
        j += step
    if not 0 <= j < len(out):
        return None
    open_, close = ("(", ")") if step > 0 else (")", "(")
    start = j
    if step > 0 and out[j].text in ("-", "+"):
        j += 1
    if out[j].text == open_:
        depth = 0
        while 0 <= j < len(out):
            depth += {open_: 1, close: -1}.get(out[j].text, 0)
            if depth == 0:
                break
            j += step
    if step < 0 and out[start].text == ")":
        k = j - 1
        if k >= 0 and out[k].kind == "ident":   # a function call
            j = k
    elif step > 0 and out[j].kind == "ident":
        k = j + 1
        if k < len(out) and out[k].text == "(":
            depth = 0
            while k < len(out):
                depth += {"(": 1, ")": -1}.get(out[k].text, 0)
                if depth == 0:
                    break
                k += 1
            j = k
    # qualified names a.b
    while step < 0 and j - 2 >= 0 and out[j - 1].text == "." and out[j - 2].kind in ("ident", "qident"):
        j -= 2
    while step > 0 and j + 2 < len(out) and out[j + 1].text == "." and out[j + 2].kind in ("ident", "qident"):
        j += 2
    return (min(start, j), max(start, j))


def _null_safe_concat(out):
    """Wrap both operands of every || in IFNULL(x, '') (Oracle: NULL || 'a' is 'a')."""
    i = 0
    while i < len(out):
        if out[i].kind == "op" and out[i].text == "||":
            right = _primary_bounds(out, i, 1)
            left = _primary_bounds(out, i, -1)
            if left is None or right is None:
                raise OraError(936, text="ORA-00936: missing expression")
            before = [Token("ident", "IFNULL"), Token("op", "(")]
            after = [Token("op", ","), Token("string", "''"), Token("op", ")")]
            out = (out[:left[0]] + before + out[left[0]:left[1] + 1] + after
                   + out[left[1] + 1:right[0]] + before + out[right[0]:right[1] + 1] + after
                   + out[right[1] + 1:])
            i = right[1] + 8
        else:
            i += 1
    return out


def _real_division(out):
    """a / b divides as numbers, not integers, as Oracle does: a / (b * 1.0)."""
    i = 0
    while i < len(out):
        if out[i].kind == "op" and out[i].text == "/":
            right = _primary_bounds(out, i, 1)
            if right is None:
                raise OraError(936, text="ORA-00936: missing expression")
            out = (out[:right[0]] + [Token("op", "(")] + out[right[0]:right[1] + 1]
                   + [Token("op", " * 1.0)")] + out[right[1] + 1:])
        i += 1
    return out


def statement_kind_or_none(text):
    """`statement_kind`, or None for a text the server could not even classify."""
    try:
        return statement_kind(text)
    except OraError:
        return None
