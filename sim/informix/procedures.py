"""Stored procedures: CREATE/DROP PROCEDURE and FUNCTION, EXECUTE PROCEDURE, and an SPL subset.

SQLite has no procedures, so the simulator keeps them itself: the CREATE
text is the registry, stored in sysprocbody (datakey 'T', pieces of at most
256 characters numbered from 1, each cut so that it neither starts nor ends
with white space, since the driver right-trims the pieces it joins), with
its sysprocedures row (numargs, isproc 't' for a procedure, 'f' for a
function) and, on a database that is not ANSI, EXECUTE for PUBLIC in
sysprocauth. A call parses the stored text and runs it.

The SPL taken: parameters `name type [DEFAULT literal]`, `name LIKE
table.column`, `name REFERENCES BYTE|TEXT`; RETURNING types (each optionally
`AS name`); in the body DEFINE, LET, RETURN [WITH RESUME], IF ... [ELIF ...]
[ELSE ...] END IF, FOREACH [cursor [WITH HOLD] FOR] SELECT ... INTO ...
END FOREACH, RAISE EXCEPTION sqlcode [, isam [, text]], SELECT ... INTO,
INSERT, UPDATE, DELETE and EXECUTE PROCEDURE ... [INTO ...]; TRACE and SET
DEBUG FILE are taken and ignored. A variable named like a column stands for
the variable. Anything else in a body is -999 at CREATE. A call runs as one
statement: when it fails, nothing it did stays.

EXECUTE PROCEDURE p(args) with fewer arguments than parameters takes the
defaults of the rest; an unknown routine, or arguments that do not fit, is
-674. The describe shows the RETURNING types, named as given or
"(expression)". A SELECT INTO that finds more than one row is -284.
"""

import catalog
import replies
import sqltypes
from replies import IfxError
from sqlexpr import Cur, Expressions, read_type
from sqllex import find_top, split, tokenize
from sqlquery import Scope

MANY_ROWS = -284
MAX_DEPTH = 16
PIECE = 256
IGNORED = ("TRACE", "SET")


class Program:
    def __init__(self):
        self.name = None
        self.is_function = False
        self.params = []        # (name, SqlType, default storage value or NO_DEFAULT)
        self.returning = []     # (name or None, SqlType)
        self.body = []
        self.text = None
        self.toks = None


NO_DEFAULT = object()


class _Ctx:
    """What the type and expression readers need of a procedure text."""

    def __init__(self, text):
        self.text = text
        self.toks = tokenize(text)

    def error(self, sqlcode, tok, text=b""):
        return IfxError(sqlcode, text, position=tok.pos + 1 if tok is not None else 0)


def is_routine_ddl(toks):
    words = [t.up for t in toks[:3] if t.kind == "ident"]
    return len(words) >= 2 and (words[1] in ("PROCEDURE", "FUNCTION") or words[1:3] in (
        ["DBA", "PROCEDURE"], ["DBA", "FUNCTION"]))


def _like_type(conn, table, column, tok, ctx):
    t = catalog.find_table(conn, table)
    if t is None:
        raise ctx.error(replies.TABLE_NOT_FOUND, tok, table.encode("latin-1"))
    found = t.column(column)
    if found is None:
        raise ctx.error(replies.COLUMN_NOT_FOUND, tok, column.encode("latin-1"))
    kind = found[1]
    return sqltypes.SqlType(kind.code & ~0x100, kind.length, kind.xid)


def _variable_type(ctx, cur, conn):
    if cur.word("LIKE"):
        tok = cur.peek()
        parts = []
        parts.append(cur.take().text.lower())
        while cur.op("."):
            parts.append(cur.take().text.lower())
        if len(parts) < 2:
            raise ctx.error(replies.SYNTAX, tok)
        return _like_type(conn, parts[-2], parts[-1], tok, ctx)
    if cur.word("REFERENCES"):
        return sqltypes.from_text(cur.need_word("BYTE", "TEXT").up)
    return read_type(cur)


