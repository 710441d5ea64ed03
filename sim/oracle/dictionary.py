"""The data dictionary views of SYS: Oracle's names, columns and types, over the catalog.

Each view is a temporary table of the session, declared with the Oracle
column types (so that describe reports them) and filled from the catalog
(`catalog`), SQLite's own table information and the configured routines
each time a statement that reads it runs: `refresh(sdb, names)`. Rows come
in no particular order, as in Oracle; queries sort with ORDER BY.

Scopes: DBA_ views show everything; ALL_ views what the user can see
(`SessionCatalog.visible`: tables, views and routines with a right on them,
synonyms of the user or PUBLIC or of something visible, constraints, indexes
and comments of visible tables, grants the user gave, got or owns, or that
went to PUBLIC); USER_ views what the user owns, mostly without the OWNER
column. The views, with the columns of Oracle 8i:

OBJECTS, TABLES, VIEWS, TAB_COLUMNS, TAB_COMMENTS, COL_COMMENTS, CATALOG,
SYNONYMS, CONSTRAINTS, CONS_COLUMNS, INDEXES, IND_COLUMNS, TAB_PRIVS,
COL_PRIVS, ARGUMENTS (ALL_, DBA_ and USER_ each), ALL_USERS, ALL_DB_LINKS and
DBA_DB_LINKS (no database link exists), DBA_SYS_PRIVS, USER_SYS_PRIVS,
DBA_ROLE_PRIVS and USER_ROLE_PRIVS.

Column types come from the declared SQLite type of each column (CREATE TABLE
keeps the Oracle type); a view column without one (an expression) takes the
type describe gives it. INTEGER is NUMBER with scale 0 and no precision,
FLOAT is FLOAT(126), NUMBER without precision has neither. A primary-key
column is not nullable. ALL_ARGUMENTS lists, per configured routine and
overload (OVERLOAD 1, 2, ... when a member has several, else NULL), a
function's result at POSITION 0 without a name, then the arguments from
POSITION 1, all at DATA_LEVEL 0; a package member without arguments has one
row without a name or type, so that the member is listed. Created procedures
and functions are there as those of the config are, unless they were stored
with errors (their STATUS in ALL_OBJECTS is INVALID).
"""

import re
import sqlite3

import describe
import sqlxlate
from catalog import FIXED_DATE, TABLE_TYPES
from errors import OraError

TYPES = {"N": "NUMBER", "D": "DATE", "L": "LONG"}


def _columns(spec):
    """[(name, Oracle type)] of "NAME V30, ID N, ..." (Vn VARCHAR2(n), N, D, L, Rn RAW(n))."""
    out = []
    for item in spec.split(","):
        name, code = item.split()
        if code in TYPES:
            out.append((name, TYPES[code]))
        elif code[0] == "V":
            out.append((name, "VARCHAR2(%s)" % code[1:]))
        else:
            out.append((name, "RAW(%s)" % code[1:]))
    return out


class View:
    def __init__(self, name, columns, rows):
        self.name = name
        self.columns = columns      # [(name, Oracle type)]
        self.rows = rows            # snapshot -> [tuple]


VIEWS = {}


def _family(base, spec, produce, visible, owner_key="OWNER", columns=None, user_filter=None,
            scopes=("DBA", "ALL", "USER"), user_keeps_owner=False):
    """Register DBA_, ALL_ and USER_ views of one kind.

    `produce(snapshot)` gives dicts keyed by column name; `visible(snapshot,
    row)` filters the ALL_ view; the USER_ view keeps the rows whose
    `owner_key` is the user (or those `user_filter` takes) and drops that
    column, unless `user_keeps_owner`; `columns` (scope -> spec) gives a
    scope columns of its own.
    """
    full = _columns(spec)
    for scope in scopes:
        cols = _columns(columns[scope]) if columns and scope in columns else \
            [c for c in full if scope != "USER" or user_keeps_owner or c[0] != owner_key]

        def rows(snap, scope=scope, cols=cols):
            out = []
            for row in snap.produced(base, produce):
                if scope == "ALL" and not visible(snap, row):
                    continue
                if scope == "USER" and not (user_filter(snap, row) if user_filter
                                            else row.get(owner_key) == snap.user):
                    continue
                out.append(tuple(row.get(c) for c, _ in cols))
            return out
        VIEWS["%s_%s" % (scope, base)] = View("%s_%s" % (scope, base), cols, rows)


