"""The catalog of schema objects: owners, synonyms, grants, roles and name resolution.

SQLite keeps the tables, views and indexes, all in one name space: a name
used by one schema cannot be used by another (ORA-00955), where Oracle would
allow it. Beside them the catalog tables (`SCHEMA`, all named SIM_*) record
what SQLite does not: the owner of every object, constraint and index names,
synonyms, comments, object privileges, system privileges and roles, and the
texts of created procedures and functions (`routines`, which the run's
database gives as `Catalog.routine_loader`). Objects
that exist in every run are not stored: the SYS schema's DUAL table and data
dictionary views (with a PUBLIC synonym each), and the routines of the
config's "procedures" (PROCEDURE, FUNCTION or PACKAGE objects).

Name resolution, as Oracle resolves a name in SQL: "OWNER.NAME" is that
schema's object; an unqualified name is the current schema's object, else
the PUBLIC synonym of that name. A synonym stands for its target (chains up
to 10 deep, else ORA-01775; a target that does not exist is ORA-00980; a
database link is ORA-02019, as no link is defined). An object the user can
see but may not use that way is ORA-01031; one the user cannot see is
ORA-00942, as a real server hides it.

Rights: the owner may do everything with an object; holders of the role DBA
may do everything anywhere; the system privileges SELECT, INSERT, UPDATE and
DELETE ANY TABLE and EXECUTE ANY PROCEDURE act on every schema; object
privileges granted to the user or to PUBLIC act on their object (a column
privilege counts for its table). The SYS objects can be read by everyone,
except the DBA_ views: those need the role DBA or SELECT_CATALOG_ROLE (the
per-user switch). SYS and SYSTEM hold the role DBA from the start.
"""

import sqlite3
import zlib

from errors import OraError

FIXED_DATE = "2000-01-01 00:00:00"
CATALOG_TABLES = ("SIM_OBJECTS", "SIM_VIEWS", "SIM_SYNONYMS", "SIM_COMMENTS", "SIM_CONSTRAINTS",
                  "SIM_CONS_COLUMNS", "SIM_INDEXES", "SIM_IND_COLUMNS", "SIM_TAB_PRIVS",
                  "SIM_COL_PRIVS", "SIM_SYS_PRIVS", "SIM_ROLE_PRIVS", "SIM_SOURCE")
