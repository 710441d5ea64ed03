"""DDL statements: what each does to SQLite and to the catalog.

`prepare(tokens, sql, ctx)` reads a DDL statement (its tokens, white space
included, and the translator's generic SQLite text) and returns the action
that `SessionDb` runs inside one transaction: `action(sdb)`. Statements:

- CREATE TABLE [owner.]name (...) | AS SELECT: the table, and its
  constraints in the catalog (names given, or SYS_Cnnnnnn): P, U, R (the
  referenced key must exist, else ORA-02270), C for CHECK and NOT NULL; a P
  or U constraint gets a unique index of its own name;
- CREATE [OR REPLACE] VIEW [owner.]name [(columns)] AS query: the query is
  translated with the owner's names; its text is kept for ALL_VIEWS;
- CREATE [UNIQUE] INDEX [owner.]name ON [owner.]table (columns);
- CREATE [OR REPLACE] [PUBLIC] SYNONYM [owner.]name FOR [owner.]object[@link];
- DROP TABLE (CASCADE CONSTRAINTS is accepted), VIEW, INDEX, [PUBLIC] SYNONYM;
- ALTER TABLE name ADD column | ADD (columns) (one SQLite ADD COLUMN each);
  other ALTER TABLE forms go to SQLite as they are; ADD CONSTRAINT and
  MODIFY are refused with ORA-00900;
- COMMENT ON TABLE name | COLUMN name.column IS 'text' ('' removes it);
- TRUNCATE TABLE [owner.]name [DROP | REUSE STORAGE]: its rows go (ORA-02266
  when another table's foreign key names one of its keys);
- RENAME name TO new name: a table, view or private synonym of the current
  schema, with its catalog entries (ORA-04043 for none, ORA-01765 for an
  owner);
- CREATE [OR REPLACE] PROCEDURE / FUNCTION and DROP PROCEDURE / FUNCTION
  (`routines`);
- GRANT / REVOKE object privileges ON object TO / FROM users or PUBLIC
  (column lists for INSERT, UPDATE, REFERENCES; ALL [PRIVILEGES]; WITH GRANT
  OPTION), and system privileges and roles TO / FROM users (WITH ADMIN
  OPTION).

Unqualified names are in the session's current schema. Creating or dropping
in another schema, public synonyms, system privileges and roles need the
role DBA (ORA-01031 otherwise). Other DDL goes to SQLite unchanged.
"""

import datetime
import re

import routines
import tabledef
from catalog import ROLES, ROUTINE_TYPES, object_id
from errors import OraError

OBJECT_PRIVILEGES = ("SELECT", "INSERT", "UPDATE", "DELETE", "REFERENCES", "ALTER", "INDEX",
                     "EXECUTE")
TABLE_ALL = ("ALTER", "DELETE", "INDEX", "INSERT", "REFERENCES", "SELECT", "UPDATE")
COLUMN_PRIVILEGES = ("INSERT", "UPDATE", "REFERENCES")
SYSTEM_PRIVILEGES = {
    "CREATE SESSION", "ALTER SESSION", "UNLIMITED TABLESPACE", "CREATE TABLE", "CREATE VIEW",
    "CREATE SYNONYM", "CREATE PUBLIC SYNONYM", "DROP PUBLIC SYNONYM", "CREATE PROCEDURE",
    "CREATE SEQUENCE", "CREATE ANY TABLE", "ALTER ANY TABLE", "DROP ANY TABLE", "SELECT ANY TABLE",
    "INSERT ANY TABLE", "UPDATE ANY TABLE", "DELETE ANY TABLE", "LOCK ANY TABLE", "COMMENT ANY TABLE",
    "CREATE ANY VIEW", "DROP ANY VIEW", "CREATE ANY INDEX", "DROP ANY INDEX", "CREATE ANY SYNONYM",
    "DROP ANY SYNONYM", "CREATE ANY PROCEDURE", "EXECUTE ANY PROCEDURE", "SELECT ANY SEQUENCE",
    "SELECT ANY DICTIONARY", "GRANT ANY PRIVILEGE", "GRANT ANY ROLE"}
INSUFFICIENT = "ORA-01031: insufficient privileges"
NOT_GRANTED = "ORA-01927: cannot REVOKE privileges you did not grant"