class Snapshot:
    """The catalog as one refresh reads it; each piece is read once."""

    def __init__(self, sdb):
        self.sdb = sdb
        self.cat = sdb.catalog
        self.user = self.cat.user
        self._cache = {}

    def cached(self, key, make):
        if key not in self._cache:
            self._cache[key] = make()
        return self._cache[key]

    def produced(self, base, produce):
        return self.cached(("rows", base), lambda: list(produce(self)))

    def objects(self):
        return self.cached("objects", lambda: sorted(
            list(self.cat.catalog.fixed.values()) + self.cat.stored_objects(),
            key=lambda r: (r.owner, r.name, r.type)))

    def visible(self, ref):
        return self.cached(("visible", ref.owner, ref.name, ref.type), lambda: self.cat.visible(ref))

    def table(self, owner, name):
        """The visible-or-not table or view OWNER.NAME, or None."""
        def find():
            ref = self.cat.find(owner, name)
            return ref if ref is not None and ref.type in TABLE_TYPES else None
        return self.cached(("table", owner, name), find)

    def table_visible(self, owner, name):
        ref = self.table(owner, name)
        return ref is not None and self.visible(ref)

    def rows(self, sql, params=()):
        return self.cached(("sql", sql, tuple(params)), lambda: self.cat.rows(sql, params))

    def columns(self, ref):
        """Column dicts of a table or view, in order."""
        return self.cached(("columns", ref.owner, ref.name), lambda: _table_columns(self, ref))


# Column types.

DECLARED = re.compile(r"^\s*([A-Z][A-Z0-9_ ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?\s*$")
CHARACTER_TYPES = {"VARCHAR2": "CHAR_CS", "CHAR": "CHAR_CS", "LONG": "CHAR_CS", "CLOB": "CHAR_CS",
                   "NVARCHAR2": "NCHAR_CS", "NCHAR": "NCHAR_CS"}


def column_type(declared):
    """(DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE) of a declared type, or None."""
    m = DECLARED.match((declared or "").upper())
    if not m:
        return None
    name, size, scale = m.group(1), m.group(2), m.group(3)
    size = int(size) if size else None
    if name in ("VARCHAR2", "VARCHAR", "NVARCHAR2"):
        return ("NVARCHAR2" if name == "NVARCHAR2" else "VARCHAR2"), size or 1, None, None
    if name in ("CHAR", "NCHAR", "RAW"):
        return name, size or 1, None, None
    if name in ("NUMBER", "DECIMAL", "NUMERIC"):
        return "NUMBER", 22, size, (int(scale) if scale else 0) if size else None
    if name in ("INTEGER", "INT", "SMALLINT"):
        return "NUMBER", 22, None, 0
    if name == "FLOAT":
        return "FLOAT", 22, size or 126, None
    fixed = {"DATE": 7, "LONG": 0, "LONG VARCHAR": 0, "LONG RAW": 0, "CLOB": 4000, "BLOB": 4000,
             "BFILE": 530, "ROWID": 10}
    if name in fixed:
        return ("LONG" if name == "LONG VARCHAR" else name), fixed[name], None, None
    return None


def _described_type(col):
    """The dictionary type of a described expression column (`describe.Column`)."""
    names = {1: "VARCHAR2", 96: "CHAR", 12: "DATE", 23: "RAW", 11: "ROWID", 8: "LONG", 24: "LONG RAW",
             112: "CLOB", 113: "BLOB", 114: "BFILE"}
    if col.type == 2:
        if col.scale == describe.SCALE_NONE:
            return ("FLOAT", 22, 126, None) if col.precision == 126 else ("NUMBER", 22, None, None)
        return "NUMBER", 22, col.precision, col.scale
    return names.get(col.type, "VARCHAR2"), col.max_length, None, None


