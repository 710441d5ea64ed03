"""Test scenarios from the config: per-SQL behaviour, PL/SQL routines, BFILE files.

"sql_scenarios": a list of objects, each matching one exact SQL text as the
client sends it ("sql"), with any of:
- "error": an Oracle error number, answered in place of running the text
  (with "text", or the simulator's own text for that number); 24344 is the
  success-with-compilation-error status, not an error;
- "times": how many executions the error applies to (default: all);
- "delay": seconds the execution takes (a break can interrupt it);
- "split_packets": the split policy for the replies to this statement.

"procedures": name -> a declaration, or a list of declarations (the
overloads of a package member). The name is "NAME", "OWNER.NAME",
"PACKAGE.NAME" or "OWNER.PACKAGE.NAME": a first part that names a schema
(a configured or external user, SYS, SYSTEM) is the owner, otherwise the
owner is the default schema (`Config.default_schema`). A declaration is
{"args": [[name, "in" | "out" | "in out", type], ...] (the type is optional,
VARCHAR2 by default), "returns": SQL query giving a function's result,
"return_type": the function's type (VARCHAR2 by default), "out": {arg: SQL
query}, "cursors": {arg: SQL query or null for a cursor that is never
opened}, "statements": [SQL, ...] run first, "defaults": {arg: value} for the in
arguments a call may leave out}. The queries see the routine's
arguments as binds by name (":A") and run with the owner's names and rights.
Types: VARCHAR2, CHAR, RAW (each with an optional "(n)"), NUMBER (with an
optional "(p)" or "(p,s)"), INTEGER, FLOAT, DATE, LONG, LONG RAW, CLOB, BLOB,
BFILE, ROWID, BINARY_INTEGER, BOOLEAN and REF CURSOR.

"bfiles": "DIRECTORY/file name" -> file contents (text, ISO 8859-1).
"""

import re
import threading

from split import SplitPolicy

SCENARIO_KEYS = {"sql", "error", "text", "times", "delay", "split_packets"}
PROCEDURE_KEYS = {"args", "returns", "return_type", "out", "cursors", "statements", "defaults"}
MODES = {"in": 0x20, "out": 0x10, "in out": 0x30}
ARGUMENT_TYPE = re.compile(r"^(VARCHAR2|CHAR|RAW|NUMBER|INTEGER|FLOAT|DATE|LONG|LONG RAW|CLOB|BLOB|"
                           r"BFILE|ROWID|BINARY_INTEGER|BOOLEAN|REF CURSOR)"
                           r"(?:\((\d+)(?:,(-?\d+))?\))?$")
SIZED = {"VARCHAR2": 1, "CHAR": 1, "RAW": 1, "NUMBER": 2}


class Scenario:
    def __init__(self, entry):
        unknown = set(entry) - SCENARIO_KEYS
        if unknown or "sql" not in entry:
            raise ValueError("sql_scenarios entries need \"sql\" and take only %s"
                             % ", ".join(sorted(SCENARIO_KEYS)))
        self.sql = entry["sql"]
        self.error = entry.get("error")
        if self.error is not None and (not isinstance(self.error, int) or not 0 < self.error < 65536):
            raise ValueError("scenario error must be an Oracle error number")
        self.text = entry.get("text")
        self.times = entry.get("times")
        self.delay = float(entry.get("delay", 0))
        split = entry.get("split_packets")
        self.split = SplitPolicy.from_config(split) if split is not None else None
        self._lock = threading.Lock()

    def take_error(self):
        """The error to answer with now (counting "times"), or None."""
        if self.error is None:
            return None
        with self._lock:
            if self.times is not None:
                if self.times <= 0:
                    return None
                self.times -= 1
        return self.error


class ArgumentType:
    """A declared argument type: its name and the optional size, precision and scale."""

    def __init__(self, text, where):
        spelled = re.sub(r"\s+", " ", str(text).strip().upper()).replace(" (", "(")
        spelled = re.sub(r"\s*,\s*", ",", spelled)
        m = ARGUMENT_TYPE.match(spelled)
        if not m or (m.group(2) and m.group(1) not in SIZED) \
                or (m.group(3) and m.group(1) != "NUMBER"):
            raise ValueError("%s: unknown argument type %r" % (where, text))
        self.name = m.group(1)
        self.size = int(m.group(2)) if m.group(2) else None
        self.scale = int(m.group(3)) if m.group(3) else None

    @property
    def is_cursor(self):
        return self.name == "REF CURSOR"