def parse_program(text, conn):
    """The Program of a CREATE PROCEDURE/FUNCTION text; raises IfxError."""
    ctx = _Ctx(text)
    toks = ctx.toks
    cur = Cur(ctx, 0, len(toks))
    cur.need_word("CREATE")
    cur.word("DBA")
    kind = cur.need_word("PROCEDURE", "FUNCTION")
    p = Program()
    p.text, p.toks, p.is_function = text, toks, kind.up == "FUNCTION"
    name = cur.take()
    if name.kind != "ident":
        raise ctx.error(replies.SYNTAX, name)
    p.name = name.text.lower()
    lo, hi = cur.group()
    if lo < hi:
        for a, b in split(toks, lo, hi):
            item = Cur(ctx, a, b)
            pname = item.take()
            if pname.kind != "ident":
                raise ctx.error(replies.SYNTAX, pname)
            ptype = _variable_type(ctx, item, conn)
            default = NO_DEFAULT
            if item.word("DEFAULT"):
                negative = item.op("-") is not None
                t = item.take()
                if t.is_("NULL"):
                    default = None
                elif t.kind in ("string", "number"):
                    default = sqltypes.from_text_value(("-" if negative else "") + (
                        t.value if t.kind == "string" else t.text), ptype)
                else:
                    raise ctx.error(replies.SYNTAX, t)
            if not item.end():
                raise ctx.error(replies.SYNTAX, item.peek())
            p.params.append((pname.text.lower(), ptype, default))
    if cur.word("RETURNING", "RETURNS"):
        while True:
            rtype = read_type(cur)
            rname = None
            if cur.word("AS"):
                rname = cur.take().text.lower()
            p.returning.append((rname, rtype))
            if not cur.op(","):
                break
    cur.op(";")
    end_word = kind.up
    p.body, i = _block(ctx, cur.i, len(toks), conn)
    end = Cur(ctx, i, len(toks))
    end.need_word("END")
    end.need_word(end_word)
    if end.word("DOCUMENT"):
        while end.peek() is not None and end.peek().kind == "string":
            end.take()
            end.op(",")
    if end.word("WITH"):
        end.need_word("LISTING")
        end.need_word("IN")
        end.take()
    end.op(";")
    if not end.end():
        raise ctx.error(replies.SYNTAX, end.peek())
    return p


def _statement_end(ctx, i, hi):
    j = i
    depth = 0
    while j < hi:
        t = ctx.toks[j]
        depth += t.op("(") - t.op(")")
        if depth == 0 and t.op(";"):
            return j
        j += 1
    raise ctx.error(replies.SYNTAX, ctx.toks[i])


STATEMENT_WORDS = ("RETURN", "LET", "IF", "FOREACH", "DEFINE", "RAISE", "INSERT", "DELETE", "EXECUTE", "END",
                   "CALL", "CONTINUE", "EXIT", "WHILE", "TRACE", "UPDATE", "SELECT")


def _select_end(ctx, i, hi):
    """Where the SELECT of a FOREACH ends: at ';' or at the first word that starts a statement of its body
    (UPDATE after FOR and SELECT after UNION belong to the query)."""
    toks = ctx.toks
    depth = 0
    for j in range(i + 1, hi):
        t = toks[j]
        depth += t.op("(") - t.op(")")
        if depth:
            continue
        if t.op(";"):
            return j
        if t.is_(*STATEMENT_WORDS) and not (t.is_("UPDATE") and toks[j - 1].is_("FOR")) and \
                not (t.is_("SELECT") and toks[j - 1].is_("UNION", "ALL")):
            return j
    raise ctx.error(replies.SYNTAX, toks[i])


