"""PL/SQL texts compiled: anonymous blocks and the bodies of created routines.

A block is "[DECLARE declarations] BEGIN statements END [;]"; the body of a
routine (the text after IS or AS of CREATE PROCEDURE / FUNCTION) is
"declarations BEGIN statements END [name] [;]". Declarations are
"name type [NOT NULL] [:= | DEFAULT expression];" with the argument types of
`scenario.ArgumentType` (no size, as for arguments: "VARCHAR2(10)" too).
Statements, each ended by ";":

- NULL;
- a call "[target :=] name[(arguments)]" of a routine, found as the session's
  catalog resolves it (`SessionCatalog.resolve_routine`: owner, package,
  synonyms, the EXECUTE right), or of a dbms_lob call; arguments positional
  or "name => value": placeholders, variables, numbers, strings, NULL, or
  expressions. Of the overloads of a package member, the first whose kind
  (function or procedure) and arguments fit the call is taken;
- "target := expression" (a SQL expression, evaluated as SELECT ... FROM DUAL);
- RETURN [expression];
- INSERT, UPDATE, DELETE and MERGE, and "SELECT list INTO targets FROM ...";
- COMMIT [WORK] and ROLLBACK [WORK];
- IF condition THEN statements [ELSIF condition THEN statements ...] [ELSE statements]
  END IF, the conditions SQL conditions (one that is NULL is not true).

A target is a placeholder (in a block) or a variable or parameter. In the
SQL of a statement, a variable's name stands for its value, except where a
column of that name is in scope (a column of a table the statement names,
outside an INSERT's VALUES list), as Oracle resolves names.

Errors, as the server compiles: an unknown name (or one the user may not
execute) is ORA-06550 with PLS-00201; a function called as a procedure
PLS-00221; a procedure called as a function PLS-00222; arguments that fit no
declaration PLS-00306 (when they fit one of the other kind, PLS-00221 or
PLS-00222); a routine stored with errors PLS-00905; a placeholder in a
routine body PLS-00049; anything else PLS-00103, also for a text that is no
block at all. The column in the message is where the statement starts.

Placeholders with the same name share one bind position; positions follow
the first appearance of each name. Directions: a target is out (0x10); an
argument takes its parameter's mode: in 0x20, out 0x10, in out 0x30; a
placeholder read in an expression or statement is in; a name used in
several places gets them all. `plsql_run` runs what is compiled here.
"""

import re

import functions
import sqlxlate
from errors import OraError, pls_error
from scenario import ArgumentType
from tabledef import token_name

LOB_CALLS = {  # name -> (is function, [(parameter, mode)])
    "DBMS_LOB.FILECLOSE": (False, [("FILE_LOC", 0x30)]),
    "DBMS_LOB.FILEEXISTS": (True, [("FILE_LOC", 0x20)]),
    "DBMS_LOB.FILEOPEN": (False, [("FILE_LOC", 0x30), ("OPEN_MODE", 0x20)]),
    "DBMS_LOB.GETLENGTH": (True, [("LOB_LOC", 0x20)]),
    "DBMS_LOB.READ": (False, [("LOB_LOC", 0x20), ("AMOUNT", 0x30), ("OFFSET", 0x20), ("BUFFER", 0x10)]),
    "DBMS_LOB.WRITE": (False, [("LOB_LOC", 0x30), ("AMOUNT", 0x20), ("OFFSET", 0x20), ("BUFFER", 0x20)]),
}
# The key of a variable among the values of a run (a placeholder's key is its name), and the
# placeholder that stands for it in the SQL of a statement.
VAR = "SIM#"
# Names of SQL that "target := name[(...)]" takes as an expression when no routine has the name.
SQL_NAMES = set(functions.FUNCTIONS) | {
    "TO_CHAR", "TO_DATE", "TO_NUMBER", "LENGTH", "LTRIM", "RTRIM", "ABS", "ROWIDTOCHAR",
    "CHARTOROWID", "EMPTY_CLOB", "EMPTY_BLOB", "BFILENAME", "CAST", "COALESCE", "SYSDATE", "USER"}
# Types whose variables need a length.
SIZED = ("VARCHAR2", "RAW")


