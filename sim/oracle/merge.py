"""MERGE as the SQLite statements that together do what it does.

    MERGE INTO [owner.]target [alias] USING {[owner.]source | (subquery)} [alias] ON (condition)
      [WHEN MATCHED THEN UPDATE SET column = expression [, ...] [WHERE condition]]
      [WHEN NOT MATCHED THEN INSERT [(columns)] VALUES (expressions) [WHERE condition]]

(the two clauses in either order, at least one). `translate(tokens, ctx)`
gives a DML `Translated` whose steps run in one statement savepoint:

1. when there is an UPDATE clause, a check that no target row matches more
   than one source row (ORA-30926);
2. UPDATE target SET ... FROM source WHERE condition [AND condition];
3. INSERT INTO target [(columns)] SELECT expressions FROM source WHERE NOT
   EXISTS (the target row the condition matches) [AND condition].

The update comes first, so the rows the insert adds are not updated; a row
that did not match before the update does not match after it, as the
columns of the ON condition cannot be updated (ORA-38104). The rows
processed are those updated and those inserted. Each step takes the binds
of the pieces it is made of. Oracle's DELETE WHERE of the update clause is
refused (ORA-00933).
"""

import sqlxlate
from errors import OraError

NOT_ENDED = "ORA-00933: SQL command not properly ended"


class _Pieces:
    """The significant tokens of the statement and the text and binds of token ranges."""

    def __init__(self, tokens):
        self.tokens = tokens
        self.sig = [i for i, t in enumerate(tokens) if t.kind not in ("ws", "comment")]
        self.binds_before = [0]
        for t in tokens:
            self.binds_before.append(self.binds_before[-1] + (t.kind == "bind"))
        self.k = 0

    def word(self, k=0):
        i = self.k + k
        return self.tokens[self.sig[i]].upper if i < len(self.sig) else None

    def take(self, *words):
        w = self.word()
        if w is None or (words and w not in words):
            raise OraError(900) if self.k < 2 else OraError(933, text=NOT_ENDED)
        self.k += 1
        return self.tokens[self.sig[self.k - 1]]

    def start(self):
        return self.sig[self.k] if self.k < len(self.sig) else len(self.tokens)

    def until(self, *stops):
        """(first, end) token indexes up to the next of `stops` outside parentheses and CASE."""
        first, depth = self.start(), 0
        while self.k < len(self.sig):
            t = self.tokens[self.sig[self.k]]
            if depth == 0 and (t.upper in stops or t.text == ";"):
                break
            depth += {"(": 1, ")": -1, "CASE": 1, "END": -1}.get(t.upper, 0)
            self.k += 1
        return first, self.start()

    def group(self):
        """(first, end) inside the parenthesised group at the position; moves after it."""
        self.take("(")
        span = self.until(")")
        self.take(")")
        return span

    def name(self):
        """(first, end) of "[owner.]name[@link]", up to its last token."""
        first = self.start()
        if first >= len(self.tokens) or self.tokens[first].kind not in ("ident", "qident"):
            raise OraError(903, text="ORA-00903: invalid table name")
        self.k += 1
        while self.word() in (".", "@") and self.k + 1 < len(self.sig):
            self.k += 2
        return first, self.sig[self.k - 1] + 1

    def accept(self, *words):
        return self.take() if self.word() in words else None

    def alias(self, *followers):
        t = self.tokens[self.sig[self.k]] if self.k < len(self.sig) else None
        if t is not None and t.kind in ("ident", "qident") and t.upper not in followers:
            self.k += 1
            return t.text
        return None

    def text(self, span):
        return "".join(t.text for t in self.tokens[span[0]:span[1]]).strip()

    def binds(self, span):
        return list(range(self.binds_before[span[0]], self.binds_before[span[1]]))