def _block(ctx, i, hi, conn):
    """Statements from `i` up to END, ELIF or ELSE at a statement's start: (statements, index there)."""
    toks = ctx.toks
    out = []
    while True:
        if i >= hi:
            raise ctx.error(replies.SYNTAX, toks[-1])
        t = toks[i]
        if t.is_("END", "ELIF", "ELSE"):
            return out, i
        word = t.up if t.kind == "ident" else ""
        if word == "IF":
            branches, else_part = [], []
            cond_start = i + 1
            while True:
                then = find_top(toks, cond_start, hi, "THEN")
                if then is None:
                    raise ctx.error(replies.SYNTAX, t)
                body, i = _block(ctx, then + 1, hi, conn)
                branches.append(((cond_start, then), body))
                if toks[i].is_("ELIF"):
                    cond_start = i + 1
                    continue
                if toks[i].is_("ELSE"):
                    else_part, i = _block(ctx, i + 1, hi, conn)
                break
            cur = Cur(ctx, i, hi)
            cur.need_word("END")
            cur.need_word("IF")
            cur.need_op(";")
            out.append(("if", branches, else_part))
            i = cur.i
            continue
        if word == "FOREACH":
            select = i + 1
            if not toks[select].is_("SELECT"):
                found = find_top(toks, i + 1, hi, "FOR")
                if found is None or not toks[found + 1].is_("SELECT"):
                    raise ctx.error(replies.SYNTAX, t)
                select = found + 1
            semi = _select_end(ctx, select, hi)
            body, i = _block(ctx, semi + (1 if toks[semi].op(";") else 0), hi, conn)
            cur = Cur(ctx, i, hi)
            cur.need_word("END")
            cur.need_word("FOREACH")
            cur.need_op(";")
            into, sel = _into(ctx, select, semi)
            out.append(("foreach", sel, into, body))
            i = cur.i
            continue
        semi = _statement_end(ctx, i, hi)
        cur = Cur(ctx, i, semi)
        if word == "DEFINE":
            cur.take()
            cur.word("GLOBAL")
            names = [cur.take().text.lower()]
            while cur.op(","):
                names.append(cur.take().text.lower())
            kind = _variable_type(ctx, cur, conn)
            out.append(("define", names, kind))
        elif word == "LET":
            eq = next((k for k in range(i, semi) if toks[k].op("=")), None)
            if eq is None:
                raise ctx.error(replies.SYNTAX, t)
            names = [toks[a].text.lower() for a, _ in split(toks, i + 1, eq)]
            out.append(("let", names, (eq + 1, semi)))
        elif word == "RETURN":
            end = semi
            resume = False
            if semi - i >= 3 and toks[semi - 1].is_("RESUME") and toks[semi - 2].is_("WITH"):
                resume, end = True, semi - 2
            out.append(("return", (i + 1, end) if end > i + 1 else None, resume))
        elif word == "RAISE":
            if not toks[i + 1].is_("EXCEPTION"):
                raise ctx.error(replies.SYNTAX, toks[i + 1])
            out.append(("raise", (i + 2, semi)))
        elif word in ("SELECT", "INSERT", "UPDATE", "DELETE", "EXECUTE"):
            into, sql = _into(ctx, i, semi) if word in ("SELECT", "EXECUTE") else ([], [(i, semi)])
            out.append(("sql", sql, into, word))
        elif word in IGNORED:
            pass
        else:
            raise ctx.error(replies.NOT_IMPLEMENTED, t, b"this SPL statement")
        i = semi + 1


def _into(ctx, lo, hi):
    """(INTO variable names, token ranges of the statement without its INTO list)."""
    toks = ctx.toks
    k = find_top(toks, lo, hi, "INTO")
    if k is None:
        return [], [(lo, hi)]
    stop = find_top(toks, k + 1, hi, "FROM")
    stop = hi if stop is None else stop
    names = [toks[a].text.lower() for a, _ in split(toks, k + 1, stop)]
    return names, [(lo, k), (stop, hi)]


# DDL.

def parse_ddl(ctx):
    toks = ctx.toks
    if toks[0].is_("DROP"):
        name = toks[2].text.lower()
        if len(toks) > 3 and not toks[3].op("("):
            raise ctx.error(replies.SYNTAX, toks[3])
        return lambda s: _drop(s, name, toks[2])
    return lambda s: _create(s, ctx.text)


def _create(s, text):
    conn = s.conn
    p = parse_program(text, conn)
    if conn.execute("SELECT 1 FROM sysprocedures WHERE procname = ?", (p.name,)).fetchone():
        raise IfxError(replies.ROUTINE_EXISTS, p.name.encode("latin-1"))
    procid = catalog.next_id(conn, "sysprocedures", "procid", 1)
    conn.execute("INSERT INTO sysprocedures VALUES (?, ?, ?, 'O', 0, 0, 0, 0, ?, ?)",
                 (p.name, s.user, procid, len(p.params), "f" if p.is_function else "t"))
    for seqno, piece in enumerate(pieces(text), 1):
        conn.execute("INSERT INTO sysprocbody VALUES (?, 'T', ?, ?)", (procid, seqno, piece))
    if s.mode != "ansi":
        conn.execute("INSERT INTO sysprocauth VALUES (?, 'public', ?, 'e')", (s.user, procid))


