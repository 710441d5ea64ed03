"""The data behind the simulator: SQLite, one connection per session.

A run has one database: a file `sim.db` in the data directory given with
--data-dir, or else an in-memory database shared by all sessions of the run
(SQLite's shared cache; a keeper connection holds it open). It is seeded once
at start from an Oracle-dialect SQL script (--seed). The table DUAL (one row,
DUMMY = 'X') always exists.

The catalog tables (`catalog`) live in the same database. The seed script
runs as SYSTEM with the default schema as its current schema, so that what it
creates without an owner belongs to that schema.

Each session gets a `SessionDb`: its own SQLite connection, so that its
transaction is its own, and its view of the catalog. Statements run inside a
savepoint, so that a failing statement (or array row) is undone alone, as
Oracle does; commit and rollback end the session's transaction. DDL commits
before and after, as in Oracle, and runs with its catalog changes in one
transaction of its own. The data dictionary views a statement reads are
filled just before it runs (`dictionary.refresh`). ALTER SESSION SET
CURRENT_SCHEMA changes the schema of unqualified names; NLS_DATE_FORMAT is
kept for DATE-to-text.

The Oracle functions the translator leaves in the text (`functions`, and
here those that need the session: SYSDATE, USER, ROWID, TO_CHAR and TO_DATE)
are registered on each connection. A function that fails keeps its `OraError`
in `pending`, because SQLite only reports that a user function raised.
"""

import datetime
import re
import sqlite3
import threading

import catalog as catalog_module
import datefmt
import dictionary
import functions as functions_module
import routines
import sqlxlate
import tablerefs
import values
from catalog import object_id
from errors import OraError

B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
# How long a session waits by default for another session's write lock (then ORA-00054).
LOCK_WAIT_SECONDS = 2.0
DEFAULT_DATE_FORMAT = "DD-MON-YY"
CHECK_ERRORS = {"1401": 1401, "1722": 1722, "1438": 1438, "1861": 1861}


def _b64(value, width):
    out = ""
    for _ in range(width):
        out = B64[value & 63] + out
        value >>= 6
    return out


def row_address(table, rowid):
    """The out record of a row: (object, file, 0, block, row in block)."""
    return (object_id(table), 1, 0, rowid >> 16, rowid & 0xFFFF)


def rowid_text(obj, file_no, block, row):
    return _b64(obj, 6) + _b64(file_no, 3) + _b64(block, 6) + _b64(row, 3)


def split_script(text):
    """Statements of a seed script: ended by ";" at a line end, or by a line "/". A PL/SQL
    block (BEGIN, DECLARE) and CREATE [OR REPLACE] PROCEDURE / FUNCTION end only with a line
    "/" (or the script's end), as their text holds ";"."""
    out, current = [], []
    for line in text.splitlines():
        stripped = line.strip()
        if stripped == "/":
            if "".join(current).strip():
                out.append("\n".join(current))
            current = []
            continue
        current.append(line)
        head = sqlxlate.first_words("\n".join(current), 4)
        plsql_text = head[:1] and head[0] in sqlxlate.BLOCK_WORDS or routines.is_create(head)
        if stripped.endswith(";") and not plsql_text:
            out.append("\n".join(current).rstrip().rstrip(";"))
            current = []
    if "".join(current).strip():
        out.append("\n".join(current))
    return [s for s in out if s.strip() and not s.strip().startswith("--")]