def _column(owner, table, name, position, typed, nullable, default=None):
    data_type, length, precision, scale = typed
    charset = CHARACTER_TYPES.get(data_type)
    return {"OWNER": owner, "TABLE_NAME": table, "COLUMN_NAME": name, "DATA_TYPE": data_type,
            "DATA_LENGTH": length, "DATA_PRECISION": precision, "DATA_SCALE": scale,
            "NULLABLE": nullable, "COLUMN_ID": position, "DATA_DEFAULT": default,
            "DEFAULT_LENGTH": len(default) if default else None, "CHARACTER_SET_NAME": charset,
            "CHAR_COL_DECL_LENGTH": length if charset else None}


def _table_columns(snap, ref):
    if ref.dictionary:
        return [_column(ref.owner, ref.name, n, i, column_type(t), "Y")
                for i, (n, t) in enumerate(VIEWS[ref.name].columns, 1)]
    info = snap.sdb.conn.execute('PRAGMA main.table_info("%s")' % ref.sqlite.replace('"', '""')).fetchall()
    described = None
    out = []
    for cid, name, declared, notnull, default, pk in info:
        typed = column_type(declared)
        if typed is None:
            if described is None:
                described = _describe_view(snap.sdb, ref.sqlite)
            typed = _described_type(described[cid]) if cid < len(described) else ("VARCHAR2", 4000,
                                                                                  None, None)
        if default is not None:
            default = default.replace("SIM_SYSDATE()", "SYSDATE").replace("SIM_USER()", "USER")
        out.append(_column(ref.owner, ref.name, name, cid + 1, typed,
                           "N" if notnull or pk else "Y", default))
    return out


def _describe_view(sdb, name):
    text = 'SELECT * FROM "%s"' % name.replace('"', '""')
    tr = sqlxlate.Translated(text, [], sqlxlate.QUERY, None)
    try:
        return describe.columns_of(sdb, tr)
    except (OraError, sqlite3.Error):   # a view that cannot be read now: VARCHAR2(4000) columns
        return []


# Producers.

def _object_rows(snap):
    for ref in snap.objects():
        stamp = ref.last_ddl.replace(" ", ":")
        yield {"_ref": ref, "OWNER": ref.owner, "OBJECT_NAME": ref.name, "OBJECT_ID": ref.object_id,
               "DATA_OBJECT_ID": ref.object_id if ref.type in ("TABLE", "INDEX") else None,
               "OBJECT_TYPE": ref.type, "CREATED": ref.created, "LAST_DDL_TIME": ref.last_ddl,
               "TIMESTAMP": stamp, "STATUS": ref.status, "TEMPORARY": "N", "GENERATED": "N",
               "SECONDARY": "N", "TABLE_NAME": ref.name, "TABLE_TYPE": ref.type}


def _of_type(*types):
    return lambda snap: (r for r in _object_rows(snap) if r["OBJECT_TYPE"] in types)


def _visible_ref(snap, row):
    return snap.visible(row["_ref"])


def _table_rows(snap):
    for row in _of_type("TABLE")(snap):
        system = row["OWNER"] in ("SYS", "SYSTEM")
        row.update({"TABLESPACE_NAME": "SYSTEM" if system else "USERS", "PCT_FREE": 10, "PCT_USED": 40,
                    "INI_TRANS": 1, "MAX_TRANS": 255, "LOGGING": "YES", "BACKED_UP": "N",
                    "DEGREE": "         1", "INSTANCES": "         1", "CACHE": "    N",
                    "TABLE_LOCK": "ENABLED", "PARTITIONED": "NO", "TEMPORARY": "N",
                    "SECONDARY": "N", "NESTED": "NO", "BUFFER_POOL": "DEFAULT",
                    "ROW_MOVEMENT": "DISABLED", "GLOBAL_STATS": "NO", "USER_STATS": "NO",
                    "SKIP_CORRUPT": "DISABLED", "MONITORING": "NO"})
        yield row


def _view_rows(snap):
    texts = {(o, n): t for o, n, t in snap.rows("SELECT OWNER, VIEW_NAME, TEXT FROM SIM_VIEWS")}
    for row in _of_type("VIEW")(snap):
        text = texts.get((row["OWNER"], row["OBJECT_NAME"]))
        row.update({"VIEW_NAME": row["OBJECT_NAME"], "TEXT": text,
                    "TEXT_LENGTH": len(text) if text is not None else None})
        yield row