class Call:
    kind = "call"

    def __init__(self, name, target, args, params, is_function, column, routine=None, procedure=None):
        self.name = name
        self.target = target      # key of the target or None
        self.args = args          # parameter -> ("bind" | "var", key) | ("value", v) | ("expr", Sql)
        self.params = params      # [(parameter, mode)]
        self.is_function = is_function
        self.column = column
        self.routine = routine    # the `scenario.Routine` (or created routine), None for dbms_lob
        self.procedure = procedure  # its declaration that the call uses


class Sql:
    """A piece of SQL in a PL/SQL text: its tokens (white space included)."""

    def __init__(self, tokens):
        self.tokens = tokens
        self.binds = [t.text[1:].upper() for t in tokens if t.kind == "bind"]

    def names(self):
        return {t.upper for t in self.tokens if t.kind == "ident"}

    def text(self, variables, columns=frozenset()):
        """The SQL text with a placeholder for each variable that no column in scope hides."""
        out, sig = [], [i for i, t in enumerate(self.tokens) if t.kind not in ("ws", "comment")]
        values_list = _values_group(self.tokens, sig)
        for n, i in enumerate(sig):
            t = self.tokens[i]
            prev = self.tokens[sig[n - 1]].text if n else None
            nxt = self.tokens[sig[n + 1]].text if n + 1 < len(sig) else None
            hidden = t.upper in columns and not values_list[0] < i < values_list[1]
            if t.kind == "ident" and t.upper in variables and not hidden and prev != "." \
                    and nxt not in (".", "(", "=>"):
                out.append((i, ":" + VAR + t.upper))
        replaced = dict(out)
        return "".join(replaced.get(i, t.text) for i, t in enumerate(self.tokens)).strip()


def _values_group(tokens, sig):
    """Token indexes bounding the VALUES (...) list of an INSERT, else (0, 0)."""
    words = [tokens[i].upper for i in sig]
    if not words or words[0] != "INSERT" or "VALUES" not in words:
        return 0, 0
    k = words.index("VALUES") + 1
    depth = 0
    for j in range(k, len(sig)):
        depth += {"(": 1, ")": -1}.get(tokens[sig[j]].text, 0)
        if depth == 0:
            return sig[k], sig[j]
    return sig[k], len(tokens)


class Statement:
    """One statement other than a call: kind "assign", "sql", "into", "return" or "transaction"."""

    def __init__(self, kind, column, sql=None, target=None, targets=(), word=None):
        self.kind = kind
        self.column = column
        self.sql = sql
        self.target = target      # key of an assign's target
        self.targets = list(targets)  # keys of SELECT INTO
        self.word = word          # COMMIT or ROLLBACK


class If:
    """IF ... END IF: (condition, statements) in order, then the ELSE statements."""
    kind = "if"

    def __init__(self, column, branches, otherwise):
        self.column = column
        self.branches = branches  # [(Sql, [statements])]
        self.otherwise = otherwise


class Declaration:
    def __init__(self, name, type_, default):
        self.name = name
        self.type = type_
        self.default = default    # Sql or None


class Block:
    def __init__(self, declarations, statements, names, variables):
        self.declarations = declarations
        self.statements = statements  # Call and Statement objects
        self.names = names        # bind names in position order
        self.variables = variables  # names of the parameters and variables

    def directions(self):
        out = {n: 0 for n in self.names}

        def mark(key, mode):
            if key in out:
                out[key] |= mode

        def read(sql):
            for name in sql.binds if sql is not None else ():
                mark(name, 0x20)

        def walk(statements):
            for s in statements:
                if isinstance(s, If):
                    for condition, body in s.branches:
                        read(condition)
                        walk(body)
                    walk(s.otherwise)
                    continue
                if isinstance(s, Call):
                    if s.target:
                        mark(s.target, 0x10)
                    for param, mode in s.params:
                        kind, value = s.args.get(param, ("value", None))
                        if kind == "bind":
                            mark(value, mode)
                        elif kind == "expr":
                            read(value)
                    continue
                read(s.sql)
                for key in [s.target] + s.targets:
                    mark(key, 0x10)

        for d in self.declarations:
            read(d.default)
        walk(self.statements)
        return [out[n] or 0x20 for n in self.names]