def now_text():
    return datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")


class Parser:
    """Significant tokens of one statement with a cursor."""

    def __init__(self, tokens):
        self.tokens = tokens
        self.sig = [i for i, t in enumerate(tokens) if t.kind not in ("ws", "comment")]
        self.at = 0

    def peek(self, k=0):
        i = self.at + k
        return self.tokens[self.sig[i]] if i < len(self.sig) else None

    def word(self, k=0):
        t = self.peek(k)
        return t.upper if t is not None else None

    def take(self, *words):
        t = self.peek()
        if t is None or (words and t.upper not in words):
            raise OraError(900)
        self.at += 1
        return t

    def accept(self, *words):
        if self.word() in words:
            return self.take()
        return None

    def name(self):
        t = self.take()
        if t.kind == "qident":
            return t.text.strip('"')
        if t.kind != "ident":
            raise OraError(903, text="ORA-00903: invalid table name")
        return t.upper

    def qualified(self):
        """([owner], name) of "[owner.]name"."""
        first = self.name()
        if self.word() == ".":
            self.take()
            return first, self.name()
        return None, first

    def link(self):
        if self.word() == "@":
            self.take()
            parts = [self.name()]
            while self.word() == ".":
                self.take()
                parts.append(self.name())
            return ".".join(parts)
        return None

    def rest_text(self):
        """The statement's text from the current token on."""
        if self.at >= len(self.sig):
            return ""
        return "".join(t.text for t in self.tokens[self.sig[self.at]:]).strip().rstrip(";")

    def end(self):
        if self.peek() is not None and self.peek().text != ";":
            raise OraError(933, text="ORA-00933: SQL command not properly ended")


def prepare(tokens, sql, ctx):
    """The action of a DDL statement, or None when it goes to SQLite unchanged."""
    if ctx.catalog is None:
        return None
    p = Parser(tokens)
    verb = p.take().upper
    if verb == "CREATE":
        replace = False
        if p.word() == "OR":
            p.take()
            p.take("REPLACE")
            replace = True
        public = bool(p.accept("PUBLIC"))
        p.accept("FORCE", "NOFORCE")
        unique = bool(p.accept("UNIQUE"))
        kind = p.word()
        if kind == "SYNONYM":
            p.take()
            return _create_synonym(p, ctx, public, replace)
        if public or (unique and kind != "INDEX"):
            raise OraError(900)
        if kind == "TABLE" and not replace:
            p.take()
            return _create_table(p, tokens, sql, ctx)
        if kind == "VIEW":
            p.take()
            return _create_view(p, ctx, replace)
        if kind == "INDEX" and not replace:
            p.take()
            return _create_index(p, sql, ctx, unique)
        if kind in routines.KINDS and not unique:
            p.take()
            return routines.prepare_create(p, tokens, ctx, kind, replace)
        return None
    if verb == "DROP":
        public = bool(p.accept("PUBLIC"))
        kind = p.take().upper
        if kind == "SYNONYM":
            return _drop_synonym(p, ctx, public)
        if public:
            raise OraError(900)
        if kind in ("TABLE", "VIEW"):
            return _drop_table(p, ctx, kind)
        if kind == "INDEX":
            return _drop_index(p, ctx)
        if kind in routines.KINDS:
            return routines.prepare_drop(p, ctx, kind)
        return None
    if verb == "ALTER" and p.word() == "TABLE":
        p.take()
        return _alter_table(p, tokens, ctx)
    if verb == "COMMENT":
        return _comment(p, ctx)
    if verb == "TRUNCATE":
        return _truncate(p, ctx)
    if verb == "RENAME":
        return _rename(p, ctx)
    if verb in ("GRANT", "REVOKE"):
        return _grant(p, ctx, verb == "GRANT")
    return None


# Rights and names.

def _schema(ctx, owner):
    owner = owner or ctx.catalog.schema
    if not ctx.catalog.catalog.is_schema(owner):
        raise OraError(1918, text="ORA-01918: user '%s' does not exist" % owner)
    return owner


def _may_change(ctx, owner):
    if owner != ctx.catalog.user and not ctx.catalog.is_dba():
        raise OraError(1031, text=INSUFFICIENT)