def _column_rows(snap):
    comments = {(o, t, c): text for o, t, c, text in snap.rows("SELECT * FROM SIM_COMMENTS")}
    for row in _of_type(*TABLE_TYPES)(snap):
        for col in snap.columns(row["_ref"]):
            col = dict(col, _ref=row["_ref"])
            col["COMMENTS"] = comments.get((col["OWNER"], col["TABLE_NAME"], col["COLUMN_NAME"]))
            yield col


def _table_comment_rows(snap):
    comments = {(o, t): text for o, t, c, text in snap.rows("SELECT * FROM SIM_COMMENTS")
                if c == ""}
    for row in _of_type(*TABLE_TYPES)(snap):
        row["COMMENTS"] = comments.get((row["OWNER"], row["OBJECT_NAME"]))
        yield row


def _synonym_rows(snap):
    stored = {(o, n): (to, tn, link) for o, n, to, tn, link in snap.rows("SELECT * FROM SIM_SYNONYMS")}
    for row in _of_type("SYNONYM")(snap):
        ref = row["_ref"]
        target = ref.target if ref.fixed else stored.get((ref.owner, ref.name), (None, None, None))
        row.update({"SYNONYM_NAME": ref.name, "TABLE_OWNER": target[0], "TABLE_NAME": target[1],
                    "DB_LINK": target[2]})
        yield row


def _table_of_row(snap, row):
    return snap.table_visible(row["OWNER"], row["TABLE_NAME"])


def _constraint_rows(snap):
    for (owner, name, ctype, table, condition, r_owner, r_name, rule, generated,
         changed) in snap.rows("SELECT * FROM SIM_CONSTRAINTS ORDER BY OWNER, CONSTRAINT_NAME"):
        yield {"OWNER": owner, "CONSTRAINT_NAME": name, "CONSTRAINT_TYPE": ctype, "TABLE_NAME": table,
               "SEARCH_CONDITION": condition, "R_OWNER": r_owner, "R_CONSTRAINT_NAME": r_name,
               "DELETE_RULE": rule, "STATUS": "ENABLED", "DEFERRABLE": "NOT DEFERRABLE",
               "DEFERRED": "IMMEDIATE", "VALIDATED": "VALIDATED", "GENERATED": generated,
               "LAST_CHANGE": changed}


def _cons_column_rows(snap):
    for owner, name, table, column, position in snap.rows(
            "SELECT * FROM SIM_CONS_COLUMNS ORDER BY OWNER, CONSTRAINT_NAME, POSITION"):
        yield {"OWNER": owner, "CONSTRAINT_NAME": name, "TABLE_NAME": table, "COLUMN_NAME": column,
               "POSITION": position}


def _index_rows(snap):
    for owner, name, table_owner, table, uniqueness, generated in snap.rows(
            "SELECT * FROM SIM_INDEXES ORDER BY OWNER, INDEX_NAME"):
        yield {"OWNER": owner, "INDEX_NAME": name, "INDEX_TYPE": "NORMAL", "TABLE_OWNER": table_owner,
               "TABLE_NAME": table, "TABLE_TYPE": "TABLE", "UNIQUENESS": uniqueness,
               "COMPRESSION": "DISABLED",
               "TABLESPACE_NAME": "SYSTEM" if owner in ("SYS", "SYSTEM") else "USERS",
               "INI_TRANS": 2, "MAX_TRANS": 255, "PCT_FREE": 10, "LOGGING": "YES", "STATUS": "VALID",
               "DEGREE": "1", "INSTANCES": "1", "PARTITIONED": "NO", "TEMPORARY": "N",
               "GENERATED": generated, "SECONDARY": "N", "BUFFER_POOL": "DEFAULT", "USER_STATS": "NO",
               "GLOBAL_STATS": "NO"}


def _index_visible(snap, row):
    return snap.table_visible(row["TABLE_OWNER"], row["TABLE_NAME"])


