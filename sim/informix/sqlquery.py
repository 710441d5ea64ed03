"""Queries and DML of the Informix dialect translated into SQLite statements.

`Context` holds one statement's tokens, the session's names (user, server,
database) and the catalog it resolves tables in. `select` translates a
query (UNION, ORDER BY and FOR UPDATE included), `insert`, `update` and
`delete` the DML statements. What they rewrite beyond expressions
(`sqlexpr.py`):
- table names: `db[@server]:` must name the current database (no
  cross-database statements: -329 otherwise); owners, quoted or not, are
  dropped once checked; synonyms stand for their tables and keep their name
  as the alias; an unknown table is -206 at the name;
- the old-style outer join: `FROM a, OUTER b` and `a, OUTER (b, OUTER c)` as
  they come from the ODBC outer-join escape become LEFT JOINs in the order
  the OUTER tables are written; each top-level conjunct of WHERE that names
  an OUTER table becomes part of the ON of the last such table it names;
- FOR UPDATE [OF ...] is dropped and remembered (the cursor then sends one
  row per fetch, so that WHERE CURRENT OF names the row the client holds);
  WHERE CURRENT OF becomes a condition on the cursor's ROWID;
- ORDER BY names of select-list columns become their numbers, and so do GROUP
  BY names of select-list columns that name no column of the tables;
  `SELECT UNIQUE` is DISTINCT;
- INSERT, UPDATE and DELETE: values meet their columns (texts are
  converted, markers take the column's type and name for the describe of
  the parameters); a quoted text for a TEXT or BYTE column is -617 at the
  character after the text.
"""

import replies
import sqltypes
from replies import IfxError
from sqlexpr import FIELD_WORDS, RESERVED, Cur, E, Expressions, column_sql
from sqllex import find_top, quote_ident, split


NOT_ALIASES = RESERVED | set(FIELD_WORDS) | {"TO", "PRECISION", "TODAY", "USER", "CURRENT"}


class Entry:
    """A table of a FROM list: `exposed` is how SQLite names it in this statement."""

    def __init__(self, table, exposed, alias, outer, tok):
        self.table, self.exposed, self.alias, self.outer, self.tok = table, exposed, alias, outer, tok

    def sql(self):
        name = quote_ident(self.table.target.name)
        return name if self.exposed == self.table.target.name else "%s AS %s" % (name, quote_ident(self.exposed))


class Scope:
    def __init__(self, entries, parent=None):
        self.entries, self.parent = entries, parent


class Query:
    def __init__(self, sql, columns, refs, for_update=False, rowid_entry=None):
        self.sql, self.columns, self.refs = sql, columns, refs
        self.for_update, self.rowid_entry = for_update, rowid_entry


