"""Statement requests of a session: prepare, the float probe, open, fetch, scroll fetch,
execute, close and release, run on scripted statements.

Statement ids start at 1 and grow; an id is not used again in a session until
32767 have been handed out. A cursor name belongs to one statement; naming a
second statement with it closes the first one's cursor and moves the name.
Hold cursors stay open across commit and rollback; others are closed then.
"""

import re

import replies
from coltypes import describe_message
from values import TupleEncoder
from wire import ProtocolError

MAX_ID = 32767
_MARKER_TOKENS = re.compile(rb"'(?:[^']|'')*'|\"(?:[^\"]|\"\")*\"|--[^\n]*|\{[^}]*\}|/\*.*?\*/|\?",
                            re.DOTALL)


def count_markers(sql):
    """Parameter markers of a text, outside quoted strings and comments."""
    return sum(1 for m in _MARKER_TOKENS.finditer(sql) if m.group(0) == b"?")


def expected_output_types(columns, fetch):
    """The output-type entries a fetch (or scroll fetch, or row read) must carry."""
    out = []
    for c in columns:
        b, x = c.low, c.effective_xid
        length = 2048 if fetch and c.code == 40 else c.length
        if b in (11, 12, 40, 41) and x in (10, 11):
            out.append((44, c.owner, c.xname, length))
        elif b in (40, 41) and x == 5:
            out.append((45, c.owner, c.xname, length))
        elif fetch and b in (40, 41) and x == 1:
            out.append((0, None, None, length))
        else:
            out.append((c.code, None, None, length))
    return out


class Statement:
    def __init__(self, sid, sql, script, markers, encoder):
        self.id = sid
        self.sql = sql
        self.script = script
        self.markers = markers
        self.columns = script.columns
        self.layout = script.layout
        self.type = script.statement_type(sql)
        self.encoder = encoder
        self.cursor = None
        self.scroll = self.hold = False
        self.open = False
        self.result = []
        self.next = 0

    def label(self):
        return "#%d" % self.id