class Procedure:
    """One declaration: a standalone routine or one overload of a package member."""

    def __init__(self, name, entry):
        if not isinstance(entry, dict):
            raise ValueError("procedure %s: a declaration is an object" % name)
        unknown = set(entry) - PROCEDURE_KEYS
        if unknown:
            raise ValueError("procedure %s: unknown keys %s" % (name, ", ".join(sorted(unknown))))
        self.name = name.upper()
        self.args = []
        self.types = []
        for arg in entry.get("args", []):
            if not (isinstance(arg, list) and len(arg) in (2, 3) and arg[1] in MODES):
                raise ValueError("procedure %s: args are [name, \"in\"|\"out\"|\"in out\"(, type)]"
                                 % name)
            self.args.append((arg[0].upper(), MODES[arg[1]]))
            self.types.append(ArgumentType(arg[2] if len(arg) == 3 else "VARCHAR2",
                                           "procedure %s" % name))
        self.returns = entry.get("returns")
        if "return_type" in entry and self.returns is None:
            raise ValueError("procedure %s: return_type without returns" % name)
        self.return_type = ArgumentType(entry.get("return_type", "VARCHAR2"), "procedure %s" % name)
        self.out = {k.upper(): v for k, v in entry.get("out", {}).items()}
        self.cursors = {k.upper(): v for k, v in entry.get("cursors", {}).items()}
        self.statements = list(entry.get("statements", []))
        self.defaults = {k.upper(): v for k, v in entry.get("defaults", {}).items()}
        names = {a for a, _ in self.args}
        if len(names) != len(self.args):
            raise ValueError("procedure %s: an argument name is used twice" % name)
        for key in list(self.out) + list(self.cursors) + list(self.defaults):
            if key not in names:
                raise ValueError("procedure %s: %s is not an argument" % (name, key))

    @property
    def is_function(self):
        return self.returns is not None


class Routine:
    """A configured routine: owner, package (or None), name and its declarations."""

    def __init__(self, owner, package, name, overloads):
        self.owner = owner
        self.package = package
        self.name = name
        self.overloads = overloads

    @property
    def key(self):
        return (self.owner, self.package, self.name)


def parse_routine_name(name, schemas, default_schema):
    """(owner, package or None, name) of a configured routine name."""
    parts = [p.strip().upper() for p in str(name).split(".")]
    if not all(re.match(r"^[A-Z][A-Z0-9_$#]*$", p) for p in parts) or len(parts) > 3:
        raise ValueError("procedure name %r is not NAME, OWNER.NAME, PACKAGE.NAME or "
                         "OWNER.PACKAGE.NAME" % name)
    if len(parts) == 3:
        if parts[0] not in schemas:
            raise ValueError("procedure %s: %s is not a schema" % (name, parts[0]))
        return parts[0], parts[1], parts[2]
    if len(parts) == 2:
        if parts[0] in schemas:
            return parts[0], None, parts[1]
        return default_schema, parts[0], parts[1]
    return default_schema, None, parts[0]


class Scenarios:
    def __init__(self, config):
        self.by_sql = {}
        for entry in config.sql_scenarios:
            s = Scenario(entry)
            self.by_sql[s.sql] = s
        self.routines = {}
        schemas = config.schemas()
        for name, entry in config.procedures.items():
            owner, package, member = parse_routine_name(name, schemas, config.default_schema)
            entries = entry if isinstance(entry, list) else [entry]
            if not entries or (len(entries) > 1 and package is None):
                raise ValueError("procedure %s: only package members have overloads (a list)" % name)
            routine = Routine(owner, package, member, [Procedure(member, e) for e in entries])
            if routine.key in self.routines:
                raise ValueError("procedure %s is declared twice" % name)
            self.routines[routine.key] = routine
        standalone = {(r.owner, r.name) for r in self.routines.values() if r.package is None}
        clash = standalone & {(r.owner, r.package) for r in self.routines.values() if r.package}
        if clash:
            raise ValueError("%s.%s is both a package and a routine" % sorted(clash)[0])
        self.bfiles = {bfile_key(*k.split("/", 1)): str(v).encode("latin-1")
                       for k, v in config.bfiles.items() if "/" in k}
        if len(self.bfiles) != len(config.bfiles):
            raise ValueError("bfiles keys are \"DIRECTORY/file name\"")

    def for_sql(self, text):
        return self.by_sql.get(text)

    def packages(self):
        """(owner, package) of every configured package."""
        return sorted({(r.owner, r.package) for r in self.routines.values() if r.package})


def bfile_key(directory, name):
    """Directory names are upper-case (unquoted identifiers); file names keep their case."""
    return "%s/%s" % (directory.upper(), name)
