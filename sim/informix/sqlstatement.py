"""One SQL text compiled for SQLite: what it is, its SQLite form and its description.

Kinds: "query" (SELECT), "dml" (INSERT, UPDATE, DELETE), "ddl" (CREATE,
DROP, GRANT, REVOKE), "call" (EXECUTE PROCEDURE / FUNCTION),
"transaction" (BEGIN, COMMIT, ROLLBACK [WORK] written as SQL), and "noop"
(SET ISOLATION, SET LOCK MODE, SET EXPLAIN, LOCK TABLE, UNLOCK TABLE,
UPDATE STATISTICS: taken and nothing done). Any other statement is -999.

The describe: a query's result columns; a call's RETURNING types; for
INSERT, UPDATE and DELETE the parameters (the environment's IFX_UPDDESC),
as the longest run of markers from the first whose column the statement
shows (the client describes the rest itself).
"""

import catalog
import ddl
import procedures
import replies
import sqltypes
from replies import IfxError
from sqllex import tokenize
from sqlquery import Context

NOOP_VERBS = ("SET", "LOCK", "UNLOCK")
# The first words of the server's other statements: this stand-in runs none of them (-999); a
# text beginning with any other word is no statement at all (-201).
OTHER_VERBS = frozenset((
    "ALLOCATE", "ALTER", "CHECK", "CLOSE", "CONNECT", "DATABASE", "DEALLOCATE", "DECLARE",
    "DESCRIBE", "DISCONNECT", "FETCH", "FLUSH", "FREE", "GET", "INFO", "LOAD", "MERGE", "OPEN",
    "OUTPUT", "PREPARE", "PUT", "RELEASE", "RENAME", "SAVE", "SAVEPOINT", "START", "STOP",
    "TRUNCATE", "UNLOAD", "WHENEVER"))


class Compiled:
    def __init__(self, verb, markers):
        self.verb = verb
        self.markers = markers
        self.kind = None
        self.sql = None
        self.columns = []          # describe columns (coltypes.Column)
        self.params = []           # described parameters of DML
        self.marker_types = {}     # marker number -> (name, SqlType)
        self.for_update = False
        self.rowid_hidden = False  # the query's last SQLite column is the row's ROWID
        self.rowid_table = None    # the table those ROWIDs belong to
        self.table = None          # DML target (catalog.Table)
        self.current_of = None     # cursor name of WHERE CURRENT OF
        self.action = None         # DDL: a function of the session
        self.program = None        # call: the procedure
        self.transaction = None    # "BEGIN", "COMMIT" or "ROLLBACK"

    def marker_type(self, n):
        found = self.marker_types.get(n)
        return found[1] if found else None


def compile_text(session, text, preset=None):
    """Compiles `text` (a str) on the session's current connection; raises IfxError. `preset` gives
    markers a type of their own (the variables of a procedure)."""
    toks = tokenize(text)
    if not toks:
        raise IfxError(replies.SYNTAX, position=1)
    ctx = Context(text, toks, session.conn, session.user, session.server, session.dbname,
                  catalog.find_table)
    ctx.preset = preset or {}
    first = toks[0]
    verb = first.up if first.kind == "ident" else ""
    c = Compiled(verb, len(ctx.markers))
    second = toks[1] if len(toks) > 1 else None
    n = len(toks)
    if verb == "SELECT":
        q = ctx.select(0, n, rowid=True)
        c.kind, c.sql, c.for_update = "query", q.sql, q.for_update
        c.rowid_hidden = q.rowid_entry is not None
        c.rowid_table = q.rowid_entry.table.target.name if c.rowid_hidden else None
        c.columns = [sqltypes.column(name, t) for name, t in q.columns]
    elif verb == "INSERT":
        c.kind = "dml"
        c.sql, c.table = ctx.insert(0, n)
    elif verb == "UPDATE" and not (second is not None and second.is_("STATISTICS")):
        c.kind = "dml"
        c.sql, c.table, c.current_of = ctx.update(0, n)
    elif verb == "DELETE":
        c.kind = "dml"
        c.sql, c.table, c.current_of = ctx.delete(0, n)
    elif verb in ("CREATE", "DROP") and procedures.is_routine_ddl(toks):
        c.kind, c.action = "ddl", procedures.parse_ddl(ctx)
    elif verb in ("CREATE", "DROP", "GRANT", "REVOKE"):
        c.kind, c.action = "ddl", ddl.parse(ctx, 0, n)
    elif verb == "EXECUTE":
        c.kind = "call"
        c.program, c.sql = procedures.compile_call(ctx, session)
        c.columns = [sqltypes.column(name or "(expression)", t) for name, t in c.program.returning]
    elif verb in ("BEGIN", "COMMIT", "ROLLBACK"):
        if n > 2 or (n == 2 and not second.is_("WORK")):
            raise ctx.error(replies.SYNTAX, toks[-1])
        c.kind, c.transaction = "transaction", verb
    elif verb in NOOP_VERBS or (verb == "UPDATE" and second.is_("STATISTICS")):
        c.kind = "noop"
    elif verb in OTHER_VERBS:
        raise ctx.error(replies.NOT_IMPLEMENTED, first, b"this statement")
    else:
        raise ctx.error(replies.SYNTAX, first)
    c.marker_types = ctx.marker_types
    if c.kind in ("query", "dml"):
        session.check(c)
    if c.kind == "dml":
        for k in range(1, c.markers + 1):
            found = c.marker_types.get(k)
            if found is None or not found[0]:
                break
            c.params.append(sqltypes.column(found[0], found[1]))
    return c