def _existing(ctx, owner, name, types):
    """The object OWNER.NAME of one of `types` that the user may change."""
    owner = owner or ctx.catalog.schema
    ref = ctx.catalog.find(owner, name)
    if ref is None or ref.type not in types:
        raise OraError(942)
    if ref.fixed:
        raise OraError(1031, text=INSUFFICIENT)
    if owner != ctx.catalog.user and not ctx.catalog.is_dba():
        raise OraError(1031 if ctx.catalog.visible(ref) else 942,
                       text=INSUFFICIENT if ctx.catalog.visible(ref) else None)
    return ref


def _quoted(name):
    return '"%s"' % name.replace('"', '""')


# CREATE.

def _create_table(p, tokens, sql, ctx):
    owner, name = p.qualified()
    owner = _schema(ctx, owner)
    _may_change(ctx, owner)
    rest = [tokens[i] for i in p.sig[p.at:]]
    as_select = p.word() == "AS"
    if as_select:
        p.take()
        body = ctx.translate_query(p.rest_text(), owner)
        sql = "CREATE TABLE %s AS %s" % (_quoted(name), body.sql)
        structure = None
    else:
        try:
            structure = tabledef.table_structure(rest)
        except (ValueError, IndexError):
            raise OraError(907, text="ORA-00907: missing right parenthesis") from None

    def action(sdb):
        cat = sdb.catalog
        cat.check_new_name(owner, name, "TABLE")
        now = now_text()
        sdb._sql(sql, [])
        tabledef.date_triggers(sdb, name)
        cat.add_object(owner, name, "TABLE", now)
        if structure is not None:
            _record_constraints(cat, owner, name, structure, now)
    return action


def _next_constraint_name(cat):
    row = cat.rows("SELECT MAX(CAST(SUBSTR(CONSTRAINT_NAME, 6) AS INTEGER)) FROM SIM_CONSTRAINTS "
                   "WHERE CONSTRAINT_NAME GLOB 'SYS_C[0-9]*'")
    return "SYS_C%06d" % ((row[0][0] or 0) + 1)


def _key_of(cat, owner, table, columns, pending):
    """The P or U constraint of OWNER.TABLE over `columns` (its primary key when None)."""
    keys = [(c.name, c.type, c.columns) for c in pending]
    for cname, ctype in cat.rows("SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE FROM SIM_CONSTRAINTS "
                                 "WHERE OWNER = ? AND TABLE_NAME = ? AND CONSTRAINT_TYPE IN ('P', 'U')",
                                 [owner, table]):
        cols = [r[0] for r in cat.rows("SELECT COLUMN_NAME FROM SIM_CONS_COLUMNS WHERE OWNER = ? AND "
                                       "CONSTRAINT_NAME = ? ORDER BY POSITION", [owner, cname])]
        keys.append((cname, ctype, cols))
    for cname, ctype, cols in keys:
        if (columns is None and ctype == "P") or cols == columns:
            return cname
    raise OraError(2270, text="ORA-02270: no matching unique or primary key for this column-list")


def _record_constraints(cat, owner, table, structure, now):
    for c in structure.constraints:
        generated = c.name is None
        if generated:
            c.name = _next_constraint_name(cat)
        if cat.rows("SELECT 1 FROM SIM_CONSTRAINTS WHERE OWNER = ? AND CONSTRAINT_NAME = ?",
                    [owner, c.name]):
            raise OraError(2264, text="ORA-02264: name already used by an existing constraint")
        r_owner = r_name = rule = None
        if c.type == "R":
            ref_owner, ref_table, ref_columns = c.ref
            r_owner = ref_owner or cat.schema
            if (r_owner, ref_table) != (owner, table):
                target = cat.find(r_owner, ref_table)
                if target is None or target.type != "TABLE":
                    raise OraError(942)
            pending = structure.constraints if (r_owner, ref_table) == (owner, table) else []
            r_name = _key_of(cat, r_owner, ref_table, ref_columns,
                             [k for k in pending if k.type in ("P", "U") and k.name])
            rule = c.delete_rule
        cat.conn.execute("INSERT INTO SIM_CONSTRAINTS VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         [owner, c.name, c.type, table, c.condition, r_owner, r_name, rule,
                          "GENERATED NAME" if generated else "USER NAME", now])
        for position, column in enumerate(c.columns, 1):
            cat.conn.execute("INSERT INTO SIM_CONS_COLUMNS VALUES (?, ?, ?, ?, ?)",
                             [owner, c.name, table, column, position if c.type != "C" else None])
        if c.type in ("P", "U"):
            _record_index(cat, owner, c.name, owner, table, "UNIQUE", "Y", [(col, "ASC") for col in
                                                                          c.columns], now)