class StatementCalls:
    """The statement table of one session and the handlers of its requests."""

    def __init__(self, session):
        self.session = session
        self.by_id = {}
        self.names = {}
        self._last_id = 0

    # Look-ups used by the session before it dispatches.

    def sql_of(self, request):
        if request.kind in ("prepare", "probe"):
            return request.sql
        stmt = self.by_id.get(request.id)
        return stmt.sql if stmt else None

    def _stmt(self, request):
        stmt = self.by_id.get(request.id)
        if stmt is None:
            self.session.log("%s: no statement with id %d" % (request.kind, request.id))
        return stmt

    def _new_id(self):
        for _ in range(MAX_ID):
            self._last_id = self._last_id % MAX_ID + 1
            if self._last_id not in self.by_id:
                return self._last_id
        raise ProtocolError("all statement ids are in use")

    # Prepare and the probe.

    def _prepared(self, request):
        """(statement, reply without its end code) or (None, error reply)."""
        s = self.session
        sql = request.sql
        found = s.config.statements.find(sql)
        if found is None:
            s.log("no script for SQL text %r" % sql.decode("latin-1"))
            return None, replies.error(replies.NOT_IMPLEMENTED, 0, 0, b"")
        error = found.take_error()
        if error is not None:
            s.log("prepare answered with scripted error %d at %d" % (error.sqlcode, error.position))
            return None, error.reply()
        markers = count_markers(sql)
        if markers != request.markers:
            raise ProtocolError("prepare announces %d parameter markers, the text has %d"
                                % (request.markers, markers))
        stmt = Statement(self._new_id(), sql, found, markers,
                         TupleEncoder(found.columns, found.layout, s.config.float_order, s.large))
        self.by_id[stmt.id] = stmt
        described = found.columns or found.params
        reply = describe_message(described, stmt.type, stmt.id, found.cost)
        reply += replies.done(0) + replies.cost(len(found.rows), found.cost)
        s.log("prepared %s type %d, %d columns, %d markers" % (stmt.label(), stmt.type, len(described),
                                                              markers))
        return stmt, reply

    def prepare(self, request):
        stmt, reply = self._prepared(request)
        return reply + replies.END if stmt is not None else reply

    def probe(self, request):
        if request.size != 128:
            raise ProtocolError("probe fetch asks for %d bytes (128)" % request.size)
        stmt, reply = self._prepared(request)
        if stmt is None:
            return reply
        self._name(stmt, request.cursor, False, False)
        self._open(stmt, None)
        # The fetch part of the reply is a fetch reply like any other: the tuples that fit, the
        # done reply when they were the last ones, the end.
        fetched = self._fetch_reply(stmt, request.size)
        self.session.log("float probe %s as %s: %s" % (stmt.label(), request.cursor.decode("latin-1"),
                                                       self._fetch_text(fetched)))
        return reply + fetched[0]

    # Cursors.

    def _name(self, stmt, name, scroll, hold):
        other = self.names.get(name)
        if other is not None and other is not stmt:
            other.open = False
            other.cursor = None
            self.session.log("cursor name %s moved from %s to %s" % (name.decode("latin-1"),
                                                                    other.label(), stmt.label()))
        if stmt.cursor is not None and stmt.cursor != name:
            self.names.pop(stmt.cursor, None)
        self.names[name] = stmt
        stmt.cursor, stmt.scroll, stmt.hold = name, scroll, hold

    def _binds_ok(self, stmt, binds):
        count = len(binds) if binds else 0
        if count != stmt.markers:
            self.session.log("%s: %d values for %d markers" % (stmt.label(), count, stmt.markers))
            return False
        if binds:
            self.session.log("%s params: %s" % (stmt.label(), "; ".join(
                "%d=%s" % (i + 1, b.describe()) for i, b in enumerate(binds))))
        return True

    def _rows(self, stmt, binds):
        rows = list(zip(stmt.script.rowids, stmt.script.rows))
        if stmt.script.by_rowid:
            wanted = binds[0].value if binds and binds[0].type_field == 2 and not binds[0].is_null else None
            rows = [r for r in rows if r[0] == wanted]
        return [(rowid, stmt.encoder.row(values)) for rowid, values in rows]

    def _open(self, stmt, binds):
        stmt.result = self._rows(stmt, binds)
        stmt.next = 0
        stmt.open = True

    def _check_types(self, stmt, sent, fetch, required):
        if sent is None:
            if required and stmt.layout.extended:
                raise ProtocolError("%s has extended columns: the request needs output types"
                                    % stmt.label())
            return
        if not stmt.layout.extended:
            raise ProtocolError("output types for %s, which has no extended columns" % stmt.label())
        expected = expected_output_types(stmt.columns, fetch)
        if len(sent) != len(expected):
            raise ProtocolError("output types for %d columns, %s has %d" % (len(sent), stmt.label(),
                                                                            len(expected)))
        for i, (got, want) in enumerate(zip(sent, expected)):
            if got != want:
                raise ProtocolError("output type of column %d: sent %r, expected %r" % (i + 1, got, want))

    def open(self, request):
        stmt = self._stmt(request)
        if stmt is None:
            return replies.error(replies.NOT_PREPARED)
        if not stmt.columns:
            return replies.error(replies.NOT_A_CURSOR, 0, 0, b"the statement returns no rows")
        if not self._binds_ok(stmt, request.binds):
            return replies.error(replies.HOST_VARIABLES)
        self._check_types(stmt, request.types, False, False)
        if request.cursor is not None:
            self._name(stmt, request.cursor, request.scroll, request.hold)
        self._open(stmt, request.binds)
        self.session.work_done()
        self.session.log("opened %s%s: %d rows" % (stmt.label(), self._cursor_text(stmt), len(stmt.result)))
        return replies.END

    @staticmethod
    def _cursor_text(stmt):
        if stmt.cursor is None:
            return " (no cursor name)"
        return " as %s%s%s" % (stmt.cursor.decode("latin-1"), " scroll" if stmt.scroll else "",
                               " hold" if stmt.hold else "")

    def fetch(self, request):
        stmt = self._stmt(request)
        if stmt is None:
            return replies.error(replies.NOT_PREPARED)
        self._check_types(stmt, request.types, True, True)
        if not stmt.open:
            return replies.error(replies.CURSOR_NOT_OPEN)
        if request.size != stmt.layout.fetch_size:
            raise ProtocolError("fetch asks for %d bytes; %s gives tuple size %d, %d rows: %d"
                                % (request.size, stmt.label(), stmt.layout.tuple_size,
                                   stmt.layout.rows_per_fetch, stmt.layout.fetch_size))
        fetched = self._fetch_reply(stmt, request.size)
        self.session.log("fetch %s: %s" % (stmt.label(), self._fetch_text(fetched)))
        return fetched[0]

    def _fetch_reply(self, stmt, size):
        """(reply, tuples sent, end reached) for the next tuples of an open cursor."""
        out, used = [], 0
        for number in range(stmt.next, len(stmt.result)):
            data = stmt.result[number][1]
            if len(out) >= stmt.layout.rows_per_fetch or (out and used + len(data) > size):
                break
            out.append(replies.tuple_(number + 1, data))
            used += len(data)
        stmt.next += len(out)
        end = stmt.next >= len(stmt.result)
        reply = b"".join(out) + (replies.done(stmt.next) if end else b"") + replies.END
        return reply, len(out), end

    @staticmethod
    def _fetch_text(fetched):
        return "%d tuples%s" % (fetched[1], ", end" if fetched[2] else "")

    def scroll(self, request):
        stmt = self._stmt(request)
        if stmt is None:
            return replies.error(replies.NOT_PREPARED)
        self._check_types(stmt, request.types, False, True)
        if not stmt.open or not stmt.scroll:
            return replies.error(replies.CURSOR_NOT_OPEN, 0, 0, b"no open scroll cursor")
        if request.size != stmt.layout.scroll_size:
            raise ProtocolError("scroll fetch asks for %d bytes; %s gives %d" % (
                request.size, stmt.label(), stmt.layout.scroll_size))
        p = request.position
        self.session.log("scroll fetch %s row %d of %d" % (stmt.label(), p, len(stmt.result)))
        if not 1 <= p <= len(stmt.result):
            return replies.done(0) + replies.END
        stmt.next = p
        return replies.tuple_(p, stmt.result[p - 1][1]) + replies.position(p) + replies.END

    def execute(self, request):
        stmt = self._stmt(request)
        if stmt is None:
            return replies.error(replies.NOT_PREPARED)
        if not self._binds_ok(stmt, request.binds):
            return replies.error(replies.HOST_VARIABLES)
        self.session.work_done()
        if stmt.columns:
            rows = self._rows(stmt, request.binds)
            self.session.log("executed %s: %d rows" % (stmt.label(), len(rows)))
            if not rows:
                return replies.error(replies.NO_ROWS)
            return replies.tuple_(1, rows[0][1]) + replies.done(1) + replies.END
        count = stmt.script.rowcount
        self.session.log("executed %s: %d rows affected" % (stmt.label(), count))
        if count == 0 and stmt.type in (3, 4, 6, 7) and self.session.mode == "ansi":
            return replies.error(replies.NO_ROWS)
        if stmt.type == 6 and count == 1:
            return replies.END
        return replies.done(count) + replies.END

    def close(self, request):
        stmt = self._stmt(request)
        if stmt is None:
            return replies.error(replies.NOT_PREPARED)
        self.session.log("closed %s%s" % (stmt.label(), "" if stmt.open else " (no open cursor)"))
        stmt.open = False
        return replies.END

    def release(self, request):
        stmt = self._stmt(request)
        if stmt is None:
            return replies.error(replies.NOT_PREPARED)
        if stmt.cursor is not None:
            self.names.pop(stmt.cursor, None)
        del self.by_id[stmt.id]
        self.session.log("released %s" % stmt.label())
        return replies.END

    def end_of_transaction(self):
        """Commit or rollback: cursors without hold close."""
        for stmt in self.by_id.values():
            if stmt.open and not stmt.hold:
                stmt.open = False
                self.session.log("cursor of %s closed by the end of the transaction" % stmt.label())
