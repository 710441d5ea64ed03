"""The system catalog: the tables the driver's catalog queries read, kept as SQLite tables.

Every database holds the catalog tables below, owned by "informix", with
their own rows in systables (tabid below 100, tabtype 'T'), syscolumns and
systabauth (SELECT for PUBLIC), and the built-in extended types lvarchar (1),
boolean (5), blob (10) and clob (11) in sysxtdtypes. DDL run through the
simulator (`ddl.py`) keeps them in step in the same transaction as the
SQLite change, so a rolled-back CREATE TABLE leaves no catalog rows.

Names are kept lower-cased (the server folds unquoted names); owners as the
user logged in. Table names are unique within a database whatever their
owner (SQLite has one name space), and a name given with an owner must name
a table of that owner.

coltype and collength: the type code with 0x100 for NOT NULL; the length
CHAR n, VARCHAR min * 256 + max, DECIMAL and MONEY precision * 256 + scale
(scale 255 for a floating DECIMAL), DATETIME and INTERVAL the qualifier,
BYTE and TEXT 56, LVARCHAR 40 with extended id 1 and its maximum length,
BOOLEAN, BLOB and CLOB 41 with extended id 5, 10 or 11.
"""

import sqltypes
import temporal
from sqllex import quote_ident
from sqltypes import SqlType

OWNER = "informix"
FIRST_USER_TABID = 100
PARTS = ["part%d" % i for i in range(1, 17)]

CATALOG = [
    (1, "systables", [
        ("tabname", "VARCHAR(128)"), ("owner", "CHAR(32)"), ("partnum", "INTEGER"), ("tabid", "SERIAL"),
        ("rowsize", "SMALLINT"), ("ncols", "SMALLINT"), ("nindexes", "SMALLINT"), ("nrows", "FLOAT"),
        ("created", "DATE"), ("version", "INTEGER"), ("tabtype", "CHAR(1)"), ("locklevel", "CHAR(1)"),
        ("npused", "FLOAT"), ("fextsize", "INTEGER"), ("nextsize", "INTEGER"), ("flags", "SMALLINT"),
        ("site", "VARCHAR(128)"), ("dbname", "VARCHAR(128)")]),
    (2, "syscolumns", [
        ("colname", "VARCHAR(128)"), ("tabid", "INTEGER"), ("colno", "SMALLINT"), ("coltype", "SMALLINT"),
        ("collength", "SMALLINT"), ("colmin", "INTEGER"), ("colmax", "INTEGER"),
        ("extended_id", "INTEGER")]),
    (3, "sysindexes", [
        ("idxname", "VARCHAR(128)"), ("owner", "CHAR(32)"), ("tabid", "INTEGER"), ("idxtype", "CHAR(1)"),
        ("clustered", "CHAR(1)")] + [(p, "SMALLINT") for p in PARTS] + [
        ("levels", "SMALLINT"), ("leaves", "INTEGER"), ("nunique", "INTEGER"), ("clust", "INTEGER")]),
    (4, "systabauth", [
        ("grantor", "CHAR(32)"), ("grantee", "CHAR(32)"), ("tabid", "INTEGER"), ("tabauth", "CHAR(8)")]),
    (5, "syscolauth", [
        ("grantor", "CHAR(32)"), ("grantee", "CHAR(32)"), ("tabid", "INTEGER"), ("colno", "SMALLINT"),
        ("colauth", "CHAR(3)")]),
    (10, "syssyntable", [
        ("tabid", "INTEGER"), ("servername", "VARCHAR(128)"), ("dbname", "VARCHAR(128)"),
        ("owner", "CHAR(32)"), ("tabname", "VARCHAR(128)"), ("btabid", "INTEGER")]),
    (11, "sysconstraints", [
        ("constrid", "SERIAL"), ("constrname", "VARCHAR(128)"), ("owner", "CHAR(32)"), ("tabid", "INTEGER"),
        ("constrtype", "CHAR(1)"), ("idxname", "VARCHAR(128)")]),
    (12, "sysreferences", [
        ("constrid", "INTEGER"), ("primary", "INTEGER"), ("ptabid", "INTEGER"), ("updrule", "CHAR(1)"),
        ("delrule", "CHAR(1)"), ("matchtype", "CHAR(1)"), ("pendant", "CHAR(1)")]),
    (13, "syschecks", [
        ("constrid", "INTEGER"), ("type", "CHAR(1)"), ("seqno", "SMALLINT"), ("checktext", "CHAR(32)")]),
    (14, "sysdefaults", [
        ("tabid", "INTEGER"), ("colno", "SMALLINT"), ("type", "CHAR(1)"), ("default", "CHAR(256)"),
        ("class", "CHAR(1)")]),
    (16, "sysprocedures", [
        ("procname", "VARCHAR(128)"), ("owner", "CHAR(32)"), ("procid", "SERIAL"), ("mode", "CHAR(1)"),
        ("retsize", "INTEGER"), ("symsize", "INTEGER"), ("datasize", "INTEGER"), ("codesize", "INTEGER"),
        ("numargs", "SMALLINT"), ("isproc", "CHAR(1)")]),
    (17, "sysprocbody", [
        ("procid", "INTEGER"), ("datakey", "CHAR(1)"), ("seqno", "INTEGER"), ("data", "CHAR(256)")]),
    (19, "sysprocauth", [
        ("grantor", "CHAR(32)"), ("grantee", "CHAR(32)"), ("procid", "INTEGER"), ("procauth", "CHAR(1)")]),
    (30, "sysxtdtypes", [
        ("extended_id", "SERIAL"), ("domain", "CHAR(1)"), ("mode", "CHAR(1)"), ("owner", "CHAR(32)"),
        ("name", "VARCHAR(128)"), ("type", "SMALLINT"), ("source", "INTEGER"), ("maxlen", "INTEGER"),
        ("length", "INTEGER"), ("byvalue", "CHAR(1)"), ("cannothash", "CHAR(1)"), ("align", "SMALLINT"),
        ("locator", "INTEGER")]),
]
CATALOG_NAMES = {name for _, name, _ in CATALOG}
BUILTIN_TYPES = [(1, "lvarchar", 40, 2048), (5, "boolean", 41, 1), (10, "blob", 41, 72),
                 (11, "clob", 41, 72)]


