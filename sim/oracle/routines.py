"""Created procedures and functions: CREATE [OR REPLACE] PROCEDURE / FUNCTION, DROP, and how
calls and the dictionary see them.

    CREATE [OR REPLACE] PROCEDURE [owner.]name [(parameter [, ...])] {IS | AS} body
    CREATE [OR REPLACE] FUNCTION [owner.]name [(parameter [, ...])] RETURN type {IS | AS} body
    parameter: name [IN | OUT | IN OUT] [NOCOPY] type [{:= | DEFAULT} number | string | NULL]

Types are those of `scenario.ArgumentType`, without a size (as Oracle
declares arguments). The body is PL/SQL as `plsql.compile_body` compiles it,
resolving calls with the owner's names and rights (a routine may call
itself). The text from PROCEDURE or FUNCTION on is kept in SIM_SOURCE with
the status VALID, or INVALID when it does not compile: the statement then
answers "success with compilation error" (ORA-24344) as a server does, the
object is still created, and a call of it gets PLS-00905. OR REPLACE
replaces a routine of the same kind; any other object of the name is
ORA-00955. Creating in another schema needs the role DBA.

DROP PROCEDURE / FUNCTION [owner.]name: ORA-04043 when there is no such
routine the user sees; the routines of the config cannot be dropped
(ORA-01031). The object, its text and the grants on it go.
"""

import catalog
import ddl
import plsql
from errors import OraError, pls_error
from scenario import Routine
from tabledef import token_name

KINDS = ("PROCEDURE", "FUNCTION")
MODES = {"IN": 0x20, "OUT": 0x10, "IN OUT": 0x30}


class Declaration:
    """The one declaration of a created routine, as `plsql` fits calls to it."""

    created = True

    def __init__(self, owner, kind, name):
        self.owner = owner
        self.kind = kind
        self.name = name
        self.args = []            # [(NAME, mode)]
        self.types = []           # [scenario.ArgumentType]
        self.defaults = {}
        self.return_type = None
        self.body_text = ""

    @property
    def is_function(self):
        return self.kind == "FUNCTION"

    def body(self, resolve, schemas, routine=None):
        """The compiled body (a `plsql.Block`); raises OraError as the compiler does."""
        own = {(self.name,): routine, (self.owner, self.name): routine} if routine else None
        return plsql.compile_body(self.body_text, [a for a, _ in self.args], resolve, schemas, own)


class CreatedRoutine(Routine):
    def __init__(self, declaration, invalid=False):
        super().__init__(declaration.owner, None, declaration.name, [declaration])
        self.invalid = invalid


def is_create(words):
    """Do a statement's first words (upper-cased) begin CREATE [OR REPLACE] PROCEDURE / FUNCTION?"""
    words = list(words[:4])
    if words[1:3] == ["OR", "REPLACE"]:
        del words[1:3]
    return words[:1] == ["CREATE"] and words[1:2] in ([KINDS[0]], [KINDS[1]])


def parse(text, owner):
    """The `Declaration` of a stored text "PROCEDURE name ... IS body"; raises OraError."""
    t = plsql.Tokens(text)
    kind = t.take(*KINDS).upper
    name = _name(t)
    if t.accept("."):
        name = _name(t)
    d = Declaration(owner, kind, name)
    if t.accept("("):
        while True:
            column = t.column()
            arg = _name(t)
            mode = "IN"
            if t.accept("IN"):
                mode = "IN OUT" if t.accept("OUT") else "IN"
            elif t.accept("OUT"):
                mode = "OUT"
            t.accept("NOCOPY")
            d.args.append((arg, MODES[mode]))
            d.types.append(_type(t, (",", ")", ":=", "DEFAULT"), column))
            if t.accept(":=", "DEFAULT"):
                value = t.take()
                if value.kind == "number":
                    d.defaults[arg] = int(value.text) if value.text.isdigit() else float(value.text)
                elif value.kind == "string":
                    d.defaults[arg] = value.text[1:-1].replace("''", "'") or None
                elif value.upper == "NULL":
                    d.defaults[arg] = None
                else:
                    raise pls_error(103, value.text, t.column(-1))
            if not t.accept(","):
                break
        t.take(")")
    if kind == "FUNCTION":
        t.take("RETURN")
        d.return_type = _type(t, ("IS", "AS"), t.column())
    t.take("IS", "AS")
    d.body_text = text[t.column() - 1:]
    return d