def _record_index(cat, owner, name, table_owner, table, uniqueness, generated, columns, now):
    cat.check_new_name(owner, name, "INDEX")
    cat.add_object(owner, name, "INDEX", now)
    cat.conn.execute("INSERT INTO SIM_INDEXES VALUES (?, ?, ?, ?, ?, ?)",
                     [owner, name, table_owner, table, uniqueness, generated])
    for position, (column, order) in enumerate(columns, 1):
        cat.conn.execute("INSERT INTO SIM_IND_COLUMNS VALUES (?, ?, ?, ?, ?, ?, ?)",
                         [owner, name, table_owner, table, column, position, order])


def _create_view(p, ctx, replace):
    owner, name = p.qualified()
    owner = _schema(ctx, owner)
    _may_change(ctx, owner)
    columns = ""
    if p.word() == "(":
        names = []
        p.take()
        while True:
            names.append(_quoted(p.name()))
            if p.take(",", ")").text == ")":
                break
        columns = " (%s)" % ", ".join(names)
    p.take("AS")
    text = re.sub(r"(?is)\s+with\s+(read\s+only|check\s+option)\s*$", "", p.rest_text())
    body = ctx.translate_query(text, owner)
    if body.kind != "query":
        raise OraError(928, text="ORA-00928: missing SELECT keyword")
    sql = "CREATE VIEW %s%s AS %s" % (_quoted(name), columns, body.sql)

    def action(sdb):
        cat = sdb.catalog
        existing = cat.find(owner, name)
        now = now_text()
        if replace and existing is not None and existing.type == "VIEW" and not existing.fixed:
            sdb._sql("DROP VIEW %s" % _quoted(name), [])
            cat.conn.execute("DELETE FROM SIM_VIEWS WHERE OWNER = ? AND VIEW_NAME = ?", [owner, name])
            cat.touch(owner, name, now)
        else:
            cat.check_new_name(owner, name, "VIEW")
            cat.add_object(owner, name, "VIEW", now)
        sdb._sql(sql, [])
        cat.conn.execute("INSERT INTO SIM_VIEWS VALUES (?, ?, ?)", [owner, name, text])
    return action


def _create_index(p, sql, ctx, unique):
    owner, name = p.qualified()
    owner = _schema(ctx, owner)
    _may_change(ctx, owner)
    p.take("ON")
    table_owner, table = p.qualified()
    ref = _existing(ctx, table_owner, table, ("TABLE",))
    if p.word() != "(":
        raise OraError(906, text="ORA-00906: missing left parenthesis")
    items, _ = tabledef.list_items([p.tokens[i] for i in p.sig[p.at:]], 0)
    columns = []
    for item in items:
        order = "ASC"
        if item and item[-1].upper in ("ASC", "DESC"):
            order = item.pop().upper
        if not item:
            raise OraError(936, text="ORA-00936: missing expression")
        columns.append(("".join(tabledef.token_name(t) if t.kind in ("ident", "qident") else t.text
                                for t in item), order))

    def action(sdb):
        now = now_text()
        _record_index(sdb.catalog, owner, name, ref.owner, ref.name,
                      "UNIQUE" if unique else "NONUNIQUE", "N", columns, now)
        sdb._sql(sql, [])
    return action