def _ind_column_rows(snap):
    for owner, name, table_owner, table, column, position, descend in snap.rows(
            "SELECT * FROM SIM_IND_COLUMNS ORDER BY INDEX_OWNER, INDEX_NAME, COLUMN_POSITION"):
        ref = snap.table(table_owner, table)
        lengths = {c["COLUMN_NAME"]: c["DATA_LENGTH"] for c in snap.columns(ref)} if ref else {}
        yield {"INDEX_OWNER": owner, "INDEX_NAME": name, "TABLE_OWNER": table_owner, "TABLE_NAME": table,
               "COLUMN_NAME": column, "COLUMN_POSITION": position, "COLUMN_LENGTH": lengths.get(column),
               "DESCEND": descend}


def _privilege_rows(table):
    def rows(snap):
        for values in snap.rows("SELECT * FROM %s ORDER BY OWNER, TABLE_NAME, GRANTEE" % table):
            names = ["GRANTOR", "GRANTEE", "OWNER", "TABLE_NAME"] + \
                (["COLUMN_NAME"] if table == "SIM_COL_PRIVS" else []) + ["PRIVILEGE", "GRANTABLE"]
            row = dict(zip(names, values))
            row["TABLE_SCHEMA"] = row["OWNER"]
            yield row
    return rows


def _privilege_visible(snap, row):
    return snap.user in (row["GRANTOR"], row["GRANTEE"], row["OWNER"]) or row["GRANTEE"] == "PUBLIC" \
        or row["GRANTEE"] in snap.cat.roles()


def _privilege_own(snap, row):
    return snap.user in (row["GRANTOR"], row["GRANTEE"], row["OWNER"])


def _routines(snap):
    """(object, routine) of every configured routine and every created one stored without errors."""
    fixed = snap.cat.catalog.fixed
    out = [(fixed[(r.owner, r.package or r.name)], r) for r in snap.cat.catalog.routines.values()]
    for ref in snap.objects():
        routine = snap.cat.stored_routine(ref) if ref.status == "VALID" else None
        if routine is not None:
            out.append((ref, routine))
    return sorted(out, key=lambda p: (p[1].owner, p[1].package or "", p[1].name))


def _argument_rows(snap):
    for ref, r in _routines(snap):
        for number, proc in enumerate(r.overloads, 1):
            base = {"_ref": ref, "OWNER": r.owner, "OBJECT_NAME": r.name, "PACKAGE_NAME": r.package,
                    "OBJECT_ID": ref.object_id,
                    "OVERLOAD": str(number) if len(r.overloads) > 1 else None, "DATA_LEVEL": 0}
            arguments = [(None, 0, 0x10, proc.return_type)] if proc.is_function else []
            arguments += [(name, i, mode, t) for i, ((name, mode), t) in
                          enumerate(zip(proc.args, proc.types), 1)]
            if not arguments and r.package:
                yield dict(base, POSITION=1, SEQUENCE=0, IN_OUT="IN")
            for sequence, (name, position, mode, t) in enumerate(arguments, 1):
                yield dict(base, ARGUMENT_NAME=name, POSITION=position, SEQUENCE=sequence,
                           IN_OUT={0x20: "IN", 0x10: "OUT", 0x30: "IN/OUT"}[mode], **_argument_type(t))


def _argument_type(t):
    """The type columns of ALL_ARGUMENTS for a declared `scenario.ArgumentType`."""
    numeric = {"NUMBER": ("NUMBER", t.size, t.scale if t.size else None),
               "INTEGER": ("NUMBER", 38, 0), "FLOAT": ("FLOAT", 126, None)}
    names = {"BOOLEAN": "PL/SQL BOOLEAN"}
    if t.name in numeric:
        data_type, precision, scale = numeric[t.name]
        if t.name == "NUMBER" and t.size and t.scale is None:
            scale = 0
        return {"DATA_TYPE": data_type, "DATA_LENGTH": 22, "DATA_PRECISION": precision,
                "DATA_SCALE": scale, "RADIX": 10, "PLS_TYPE": t.name}
    length = t.size if t.name in ("VARCHAR2", "CHAR", "RAW") else 7 if t.name == "DATE" else None
    return {"DATA_TYPE": names.get(t.name, t.name), "DATA_LENGTH": length,
            "RADIX": 10 if t.name == "BINARY_INTEGER" else None,
            "CHARACTER_SET_NAME": CHARACTER_TYPES.get(t.name),
            "PLS_TYPE": None if t.is_cursor else t.name}