def pieces(text):
    """The text cut into pieces of at most 256 characters; a cut falls between two characters that
    are not white space, so that the pieces joined give the text back even when each is trimmed."""
    text = text.strip()
    out, at = [], 0
    while at < len(text):
        end = min(len(text), at + PIECE)
        if end < len(text):
            cut = end
            while cut > at + 1 and (text[cut - 1].isspace() or text[cut].isspace()):
                cut -= 1
            if cut > at + 1:
                end = cut
        out.append(text[at:end])
        at = end
    return out


def _drop(s, name, tok):
    conn = s.conn
    row = conn.execute("SELECT procid FROM sysprocedures WHERE procname = ?", (name,)).fetchone()
    if row is None:
        raise IfxError(replies.ROUTINE_NOT_FOUND, name.encode("latin-1"), tok.pos + 1)
    for table in ("sysprocedures", "sysprocbody", "sysprocauth"):
        conn.execute("DELETE FROM %s WHERE procid = ?" % table, row)


def set_right(s, name, grantees, grant, grantable):
    conn = s.conn
    row = conn.execute("SELECT procid FROM sysprocedures WHERE procname = ?", (name,)).fetchone()
    if row is None:
        raise IfxError(replies.ROUTINE_NOT_FOUND, name.encode("latin-1"))
    for grantee in grantees:
        conn.execute("DELETE FROM sysprocauth WHERE procid = ? AND grantee = ?", (row[0], grantee))
        if grant:
            conn.execute("INSERT INTO sysprocauth VALUES (?, ?, ?, ?)", (s.user, grantee, row[0],
                                                                       "E" if grantable else "e"))


def find(conn, name):
    """The Program of a stored routine, or None."""
    row = conn.execute("SELECT procid FROM sysprocedures WHERE procname = ?", (name,)).fetchone()
    if row is None:
        return None
    text = "".join(piece for (piece,) in conn.execute(
        "SELECT data FROM sysprocbody WHERE procid = ? AND datakey = 'T' ORDER BY seqno", row))
    return parse_program(text, conn)


# Calls.

def compile_call(ctx, session):
    """(Program, SQLite query of the arguments or None) of EXECUTE PROCEDURE/FUNCTION."""
    toks = ctx.toks
    cur = Cur(ctx, 0, len(toks))
    cur.need_word("EXECUTE")
    cur.need_word("PROCEDURE", "FUNCTION")
    name_tok = cur.peek()
    parts = ctx.dotted_name(cur)
    if len(parts) > 2:
        raise ctx.error(replies.SYNTAX, name_tok)
    name = parts[-1]
    program = find(ctx.conn, name)
    if program is None:
        raise ctx.error(replies.ROUTINE_NOT_FOUND, name_tok, name.encode("latin-1"))
    args = []
    if cur.peek() is not None and cur.peek().op("("):
        lo, hi = cur.group()
        if lo < hi:
            args = split(toks, lo, hi)
    if not cur.end():
        raise ctx.error(replies.SYNTAX, cur.peek())
    if len(args) > len(program.params) or any(d is NO_DEFAULT for _, _, d in program.params[len(args):]):
        raise ctx.error(replies.ROUTINE_NOT_FOUND, name_tok, name.encode("latin-1"))
    expressions = Expressions(ctx, Scope([]))
    sqls = []
    for (a, b), (pname, ptype, _) in zip(args, program.params):
        e = expressions.coerce(expressions.parse(a, b), ptype, pname, assign=True)
        sqls.append(e.sql)
    return program, ("SELECT " + ", ".join(sqls)) if sqls else None


class _Return(Exception):
    pass


def call(session, c, params, depth=0):
    """The rows a compiled call returns (storage values); its statements run on the session."""
    program = c.program
    values = list(session.query(c.sql, params)[0]) if c.sql else []
    frame = {}
    for i, (name, kind, default) in enumerate(program.params):
        value = values[i] if i < len(values) else default
        frame[name] = (kind, None if value is None else sqltypes.cast(value, -1, 0, kind.code, kind.length))
    rows = []
    try:
        _run(session, program, program.body, frame, rows, depth)
    except _Return:
        pass
    return rows