def _name(t):
    token = t.take()
    if token.kind not in ("ident", "qident"):
        raise pls_error(103, token.text, t.column(-1))
    return token_name(token)


def _type(t, stops, column):
    """The type of an argument or result: a name without a size."""
    words = []
    while t.word() not in stops and t.peek() is not None:
        if t.word() == "(":
            raise pls_error(103, "(", t.column())
        words.append(t.take().text)
    return plsql.declared_type(words, column)


def load(ref, text, status):
    """The routine of a stored text as calls see it (invalid when its head cannot be read)."""
    try:
        return CreatedRoutine(parse(text, ref.owner), invalid=status != "VALID")
    except OraError:
        return CreatedRoutine(Declaration(ref.owner, ref.type, ref.name), invalid=True)


def prepare_create(p, tokens, ctx, kind, replace):
    start = p.sig[p.at - 1]
    try:
        owner, name = p.qualified()
    except OraError:
        raise OraError(4050, text="ORA-04050: invalid or missing procedure, function, or package "
                                  "name") from None
    owner = ddl._schema(ctx, owner)
    ddl._may_change(ctx, owner)
    text = "".join(t.text for t in tokens[start:]).strip()
    error = None
    try:
        declaration = parse(text, owner)
        cat = ctx.catalog
        rights = catalog.SessionCatalog(cat.catalog, cat.conn, owner, cat.errors)
        declaration.body(rights.resolve_routine, ctx.users, CreatedRoutine(declaration))
    except OraError as exc:
        error = exc.text

    def action(sdb):
        cat = sdb.catalog
        existing = cat.find(owner, name)
        now = ddl.now_text()
        status = "INVALID" if error else "VALID"
        if existing is not None and replace and existing.type == kind and not existing.fixed:
            cat.conn.execute("UPDATE SIM_SOURCE SET TEXT = ?, STATUS = ?, ERROR = ? WHERE OWNER = ? "
                             "AND NAME = ?", [text, status, error, owner, name])
            cat.touch(owner, name, now)
        else:
            cat.check_new_name(owner, name, kind)
            cat.add_object(owner, name, kind, now)
            cat.conn.execute("INSERT INTO SIM_SOURCE VALUES (?, ?, ?, ?, ?, ?)",
                             [owner, name, kind, text, status, error])
        if error:
            sdb.log("%s %s.%s stored with errors: %s" % (kind, owner, name, error.replace("\n", " ")))
    action.compile_error = error
    return action


def prepare_drop(p, ctx, kind):
    owner, name = p.qualified()
    p.end()
    owner = owner or ctx.catalog.schema
    ref = ctx.catalog.find(owner, name)
    if ref is None or ref.type != kind or not ctx.catalog.visible(ref):
        raise OraError(4043, name)
    if ref.fixed:
        raise OraError(1031, text=ddl.INSUFFICIENT)
    ddl._may_change(ctx, owner)

    def action(sdb):
        for sql in ("DELETE FROM SIM_OBJECTS WHERE OWNER = ? AND OBJECT_NAME = ? AND OBJECT_TYPE IN "
                    "('PROCEDURE', 'FUNCTION')",
                    "DELETE FROM SIM_SOURCE WHERE OWNER = ? AND NAME = ?",
                    "DELETE FROM SIM_TAB_PRIVS WHERE OWNER = ? AND TABLE_NAME = ?"):
            sdb.catalog.conn.execute(sql, [owner, name])
    return action