def _user_rows(snap):
    for name in snap.cat.catalog.users:
        yield {"USERNAME": name, "USER_ID": snap.cat.catalog.user_ids[name], "CREATED": FIXED_DATE}


def _sys_privilege_rows(snap):
    for grantee, privilege, admin in snap.rows("SELECT * FROM SIM_SYS_PRIVS ORDER BY GRANTEE, PRIVILEGE"):
        yield {"GRANTEE": grantee, "USERNAME": grantee, "PRIVILEGE": privilege, "ADMIN_OPTION": admin}


def _role_rows(snap):
    for grantee, role, admin, default in snap.rows("SELECT * FROM SIM_ROLE_PRIVS ORDER BY GRANTEE, "
                                                   "GRANTED_ROLE"):
        yield {"GRANTEE": grantee, "USERNAME": grantee, "GRANTED_ROLE": role, "ADMIN_OPTION": admin,
               "DEFAULT_ROLE": default, "OS_GRANTED": "NO"}


def _grantee_is_user(snap, row):
    return row["GRANTEE"] in (snap.user, "PUBLIC")


def _nothing(snap):
    return iter(())


def _always(snap, row):
    return True


_family("OBJECTS", "OWNER V30, OBJECT_NAME V128, SUBOBJECT_NAME V30, OBJECT_ID N, DATA_OBJECT_ID N, "
        "OBJECT_TYPE V18, CREATED D, LAST_DDL_TIME D, TIMESTAMP V19, STATUS V7, TEMPORARY V1, "
        "GENERATED V1, SECONDARY V1", _object_rows, _visible_ref)
_family("TABLES", "OWNER V30, TABLE_NAME V30, TABLESPACE_NAME V30, CLUSTER_NAME V30, IOT_NAME V30, "
        "PCT_FREE N, PCT_USED N, INI_TRANS N, MAX_TRANS N, INITIAL_EXTENT N, NEXT_EXTENT N, "
        "MIN_EXTENTS N, MAX_EXTENTS N, PCT_INCREASE N, FREELISTS N, FREELIST_GROUPS N, LOGGING V3, "
        "BACKED_UP V1, NUM_ROWS N, BLOCKS N, EMPTY_BLOCKS N, AVG_SPACE N, CHAIN_CNT N, AVG_ROW_LEN N, "
        "AVG_SPACE_FREELIST_BLOCKS N, NUM_FREELIST_BLOCKS N, DEGREE V10, INSTANCES V10, CACHE V5, "
        "TABLE_LOCK V8, SAMPLE_SIZE N, LAST_ANALYZED D, PARTITIONED V3, IOT_TYPE V12, TEMPORARY V1, "
        "SECONDARY V1, NESTED V3, BUFFER_POOL V7, ROW_MOVEMENT V8, GLOBAL_STATS V3, USER_STATS V3, "
        "DURATION V15, SKIP_CORRUPT V8, MONITORING V3", _table_rows, _visible_ref)
_family("VIEWS", "OWNER V30, VIEW_NAME V30, TEXT_LENGTH N, TEXT L, TYPE_TEXT_LENGTH N, TYPE_TEXT V4000, "
        "OID_TEXT_LENGTH N, OID_TEXT V4000, VIEW_TYPE_OWNER V30, VIEW_TYPE V30", _view_rows, _visible_ref)
_family("TAB_COLUMNS", "OWNER V30, TABLE_NAME V30, COLUMN_NAME V30, DATA_TYPE V106, DATA_TYPE_MOD V3, "
        "DATA_TYPE_OWNER V30, DATA_LENGTH N, DATA_PRECISION N, DATA_SCALE N, NULLABLE V1, COLUMN_ID N, "
        "DEFAULT_LENGTH N, DATA_DEFAULT L, NUM_DISTINCT N, LOW_VALUE R32, HIGH_VALUE R32, DENSITY N, "
        "NUM_NULLS N, NUM_BUCKETS N, LAST_ANALYZED D, SAMPLE_SIZE N, CHARACTER_SET_NAME V44, "
        "CHAR_COL_DECL_LENGTH N, GLOBAL_STATS V3, USER_STATS V3, AVG_COL_LEN N", _column_rows,
        _visible_ref)