class Database:
    """The run's database: where it lives, and the sessions' connections to it."""

    _count = 0

    def __init__(self, data_dir=None, catalog=None, lock_wait=LOCK_WAIT_SECONDS):
        self.lock_wait = lock_wait
        if data_dir:
            self.uri = "file:%s/sim.db" % data_dir
        else:
            Database._count += 1
            self.uri = "file:oracle-sim-%d-%d?mode=memory&cache=shared" % (id(self), Database._count)
        self.catalog = catalog or catalog_module.Catalog(dictionary_views=dictionary.VIEWS)
        self.catalog.routine_loader = routines.load
        self.keeper = sqlite3.connect(self.uri, uri=True, isolation_level=None,
                                      check_same_thread=False)
        # SQLite's single write lock has no queue of its own (see SessionDb._begin_write).
        self.write_queue = threading.Lock() if data_dir else None
        if data_dir:
            self.keeper.execute("PRAGMA journal_mode=WAL")
        if not self.keeper.execute("SELECT 1 FROM sqlite_master WHERE name = 'DUAL'").fetchone():
            self.keeper.execute("CREATE TABLE DUAL (DUMMY VARCHAR2(1))")
            self.keeper.execute("INSERT INTO DUAL VALUES ('X')")
        self.catalog.setup(self.keeper)
        self.lock = threading.Lock()

    def session(self, user, log=None):
        return SessionDb(self, user, log)

    def seed(self, path, user="SYSTEM"):
        """Run an Oracle-dialect script; raises OraError naming the failing statement."""
        with open(path, encoding="utf-8") as f:
            statements = split_script(f.read())
        db = self.session(user)
        db.catalog.schema = self.catalog.default_schema
        try:
            for text in statements:
                try:
                    db.run(text, [])
                except OraError as exc:
                    raise OraError(exc.number, text="%s (in seed statement %r)" % (exc.text, text[:80]))
            db.commit()
        finally:
            db.close()
        return len(statements)


