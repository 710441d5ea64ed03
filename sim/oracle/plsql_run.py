"""Running compiled PL/SQL (`plsql`): blocks, their calls, and the bodies of created routines.

`run_block(block, values, calls)` runs an anonymous block: `values` maps
placeholder names to the in-values and receives the out-values. `calls` is
the session's `statements.StatementCalls` (its database, LOBs and cursors).
Variables live among the values under their `plsql.VAR` key.

A call of a configured routine runs its "statements", then its "out" and
"cursors" queries and its "returns" query (`scenario`), with the arguments
as binds by name and the owner's names and rights. A call of a created
routine runs its body with its parameters as variables, with the owner's
names and rights; out parameters take the variables' last values, a
function the value of its RETURN (ORA-06503 without one). Calls nest at most
50 deep (ORA-00036).

Run-time errors: ORA-01403 for a SELECT INTO without a row, ORA-01422 for
one with more than one, PLS-00394 for an INTO list that does not fit the
select list, the SQL errors of the statements. Returns the final status
error of the block (ORA-01403 of dbms_lob.read), or None.
"""

from errors import OraError, pls_error
from plsql import LOB_CALLS, VAR

MAX_DEPTH = 50


class Return(Exception):
    def __init__(self, value):
        super().__init__("RETURN")
        self.value = value


def run_block(block, values, calls):
    try:
        return _Run(calls, None, 0).block(block, values)
    except Return:
        return None


class _Run:
    """The statements of one block or routine body, with the names and rights of `definer`
    (None: the session's)."""

    def __init__(self, calls, definer, depth):
        self.calls = calls
        self.definer = definer
        self.depth = depth

    def block(self, block, env):
        for d in block.declarations:
            env[VAR + d.name] = self.value(d.default, env, block) if d.default else None
        return self.run(block.statements, env, block)

    def run(self, statements, env, block):
        final = None
        for s in statements:
            status = self.call(s, env, block) if s.kind == "call" else self.statement(s, env, block)
            final = status or final
        return final

    def holds(self, condition, env, block):
        """Whether a condition is true (NULL is not)."""
        text = condition.text(block.variables & condition.names())
        return self.rows("SELECT CASE WHEN %s THEN 1 ELSE 0 END FROM DUAL" % text, env)[0][0] == 1

    # SQL of the statements.

    def text(self, sql, block):
        """The SQL text of a statement, its variables as placeholders where no column hides them."""
        variables = block.variables & sql.names()
        if not variables:
            return sql.text(())
        return sql.text(variables, self.calls.db().statement_columns(sql.tokens, self.definer))

    def execute(self, text, env):
        db = self.calls.db()
        tr = db.translate(text, definer=self.definer)
        return db.execute(tr, [env.get(n) for n in tr.binds])

    def rows(self, text, env):
        result = self.execute(text, env)
        keep = [k for k, name in enumerate(result.names) if name != "SIM_HIDDEN_ROWID"]
        return [[row[k] for k in keep] for row in result.rows]

    def value(self, sql, env, block):
        """The value of a SQL expression."""
        return self.rows("SELECT %s FROM DUAL" % sql.text(block.variables & sql.names()), env)[0][0]

    def statement(self, s, env, block):
        if s.kind == "if":
            for condition, body in s.branches:
                if self.holds(condition, env, block):
                    return self.run(body, env, block)
            return self.run(s.otherwise, env, block)
        if s.kind == "assign":
            env[s.target] = self.value(s.sql, env, block)
        elif s.kind == "sql":
            self.execute(self.text(s.sql, block), env)
        elif s.kind == "into":
            rows = self.rows(self.text(s.sql, block), env)
            if not rows:
                raise OraError(1403)
            if len(rows) > 1:
                raise OraError(1422)
            if len(rows[0]) != len(s.targets):
                raise pls_error(394, "", s.column)
            for key, v in zip(s.targets, rows[0]):
                env[key] = v
        elif s.kind == "return":
            raise Return(self.value(s.sql, env, block) if s.sql is not None else None)
        elif s.word == "COMMIT":
            self.calls.db().commit()
        else:
            self.calls.db().rollback()
        return None

    # Calls.

    def call(self, call, env, block):
        args = {}
        for param, _mode in call.params:
            kind, v = call.args[param]
            args[param] = env.get(v) if kind in ("bind", "var") else \
                self.value(v, env, block) if kind == "expr" else v
        if call.name in LOB_CALLS:
            outs, result, status = lob_call(self.calls, call.name, args)
        elif getattr(call.procedure, "created", False):
            outs, result, status = self.created(call, args)
        else:
            outs, result, status = configured(self.calls, call, args)
        for param, mode in call.params:
            kind, v = call.args[param]
            if mode & 0x10 and kind in ("bind", "var") and param in outs:
                env[v] = outs[param]
        if call.target:
            env[call.target] = result
        return status

    def created(self, call, args):
        if self.depth >= MAX_DEPTH:
            raise OraError(36)
        proc, owner = call.procedure, call.routine.owner
        db = self.calls.db()
        body = proc.body(db.routine_resolver(owner), db.context.users)
        env = {VAR + name: args.get(name) for name, _mode in proc.args}
        try:
            _Run(self.calls, owner, self.depth + 1).block(body, env)
        except Return as done:
            result = done.value
        else:
            if proc.is_function:
                raise OraError(6503)
            result = None
        outs = {name: env.get(VAR + name) for name, mode in proc.args if mode & 0x10}
        return outs, result, None


def lob_call(calls, name, args):
    lobs = calls.lobs()
    loc = args.get("FILE_LOC") or args.get("LOB_LOC")
    if not isinstance(loc, bytes):
        raise OraError(22275, text="ORA-22275: invalid LOB locator specified")
    op = name.split(".")[1]
    if op == "FILECLOSE":
        lobs.file_close(loc)
        return {"FILE_LOC": loc}, None, None
    if op == "FILEOPEN":
        lobs.file_open(loc)
        return {"FILE_LOC": loc}, None, None
    if op == "FILEEXISTS":
        return {}, lobs.file_exists(loc), None
    if op == "GETLENGTH":
        return {}, lobs.length(loc), None
    amount = None if args["AMOUNT"] is None else int(args["AMOUNT"])
    offset = None if args["OFFSET"] is None else int(args["OFFSET"])
    if op == "READ":
        count, data = lobs.read(loc, amount, offset)
        return {"AMOUNT": count, "BUFFER": data}, None, None if count else OraError(1403)
    lobs.write(loc, amount, offset, args["BUFFER"])
    return {"LOB_LOC": loc}, None, None


def configured(calls, call, args):
    """A call of a routine of the config."""
    proc = call.procedure
    db = calls.db()

    def query(text):
        tr = db.translate(text, definer=call.routine.owner)
        missing = [n for n in tr.binds if n not in args]
        if missing:
            raise OraError(6550, 1, "PLS-00201: identifier '%s' must be declared" % missing[0])
        return tr, [args[n] for n in tr.binds]

    for text in proc.statements:
        db.execute(*query(text))
    outs = {}
    for arg, text in proc.out.items():
        rows = db.execute(*query(text)).rows
        outs[arg] = rows[0][0] if rows else None
    for arg, text in proc.cursors.items():
        cursor = calls.cursors.open()
        if text is None:
            cursor.unopened_ref = True
        else:
            tr, params = query(text)
            cursor.parse(text.encode("latin-1"), tr)
            cursor.set_result(db.execute(tr, params))
        outs[arg] = cursor.number
    result = None
    if proc.returns:
        rows = db.execute(*query(proc.returns)).rows
        result = rows[0][0] if rows else None
    return outs, result, None