def translate(tokens, ctx):
    p = _Pieces(tokens)
    p.take("MERGE")
    p.take("INTO")
    target = p.name()
    t_alias = p.alias("USING")
    p.take("USING")
    if p.word() == "(":
        source = p.group()
        source_text = "(%s)" % p.text(source)
    else:
        source = p.name()
        source_text = p.text(source)
    s_alias = p.alias("ON")
    p.take("ON")
    cond = p.group()
    update = insert = None
    while p.word() == "WHEN":
        p.take()
        matched = not p.accept("NOT")
        p.take("MATCHED")
        p.take("THEN")
        if matched and update is None:
            p.take("UPDATE")
            p.take("SET")
            update = (p.until("WHERE", "WHEN", "DELETE"), _where(p, "WHEN", "DELETE"))
        elif not matched and insert is None:
            p.take("INSERT")
            columns = p.group() if p.word() == "(" else None
            p.take("VALUES")
            insert = (columns, p.group(), _where(p, "WHEN"))
        else:
            raise OraError(933, text=NOT_ENDED)
    p.accept(";")
    if p.word() is not None:
        raise OraError(933, text=NOT_ENDED)
    if update is None and insert is None:
        raise OraError(905, text="ORA-00905: missing keyword")
    label = t_alias or p.tokens[target[1] - 1].text
    into = p.text(target) + (" " + t_alias if t_alias else "")
    using = [(" FROM ", None), (source_text, source), (" %s" % s_alias if s_alias else "", None)]
    steps = []
    if update is not None:
        set_span, where = update
        _check_on_columns(p, set_span, cond, label)
        steps.append(([("SELECT 1", None)] + using + [(", %s WHERE (" % into, None), (p.text(cond), cond),
                      (") GROUP BY %s.ROWID HAVING COUNT(*) > 1" % label, None)], 30926))
        parts = [("UPDATE %s SET " % into, None), (_unqualified(p, set_span), set_span)] + using
        parts += [(" WHERE (", None), (p.text(cond), cond), (")", None)] + _and(p, where)
        steps.append((parts, None))
    if insert is not None:
        columns, values, where = insert
        parts = [("INSERT INTO %s" % p.text(target), None)]
        if columns is not None:
            parts.append((" (%s)" % p.text(columns), None))
        parts += [(" SELECT ", None), (p.text(values), values)] + using
        parts += [(" WHERE NOT EXISTS (SELECT 1 FROM %s WHERE " % into, None), (p.text(cond), cond),
                  (")", None)] + _and(p, where)
        steps.append((parts, None))
    return _translated(p, steps, ctx)


def _and(p, where):
    return [] if where is None else [(" AND (", None), (p.text(where), where), (")", None)]


def _where(p, *stops):
    if p.word() != "WHERE":
        return None
    p.take()
    return p.until(*stops)


def _unqualified(p, span):
    """The SET list with the qualifier of each column before "=" dropped (SQLite takes none)."""
    out, depth, expect_column = [], 0, True
    sig = [i for i in p.sig if span[0] <= i < span[1]]
    skip = set()
    for n, i in enumerate(sig):
        t = p.tokens[i]
        if depth == 0 and expect_column and n + 2 < len(sig) and p.tokens[sig[n + 1]].text == ".":
            skip |= {i, sig[n + 1]}
        expect_column = False
        depth += {"(": 1, ")": -1}.get(t.text, 0)
        if depth == 0 and t.text == ",":
            expect_column = True
    for i in range(span[0], span[1]):
        if i not in skip:
            out.append(p.tokens[i].text)
    return "".join(out).strip()


def _check_on_columns(p, set_span, cond, label):
    """ORA-38104 when the SET list updates a column of the target that the ON condition names."""
    sig = [i for i in p.sig if set_span[0] <= i < set_span[1]]
    updated, depth, expect_column = set(), 0, True
    for n, i in enumerate(sig):
        t = p.tokens[i]
        if depth == 0 and expect_column:
            last = sig[n + 2] if n + 2 < len(sig) and p.tokens[sig[n + 1]].text == "." else i
            updated.add(p.tokens[last].upper.strip('"'))
        expect_column = False
        depth += {"(": 1, ")": -1}.get(t.text, 0)
        if depth == 0 and t.text == ",":
            expect_column = True
    sig = [i for i in p.sig if cond[0] <= i < cond[1]]
    for n in range(len(sig) - 2):
        a, dot, b = (p.tokens[sig[n + j]] for j in range(3))
        if a.text.upper() == label.upper() and dot.text == "." and b.upper.strip('"') in updated:
            raise OraError(38104, '"%s"."%s"' % (label.upper().strip('"'), b.upper.strip('"')))


def _translated(p, steps, ctx):
    tr_steps, dictionary, target = [], set(), None
    for parts, error in steps:
        text = "".join(t for t, _ in parts)
        binds = [i for _, span in parts if span is not None for i in p.binds(span)]
        tr = sqlxlate.translate(text, ctx)
        dictionary |= tr.dictionary
        target = target or tr.target
        tr_steps.append(sqlxlate.Step(tr.sql, binds, error))
    names = [t.text[1:].upper() for t in p.tokens if t.kind == "bind"]
    result = sqlxlate.Translated("".join(t.text for t in p.tokens).strip().rstrip(";"), names,
                                 sqlxlate.DML, target)
    result.steps = tr_steps
    result.dictionary = dictionary
    return result