_family("TAB_COMMENTS", "OWNER V30, TABLE_NAME V30, TABLE_TYPE V11, COMMENTS V4000", _table_comment_rows,
        _visible_ref)
_family("COL_COMMENTS", "OWNER V30, TABLE_NAME V30, COLUMN_NAME V30, COMMENTS V4000", _column_rows,
        _visible_ref)
_family("CATALOG", "OWNER V30, TABLE_NAME V30, TABLE_TYPE V11", _of_type("TABLE", "VIEW", "SYNONYM"),
        _visible_ref)
_family("SYNONYMS", "OWNER V30, SYNONYM_NAME V30, TABLE_OWNER V30, TABLE_NAME V30, DB_LINK V128",
        _synonym_rows, _visible_ref)
_family("CONSTRAINTS", "OWNER V30, CONSTRAINT_NAME V30, CONSTRAINT_TYPE V1, TABLE_NAME V30, "
        "SEARCH_CONDITION L, R_OWNER V30, R_CONSTRAINT_NAME V30, DELETE_RULE V9, STATUS V8, "
        "DEFERRABLE V14, DEFERRED V9, VALIDATED V13, GENERATED V14, BAD V3, RELY V4, LAST_CHANGE D",
        _constraint_rows, _table_of_row, user_keeps_owner=True)
_family("CONS_COLUMNS", "OWNER V30, CONSTRAINT_NAME V30, TABLE_NAME V30, COLUMN_NAME V4000, POSITION N",
        _cons_column_rows, _table_of_row, user_keeps_owner=True)
_family("INDEXES", "OWNER V30, INDEX_NAME V30, INDEX_TYPE V27, TABLE_OWNER V30, TABLE_NAME V30, "
        "TABLE_TYPE V11, UNIQUENESS V9, COMPRESSION V8, PREFIX_LENGTH N, TABLESPACE_NAME V30, "
        "INI_TRANS N, MAX_TRANS N, INITIAL_EXTENT N, NEXT_EXTENT N, MIN_EXTENTS N, MAX_EXTENTS N, "
        "PCT_INCREASE N, PCT_THRESHOLD N, INCLUDE_COLUMN N, FREELISTS N, FREELIST_GROUPS N, "
        "PCT_FREE N, LOGGING V3, BLEVEL N, LEAF_BLOCKS N, DISTINCT_KEYS N, AVG_LEAF_BLOCKS_PER_KEY N, "
        "AVG_DATA_BLOCKS_PER_KEY N, CLUSTERING_FACTOR N, STATUS V8, NUM_ROWS N, SAMPLE_SIZE N, "
        "LAST_ANALYZED D, DEGREE V40, INSTANCES V40, PARTITIONED V3, TEMPORARY V1, GENERATED V1, "
        "SECONDARY V1, BUFFER_POOL V7, USER_STATS V3, DURATION V15, PCT_DIRECT_ACCESS N, "
        "ITYP_OWNER V30, ITYP_NAME V30, PARAMETERS V1000, GLOBAL_STATS V3, DOMIDX_STATUS V12, "
        "DOMIDX_OPSTATUS V6, FUNCIDX_STATUS V8", _index_rows, _index_visible)
_family("IND_COLUMNS", "INDEX_OWNER V30, INDEX_NAME V30, TABLE_OWNER V30, TABLE_NAME V30, "
        "COLUMN_NAME V4000, COLUMN_POSITION N, COLUMN_LENGTH N, DESCEND V4", _ind_column_rows,
        _index_visible, owner_key="INDEX_OWNER",
        columns={"USER": "INDEX_NAME V30, TABLE_NAME V30, COLUMN_NAME V4000, COLUMN_POSITION N, "
                         "COLUMN_LENGTH N, DESCEND V4"})