class Context:
    def __init__(self, text, toks, conn, user, server, database, find_table):
        self.text, self.toks, self.conn = text, toks, conn
        self.user, self.server, self.database = user, server, database
        self.find_table = find_table
        self.markers = {}
        for t in toks:
            if t.op("?"):
                self.markers[id(t)] = len(self.markers) + 1
        self.marker_types = {}
        self.preset = {}
        self.tables = []

    def error(self, sqlcode, tok, text=b""):
        return IfxError(sqlcode, text, position=tok.pos + 1 if tok is not None else 0)

    def mark(self, n, kind, name=None):
        if n not in self.marker_types and kind is not None:
            self.marker_types[n] = (name or "", kind)

    # Names.

    def dotted_name(self, cur):
        """The lower-cased parts of [db[@server]:][owner.]name[.name...]; the database is checked."""
        t = cur.take()
        nxt = cur.peek()
        if t.kind == "ident" and nxt is not None and (nxt.op(":") or nxt.op("@")):
            if nxt.op("@"):
                cur.take()
                cur.take()
            cur.need_op(":")
            if t.text.lower() != self.database.lower():
                raise self.error(replies.DATABASE_NOT_FOUND, t, t.text.encode("latin-1"))
            t = cur.take()
        parts = [self._part(t)]
        while cur.op("."):
            parts.append(self._part(cur.take()))
        return parts

    def _part(self, t):
        if t.kind == "ident":
            return t.text.lower()
        if t.kind == "dstring":
            return t.value
        raise self.error(replies.SYNTAX, t)

    def table(self, cur):
        """(Table, name token) of a table reference."""
        first = cur.peek()
        parts = self.dotted_name(cur)
        if len(parts) > 2:
            raise self.error(replies.SYNTAX, first)
        owner = parts[0] if len(parts) == 2 else None
        table = self.find_table(self.conn, parts[-1], owner)
        name_tok = self.toks[cur.i - 1]
        if table is None:
            raise self.error(replies.TABLE_NOT_FOUND, name_tok, parts[-1].encode("latin-1"))
        self.tables.append(table.target)
        return table, name_tok

    def resolve(self, scope, parts, tok):
        name = parts[-1]
        qualifier = parts[-2] if len(parts) >= 2 else None
        level = scope
        while level is not None:
            if qualifier is None:
                found = [e for e in level.entries if name == "rowid" or e.table.column(name)]
                if name == "rowid" and len(found) > 1:
                    found = []
                if len(found) > 1:
                    raise self.error(replies.AMBIGUOUS_COLUMN, tok, name.encode("latin-1"))
            else:
                found = [e for e in level.entries if (e.alias or e.table.name) == qualifier
                         or e.table.name == qualifier or e.table.target.name == qualifier]
            if found:
                entry = found[0]
                if name == "rowid":
                    return E(column_sql(entry, "rowid"), sqltypes.INTEGER, refs=frozenset([entry]),
                             name="rowid", tok=tok)
                col = entry.table.column(name)
                if col is None:
                    raise self.error(replies.COLUMN_NOT_FOUND, tok, name.encode("latin-1"))
                return E(column_sql(entry, name), col[1], refs=frozenset([entry]), name=name, tok=tok)
            level = level.parent
        raise self.error(replies.COLUMN_NOT_FOUND, tok, name.encode("latin-1"))

    # FROM lists.

    def from_list(self, lo, hi, parent):
        """(entries in order, SQL of the FROM clause without its OUTER tables, OUTER entries)."""
        entries, plain, outer = [], [], []
        self._items(lo, hi, False, entries, plain, outer, parent)
        if not plain:
            raise self.error(replies.SYNTAX, self.toks[lo])
        return entries, plain, outer

    def _items(self, lo, hi, is_outer, entries, plain, outer, parent):
        for a, b in split(self.toks, lo, hi):
            if a == b:
                raise self.error(replies.SYNTAX, self.toks[a] if a < len(self.toks) else None)
            cur = Cur(self, a, b)
            written = cur.word("OUTER") is not None
            here_outer = is_outer or written
            if cur.peek() is not None and cur.peek().op("("):
                inner_lo, inner_hi = cur.group()
                if self.toks[inner_lo].is_("SELECT"):
                    raise self.error(replies.NOT_IMPLEMENTED, self.toks[inner_lo], b"a query in FROM")
                if not cur.end():
                    raise self.error(replies.SYNTAX, cur.peek())
                self._items(inner_lo, inner_hi, here_outer, entries, plain, outer, parent)
                continue
            chain = self._chain(cur, here_outer, entries, parent)
            if here_outer:
                outer.append(entries[-1])
            else:
                plain.append(chain)

    def _entry(self, cur, is_outer, entries):
        table, tok = self.table(cur)
        cur.word("AS")
        alias = None
        t = cur.peek()
        if t is not None and t.kind == "ident" and t.up not in RESERVED:
            alias = cur.take().text.lower()
        exposed = alias or table.name
        if any(e.exposed == exposed for e in entries):
            raise self.error(replies.SYNTAX, tok, exposed.encode("latin-1"))
        entry = Entry(table, exposed, alias, is_outer, tok)
        entries.append(entry)
        return entry

    def _chain(self, cur, is_outer, entries, parent):
        """A table and the ANSI joins that follow it."""
        first = self._entry(cur, is_outer, entries)
        sql = first.sql()
        while not cur.end():
            kind = "JOIN"
            if cur.word("INNER"):
                kind = "JOIN"
            elif cur.word("LEFT"):
                cur.word("OUTER")
                kind = "LEFT JOIN"
            elif cur.word("CROSS"):
                kind = "CROSS JOIN"
            elif cur.peek().is_("RIGHT", "FULL"):
                raise self.error(replies.NOT_IMPLEMENTED, cur.peek(), b"RIGHT and FULL joins")
            cur.need_word("JOIN")
            if is_outer:
                raise self.error(replies.SYNTAX, cur.peek())
            entry = self._entry(cur, False, entries)
            sql += " %s %s" % (kind, entry.sql())
            if cur.word("ON"):
                start = cur.i
                depth, j = 0, start
                while j < cur.hi and not (depth == 0 and self.toks[j].is_("JOIN", "LEFT", "INNER", "CROSS")):
                    depth += self.toks[j].op("(") - self.toks[j].op(")")
                    j += 1
                cond = Expressions(self, Scope(list(entries), parent)).parse(start, j)
                cur.i = j
                sql += " ON %s" % cond.sql
        return sql

    # Queries.

    def select(self, lo, hi, parent=None, rowid=False):
        """A query; with `rowid`, a one-table query also gives each row's ROWID as a last column that
        its `columns` do not show (`rowid_entry` is then set)."""
        toks = self.toks
        for_update = False
        end = hi
        j = find_top(toks, lo, hi, "FOR")
        if j is not None and j + 1 < hi and toks[j + 1].is_("UPDATE", "READ"):
            for_update = toks[j + 1].is_("UPDATE")
            end = j
        into = find_top(toks, lo, end, "INTO")
        if into is not None:
            raise self.error(replies.NOT_IMPLEMENTED, toks[into], b"SELECT INTO")
        order = find_top(toks, lo, end, "ORDER")
        body_end = order if order is not None else end
        blocks, ops, start = [], [], lo
        depth = 0
        for k in range(lo, body_end):
            t = toks[k]
            depth += t.op("(") - t.op(")")
            if depth == 0 and t.is_("UNION"):
                blocks.append((start, k))
                union_all = k + 1 < body_end and toks[k + 1].is_("ALL")
                ops.append("UNION ALL" if union_all else "UNION")
                start = k + 2 if union_all else k + 1
        blocks.append((start, body_end))
        parts, first, refs = [], None, set()
        for a, b in blocks:
            block = self._block(a, b, parent)
            if first is None:
                first = block
            elif len(block.columns) != len(first.columns):
                raise self.error(replies.SYNTAX, toks[a], b"UNION")
            parts.append(block.sql)
            refs |= block.refs
        rowid_entry = first.rowid_entry if rowid and len(blocks) == 1 else None
        sql = first.sql_with_rowid if rowid_entry is not None else parts[0]
        for op, part in zip(ops, parts[1:]):
            sql += " %s %s" % (op, part)
        if order is not None:
            sql += " ORDER BY " + self._order(order, end, first, compound=len(blocks) > 1)
        return Query(sql, first.columns, frozenset(refs), for_update, rowid_entry)

    def _order(self, lo, hi, block, compound):
        toks = self.toks
        if lo + 1 >= hi or not toks[lo + 1].is_("BY"):
            raise self.error(replies.SYNTAX, toks[lo])
        terms = []
        names = [n for n, _ in block.columns]
        for a, b in split(toks, lo + 2, hi):
            direction = ""
            if b - a >= 2 and toks[b - 1].is_("ASC", "DESC"):
                direction = " " + toks[b - 1].up
                b -= 1
            if a == b:
                raise self.error(replies.SYNTAX, toks[a - 1])
            if b == a + 1 and toks[a].kind == "number":
                n = int(toks[a].text)
                if not 1 <= n <= len(names):
                    raise self.error(replies.SYNTAX, toks[a])
                terms.append(str(n) + direction)
                continue
            if b == a + 1 and toks[a].kind == "ident" and toks[a].text.lower() in names:
                terms.append(str(names.index(toks[a].text.lower()) + 1) + direction)
                continue
            if compound:
                raise self.error(replies.SYNTAX, toks[a])
            terms.append(Expressions(self, block.scope).parse(a, b).sql + direction)
        return ", ".join(terms)

    def _block(self, lo, hi, parent):
        toks = self.toks
        cur = Cur(self, lo, hi)
        cur.need_word("SELECT")
        distinct = cur.word("DISTINCT", "UNIQUE") is not None
        cur.word("ALL")
        items_lo = cur.i
        frm = find_top(toks, items_lo, hi, "FROM")
        if frm is None:
            raise self.error(replies.SYNTAX, toks[hi - 1] if hi > lo else None)
        clauses = {}
        for word in ("WHERE", "GROUP", "HAVING"):
            k = find_top(toks, frm + 1, hi, word)
            if k is not None:
                clauses[word] = k
        bounds = sorted(clauses.values()) + [hi]
        from_end = bounds[0]

        def clause_end(k):
            return min(x for x in bounds if x > k)

        entries, plain, outer = self.from_list(frm + 1, from_end, parent)
        scope = Scope(entries, parent)
        expressions = Expressions(self, scope)
        columns, items = [], []
        aggregate = False
        for a, b in split(toks, items_lo, frm):
            if a == b:
                raise self.error(replies.SYNTAX, toks[a])
            if b == a + 1 and toks[a].op("*"):
                for e in entries:
                    for name, t in e.table.columns:
                        items.append(column_sql(e, name))
                        columns.append((name, t))
                continue
            if b == a + 3 and toks[b - 1].op("*") and toks[b - 2].op("."):
                qual = toks[a].text.lower()
                match = [e for e in entries if e.exposed == qual or e.table.name == qual]
                if not match:
                    raise self.error(replies.TABLE_NOT_FOUND, toks[a], qual.encode("latin-1"))
                for name, t in match[0].table.columns:
                    items.append(column_sql(match[0], name))
                    columns.append((name, t))
                continue
            alias = None
            if b - a >= 2 and toks[b - 1].kind == "ident" and toks[b - 1].up not in NOT_ALIASES and \
                    (toks[b - 2].kind != "op" or toks[b - 2].op(")")):
                alias = toks[b - 1].text.lower()
                b -= 2 if toks[b - 2].is_("AS") else 1
            e = expressions.parse(a, b)
            aggregate = aggregate or e.agg
            name = alias or e.name or ("(constant)" if e.const else "(expression)")
            items.append(e.sql)
            columns.append((name, e.type if e.type is not None else sqltypes.char(1)))
        refs = set()
        where_sql, on = "", {id(e): [] for e in outer}
        if "WHERE" in clauses:
            k = clauses["WHERE"]
            conjuncts = _conjuncts(toks, k + 1, clause_end(k)) if outer else [(k + 1, clause_end(k))]
            kept = []
            for a, b in conjuncts:
                cond = expressions.parse(a, b)
                refs |= cond.refs
                named = [e for e in outer if e in cond.refs]
                if named:
                    on[id(named[-1])].append(cond.sql)
                else:
                    kept.append(cond.sql)
            if kept:
                where_sql = " WHERE " + " AND ".join(kept)
        from_sql = ", ".join(plain)
        for e in outer:
            from_sql += " LEFT JOIN %s ON %s" % (e.sql(), " AND ".join(on[id(e)]) or "1")
        tail = ""
        if "GROUP" in clauses:
            k = clauses["GROUP"]
            if k + 2 >= clause_end(k) or not toks[k + 1].is_("BY"):
                raise self.error(replies.SYNTAX, toks[k])
            groups = []
            names = [n for n, _ in columns]
            for a, b in split(toks, k + 2, clause_end(k)):
                if b == a + 1 and toks[a].kind == "number":
                    groups.append(toks[a].text)
                elif b == a + 1 and toks[a].kind == "ident" and toks[a].text.lower() in names and \
                        not any(e.table.column(toks[a].text.lower()) for e in entries):
                    groups.append(str(names.index(toks[a].text.lower()) + 1))
                else:
                    groups.append(expressions.parse(a, b).sql)
            tail += " GROUP BY " + ", ".join(groups)
        if "HAVING" in clauses:
            k = clauses["HAVING"]
            tail += " HAVING " + expressions.parse(k + 1, clause_end(k)).sql
        head = "SELECT %s" % ("DISTINCT " if distinct else "")
        rest = " FROM %s%s%s" % (from_sql, where_sql, tail)
        block = Query(head + ", ".join(items) + rest, columns, frozenset(refs))
        block.scope = scope
        block.rowid_entry = None
        if len(entries) == 1 and not distinct and not aggregate and "GROUP" not in clauses \
                and entries[0].table.target.tabtype == "T":
            block.rowid_entry = entries[0]
            block.sql_with_rowid = head + ", ".join(items + [column_sql(entries[0], "rowid")]) + rest
        return block

    # DML.

    def target(self, cur):
        table, tok = self.table(cur)
        if table.target.tabtype != "T":
            raise self.error(replies.NOT_IMPLEMENTED, tok, b"changes through a view")
        return Entry(table, table.target.name, None, False, tok)

    def assign(self, expressions, lo, hi, name, kind):
        """A value for a column: converted, typed and refused when it is a text for TEXT or BYTE."""
        e = expressions.parse(lo, hi)
        if sqltypes.is_textbyte(kind) and isinstance(e.literal, str):
            raise IfxError(replies.BLOB_LITERAL, position=e.tok.end + 1)
        if e.marker:
            self.mark(e.marker, kind, name)  # described with the column's own flags (NOT NULL)
            return e
        return expressions.coerce(e, sqltypes.SqlType(kind.code & ~0x100, kind.length, kind.xid), name,
                                  assign=True)

    def insert(self, lo, hi):
        toks = self.toks
        cur = Cur(self, lo, hi)
        cur.need_word("INSERT")
        cur.need_word("INTO")
        entry = self.target(cur)
        table = entry.table.target
        names = [n for n, _ in table.columns]
        if cur.peek() is not None and cur.peek().op("(") and not toks[cur.i + 1].is_("SELECT"):
            a, b = cur.group()
            names = []
            for x, y in split(toks, a, b):
                if y != x + 1 or toks[x].kind != "ident":
                    raise self.error(replies.SYNTAX, toks[x])
                name = toks[x].text.lower()
                if table.column(name) is None:
                    raise self.error(replies.COLUMN_NOT_FOUND, toks[x], name.encode("latin-1"))
                names.append(name)
        cols = ", ".join(quote_ident(n) for n in names)
        if cur.word("VALUES"):
            a, b = cur.group()
            if not cur.end():
                raise self.error(replies.SYNTAX, cur.peek())
            ranges = split(toks, a, b)
            if len(ranges) != len(names):
                raise self.error(replies.INSERT_COUNT, toks[a - 1])
            expressions = Expressions(self, Scope([]))
            values = [self.assign(expressions, x, y, n, table.column(n)[1]).sql
                      for (x, y), n in zip(ranges, names)]
            return "INSERT INTO %s (%s) VALUES (%s)" % (quote_ident(table.name), cols, ", ".join(values)), table
        if cur.peek() is not None and cur.peek().is_("SELECT"):
            query = self.select(cur.i, hi)
            if len(query.columns) != len(names):
                raise self.error(replies.INSERT_COUNT, toks[cur.i])
            return "INSERT INTO %s (%s) %s" % (quote_ident(table.name), cols, query.sql), table
        raise self.error(replies.SYNTAX, cur.peek())

    def where(self, cur, hi, entry):
        """(SQL of a WHERE clause, cursor name of WHERE CURRENT OF or None)."""
        if cur.end():
            return "", None
        cur.need_word("WHERE")
        if cur.word("CURRENT"):
            cur.need_word("OF")
            name = cur.take()
            if not cur.end() or name.kind != "ident":
                raise self.error(replies.SYNTAX, name)
            return " WHERE rowid = ?%d" % (len(self.markers) + 1), name.text
        cond = Expressions(self, Scope([entry])).parse(cur.i, hi)
        return " WHERE " + cond.sql, None

    def update(self, lo, hi):
        toks = self.toks
        cur = Cur(self, lo, hi)
        cur.need_word("UPDATE")
        entry = self.target(cur)
        table = entry.table.target
        cur.need_word("SET")
        where = find_top(toks, cur.i, hi, "WHERE")
        set_end = where if where is not None else hi
        expressions = Expressions(self, Scope([entry]))
        sets = []
        if cur.i >= set_end:
            raise self.error(replies.SYNTAX, cur.peek())
        if toks[cur.i].op("("):
            a, b = cur.group()
            cur.need_op("=")
            c, d = cur.group()
            if cur.i != set_end:
                raise self.error(replies.SYNTAX, toks[cur.i])
            names, values = split(toks, a, b), split(toks, c, d)
            if len(names) != len(values):
                raise self.error(replies.SYNTAX, toks[c])
            pairs = [(toks[x], v) for (x, _), v in zip(names, values)]
        else:
            pairs = []
            for a, b in split(toks, cur.i, set_end):
                eq = next((k for k in range(a, b) if toks[k].op("=")), None)
                if eq != a + 1 or toks[a].kind != "ident":
                    raise self.error(replies.SYNTAX, toks[a])
                pairs.append((toks[a], (eq + 1, b)))
        for name_tok, (a, b) in pairs:
            name = name_tok.text.lower()
            col = table.column(name)
            if col is None:
                raise self.error(replies.COLUMN_NOT_FOUND, name_tok, name.encode("latin-1"))
            sets.append("%s = %s" % (quote_ident(name), self.assign(expressions, a, b, name, col[1]).sql))
        cur.i = set_end
        where_sql, current = self.where(cur, hi, entry)
        return "UPDATE %s SET %s%s" % (quote_ident(table.name), ", ".join(sets), where_sql), table, current

    def delete(self, lo, hi):
        cur = Cur(self, lo, hi)
        cur.need_word("DELETE")
        cur.need_word("FROM")
        entry = self.target(cur)
        where_sql, current = self.where(cur, hi, entry)
        return "DELETE FROM %s%s" % (quote_ident(entry.table.target.name), where_sql), entry.table.target, current


def _conjuncts(toks, lo, hi):
    """Ranges of the top-level AND terms of a condition (the AND of BETWEEN stays inside)."""
    out, start, depth, between = [], lo, 0, 0
    for k in range(lo, hi):
        t = toks[k]
        depth += t.op("(") - t.op(")")
        if depth:
            continue
        if t.is_("BETWEEN"):
            between += 1
        elif t.is_("AND"):
            if between:
                between -= 1
            else:
                out.append((start, k))
                start = k + 1
    out.append((start, hi))
    return out

