"""Test scenarios from the config: per-SQL behaviour, PL/SQL procedures, BFILE files.

"sql_scenarios": a list of objects, each matching one exact SQL text as the
client sends it ("sql"), with any of:
- "error": an Oracle error number, answered in place of running the text
  (with "text", or the simulator's own text for that number); 24344 is the
  success-with-compilation-error status, not an error;
- "times": how many executions the error applies to (default: all);
- "delay": seconds the execution takes (a break can interrupt it);
- "split_packets": the split policy for the replies to this statement.

"procedures": name -> {"args": [[name, "in" | "out" | "in out"], ...],
"returns": SQL query giving a function's result, "out": {arg: SQL query},
"cursors": {arg: SQL query or null for a cursor that is never opened},
"statements": [SQL, ...] run first}. The queries see the procedure's
arguments as binds by name (":A").

"bfiles": "DIRECTORY/file name" -> file contents (text, ISO 8859-1).
"""

import threading

from split import SplitPolicy

SCENARIO_KEYS = {"sql", "error", "text", "times", "delay", "split_packets"}
PROCEDURE_KEYS = {"args", "returns", "out", "cursors", "statements"}
MODES = {"in": 0x20, "out": 0x10, "in out": 0x30}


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


class Procedure:
    def __init__(self, name, entry):
        unknown = set(entry) - PROCEDURE_KEYS
        if unknown:
            raise ValueError("procedure %s: unknown keys %s" % (name, ", ".join(sorted(unknown))))
        self.name = name.upper()
        self.args = []
        for arg in entry.get("args", []):
            if not (isinstance(arg, list) and len(arg) == 2 and arg[1] in MODES):
                raise ValueError("procedure %s: args are [name, \"in\"|\"out\"|\"in out\"]" % name)
            self.args.append((arg[0].upper(), MODES[arg[1]]))
        self.returns = entry.get("returns")
        self.out = {k.upper(): v for k, v in entry.get("out", {}).items()}
        self.cursors = {k.upper(): v for k, v in entry.get("cursors", {}).items()}
        self.statements = list(entry.get("statements", []))
        names = {a for a, _ in self.args}
        for key in list(self.out) + list(self.cursors):
            if key not in names:
                raise ValueError("procedure %s: %s is not an argument" % (name, key))

    @property
    def is_function(self):
        return self.returns is not None


class Scenarios:
    def __init__(self, config):
        self.by_sql = {}
        for entry in config.sql_scenarios:
            s = Scenario(entry)
            self.by_sql[s.sql] = s
        self.procedures = {n.upper(): Procedure(n, e) for n, e in config.procedures.items()}
        self.bfiles = {bfile_key(*k.split("/", 1)): str(v).encode("latin-1")
                       for k, v in config.bfiles.items() if "/" in k}
        if len(self.bfiles) != len(config.bfiles):
            raise ValueError("bfiles keys are \"DIRECTORY/file name\"")

    def for_sql(self, text):
        return self.by_sql.get(text)


def bfile_key(directory, name):
    """Directory names are upper-case (unquoted identifiers); file names keep their case."""
    return "%s/%s" % (directory.upper(), name)