SCHEMA = [
    "CREATE TABLE IF NOT EXISTS SIM_OBJECTS (OWNER TEXT, OBJECT_NAME TEXT, OBJECT_TYPE TEXT, "
    "OBJECT_ID INTEGER, CREATED TEXT, LAST_DDL_TIME TEXT, PRIMARY KEY (OWNER, OBJECT_NAME, OBJECT_TYPE))",
    "CREATE TABLE IF NOT EXISTS SIM_VIEWS (OWNER TEXT, VIEW_NAME TEXT, TEXT TEXT, "
    "PRIMARY KEY (OWNER, VIEW_NAME))",
    "CREATE TABLE IF NOT EXISTS SIM_SYNONYMS (OWNER TEXT, SYNONYM_NAME TEXT, TABLE_OWNER TEXT, "
    "TABLE_NAME TEXT, DB_LINK TEXT, PRIMARY KEY (OWNER, SYNONYM_NAME))",
    "CREATE TABLE IF NOT EXISTS SIM_COMMENTS (OWNER TEXT, TABLE_NAME TEXT, COLUMN_NAME TEXT, "
    "COMMENTS TEXT, PRIMARY KEY (OWNER, TABLE_NAME, COLUMN_NAME))",
    "CREATE TABLE IF NOT EXISTS SIM_CONSTRAINTS (OWNER TEXT, CONSTRAINT_NAME TEXT, "
    "CONSTRAINT_TYPE TEXT, TABLE_NAME TEXT, SEARCH_CONDITION TEXT, R_OWNER TEXT, "
    "R_CONSTRAINT_NAME TEXT, DELETE_RULE TEXT, GENERATED TEXT, LAST_CHANGE TEXT, "
    "PRIMARY KEY (OWNER, CONSTRAINT_NAME))",
    "CREATE TABLE IF NOT EXISTS SIM_CONS_COLUMNS (OWNER TEXT, CONSTRAINT_NAME TEXT, TABLE_NAME TEXT, "
    "COLUMN_NAME TEXT, POSITION INTEGER)",
    "CREATE TABLE IF NOT EXISTS SIM_INDEXES (OWNER TEXT, INDEX_NAME TEXT, TABLE_OWNER TEXT, "
    "TABLE_NAME TEXT, UNIQUENESS TEXT, GENERATED TEXT, PRIMARY KEY (OWNER, INDEX_NAME))",
    "CREATE TABLE IF NOT EXISTS SIM_IND_COLUMNS (INDEX_OWNER TEXT, INDEX_NAME TEXT, TABLE_OWNER TEXT, "
    "TABLE_NAME TEXT, COLUMN_NAME TEXT, COLUMN_POSITION INTEGER, DESCEND TEXT)",
    "CREATE TABLE IF NOT EXISTS SIM_TAB_PRIVS (GRANTOR TEXT, GRANTEE TEXT, OWNER TEXT, "
    "TABLE_NAME TEXT, PRIVILEGE TEXT, GRANTABLE TEXT, "
    "PRIMARY KEY (GRANTOR, GRANTEE, OWNER, TABLE_NAME, PRIVILEGE))",
    "CREATE TABLE IF NOT EXISTS SIM_COL_PRIVS (GRANTOR TEXT, GRANTEE TEXT, OWNER TEXT, "
    "TABLE_NAME TEXT, COLUMN_NAME TEXT, PRIVILEGE TEXT, GRANTABLE TEXT, "
    "PRIMARY KEY (GRANTOR, GRANTEE, OWNER, TABLE_NAME, COLUMN_NAME, PRIVILEGE))",
    "CREATE TABLE IF NOT EXISTS SIM_SYS_PRIVS (GRANTEE TEXT, PRIVILEGE TEXT, ADMIN_OPTION TEXT, "
    "PRIMARY KEY (GRANTEE, PRIVILEGE))",
    "CREATE TABLE IF NOT EXISTS SIM_ROLE_PRIVS (GRANTEE TEXT, GRANTED_ROLE TEXT, ADMIN_OPTION TEXT, "
    "DEFAULT_ROLE TEXT, PRIMARY KEY (GRANTEE, GRANTED_ROLE))",
    "CREATE TABLE IF NOT EXISTS SIM_SOURCE (OWNER TEXT, NAME TEXT, TYPE TEXT, TEXT TEXT, STATUS TEXT, "
    "ERROR TEXT, PRIMARY KEY (OWNER, NAME))",
]
ROLES = ("CONNECT", "RESOURCE", "DBA", "SELECT_CATALOG_ROLE", "EXECUTE_CATALOG_ROLE",
         "EXP_FULL_DATABASE", "IMP_FULL_DATABASE")
DICTIONARY_ROLES = ("DBA", "SELECT_CATALOG_ROLE")
ANY_PRIVILEGE = {"SELECT": "SELECT ANY TABLE", "INSERT": "INSERT ANY TABLE",
                 "UPDATE": "UPDATE ANY TABLE", "DELETE": "DELETE ANY TABLE",
                 "EXECUTE": "EXECUTE ANY PROCEDURE"}
TABLE_TYPES = ("TABLE", "VIEW")
ROUTINE_TYPES = ("PROCEDURE", "FUNCTION", "PACKAGE")
MAX_SYNONYM_CHAIN = 10


def object_id(name):
    """A stable object number for a table name (Oracle's data object number)."""
    return zlib.crc32(name.upper().encode("utf-8")) % 0x3FFFFFFF + 1


def routine_object_id(owner, name):
    return object_id("%s.%s (routine)" % (owner, name))