def _create_synonym(p, ctx, public, replace):
    owner, name = p.qualified()
    if public:
        if owner is not None:
            raise OraError(933, text="ORA-00933: SQL command not properly ended")
        owner = "PUBLIC"
        if not ctx.catalog.is_dba():
            raise OraError(1031, text=INSUFFICIENT)
    else:
        owner = _schema(ctx, owner)
        _may_change(ctx, owner)
    p.take("FOR")
    target_owner, target = p.qualified()
    link = p.link()
    p.end()
    target_owner = target_owner or ctx.catalog.schema

    def action(sdb):
        cat = sdb.catalog
        existing = cat.find(owner, name)
        now = now_text()
        if existing is not None and replace and existing.type == "SYNONYM" and not existing.fixed:
            cat.conn.execute("DELETE FROM SIM_SYNONYMS WHERE OWNER = ? AND SYNONYM_NAME = ?",
                             [owner, name])
            cat.touch(owner, name, now)
        else:
            cat.check_new_name(owner, name, "SYNONYM")
            cat.add_object(owner, name, "SYNONYM", now)
        cat.conn.execute("INSERT INTO SIM_SYNONYMS VALUES (?, ?, ?, ?, ?)",
                         [owner, name, target_owner, target, link])
    return action


# DROP and ALTER.

def _drop_table(p, ctx, kind):
    owner, name = p.qualified()
    if kind == "TABLE" and p.word() == "CASCADE":
        p.take()
        p.take("CONSTRAINTS")
    p.end()
    ref = _existing(ctx, owner, name, (kind,))

    def action(sdb):
        sdb._sql("DROP %s %s" % (kind, _quoted(ref.name)), [])
        sdb.catalog.drop_table_entries(ref.owner, ref.name)
    return action


def _drop_index(p, ctx):
    owner, name = p.qualified()
    p.end()
    owner = owner or ctx.catalog.schema
    if ctx.catalog.find_index(owner, name) is None:
        raise OraError(1418, text="ORA-01418: specified index does not exist")
    _may_change(ctx, owner)

    def action(sdb):
        cat = sdb.catalog
        if cat.rows("SELECT 1 FROM SIM_INDEXES WHERE OWNER = ? AND INDEX_NAME = ? AND GENERATED = 'Y'",
                    [owner, name]):
            raise OraError(2429, text="ORA-02429: cannot drop index used for enforcement of "
                                      "unique/primary key")
        sdb._sql("DROP INDEX %s" % _quoted(name), [])
        for sql in ("DELETE FROM SIM_INDEXES WHERE OWNER = ? AND INDEX_NAME = ?",
                    "DELETE FROM SIM_IND_COLUMNS WHERE INDEX_OWNER = ? AND INDEX_NAME = ?",
                    "DELETE FROM SIM_OBJECTS WHERE OWNER = ? AND OBJECT_NAME = ? AND OBJECT_TYPE = 'INDEX'"):
            cat.conn.execute(sql, [owner, name])
    return action


def _drop_synonym(p, ctx, public):
    owner, name = p.qualified()
    p.end()
    if public:
        owner = "PUBLIC"
        if not ctx.catalog.is_dba():
            raise OraError(1031, text=INSUFFICIENT)
    else:
        owner = owner or ctx.catalog.schema
        _may_change(ctx, owner)
    ref = ctx.catalog.find(owner, name)
    if ref is None or ref.type != "SYNONYM":
        if public:
            raise OraError(1432, text="ORA-01432: public synonym to be dropped does not exist")
        raise OraError(1434, text="ORA-01434: private synonym to be dropped does not exist")
    if ref.fixed:
        raise OraError(1031, text=INSUFFICIENT)

    def action(sdb):
        for sql in ("DELETE FROM SIM_SYNONYMS WHERE OWNER = ? AND SYNONYM_NAME = ?",
                    "DELETE FROM SIM_OBJECTS WHERE OWNER = ? AND OBJECT_NAME = ? "
                    "AND OBJECT_TYPE = 'SYNONYM'"):
            sdb.catalog.conn.execute(sql, [owner, name])
    return action