class SessionDb:
    """One session's connection, transaction and session settings."""

    def __init__(self, database, user, log=None):
        self.database = database
        self.user = user
        self.log = log or (lambda text: None)
        self.conn = sqlite3.connect(database.uri, uri=True, isolation_level=None,
                                    check_same_thread=False, timeout=database.lock_wait)
        self.conn.execute("PRAGMA case_sensitive_like = ON")
        self.conn.execute("PRAGMA foreign_keys = ON")
        self.date_format = DEFAULT_DATE_FORMAT
        self.savepoints = []       # names of the transaction's savepoints, oldest first
        self.pending = None
        self.catalog = catalog_module.SessionCatalog(database.catalog, self.conn, user, self._error)
        self.context = self._context(self.catalog)
        self.dictionary_tables = set()
        self._register()

    def _context(self, session_catalog):
        def sub_context(schema):
            rights = catalog_module.SessionCatalog(self.database.catalog, self.conn, schema, self._error)
            return self._context(rights)
        return sqlxlate.Context(self.user, self.database.catalog.users, object_id, session_catalog,
                                sub_context)

    def close(self):
        try:
            if self.conn.in_transaction:
                self.conn.execute("ROLLBACK")
        finally:
            self.conn.close()

    # Transactions.

    def commit(self):
        self.savepoints = []
        if self.conn.in_transaction:
            self.conn.execute("COMMIT")

    def rollback(self):
        self.savepoints = []
        if self.conn.in_transaction:
            self.conn.execute("ROLLBACK")

    def begin_transaction(self):
        if not self.conn.in_transaction:
            self._begin_write()

    def savepoint(self, name):
        """SAVEPOINT: the name marks the transaction's present point (and no earlier one)."""
        self.begin_transaction()
        if name in self.savepoints:
            self.savepoints.remove(name)
        self.savepoints.append(name)
        self.conn.execute('SAVEPOINT "user %s"' % name.replace('"', '""'))

    def rollback_to(self, name):
        """ROLLBACK TO: undo what came after the savepoint, which stays; later ones are gone."""
        if name not in self.savepoints:
            raise OraError(1086, name)
        del self.savepoints[self.savepoints.index(name) + 1:]
        self.conn.execute('ROLLBACK TO "user %s"' % name.replace('"', '""'))

    def in_transaction(self):
        return self.conn.in_transaction

    # Statements.

    def translate(self, text, definer=None):
        """The translation of `text`; with `definer`, with that schema's names and rights
        (the statements of a routine)."""
        return sqlxlate.translate(text, self.context.sub_context(definer) if definer else self.context)

    def run(self, text, params):
        """Translate and run one statement; returns a `Result`. Raises OraError."""
        return self.execute(self.translate(text), params)

    def execute(self, tr, params):
        if tr.kind == sqlxlate.SESSION:
            self.session_statement(tr.sql)
            return Result(tr)
        if len(params) != len(tr.binds):
            raise OraError(1008 if len(params) < len(tr.binds) else 1006)
        if tr.kind == sqlxlate.DDL:
            self._ddl(tr, params)
            return Result(tr)
        if tr.kind == sqlxlate.TRANSACTION:
            tr.action(self)
            return Result(tr)
        dictionary.refresh(self, tr.dictionary)
        if tr.kind == sqlxlate.QUERY:
            cur = self._sql(tr.sql, params)
            result = Result(tr, names=[d[0] for d in cur.description], rows=cur.fetchall())
            return result
        if not self.conn.in_transaction:
            self._begin_write()
        self.conn.execute("SAVEPOINT sim_statement")
        try:
            count, cur = 0, None
            for step in tr.steps or [sqlxlate.Step(tr.sql, None)]:
                cur = self._sql(step.sql, params if step.binds is None else [params[i] for i in step.binds])
                if step.error is not None:
                    if cur.fetchone() is not None:
                        raise OraError(step.error)
                    continue
                count += max(cur.rowcount, 0)
        except OraError:
            self.conn.execute("ROLLBACK TO sim_statement")
            self.conn.execute("RELEASE sim_statement")
            raise
        self.conn.execute("RELEASE sim_statement")
        result = Result(tr, count=count)
        if tr.sql.upper().startswith("INSERT") and cur.rowcount > 0 and tr.target:
            result.address = row_address(tr.target, cur.lastrowid)
        return result

    def _ddl(self, tr, params):
        """DDL: commit, then the statement and its catalog changes in a transaction of their own."""
        self.commit()
        self.conn.execute("BEGIN")
        try:
            if tr.action is not None:
                tr.action(self)
            else:
                self._sql(tr.sql, params)
        except BaseException:
            self.conn.execute("ROLLBACK")
            raise
        self.conn.execute("COMMIT")

    SESSION_SETTING = re.compile(r"\b(NLS_DATE_FORMAT|CURRENT_SCHEMA)\s*=\s*('([^']*)'|\w+)", re.I)

    def session_statement(self, text):
        """ALTER SESSION and SET TRANSACTION: NLS_DATE_FORMAT and CURRENT_SCHEMA take effect."""
        for m in self.SESSION_SETTING.finditer(text):
            value = m.group(3) if m.group(3) is not None else m.group(2)
            if m.group(1).upper() == "NLS_DATE_FORMAT":
                self.date_format = value
            else:
                schema = value.upper()
                if not self.database.catalog.is_schema(schema):
                    raise OraError(1435, text="ORA-01435: user does not exist")
                self.catalog.schema = schema
        self.log("session statement accepted: %s" % text)

    def statement_columns(self, tokens, definer=None):
        """The names of the columns of the tables that a statement's table positions name."""
        ctx = self.context.sub_context(definer) if definer else self.context
        names = set()
        for ref in tablerefs.table_refs(tokens):
            try:
                table, _ = ctx.resolve(ref)
            except OraError:
                continue
            info = self.conn.execute('PRAGMA table_info("%s")' % table.replace('"', '""')).fetchall()
            names |= {row[1].upper() for row in info}
        return names

    def routine_resolver(self, owner):
        """How a routine of OWNER resolves the names it calls: with the owner's names and rights."""
        return catalog_module.SessionCatalog(self.database.catalog, self.conn, owner,
                                             self._error).resolve_routine

    def describe_sql(self, tr):
        """(name, declared type) per column of a query, without running it with binds."""
        dictionary.refresh(self, tr.dictionary)
        self.conn.execute("DROP VIEW IF EXISTS temp.SIM_DESCRIBE")
        try:
            self._sql("CREATE TEMP VIEW SIM_DESCRIBE AS " + tr.sql_without_binds, [])
            first = self._sql("SELECT * FROM temp.SIM_DESCRIBE LIMIT 1", []).fetchone()
            info = self._sql("PRAGMA temp.table_info(SIM_DESCRIBE)", []).fetchall()
        finally:
            self.conn.execute("DROP VIEW IF EXISTS temp.SIM_DESCRIBE")
        return [(row[1], row[2]) for row in info], first

    def read_column(self, table, column, rowid):
        row = self._sql('SELECT "%s" FROM "%s" WHERE rowid = ?' % (column, table), [rowid]).fetchone()
        if row is None:
            raise OraError(1403)
        return row[0]

    def write_column(self, table, column, rowid, value):
        if not self.conn.in_transaction:
            self.conn.execute("BEGIN")
        self._sql('UPDATE "%s" SET "%s" = ? WHERE rowid = ?' % (table, column), [value, rowid])

    def _begin_write(self):
        """Opens the transaction of a DML statement. In a database file, SQLite's waiters for its
        one write lock poll it, and a session can be passed over by busier ones until its wait
        runs out; so sessions ask for the lock one at a time, each waiting at most
        the database's lock wait for its turn and as long again for the lock (ORA-00054 after
        that)."""
        queue = self.database.write_queue
        if queue is None:
            self.conn.execute("BEGIN")
            return
        if not queue.acquire(timeout=self.database.lock_wait):
            self.log("sqlite: no turn for the write lock")
            raise OraError(54)
        try:
            self._sql("BEGIN IMMEDIATE", [])
        finally:
            queue.release()

    def _sql(self, sql, params):
        self.pending = None
        try:
            return self.conn.execute(sql, params)
        except sqlite3.Error as exc:
            raise self._error(exc) from None

    def _error(self, exc):
        if self.pending is not None:
            return self.pending
        text = str(exc)
        self.log("sqlite: %s" % text)
        for pattern, make in ERROR_MAP:
            m = re.search(pattern, text)
            if m:
                return make(m, self)
        return OraError(900)

    # Oracle functions on the connection.

    def _register(self):
        def guard(fn):
            def call(*args):
                try:
                    return fn(*args)
                except OraError as exc:
                    self.pending = exc
                    raise
                except (values.ValueError_, datefmt.FormatError) as exc:
                    self.pending = OraError(exc.number)
                    raise
            return call

        functions = {
            "SIM_SYSDATE": (0, lambda: values.date_text(datetime.datetime.now().replace(microsecond=0))),
            "SIM_USER": (0, lambda: self.user),
            "SIM_ROWID": (2, lambda r, obj: None if r is None else rowid_text(obj, 1, r >> 16, r & 0xFFFF)),
            "SIM_ROWID_CREATE": (5, _rowid_create),
            "ROWIDTOCHAR": (1, lambda x: x),
            "CHARTOROWID": (1, lambda x: x),
            "TO_CHAR": (-1, self._to_char),
            "TO_DATE": (-1, self._to_date),
            "SIM_DATE_IN": (1, self._date_in),
            "SIM_DATE_OK": (1, lambda x: None if self._date_in(x) is None else 1),
            "SIM_CAST_DATE": (1, self._date_in),
            "TO_NUMBER": (1, lambda x: None if x is None else values.sqlite_number(values.to_decimal(x))),
            "EMPTY_CLOB": (0, lambda: ""),
            "EMPTY_BLOB": (0, lambda: b""),
        }
        functions.update(functions_module.FUNCTIONS)
        for name, (count, fn) in functions.items():
            self.conn.create_function(name, count, guard(fn), deterministic=name not in ("SIM_SYSDATE",))

    def register(self, name, count, fn):
        """Register a further function (used by the LOB layer for BFILENAME)."""
        self.conn.create_function(name, count, fn)

    def _to_char(self, value, fmt=None):
        if value is None:
            return None
        if isinstance(value, str) and values.DATE_PATTERN.match(value):
            return datefmt.to_char(values.parse_date_text(value), fmt or self.date_format)
        if isinstance(value, (int, float)):
            return values.number_text(value)
        return functions_module.text(value)

    def _to_date(self, text, fmt=None):
        if text is None:
            return None
        return values.date_text(datefmt.to_date(str(text), fmt or self.date_format))

    def _date_in(self, value):
        """A value written as a DATE: a stored date text as it is, other text read under the
        session's NLS_DATE_FORMAT, anything else ORA-00932."""
        if value is None or (isinstance(value, str) and values.DATE_PATTERN.match(value)):
            return value
        if not isinstance(value, str):
            raise OraError(932, text="ORA-00932: inconsistent datatypes: expected DATE got %s"
                           % ("BINARY" if isinstance(value, bytes) else "NUMBER"))
        return values.date_text(datefmt.to_date(value, self.date_format))

    def key_name(self, match):
        """OWNER.NAME of the unique key that a SQLite "UNIQUE constraint failed" message names."""
        text = match.string[match.string.index(":") + 1:]
        pairs = [p.strip().split(".", 1) for p in text.split(",")]
        table, columns = pairs[0][0], [c for _, c in pairs]
        owner = self.catalog.owner_of_table(table)
        for (name,) in self.catalog.rows("SELECT CONSTRAINT_NAME FROM SIM_CONSTRAINTS WHERE OWNER = ? "
                                         "AND TABLE_NAME = ? AND CONSTRAINT_TYPE IN ('P', 'U')",
                                         [owner, table]):
            cols = [r[0] for r in self.catalog.rows("SELECT COLUMN_NAME FROM SIM_CONS_COLUMNS WHERE "
                                                    "OWNER = ? AND CONSTRAINT_NAME = ? ORDER BY POSITION",
                                                    [owner, name])]
            if sorted(cols) == sorted(columns):
                return "%s.%s" % (owner, name)
        return "%s.SYS_C_%s_%s" % (owner, table, "_".join(columns))

    def date_to_text(self, stored):
        """A stored DATE as text under the session's NLS_DATE_FORMAT."""
        return datefmt.to_char(values.parse_date_text(stored), self.date_format)