class Tokens:
    """The significant tokens of a text, each with its column, and a position."""

    def __init__(self, text):
        self.text = text
        self.all = sqlxlate.tokenize(text)
        self.sig, self.columns = [], []
        offset = 0
        for i, t in enumerate(self.all):
            if t.kind not in ("ws", "comment"):
                self.sig.append(i)
                self.columns.append(offset + 1)
            offset += len(t.text)
        self.pos = 0

    def peek(self, k=0):
        i = self.pos + k
        return self.all[self.sig[i]] if 0 <= i < len(self.sig) else None

    def word(self, k=0):
        t = self.peek(k)
        return t.upper if t is not None else None

    def column(self, k=0):
        i = self.pos + k
        return self.columns[i] if i < len(self.columns) else len(self.text)

    def fail(self, k=0):
        t = self.peek(k)
        return pls_error(103, t.text if t else "end-of-file", self.column(k))

    def take(self, *expected):
        t = self.peek()
        if t is None or (expected and t.upper not in expected):
            raise self.fail()
        self.pos += 1
        return t

    def accept(self, *words):
        return self.take() if self.word() in words else None

    def end_of(self, stops=(";",)):
        """The position of the next of `stops` outside parentheses (or the end)."""
        depth, k = 0, self.pos
        while k < len(self.sig):
            text = self.all[self.sig[k]].text
            if depth == 0 and (text in stops or self.all[self.sig[k]].upper in stops):
                return k
            depth += {"(": 1, ")": -1}.get(text, 0)
            if depth < 0:
                return k
            k += 1
        return k

    def sql(self, end):
        """The tokens from the position up to `end` as an `Sql` piece; moves to `end`."""
        first = self.sig[self.pos] if self.pos < len(self.sig) else len(self.all)
        last = self.sig[end] if end < len(self.sig) else len(self.all)
        self.pos = end
        return Sql(self.all[first:last])