def _alter_table(p, tokens, ctx):
    owner, name = p.qualified()
    ref = _existing(ctx, owner, name, ("TABLE",))
    head = "ALTER TABLE %s " % _quoted(ref.name)
    word = p.word()
    if word == "MODIFY" or (word == "ADD" and p.word(1) in ("CONSTRAINT", "PRIMARY", "UNIQUE",
                                                            "FOREIGN", "CHECK")):
        raise OraError(900)
    statements = []
    if word == "ADD":
        p.take()
        if p.word() == "(":
            items, _ = tabledef.list_items([tokens[i] for i in p.sig[p.at:]], 0)
            definitions = [" ".join(t.text for t in item) for item in items]
        else:
            definitions = [p.rest_text()]
        for definition in definitions:
            column = ctx.translate_ddl("CREATE TABLE X (%s)" % definition)
            inner = column[column.index("(") + 1:column.rindex(")")]
            statements.append(head + "ADD COLUMN " + inner.replace(", CONSTRAINT", " CONSTRAINT"))
    else:
        statements.append(head + p.rest_text())

    def action(sdb):
        for sql in statements:
            sdb._sql(sql, [])
        tabledef.date_triggers(sdb, ref.name)
        sdb.catalog.touch(ref.owner, ref.name, now_text())
    return action


def _comment(p, ctx):
    p.take("ON")
    kind = p.take("TABLE", "COLUMN").upper
    parts = [p.name()]
    while p.word() == ".":
        p.take()
        parts.append(p.name())
    p.take("IS")
    text_token = p.take()
    if text_token.kind != "string":
        raise OraError(1780, text="ORA-01780: string literal required")
    p.end()
    column = ""
    if kind == "COLUMN":
        if len(parts) < 2:
            raise OraError(904, '"%s"' % parts[0])
        column = parts.pop()
    if len(parts) > 2:
        raise OraError(933, text="ORA-00933: SQL command not properly ended")
    owner, name = (parts[0], parts[1]) if len(parts) == 2 else (None, parts[0])
    ref = _existing(ctx, owner, name, ("TABLE", "VIEW"))
    comment = text_token.text[1:-1].replace("''", "'") or None

    def action(sdb):
        if column and column not in [r[1] for r in sdb.conn.execute(
                "PRAGMA table_info(%s)" % _quoted(ref.name)).fetchall()]:
            raise OraError(904, '"%s"' % column)
        sdb.catalog.conn.execute("DELETE FROM SIM_COMMENTS WHERE OWNER = ? AND TABLE_NAME = ? AND "
                                 "COLUMN_NAME = ?", [ref.owner, ref.name, column])
        if comment is not None:
            sdb.catalog.conn.execute("INSERT INTO SIM_COMMENTS VALUES (?, ?, ?, ?)",
                                     [ref.owner, ref.name, column, comment])
    return action


def _truncate(p, ctx):
    p.take("TABLE")
    owner, name = p.qualified()
    if p.accept("DROP", "REUSE"):
        p.take("STORAGE")
    p.end()
    ref = _existing(ctx, owner, name, ("TABLE",))

    def action(sdb):
        if sdb.catalog.rows("SELECT 1 FROM SIM_CONSTRAINTS r JOIN SIM_CONSTRAINTS k ON k.OWNER = "
                            "r.R_OWNER AND k.CONSTRAINT_NAME = r.R_CONSTRAINT_NAME WHERE "
                            "r.CONSTRAINT_TYPE = 'R' AND k.OWNER = ? AND k.TABLE_NAME = ? AND NOT "
                            "(r.OWNER = k.OWNER AND r.TABLE_NAME = k.TABLE_NAME)", [ref.owner, ref.name]):
            raise OraError(2266)
        sdb._sql("DELETE FROM %s" % _quoted(ref.name), [])
    return action


RENAMED = (("SIM_OBJECTS", "OBJECT_NAME"), ("SIM_VIEWS", "VIEW_NAME"), ("SIM_COMMENTS", "TABLE_NAME"),
           ("SIM_CONSTRAINTS", "TABLE_NAME"), ("SIM_CONS_COLUMNS", "TABLE_NAME"),
           ("SIM_TAB_PRIVS", "TABLE_NAME"), ("SIM_COL_PRIVS", "TABLE_NAME"))