class Table:
    """A table, view or synonym as the catalog describes it; a synonym's `base` is its table."""

    def __init__(self, row, columns, base=None):
        self.name, self.owner, self.tabid, self.tabtype = row
        self.columns = columns       # [(name, SqlType)] in column order
        self.base = base

    @property
    def target(self):
        """The table or view a synonym stands for (the table itself otherwise)."""
        return self.base or self

    def column(self, name):
        for i, (n, t) in enumerate(self.columns):
            if n == name:
                return i, t
        return None

    @property
    def is_catalog(self):
        return self.tabid < FIRST_USER_TABID


def encode(t, not_null=False):
    """(coltype, collength, extended_id) of a column type."""
    length = t.length
    if length > 32767:
        length -= 65536
    return t.code | (0x100 if not_null else 0), length, t.xid


def decode(coltype, collength, xid):
    """The SqlType of a syscolumns row."""
    return SqlType(coltype & 0xFFFF, collength & 0xFFFF, xid or 0)


def sqlite_table(name, columns):
    cols = ", ".join("%s %s" % (quote_ident(n), sqltypes.sqlite_affinity(t)) for n, t in columns)
    return "CREATE TABLE %s (%s)" % (quote_ident(name), cols)


def create(conn):
    """Creates the catalog tables and their own rows in an empty database."""
    created = temporal.today()
    for tabid, name, cols in CATALOG:
        types = [(c, sqltypes.from_text(t)) for c, t in cols]
        conn.execute(sqlite_table(name, types))
    for tabid, name, cols in CATALOG:
        types = [(c, sqltypes.from_text(t)) for c, t in cols]
        insert_table(conn, name, OWNER, tabid, "T", types, created)
        conn.execute("INSERT INTO systabauth VALUES (?, 'public', ?, 's-------')", (OWNER, tabid))
    for xid, name, code, length in BUILTIN_TYPES:
        conn.execute("INSERT INTO sysxtdtypes VALUES (?, 'B', 'B', ?, ?, ?, 0, ?, ?, 'f', 'f', 4, 0)",
                     (xid, OWNER, name, code, length, length))