class ObjectRef:
    """One object of a schema as resolution and the dictionary see it."""

    def __init__(self, owner, name, otype, sqlite=None, object_id_=None, created=FIXED_DATE,
                 last_ddl=None, fixed=False, dictionary=False, target=None, routine=None,
                 status="VALID"):
        self.owner = owner
        self.name = name
        self.type = otype
        self.sqlite = sqlite          # the SQLite table or view, None for others
        self.object_id = object_id_
        self.created = created
        self.last_ddl = last_ddl or created
        self.fixed = fixed            # exists in every run (SYS objects, configured routines)
        self.dictionary = dictionary  # a data dictionary view (a temporary table per session)
        self.target = target          # synonyms: (owner, name, db_link)
        self.routine = routine        # standalone routines of the config: the scenario's `Routine`
        self.status = status          # INVALID for a routine created with errors

    @property
    def is_dba_view(self):
        return self.dictionary and self.name.startswith("DBA_")

    def __repr__(self):
        return "%s.%s %s" % (self.owner, self.name, self.type)


class Catalog:
    """What all sessions of a run share: the schemas, the fixed objects, the routines."""

    def __init__(self, schemas=(), default_schema="SYSTEM", routines=None, dictionary_views=()):
        users = [s.upper() for s in schemas]
        self.users = ["SYS", "SYSTEM"] + sorted(set(users) - {"SYS", "SYSTEM"}, key=users.index)
        self.user_ids = {u: (0 if u == "SYS" else 5 if u == "SYSTEM" else 18 + i)
                         for i, u in enumerate(self.users)}
        self.default_schema = default_schema
        self.routines = dict(routines or {})
        self.routine_loader = None    # (ref, text, status) -> the routine of a created one
        self.fixed = {}
        self._add_fixed(ObjectRef("SYS", "DUAL", "TABLE", "DUAL", object_id("DUAL"), fixed=True))
        for name in dictionary_views:
            self._add_fixed(ObjectRef("SYS", name, "VIEW", name, object_id("SYS." + name), fixed=True,
                                      dictionary=True))
        for r in self.routines.values():
            if r.package is None:
                kind = "FUNCTION" if r.overloads[0].is_function else "PROCEDURE"
                self.fixed[(r.owner, r.name)] = ObjectRef(
                    r.owner, r.name, kind, object_id_=routine_object_id(r.owner, r.name), fixed=True,
                    routine=r)
            else:
                self.fixed[(r.owner, r.package)] = ObjectRef(
                    r.owner, r.package, "PACKAGE", object_id_=routine_object_id(r.owner, r.package),
                    fixed=True)

    def _add_fixed(self, ref):
        self.fixed[(ref.owner, ref.name)] = ref
        self.fixed[("PUBLIC", ref.name)] = ObjectRef(
            "PUBLIC", ref.name, "SYNONYM", object_id_=object_id("PUBLIC." + ref.name), fixed=True,
            target=(ref.owner, ref.name, None))

    def is_schema(self, name):
        return name in self.user_ids

    def setup(self, conn):
        """Create the catalog tables when missing; adopt SQLite objects the catalog does not know."""
        fresh = not conn.execute("SELECT 1 FROM sqlite_master WHERE name = 'SIM_ROLE_PRIVS'").fetchone()
        for sql in SCHEMA:
            conn.execute(sql)
        if fresh:
            for user in ("SYS", "SYSTEM"):
                conn.execute("INSERT INTO SIM_ROLE_PRIVS VALUES (?, 'DBA', 'YES', 'YES')", [user])
        known = {r[0] for r in conn.execute("SELECT OBJECT_NAME FROM SIM_OBJECTS "
                                            "WHERE OBJECT_TYPE IN ('TABLE', 'VIEW', 'INDEX')")}
        for otype, name in conn.execute("SELECT type, name FROM sqlite_master "
                                        "WHERE type IN ('table', 'view', 'index')").fetchall():
            if name in known or name in CATALOG_TABLES or name == "DUAL" or name.startswith("sqlite_"):
                continue
            conn.execute("INSERT INTO SIM_OBJECTS VALUES (?, ?, ?, ?, ?, ?)",
                         [self.default_schema, name, otype.upper(), object_id(name), FIXED_DATE,
                          FIXED_DATE])