def _rename(p, ctx):
    owner, old = p.qualified()
    p.take("TO")
    new_owner, new = p.qualified()
    p.end()
    if owner or new_owner:
        raise OraError(1765, text="ORA-01765: specifying owner's name of the table is not allowed")
    schema = ctx.catalog.schema
    ref = ctx.catalog.find(schema, old)
    if ref is None or ref.type not in ("TABLE", "VIEW", "SYNONYM"):
        raise OraError(4043, old)
    if ref.fixed:
        raise OraError(1031, text=INSUFFICIENT)
    _may_change(ctx, schema)

    def action(sdb):
        cat = sdb.catalog
        cat.check_new_name(schema, new, ref.type)
        if ref.type == "TABLE":
            sdb._sql("ALTER TABLE %s RENAME TO %s" % (_quoted(old), _quoted(new)), [])
            tabledef.rename_date_triggers(sdb, new)
        elif ref.type == "VIEW":
            (text,) = sdb.conn.execute("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?",
                                       [old]).fetchone()
            head = re.match(r'CREATE\s+VIEW\s+("(?:[^"]|"")*"|\S+)', text, re.I)
            sdb._sql("DROP VIEW %s" % _quoted(old), [])
            sdb._sql("CREATE VIEW %s%s" % (_quoted(new), text[head.end():]), [])
        conn = cat.conn
        if ref.type == "SYNONYM":
            conn.execute("UPDATE SIM_SYNONYMS SET SYNONYM_NAME = ? WHERE OWNER = ? AND SYNONYM_NAME = ?",
                         [new, schema, old])
        else:
            conn.execute("UPDATE SIM_INDEXES SET TABLE_NAME = ? WHERE TABLE_OWNER = ? AND TABLE_NAME = ?",
                         [new, schema, old])
            conn.execute("UPDATE SIM_IND_COLUMNS SET TABLE_NAME = ? WHERE TABLE_OWNER = ? AND "
                         "TABLE_NAME = ?", [new, schema, old])
        for table, column in RENAMED:
            conn.execute("UPDATE %s SET %s = ? WHERE OWNER = ? AND %s = ?" % (table, column, column),
                         [new, schema, old])
        oid = object_id(new) if ref.type != "SYNONYM" else object_id("%s.%s SYNONYM" % (schema, new))
        conn.execute("UPDATE SIM_OBJECTS SET OBJECT_ID = ?, LAST_DDL_TIME = ? WHERE OWNER = ? AND "
                     "OBJECT_NAME = ? AND OBJECT_TYPE = ?", [oid, now_text(), schema, new, ref.type])
    return action


# GRANT and REVOKE.

def _privilege_items(p):
    """[(privilege words, columns)] up to ON, TO or FROM."""
    items, words, columns = [], [], None
    while p.word() not in ("ON", "TO", "FROM", None):
        t = p.take()
        if t.text == ",":
            items.append((" ".join(words), columns))
            words, columns = [], None
        elif t.text == "(":
            columns = []
            while p.word() != ")":
                c = p.take()
                if c.text != ",":
                    columns.append(tabledef.token_name(c))
            p.take()
        else:
            words.append(t.upper)
    if words:
        items.append((" ".join(words), columns))
    if not items:
        raise OraError(990, text="ORA-00990: missing or invalid privilege")
    return items


def _grantees(p, ctx):
    names = []
    while True:
        t = p.take()
        name = tabledef.token_name(t)
        if name != "PUBLIC" and not ctx.catalog.catalog.is_schema(name):
            raise OraError(1917, text="ORA-01917: user or role '%s' does not exist" % name)
        names.append(name)
        if p.word() != ",":
            return names
        p.take()


def _grant(p, ctx, granting):
    cat = ctx.catalog
    items = _privilege_items(p)
    on = p.accept("ON")
    if on:
        owner, name = p.qualified()
    p.take("TO" if granting else "FROM")
    grantees = _grantees(p, ctx)
    option = False
    if granting and p.accept("WITH"):
        p.take("GRANT" if on else "ADMIN")
        p.take("OPTION")
        option = True
    p.end()
    if on:
        return _object_grant(ctx, items, owner, name, grantees, option, granting)
    if not cat.is_dba():
        raise OraError(1031, text=INSUFFICIENT)
    for words, columns in items:
        if columns is not None or (words not in ROLES and words not in SYSTEM_PRIVILEGES):
            raise OraError(990, text="ORA-00990: missing or invalid privilege")

    def action(sdb):
        for words, _ in items:
            role = words in ROLES
            for grantee in grantees:
                table, column = ("SIM_ROLE_PRIVS", "GRANTED_ROLE") if role else ("SIM_SYS_PRIVS",
                                                                                  "PRIVILEGE")
                if granting:
                    values = [grantee, words, "YES" if option else "NO"] + (["YES"] if role else [])
                    sdb.catalog.conn.execute("INSERT OR REPLACE INTO %s VALUES (%s)" % (
                        table, ", ".join("?" * len(values))), values)
                    continue
                if not sdb.catalog.rows("SELECT 1 FROM %s WHERE GRANTEE = ? AND %s = ?" % (table, column),
                                        [grantee, words]):
                    if role:
                        raise OraError(1951, text="ORA-01951: ROLE '%s' not granted to '%s'"
                                       % (words, grantee))
                    raise OraError(1952, text="ORA-01952: system privileges not granted to '%s'"
                                   % grantee)
                sdb.catalog.conn.execute("DELETE FROM %s WHERE GRANTEE = ? AND %s = ?" % (table, column),
                                         [grantee, words])
    return action