def insert_table(conn, name, owner, tabid, tabtype, columns, created=None, not_null=()):
    """The systables and syscolumns rows of a table or view."""
    rowsize = sum(sqltypes.column("x", t).width for _, t in columns)
    conn.execute("INSERT INTO systables (tabname, owner, partnum, tabid, rowsize, ncols, nindexes, nrows,"
                 " created, version, tabtype, locklevel, npused, fextsize, nextsize, flags, site, dbname)"
                 " VALUES (?, ?, 0, ?, ?, ?, 0, 0, ?, 1, ?, 'P', 0, 16, 16, 0, '', '')",
                 (name, owner, tabid, min(rowsize, 32767), len(columns), created or temporal.today(),
                  tabtype))
    for colno, (cname, t) in enumerate(columns, 1):
        coltype, collength, xid = encode(t, cname in not_null)
        conn.execute("INSERT INTO syscolumns VALUES (?, ?, ?, ?, ?, 0, 0, ?)",
                     (cname, tabid, colno, coltype, collength, xid))


def next_id(conn, table, column, first):
    row = conn.execute("SELECT max(%s) FROM %s" % (quote_ident(column), table)).fetchone()
    return max(first, (row[0] or 0) + 1)


def find_table(conn, name, owner=None):
    """The table, view or synonym `name` (lower-cased), or None; `owner` must match when given."""
    row = conn.execute("SELECT tabname, owner, tabid, tabtype FROM systables WHERE tabname = ?",
                       (name,)).fetchone()
    if row is None or (owner is not None and row[1].lower() != owner.lower()):
        return None
    if row[3] in ("S", "P"):
        link = conn.execute("SELECT btabid FROM syssyntable WHERE tabid = ?", (row[2],)).fetchone()
        base = find_by_id(conn, link[0]) if link else None
        if base is None:
            return None
        return Table(row, base.columns, base)
    return Table(row, columns_of(conn, row[2]))


def find_by_id(conn, tabid):
    row = conn.execute("SELECT tabname, owner, tabid, tabtype FROM systables WHERE tabid = ?",
                       (tabid,)).fetchone()
    return Table(row, columns_of(conn, tabid)) if row else None


def columns_of(conn, tabid):
    return [(name, decode(coltype, collength, xid)) for name, coltype, collength, xid in conn.execute(
        "SELECT colname, coltype, collength, extended_id FROM syscolumns WHERE tabid = ? ORDER BY colno",
        (tabid,))]


def constraints_of(conn, tabid, kinds):
    """(constrid, name, owner, type, [column names]) of a table's constraints of the given kinds."""
    out = []
    for constrid, name, owner, ctype, idxname in conn.execute(
            "SELECT constrid, constrname, owner, constrtype, idxname FROM sysconstraints"
            " WHERE tabid = ? ORDER BY constrid", (tabid,)):
        if ctype not in kinds:
            continue
        out.append((constrid, name, owner, ctype, index_columns(conn, tabid, idxname)))
    return out


def index_columns(conn, tabid, idxname):
    if not idxname:
        return []
    row = conn.execute("SELECT %s FROM sysindexes WHERE tabid = ? AND idxname = ?" % ", ".join(PARTS),
                       (tabid, idxname)).fetchone()
    if row is None:
        return []
    names = dict(conn.execute("SELECT colno, colname FROM syscolumns WHERE tabid = ?", (tabid,)))
    return [names[abs(p)] for p in row if p]