class _Compiler:
    def __init__(self, text, resolve, schemas, variables=(), in_routine=False, own=None):
        self.t = Tokens(text)
        self.resolve = resolve
        self.schemas = schemas
        self.variables = {v.upper() for v in variables}
        self.in_routine = in_routine
        self.own = own or {}      # parts -> routine: the routine being created, for its own calls
        self.names = []

    def key(self, token):
        """The key of a placeholder or declared variable used as a value or target."""
        if token.kind == "bind":
            if self.in_routine:
                raise pls_error(49, token.text, self.t.column(-1))
            name = token.text[1:].upper()
            if name not in self.names:
                self.names.append(name)
            return name
        name = token_name(token) if token.kind in ("ident", "qident") else None
        if name not in self.variables:
            raise pls_error(201, token.text, self.t.column(-1))
        return VAR + name

    def register(self, end):
        """Bind positions for the placeholders of the tokens up to `end`, in text order."""
        for k in range(self.t.pos, end):
            token = self.t.all[self.t.sig[k]]
            if token.kind == "bind":
                if self.in_routine:
                    raise pls_error(49, token.text, self.t.columns[k])
                self.key(token)

    def declarations(self, stop):
        out = []
        while self.t.word() not in (stop, None):
            column = self.t.column()
            name = self.t.take()
            if name.kind not in ("ident", "qident"):
                raise pls_error(103, name.text, column)
            words = []
            while self.t.word() not in (":=", "DEFAULT", "NOT", ";", None):
                words.append(self.t.take().text)
            type_ = declared_type(words, column)
            if type_.name in SIZED and type_.size is None:
                raise pls_error(215, "", column)
            if self.t.accept("NOT"):
                self.t.take("NULL")
            default = None
            if self.t.accept(":=", "DEFAULT"):
                end = self.t.end_of()
                self.register(end)
                default = self.t.sql(end)
            self.t.take(";")
            var = token_name(name)
            self.variables.add(var)
            out.append(Declaration(var, type_, default))
        return out

    def statements(self):
        out = self.branch()
        self.t.take("END")
        return out

    def branch(self):
        """Statements up to the END, ELSIF or ELSE that ends them (not taken)."""
        out = []
        while self.t.peek() is not None and self.t.word() not in ("END", "ELSIF", "ELSE"):
            statement = self.statement()
            if statement is not None:
                out.append(statement)
        return out

    def if_statement(self, column):
        t = self.t
        branches, otherwise = [], []
        while t.accept("IF", "ELSIF"):
            then = t.end_of(("THEN",))
            if then >= len(t.sig):
                raise pls_error(103, "end-of-file", len(t.text))
            self.register(then)
            condition = t.sql(then)
            t.take("THEN")
            branches.append((condition, self.branch()))
        if t.accept("ELSE"):
            otherwise = self.branch()
        t.take("END")
        t.take("IF")
        t.take(";")
        return If(column, branches, otherwise)

    def statement(self):
        t, column = self.t, self.t.column()
        end = t.end_of()
        if end >= len(t.sig):
            raise pls_error(103, "end-of-file", len(t.text))
        self.register(end)
        word = t.word()
        if word == "IF":
            return self.if_statement(column)
        if word == "NULL":
            t.take()
            t.take(";")
            return None
        if word in ("COMMIT", "ROLLBACK"):
            t.take()
            t.accept("WORK")
            t.take(";")
            return Statement("transaction", column, word=word)
        if word == "RETURN":
            t.take()
            sql = t.sql(end) if t.pos < end else None
            t.take(";")
            return Statement("return", column, sql=sql)
        if word in ("INSERT", "UPDATE", "DELETE", "MERGE"):
            sql = t.sql(end)
            t.take(";")
            return Statement("sql", column, sql=sql)
        if word == "SELECT":
            return self.select_into(end, column)
        target = None
        if t.peek(1) is not None and t.peek(1).text == ":=":
            target = self.key(t.take())
            t.take()
            column = t.column()
            if not self.is_call(end):
                sql = t.sql(end)
                t.take(";")
                return Statement("assign", column, sql=sql, target=target)
        return self.call(target, column)

    def select_into(self, end, column):
        t = self.t
        into = t.end_of(("INTO",))
        if into >= end:
            raise pls_error(428, "", column)
        head = t.sql(into)
        t.take("INTO")
        targets = [self.key(t.take())]
        while t.accept(","):
            targets.append(self.key(t.take()))
        if t.word() != "FROM":
            raise t.fail()
        rest = t.sql(end)
        t.take(";")
        return Statement("into", column, sql=Sql(head.tokens + [sqlxlate.Token("ws", " ")] + rest.tokens),
                         targets=targets)

    def is_call(self, end):
        """Is the text up to `end` one call "name[.name...][(...)]" of a routine (or of a name that
        is no function of SQL, which the call then reports)?"""
        t, k = self.t, 0
        parts = []
        while True:
            token = t.peek(k)
            if token is None or token.kind not in ("ident", "qident"):
                return False
            parts.append(token.upper)
            k += 1
            if t.word(k) != ".":
                break
            k += 1
        if t.word(k) == "(":
            depth = 0
            while t.pos + k < end:
                depth += {"(": 1, ")": -1}.get(t.peek(k).text, 0)
                k += 1
                if depth == 0:
                    break
        if t.pos + k != end:
            return False
        if len(parts) == 1 and parts[0] in self.variables:
            return False
        known = self._routine(parts) is not None or ".".join(parts[-2:]) in LOB_CALLS
        return known or len(parts) > 1 or parts[0] not in SQL_NAMES

    def _routine(self, parts):
        return self.own.get(tuple(parts)) or self.resolve(parts)

    def call(self, target, column):
        t = self.t
        parts = [t.take().text.upper()]
        while t.word() == ".":
            t.take()
            parts.append(t.take().text.upper())
        raw_args = []
        if t.word() == "(":
            t.take()
            while t.peek() is not None and t.word() != ")":
                label = None
                if t.peek(1) is not None and t.peek(1).text == "=>":
                    named = t.take().text
                    # A quoted name is exact; any other is upper-cased.
                    label = named[1:-1].replace('""', '"') if named.startswith('"') else named.upper()
                    t.take()
                raw_args.append((label, self.argument()))
                if t.word() == ",":
                    t.take()
            t.take(")")
        t.take(";")
        return _resolve(parts, target, raw_args, self._routine, self.schemas, column)

    def argument(self):
        t = self.t
        end = t.end_of((",", ")"))
        if end == t.pos:
            raise t.fail()
        if end == t.pos + 1:
            token = t.take()
            if token.kind == "bind":
                return "bind", self.key(token)
            if token.kind == "number":
                return "value", int(token.text) if token.text.isdigit() else float(token.text)
            if token.kind == "string":
                return "value", token.text[1:-1].replace("''", "'") or None
            if token.upper == "NULL":
                return "value", None
            if token.kind in ("ident", "qident"):
                return "var", self.key(token)
            raise pls_error(103, token.text, t.column(-1))
        return "expr", t.sql(end)