def _object_grant(ctx, items, owner, name, grantees, option, granting):
    cat = ctx.catalog
    ref = cat.find(owner or cat.schema, name)
    if ref is None:
        raise OraError(942)
    ref = cat.follow(ref)
    if ref.fixed and ref.owner == "SYS":
        raise OraError(1031, text=INSUFFICIENT)
    routine = ref.type in ROUTINE_TYPES
    privileges = []
    every = False
    for words, columns in items:
        if words in ("ALL", "ALL PRIVILEGES"):
            every = True
            privileges += [(w, None) for w in (("EXECUTE",) if routine else TABLE_ALL)]
        elif words not in OBJECT_PRIVILEGES or (columns is not None and words not in COLUMN_PRIVILEGES) \
                or (routine != (words == "EXECUTE")):
            raise OraError(990, text="ORA-00990: missing or invalid privilege")
        else:
            privileges.append((words, columns))
    grantor = cat.user
    if ref.owner != grantor and not cat.is_dba():
        # Others grant what they hold with the grant option, and revoke what they granted.
        if not cat.visible(ref):
            raise OraError(942)
        held = cat.rows("SELECT PRIVILEGE FROM SIM_TAB_PRIVS WHERE OWNER = ? AND TABLE_NAME = ? AND "
                        "GRANTEE = ? AND GRANTABLE = 'YES'", [ref.owner, ref.name, grantor])
        if granting and not {p for p, _ in privileges} <= {r[0] for r in held}:
            raise OraError(1031, text=INSUFFICIENT)

    def action(sdb):
        conn = sdb.catalog.conn
        table_columns = None
        revoked = 0
        for privilege, columns in privileges:
            if columns is not None and table_columns is None:
                table_columns = [r[1] for r in sdb.conn.execute(
                    "PRAGMA table_info(%s)" % _quoted(ref.name)).fetchall()]
            for column in columns or ():
                if column not in table_columns:
                    raise OraError(904, '"%s"' % column)
            for grantee in grantees:
                if granting:
                    grantable = "YES" if option else "NO"
                    if columns is None:
                        conn.execute("INSERT OR REPLACE INTO SIM_TAB_PRIVS VALUES (?, ?, ?, ?, ?, ?)",
                                     [grantor, grantee, ref.owner, ref.name, privilege, grantable])
                    for column in columns or ():
                        conn.execute("INSERT OR REPLACE INTO SIM_COL_PRIVS VALUES (?, ?, ?, ?, ?, ?, ?)",
                                     [grantor, grantee, ref.owner, ref.name, column, privilege, grantable])
                    continue
                args = [grantor, grantee, ref.owner, ref.name, privilege]
                done = conn.execute("DELETE FROM SIM_TAB_PRIVS WHERE GRANTOR = ? AND GRANTEE = ? AND "
                                    "OWNER = ? AND TABLE_NAME = ? AND PRIVILEGE = ?", args).rowcount
                done += conn.execute("DELETE FROM SIM_COL_PRIVS WHERE GRANTOR = ? AND GRANTEE = ? AND "
                                     "OWNER = ? AND TABLE_NAME = ? AND PRIVILEGE = ?", args).rowcount
                revoked += done
                if not done and not every:
                    raise OraError(1927, text=NOT_GRANTED)
        if not granting and every and not revoked:
            raise OraError(1927, text=NOT_GRANTED)
    return action