class Result:
    """What a statement produced: rows of a query, or a count and a row address."""

    def __init__(self, tr, names=None, rows=None, count=0):
        self.translated = tr
        self.names = names
        self.rows = rows
        self.count = count
        self.address = (0, 0, 0, 0, 0)


def _rowid_create(kind, obj, file_no, block, row):
    if kind != 1:
        raise OraError(1410, text="ORA-01410: invalid ROWID")
    return rowid_text(int(obj), int(file_no), int(block), int(row))


ERROR_MAP = [
    (r"no such table: (?:\w+\.)?(\w+)", lambda m, s: OraError(942)),
    (r"no such column: (\S+)", lambda m, s: OraError(904, '"%s"' % m.group(1).split(".")[-1].upper())),
    (r"no such function: (\w+)", lambda m, s: OraError(904, '"%s"' % m.group(1).upper())),
    (r"UNIQUE constraint failed: (\w+)\.(\w+)", lambda m, s: OraError(1, s.key_name(m))),
    (r"NOT NULL constraint failed: (\w+)\.(\w+)",
     lambda m, s: OraError(1400, '"%s"."%s"."%s"' % (s.catalog.owner_of_table(m.group(1)), m.group(1),
                                                     m.group(2)))),
    (r"CHECK constraint failed: SIM_(\d+)_", lambda m, s: OraError(CHECK_ERRORS[m.group(1)])),
    (r"CHECK constraint failed: (\w+)",
     lambda m, s: OraError(2290, text="ORA-02290: check constraint (%s.%s) violated"
                           % (s.catalog.owner_of_table(m.group(1)), m.group(1)))),
    (r"FOREIGN KEY constraint failed", lambda m, s: OraError(2291, "%s.SYS_FK" % s.user)),
    (r"(table|view|index) \S+ already exists", lambda m, s: OraError(955)),
    (r"database (table )?is locked", lambda m, s: OraError(54)),
    (r"wrong number of arguments",
     lambda m, s: OraError(909, text="ORA-00909: invalid number of arguments")),
    (r"syntax error|incomplete input|unrecognized token", lambda m, s: OraError(933)),
]
