"""Anonymous PL/SQL blocks: compiling the calls, bind directions, running them.

Accepted blocks: BEGIN, then statements each ended by ";" (NULL, or a call
"[:target :=] name[(arguments)]" with positional or "name => value"
arguments that are placeholders, numbers, strings or NULL), then END and an
optional ";". Names are the configured routines, found as the session's
catalog resolves them (`SessionCatalog.resolve_routine`: owner, package,
synonyms, the EXECUTE right), and the dbms_lob calls. Of the overloads of a
package member, the first whose kind (function or procedure) and arguments
fit the call is taken. Placeholders with the same name share one bind
position; positions follow the first appearance of each name.

Errors, as the server compiles: an unknown name (or one the user may not
execute) is ORA-06550 with PLS-00201; a function called as a procedure
PLS-00221; a procedure called as a function PLS-00222; arguments that fit no
declaration PLS-00306 (when they fit one of the other kind, PLS-00221 or
PLS-00222); anything else PLS-00103. The column in the message is
where the call starts.

Directions: a target is out (0x10); an argument takes its parameter's mode:
in 0x20, out 0x10, in out 0x30; a name used in several places gets them all.
"""

from errors import OraError, pls_error
from sqlxlate import tokenize

LOB_CALLS = {  # name -> (is function, [(parameter, mode)])
    "DBMS_LOB.FILECLOSE": (False, [("FILE_LOC", 0x30)]),
    "DBMS_LOB.FILEEXISTS": (True, [("FILE_LOC", 0x20)]),
    "DBMS_LOB.FILEOPEN": (False, [("FILE_LOC", 0x30), ("OPEN_MODE", 0x20)]),
    "DBMS_LOB.GETLENGTH": (True, [("LOB_LOC", 0x20)]),
    "DBMS_LOB.READ": (False, [("LOB_LOC", 0x20), ("AMOUNT", 0x30), ("OFFSET", 0x20), ("BUFFER", 0x10)]),
    "DBMS_LOB.WRITE": (False, [("LOB_LOC", 0x30), ("AMOUNT", 0x20), ("OFFSET", 0x20), ("BUFFER", 0x20)]),
}


class Call:
    def __init__(self, name, target, args, params, is_function, column, routine=None, procedure=None):
        self.name = name
        self.target = target      # bind name or None
        self.args = args          # parameter name -> ("bind", name) | ("value", v)
        self.params = params      # [(parameter, mode)]
        self.is_function = is_function
        self.column = column
        self.routine = routine    # the configured `scenario.Routine`, None for dbms_lob
        self.procedure = procedure  # its declaration that the call uses


class Block:
    def __init__(self, calls, names):
        self.calls = calls
        self.names = names        # bind names in position order

    def directions(self):
        out = {n: 0 for n in self.names}
        for call in self.calls:
            if call.target:
                out[call.target] |= 0x10
            for param, mode in call.params:
                kind, value = call.args.get(param, ("value", None))
                if kind == "bind":
                    out[value] |= mode
        return [out[n] or 0x20 for n in self.names]


def compile_block(text, resolve, schemas):
    """The `Block` of a PL/SQL text; raises OraError as the server's compiler does.

    `resolve(parts)` gives the `scenario.Routine` of a called name or None;
    `schemas` are the schema names (dropped from the name the errors show)."""
    tokens = []
    offset = 0
    for t in tokenize(text):
        if t.kind not in ("ws", "comment"):
            tokens.append((t, offset + 1))
        offset += len(t.text)
    pos = [0]

    def peek(k=0):
        i = pos[0] + k
        return tokens[i][0] if i < len(tokens) else None

    def take(expected=None):
        t = peek()
        if t is None or (expected and t.upper != expected):
            column = tokens[pos[0]][1] if pos[0] < len(tokens) else len(text)
            raise pls_error(103, t.text if t else "end-of-file", column)
        pos[0] += 1
        return t

    names = []

    def bind_name(t):
        name = t.text[1:].upper()
        if name not in names:
            names.append(name)
        return name

    take("BEGIN")
    calls = []
    while peek() is not None and peek().upper != "END":
        column = tokens[pos[0]][1]
        if peek().upper == "NULL":
            take()
            take(";")
            continue
        target = None
        if peek().kind == "bind" and peek(1) is not None and peek(1).text == ":=":
            target = bind_name(take())
            take()
            column = tokens[pos[0]][1]
        parts = [take().text.upper()]
        while peek() is not None and peek().text == ".":
            take()
            parts.append(take().text.upper())
        raw_args = []
        if peek() is not None and peek().text == "(":
            take()
            while peek() is not None and peek().text != ")":
                label = None
                if peek() is not None and peek(1) is not None and peek(1).text == "=>":
                    named = take().text
                    # A quoted name is exact; any other is upper-cased.
                    label = named[1:-1].replace('""', '"') if named.startswith('"') else named.upper()
                    take()
                t = take()
                if t.kind == "bind":
                    arg = ("bind", bind_name(t))
                elif t.kind == "number":
                    arg = ("value", int(t.text) if t.text.isdigit() else float(t.text))
                elif t.kind == "string":
                    arg = ("value", t.text[1:-1].replace("''", "'") or None)
                elif t.upper == "NULL":
                    arg = ("value", None)
                else:
                    raise pls_error(103, t.text, tokens[pos[0] - 1][1])
                raw_args.append((label, arg))
                if peek() is not None and peek().text == ",":
                    take()
            take(")")
        take(";")
        calls.append(_resolve(parts, target, raw_args, resolve, schemas, column))
    take("END")
    if peek() is not None:
        take(";")
    if peek() is not None:
        raise pls_error(103, peek().text, tokens[pos[0]][1])
    return Block(calls, names)


def _resolve(parts, target, raw_args, resolve, schemas, column):
    shown = ".".join(parts[1:] if len(parts) > 1 and parts[0] in schemas else parts)
    lob = ".".join(parts[1:] if parts[0] == "SYS" else parts)
    if lob in LOB_CALLS:
        is_function, params = LOB_CALLS[lob]
        return _fit(lob, target, raw_args, params, is_function, column)
    routine = resolve(parts)
    if routine is None:
        raise pls_error(201, shown, column)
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
        if dict(params)[param] & 0x10 and arg[0] != "bind":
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


def run_block(block, values, runner):
    """Run the calls; `values` maps bind names to in-values and receives the out-values.

    `runner.lob_call(name, args)` and `runner.procedure(call, args)` run one
    call and return (out values by parameter, result, final status error or
    None). Returns the final status error (ORA-01403 from dbms_lob.read).
    """
    final = None
    for call in block.calls:
        args = {}
        for param, _mode in call.params:
            kind, v = call.args[param]
            args[param] = values.get(v) if kind == "bind" else v
        if call.name in LOB_CALLS:
            outs, result, status = runner.lob_call(call.name, args)
        else:
            outs, result, status = runner.procedure(call, args)
        for param, mode in call.params:
            kind, v = call.args[param]
            if mode & 0x10 and kind == "bind" and param in outs:
                values[v] = outs[param]
        if call.target:
            values[call.target] = result
        final = status or final
    return final


def check_bind_count(block, count):
    if count < len(block.names):
        raise OraError(1008)
    if count > len(block.names):
        raise OraError(1006)