def _run(session, program, body, frame, rows, depth):
    for st in body:
        kind = st[0]
        if kind == "define":
            for name in st[1]:
                frame[name] = (st[2], None)
        elif kind == "let":
            values, types = _evaluate(session, program, st[2], frame)
            if len(values) != len(st[1]):
                raise IfxError(replies.SYNTAX)
            for name, value, src in zip(st[1], values, types):
                _assign(frame, name, value, src)
        elif kind == "return":
            if st[1] is not None:
                values, types = _evaluate(session, program, st[1], frame)
                if len(values) != len(program.returning):
                    raise IfxError(replies.SYNTAX, b"RETURN")
                rows.append([_convert(v, src, t) for v, src, (_, t) in zip(values, types, program.returning)])
            if not st[2]:
                raise _Return()
        elif kind == "raise":
            values, _ = _evaluate(session, program, st[1], frame)
            code = int(values[0]) if values and values[0] is not None else replies.RAISED
            isam = int(values[1]) if len(values) > 1 and values[1] is not None else 0
            text = str(values[2]) if len(values) > 2 and values[2] is not None else ""
            raise IfxError(code, text, isam=isam)
        elif kind == "if":
            for rng, block in st[1]:
                values, _ = _evaluate(session, program, rng, frame, condition=True)
                if values[0]:
                    _run(session, program, block, frame, rows, depth)
                    break
            else:
                _run(session, program, st[2], frame, rows, depth)
        elif kind == "foreach":
            c, values = _compiled(session, program, st[1], frame)
            for row in session.run(c, values, atomic=False).rows:
                for name, value, col in zip(st[2], row, c.columns):
                    _assign(frame, name, value, _column_type(col))
                _run(session, program, st[3], frame, rows, depth)
        else:
            c, values = _compiled(session, program, st[1], frame)
            if c.kind == "call" and depth >= MAX_DEPTH:
                raise IfxError(replies.NOT_IMPLEMENTED, b"routines nested too deep")
            result = session.run(c, values, atomic=False)
            if st[2]:
                got = result.rows or []
                if len(got) > 1 and c.kind == "query":
                    raise IfxError(MANY_ROWS)
                if got:
                    for name, value, col in zip(st[2], got[0], c.columns):
                        _assign(frame, name, value, _column_type(col))


def _column_type(col):
    return sqltypes.SqlType(col.code, col.length, col.xid)


def _assign(frame, name, value, src):
    if name not in frame:
        raise IfxError(replies.COLUMN_NOT_FOUND, name.encode("latin-1"))
    kind = frame[name][0]
    frame[name] = (kind, _convert(value, src, kind))


def _convert(value, src, target):
    if value is None:
        return None
    return sqltypes.cast(value, src.code if src else -1, src.length if src else 0, target.code, target.length)


def _substituted(program, ranges, frame):
    """The Informix text of token ranges with variables as markers, and the variables' values and types."""
    toks, text = program.toks, program.text
    out, values, types = [], [], {}
    for lo, hi in ranges:
        at = toks[lo].pos if lo < hi else 0
        for k in range(lo, hi):
            t = toks[k]
            before = toks[k - 1] if k > lo else None
            after = toks[k + 1] if k + 1 < hi else None
            if t.kind == "ident" and t.text.lower() in frame and not (before is not None and before.op(".")) \
                    and not (after is not None and after.op("(", ".")):
                out.append(text[at:t.pos])
                out.append("?")
                kind, value = frame[t.text.lower()]
                values.append(value)
                types[len(values)] = kind
                at = t.end
        if lo < hi:
            out.append(text[at:toks[hi - 1].end] + " ")
    return "".join(out), values, types


def _compiled(session, program, ranges, frame):
    sql, values, types = _substituted(program, ranges, frame)
    return session.compile_text(sql, types), values


def _evaluate(session, program, rng, frame, condition=False):
    """Values and types of an expression list of the body."""
    sql, values, types = _substituted(program, [rng], frame)
    if condition:
        sql = "CASE WHEN %s THEN 1 ELSE 0 END" % sql
    c = session.compile_text("SELECT %s FROM systables WHERE tabid = 1" % sql, types)
    rows = session.run(c, values, atomic=False).rows
    return (rows[0] if rows else [None] * len(c.columns)), [_column_type(col) for col in c.columns]