_family("TAB_PRIVS", "GRANTEE V30, OWNER V30, TABLE_NAME V30, GRANTOR V30, PRIVILEGE V40, GRANTABLE V3",
        _privilege_rows("SIM_TAB_PRIVS"), _privilege_visible, user_filter=_privilege_own,
        columns={"ALL": "GRANTOR V30, GRANTEE V30, TABLE_SCHEMA V30, TABLE_NAME V30, PRIVILEGE V40, "
                        "GRANTABLE V3",
                 "USER": "GRANTEE V30, OWNER V30, TABLE_NAME V30, GRANTOR V30, PRIVILEGE V40, "
                         "GRANTABLE V3"})
_family("COL_PRIVS", "GRANTEE V30, OWNER V30, TABLE_NAME V30, COLUMN_NAME V30, GRANTOR V30, "
        "PRIVILEGE V40, GRANTABLE V3", _privilege_rows("SIM_COL_PRIVS"), _privilege_visible,
        user_filter=_privilege_own,
        columns={"ALL": "GRANTOR V30, GRANTEE V30, TABLE_SCHEMA V30, TABLE_NAME V30, COLUMN_NAME V30, "
                        "PRIVILEGE V40, GRANTABLE V3",
                 "USER": "GRANTEE V30, OWNER V30, TABLE_NAME V30, COLUMN_NAME V30, GRANTOR V30, "
                         "PRIVILEGE V40, GRANTABLE V3"})
_family("ARGUMENTS", "OWNER V30, OBJECT_NAME V30, PACKAGE_NAME V30, OBJECT_ID N, OVERLOAD V40, "
        "ARGUMENT_NAME V30, POSITION N, SEQUENCE N, DATA_LEVEL N, DATA_TYPE V30, DEFAULT_VALUE L, "
        "DEFAULT_LENGTH N, IN_OUT V9, DATA_LENGTH N, DATA_PRECISION N, DATA_SCALE N, RADIX N, "
        "CHARACTER_SET_NAME V44, TYPE_OWNER V30, TYPE_NAME V30, TYPE_SUBNAME V30, TYPE_LINK V128, "
        "PLS_TYPE V30", _argument_rows, _visible_ref)
_family("USERS", "USERNAME V30, USER_ID N, CREATED D", _user_rows, _always, scopes=("ALL",))
_family("DB_LINKS", "OWNER V30, DB_LINK V128, USERNAME V30, HOST V2000, CREATED D", _nothing, _always,
        scopes=("DBA", "ALL"))
_family("SYS_PRIVS", "GRANTEE V30, PRIVILEGE V40, ADMIN_OPTION V3", _sys_privilege_rows, _always,
        user_filter=_grantee_is_user, scopes=("DBA", "USER"),
        columns={"USER": "USERNAME V30, PRIVILEGE V40, ADMIN_OPTION V3"})
_family("ROLE_PRIVS", "GRANTEE V30, GRANTED_ROLE V30, ADMIN_OPTION V3, DEFAULT_ROLE V3",
        _role_rows, _always, user_filter=_grantee_is_user, scopes=("DBA", "USER"),
        columns={"USER": "USERNAME V30, GRANTED_ROLE V30, ADMIN_OPTION V3, DEFAULT_ROLE V3, "
                         "OS_GRANTED V3"})


def _declared(otype):
    return "LONG VARCHAR" if otype == "LONG" else otype


def refresh(sdb, names):
    """Fill the temporary tables of the views `names` for the statement about to run."""
    if not names:
        return
    snap = Snapshot(sdb)
    for name in sorted(names):
        view = VIEWS[name]
        if name not in sdb.dictionary_tables:
            sdb.conn.execute('CREATE TEMP TABLE IF NOT EXISTS "%s" (%s)' % (
                name, ", ".join('"%s" %s' % (c, _declared(t)) for c, t in view.columns)))
            sdb.dictionary_tables.add(name)
        sdb.conn.execute('DELETE FROM temp."%s"' % name)
        rows = view.rows(snap)
        if rows:
            sdb.conn.executemany('INSERT INTO temp."%s" VALUES (%s)' % (
                name, ", ".join("?" * len(view.columns))), rows)