class SessionCatalog:
    """The catalog as one session sees it: its user's rights and current schema."""

    def __init__(self, catalog, conn, user, errors=None):
        self.catalog = catalog
        self.conn = conn
        self.user = user.upper()
        self.schema = self.user
        self.errors = errors        # sqlite3.Error -> OraError (a table locked by another session)

    def rows(self, sql, params=()):
        try:
            return self.conn.execute(sql, list(params)).fetchall()
        except sqlite3.Error as exc:
            if self.errors is None:
                raise
            raise self.errors(exc) from None

    # Rights.

    def roles(self, user=None):
        return {r[0] for r in self.rows("SELECT GRANTED_ROLE FROM SIM_ROLE_PRIVS WHERE GRANTEE = ?",
                                        [user or self.user])}

    def is_dba(self):
        return "DBA" in self.roles()

    def reads_dba_views(self):
        return bool(self.roles() & set(DICTIONARY_ROLES))

    def sys_privileges(self):
        return {r[0] for r in self.rows("SELECT PRIVILEGE FROM SIM_SYS_PRIVS WHERE GRANTEE IN (?, 'PUBLIC')",
                                        [self.user])}

    def object_grants(self, owner, name):
        """Privileges on OWNER.NAME granted to the user or PUBLIC (table or column level)."""
        params = [owner, name, self.user]
        return {r[0] for r in self.rows(
            "SELECT PRIVILEGE FROM SIM_TAB_PRIVS WHERE OWNER = ? AND TABLE_NAME = ? "
            "AND GRANTEE IN (?, 'PUBLIC') UNION SELECT PRIVILEGE FROM SIM_COL_PRIVS "
            "WHERE OWNER = ? AND TABLE_NAME = ? AND GRANTEE IN (?, 'PUBLIC')", params + params)}

    def allowed(self, ref, privilege):
        """May the user use `ref` (not a synonym) for `privilege` (SELECT, INSERT, ..., EXECUTE)?"""
        if ref.fixed and ref.owner == "SYS":
            return privilege == "SELECT" and (not ref.is_dba_view or self.reads_dba_views())
        if ref.owner == self.user or self.is_dba():
            return True
        if ANY_PRIVILEGE.get(privilege) in self.sys_privileges():
            return True
        return privilege in self.object_grants(ref.owner, ref.name)

    def visible(self, ref):
        """Does the user see `ref` in the ALL_ views (any right on it)?"""
        if ref.fixed and ref.owner == "SYS":
            return not ref.is_dba_view or self.reads_dba_views()
        if ref.owner == self.user or self.is_dba():
            return True
        if ref.type == "SYNONYM":
            if ref.owner == "PUBLIC":
                return True
            base = self._follow(ref, 0, raise_errors=False)
            return base is not None and self.visible(base)
        if ref.type == "INDEX":
            return False
        wanted = ("EXECUTE",) if ref.type in ROUTINE_TYPES else ("SELECT", "INSERT", "UPDATE", "DELETE")
        if set(ANY_PRIVILEGE[p] for p in wanted) & self.sys_privileges():
            return True
        return bool(self.object_grants(ref.owner, ref.name))

    # Objects.

    def find(self, owner, name):
        """The object OWNER.NAME of the main name space (not indexes), or None."""
        ref = self.catalog.fixed.get((owner, name))
        if ref is not None:
            return ref
        row = self.rows("SELECT OBJECT_TYPE, OBJECT_ID, CREATED, LAST_DDL_TIME FROM SIM_OBJECTS "
                        "WHERE OWNER = ? AND OBJECT_NAME = ? AND OBJECT_TYPE <> 'INDEX'", [owner, name])
        if not row:
            return None
        otype, oid, created, last_ddl = row[0]
        if otype == "SYNONYM":
            target = self.rows("SELECT TABLE_OWNER, TABLE_NAME, DB_LINK FROM SIM_SYNONYMS "
                               "WHERE OWNER = ? AND SYNONYM_NAME = ?", [owner, name])
            return ObjectRef(owner, name, otype, object_id_=oid, created=created, last_ddl=last_ddl,
                             target=tuple(target[0]) if target else None)
        return ObjectRef(owner, name, otype, name if otype in TABLE_TYPES else None, oid, created,
                         last_ddl)

    def find_index(self, owner, name):
        row = self.rows("SELECT TABLE_OWNER, TABLE_NAME FROM SIM_INDEXES WHERE OWNER = ? "
                        "AND INDEX_NAME = ?", [owner, name])
        return tuple(row[0]) if row else None

    def stored_objects(self):
        return [ObjectRef(o, n, t, n if t in TABLE_TYPES else None, i, c, d,
                          target=(to, tn, link) if t == "SYNONYM" else None, status=status or "VALID")
                for o, n, t, i, c, d, to, tn, link, status in self.rows(
                    "SELECT o.OWNER, o.OBJECT_NAME, o.OBJECT_TYPE, o.OBJECT_ID, o.CREATED, "
                    "o.LAST_DDL_TIME, s.TABLE_OWNER, s.TABLE_NAME, s.DB_LINK, r.STATUS FROM "
                    "SIM_OBJECTS o LEFT JOIN SIM_SYNONYMS s ON o.OBJECT_TYPE = 'SYNONYM' AND "
                    "s.OWNER = o.OWNER AND s.SYNONYM_NAME = o.OBJECT_NAME LEFT JOIN SIM_SOURCE r ON "
                    "o.OBJECT_TYPE IN ('PROCEDURE', 'FUNCTION') AND r.OWNER = o.OWNER AND "
                    "r.NAME = o.OBJECT_NAME")]

    def stored_routine(self, ref):
        """The routine of a created procedure or function (see `routines.load`), or None."""
        if ref.fixed or ref.type not in ("PROCEDURE", "FUNCTION") or self.catalog.routine_loader is None:
            return None
        row = self.rows("SELECT TEXT, STATUS FROM SIM_SOURCE WHERE OWNER = ? AND NAME = ?",
                        [ref.owner, ref.name])
        return self.catalog.routine_loader(ref, *row[0]) if row else None

    def owner_of_table(self, name):
        row = self.rows("SELECT OWNER FROM SIM_OBJECTS WHERE OBJECT_NAME = ? "
                        "AND OBJECT_TYPE IN ('TABLE', 'VIEW')", [name])
        return row[0][0] if row else self.schema

    def check_new_name(self, owner, name, otype):
        """ORA-00955 when OWNER.NAME of type OTYPE cannot be created."""
        if otype in ("TABLE", "VIEW", "INDEX"):
            used = self.rows("SELECT 1 FROM SIM_OBJECTS WHERE OBJECT_NAME = ? AND OBJECT_TYPE IN "
                             "('TABLE', 'VIEW', 'INDEX')", [name])
            if used or ("SYS", name) in self.catalog.fixed or name in CATALOG_TABLES:
                raise OraError(955)
        if otype != "INDEX" and self.find(owner, name) is not None:
            raise OraError(955)

    # Resolution.

    def resolve(self, owner, name, privilege="SELECT", link=None):
        """The table or view a name in SQL stands for; raises the server's error for it."""
        if link:
            raise OraError(2019, text="ORA-02019: connection description for remote database not found")
        ref = self.find(owner, name) if owner else (self.find(self.schema, name)
                                                     or self.find("PUBLIC", name))
        if ref is None:
            raise OraError(942)
        base = self._follow(ref, 0)
        if base.type not in TABLE_TYPES:
            raise OraError(942)
        if not self.allowed(base, privilege):
            if self.visible(base):
                raise OraError(1031, text="ORA-01031: insufficient privileges")
            raise OraError(942)
        return base

    def _follow(self, ref, depth, raise_errors=True):
        while ref.type == "SYNONYM":
            depth += 1
            if depth > MAX_SYNONYM_CHAIN or ref.target is None:
                if not raise_errors:
                    return None
                raise OraError(1775, text="ORA-01775: looping chain of synonyms")
            owner, name, link = ref.target
            if link:
                if not raise_errors:
                    return None
                raise OraError(2019, text="ORA-02019: connection description for remote database "
                                          "not found")
            nxt = self.find(owner, name)
            if nxt is None:
                if not raise_errors:
                    return None
                raise OraError(980, text="ORA-00980: synonym translation is no longer valid")
            ref = nxt
        return ref

    def follow(self, ref):
        """The object a synonym stands for (the object itself otherwise); raises OraError."""
        return self._follow(ref, 0)

    def resolve_routine(self, parts):
        """The configured `Routine` a PL/SQL call names ("name", "package.member",
        "owner.name", "owner.package.member", through synonyms), or None when there is
        none that the user may execute."""
        def routine_of(ref, member):
            if ref is None:
                return None
            ref = self._follow(ref, 0, raise_errors=False)
            if ref is None or not self.allowed(ref, "EXECUTE"):
                return None
            if ref.type == "PACKAGE":
                return self.catalog.routines.get((ref.owner, ref.name, member)) if member else None
            if member is not None:
                return None
            return ref.routine if ref.routine is not None else self.stored_routine(ref)

        def local(name):
            return self.find(self.schema, name) or self.find("PUBLIC", name)

        if len(parts) == 1:
            return routine_of(local(parts[0]), None)
        if len(parts) == 2:
            found = routine_of(local(parts[0]), parts[1])
            if found is None and self.catalog.is_schema(parts[0]):
                found = routine_of(self.find(parts[0], parts[1]), None)
            return found
        if len(parts) == 3 and self.catalog.is_schema(parts[0]):
            return routine_of(self.find(parts[0], parts[1]), parts[2])
        return None

    # Changes (run by the DDL statements inside their transaction).

    def add_object(self, owner, name, otype, now):
        oid = object_id(name) if otype in ("TABLE", "VIEW", "INDEX") else \
            object_id("%s.%s %s" % (owner, name, otype))
        self.conn.execute("INSERT INTO SIM_OBJECTS VALUES (?, ?, ?, ?, ?, ?)",
                          [owner, name, otype, oid, now, now])

    def touch(self, owner, name, now):
        self.conn.execute("UPDATE SIM_OBJECTS SET LAST_DDL_TIME = ? WHERE OWNER = ? AND OBJECT_NAME = ?",
                          [now, owner, name])

    def drop_table_entries(self, owner, name):
        """Forget a table or view: the object, its view text, comments, constraints, indexes, grants."""
        for sql in ("DELETE FROM SIM_OBJECTS WHERE OWNER = ? AND OBJECT_NAME = ? AND OBJECT_TYPE IN "
                    "('TABLE', 'VIEW')",
                    "DELETE FROM SIM_VIEWS WHERE OWNER = ? AND VIEW_NAME = ?",
                    "DELETE FROM SIM_COMMENTS WHERE OWNER = ? AND TABLE_NAME = ?",
                    "DELETE FROM SIM_CONSTRAINTS WHERE OWNER = ? AND TABLE_NAME = ?",
                    "DELETE FROM SIM_CONS_COLUMNS WHERE OWNER = ? AND TABLE_NAME = ?",
                    "DELETE FROM SIM_OBJECTS WHERE OBJECT_TYPE = 'INDEX' AND OBJECT_NAME IN (SELECT "
                    "INDEX_NAME FROM SIM_INDEXES WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2)",
                    "DELETE FROM SIM_IND_COLUMNS WHERE TABLE_OWNER = ? AND TABLE_NAME = ?",
                    "DELETE FROM SIM_INDEXES WHERE TABLE_OWNER = ? AND TABLE_NAME = ?",
                    "DELETE FROM SIM_TAB_PRIVS WHERE OWNER = ? AND TABLE_NAME = ?",
                    "DELETE FROM SIM_COL_PRIVS WHERE OWNER = ? AND TABLE_NAME = ?"):
            self.conn.execute(sql, [owner, name])