def declared_type(words, column):
    """The `ArgumentType` of the type words of a declaration; PLS-00201 for a type that is none."""
    spelled = re.sub(r"\s*([(),])\s*", r"\1", " ".join(words))
    try:
        return ArgumentType(spelled, "declaration")
    except ValueError:
        raise pls_error(201 if words else 103, spelled or ";", column) from None


def compile_block(text, resolve, schemas):
    """The `Block` of an anonymous block; raises OraError as the server's compiler does.

    `resolve(parts)` gives the routine of a called name or None; `schemas` are the schema
    names (dropped from the name the errors show)."""
    c = _Compiler(text, resolve, schemas)
    declarations = []
    if c.t.accept("DECLARE"):
        declarations = c.declarations("BEGIN")
    c.t.take("BEGIN")
    return _finish(c, declarations, c.statements())


def compile_body(text, variables, resolve, schemas, own=None):
    """The `Block` of a routine's body: `text` starts after its IS or AS; `variables` are its
    parameters; `own` maps the routine's own names to it (a routine may call itself)."""
    c = _Compiler(text, resolve, schemas, variables, True, own)
    declarations = c.declarations("BEGIN")
    c.t.take("BEGIN")
    statements = c.statements()
    if c.t.peek() is not None and c.t.peek().kind in ("ident", "qident"):
        c.t.take()
    return _finish(c, declarations, statements)


def _finish(c, declarations, statements):
    if c.t.peek() is not None:
        c.t.take(";")
    if c.t.peek() is not None:
        raise c.t.fail()
    return Block(declarations, statements, c.names, c.variables)


def _resolve(parts, target, raw_args, resolve, schemas, column):
    shown = ".".join(parts[1:] if len(parts) > 1 and parts[0] in schemas else parts)
    lob = ".".join(parts[1:] if parts[0] == "SYS" else parts)
    if lob in LOB_CALLS:
        is_function, params = LOB_CALLS[lob]
        return _fit(lob, target, raw_args, params, is_function, column)
    routine = resolve(parts)
    if routine is None:
        raise pls_error(201, shown, column)
    if getattr(routine, "invalid", False):
        raise pls_error(905, "%s.%s" % (routine.owner, routine.name), column)
    failures = []
    for proc in sorted(routine.overloads, key=lambda p: p.is_function != (target is not None)):
        try:
            call = _fit(shown, target, raw_args, proc.args, proc.is_function, column,
                        proc.defaults)
        except OraError as exc:
            failures.append(exc)
            continue
        call.routine, call.procedure = routine, proc
        return call
    # The arguments fit a declaration of the other kind (PLS-00221/222), or none (PLS-00306).
    raise next((f for f in failures if "PLS-0022" in f.text), failures[0])


def _fit(name, target, raw_args, params, is_function, column, defaults=None):
    """The call with its arguments given to `params`; raises PLS-00306/103/221/222.

    An argument left out takes its default (`defaults`); one without a default is PLS-00306.
    """
    defaults = defaults or {}
    if len(raw_args) > len(params):
        raise pls_error(306, name, column)
    args = {}
    for i, (label, arg) in enumerate(raw_args):
        param = label or params[i][0]
        if param not in dict(params) or param in args:
            raise pls_error(306, name, column)
        if dict(params)[param] & 0x10 and arg[0] not in ("bind", "var"):
            raise pls_error(103, "literal for out parameter %s" % param, column)
        args[param] = arg
    for param, _mode in params:
        if param not in args:
            if param not in defaults:
                raise pls_error(306, name, column)
            args[param] = ("value", defaults[param])
    if is_function and target is None:
        raise pls_error(221, name, column)
    if not is_function and target is not None:
        raise pls_error(222, name, column)
    return Call(name, target, args, params, is_function, column)


def check_bind_count(block, count):
    if count < len(block.names):
        raise OraError(1008)
    if count > len(block.names):
        raise OraError(1006)
