"""Scripted statements and fault rules from the config.

"statements": a list of objects, each answering the prepare of one SQL text:
- "sql": the exact text as the client sends it, or "sql_pattern": a regular
  expression the whole text must match (exact texts are tried first);
- "columns": the result columns (see coltypes.py for the type texts), or
  "params": the described parameters of an INSERT, UPDATE or DELETE;
- "rows": lists of values, one per column (see values.py for the forms);
- "rowids": the ROWID of each row (default 1, 2, ...); with "by_rowid": true
  an open's first parameter (an INTEGER) selects the rows with that ROWID;
- "type": the statement type of the describe (default from the first word:
  SELECT 1, UPDATE 3, DELETE 4, INSERT 5, UPDATE/DELETE ... WHERE CURRENT OF
  6/7, anything else 0); "cost": the estimated cost (default 1);
- "rowcount": the rows an execute affects (default 0);
- "error": {"sqlcode", "isam", "position", "text"} answers the prepare with
  that error instead; "times" limits it to that many prepares.

"faults": a list of rules, the first matching one applied to a reply:
- "step": the request it applies to: login, probe, prepare, open, execute,
  fetch, scroll, close, release, blob, begin, commit, rollback, log off,
  xa_open, xa_close, xa_start, xa_end, xa_prepare, xa_commit, xa_rollback,
  xa_recover, routine lookup, routine call, lob read, lob write;
- "sql": only requests on a statement prepared from this exact text;
- "skip": matching requests to let pass first (default 0); "times": how
  often the rule applies (default always); both counted over the whole run;
- actions: "error" {"sqlcode", "isam", "position", "text"} answers with that
  error instead of carrying the request out (for login: the status);
  "delay" seconds before the reply, with "interruptible" true a delay that the
  client's cancel request ends (the reply is then -213); "split" a split policy
  for the reply;
  "drop_after" N: the connection is closed after N bytes of the reply.
"""

import re
import threading

import replies
from coltypes import ClientLayout, column_from_spec
from faults import SplitPolicy
from values import LargeValues, TupleEncoder

PROBE_SQL = b"select 1::smallfloat from informix.systables"
PROBE = {"sql": PROBE_SQL.decode(), "columns": [{"name": "(constant)", "type": "SMALLFLOAT"}],
         "rows": [[1.0]]}

STATEMENT_KEYS = {"sql", "sql_pattern", "columns", "params", "rows", "rowids", "by_rowid", "type",
                  "cost", "rowcount", "error", "times"}
FAULT_KEYS = {"step", "sql", "skip", "times", "error", "delay", "interruptible", "split", "drop_after"}
STEPS = {"login", "probe", "prepare", "open", "execute", "fetch", "scroll", "close", "release", "blob",
         "begin", "commit", "rollback", "log off", "xa_open", "xa_close", "xa_start", "xa_end",
         "xa_prepare", "xa_commit", "xa_rollback", "xa_recover", "routine lookup", "routine call",
         "lob read", "lob write"}
ERROR_KEYS = {"sqlcode", "isam", "position", "text"}


class ScriptedError:
    def __init__(self, entry, where):
        if not isinstance(entry, dict) or "sqlcode" not in entry or set(entry) - ERROR_KEYS:
            raise ValueError("%s: error is {\"sqlcode\", \"isam\", \"position\", \"text\"}" % where)
        self.sqlcode = _short(entry["sqlcode"], where + " sqlcode")
        if self.sqlcode in replies.RESERVED_CODES:
            raise ValueError("%s: sqlcode %d is read specially by the client" % (where, self.sqlcode))
        self.isam = _short(entry.get("isam", 0), where + " isam")
        self.position = _short(entry.get("position", 0), where + " position")
        self.text = str(entry.get("text", "")).encode("latin-1")
        if len(self.text) > 4000:
            raise ValueError("%s: error text longer than 4000 bytes" % where)

    def reply(self):
        return replies.error(self.sqlcode, self.isam, self.position, self.text)


def _short(value, what):
    if not isinstance(value, int) or isinstance(value, bool) or not -32768 <= value <= 32767:
        raise ValueError("%s must be a 16-bit integer" % what)
    return value


def _count(entry, key, where):
    value = entry.get(key)
    if value is not None and (not isinstance(value, int) or isinstance(value, bool) or value < 0):
        raise ValueError("%s: %s must be a count" % (where, key))
    return value


class Counter:
    """"skip" and "times" of a rule, counted over the run."""

    def __init__(self, skip, times):
        self.skip = skip or 0
        self.times = times
        self._lock = threading.Lock()

    def take(self):
        with self._lock:
            if self.skip > 0:
                self.skip -= 1
                return False
            if self.times is not None:
                if self.times <= 0:
                    return False
                self.times -= 1
            return True


def statement_type(sql):
    """The default statement type of a text, from its first word."""
    words = re.findall(rb"[A-Za-z_]+", sql[:200])
    first = words[0].upper() if words else b""
    positioned = re.search(rb"\bWHERE\s+CURRENT\s+OF\b", sql, re.IGNORECASE) is not None
    if first == b"UPDATE":
        return 6 if positioned else 3
    if first == b"DELETE":
        return 7 if positioned else 4
    return {b"SELECT": 1, b"INSERT": 5}.get(first, 0)


class Script:
    def __init__(self, entry, float_order):
        if not isinstance(entry, dict) or set(entry) - STATEMENT_KEYS:
            raise ValueError("statements entries take only %s" % ", ".join(sorted(STATEMENT_KEYS)))
        if ("sql" in entry) == ("sql_pattern" in entry):
            raise ValueError("a statement needs exactly one of sql and sql_pattern")
        where = "statement %r" % entry.get("sql", entry.get("sql_pattern"))
        self.sql = entry["sql"].encode("latin-1") if "sql" in entry else None
        self.pattern = re.compile(entry["sql_pattern"].encode("latin-1"), re.DOTALL) \
            if "sql_pattern" in entry else None
        if "columns" in entry and "params" in entry:
            raise ValueError("%s: columns (a query) or params (described parameters), not both" % where)
        try:
            self.columns = [column_from_spec(c) for c in entry.get("columns", [])]
            self.params = [column_from_spec(c) for c in entry.get("params", [])]
        except ValueError as exc:
            raise ValueError("%s: %s" % (where, exc)) from None
        self.layout = ClientLayout(self.columns or self.params)
        self.rows = list(entry.get("rows", []))
        if self.rows and not self.columns:
            raise ValueError("%s: rows need columns" % where)
        encoder = TupleEncoder(self.columns, self.layout, float_order, LargeValues())
        for row in self.rows:
            if not isinstance(row, list):
                raise ValueError("%s: every row is a list of values" % where)
            try:
                encoder.row(row)
            except ValueError as exc:
                raise ValueError("%s: %s" % (where, exc)) from None
        self.rowids = list(entry.get("rowids", range(1, len(self.rows) + 1)))
        if len(self.rowids) != len(self.rows) or not all(isinstance(x, int) for x in self.rowids):
            raise ValueError("%s: rowids needs one integer per row" % where)
        self.by_rowid = bool(entry.get("by_rowid", False))
        self.type = entry.get("type")
        if self.type is not None:
            _short(self.type, where + " type")
        self.cost = int(entry.get("cost", 1))
        self.rowcount = _count(entry, "rowcount", where) or 0
        self.error = ScriptedError(entry["error"], where) if "error" in entry else None
        self.error_count = Counter(0, _count(entry, "times", where))

    def matches(self, sql):
        if self.sql is not None:
            return self.sql == sql
        return self.pattern.fullmatch(sql) is not None

    def statement_type(self, sql):
        return self.type if self.type is not None else statement_type(sql)

    def take_error(self):
        if self.error is not None and self.error_count.take():
            return self.error
        return None


class Scripts:
    def __init__(self, entries, float_order):
        if not isinstance(entries, list):
            raise ValueError("statements is a list")
        self.scripts = [Script(e, float_order) for e in entries]
        if not any(s.sql == PROBE_SQL for s in self.scripts):
            self.scripts.append(Script(PROBE, float_order))

    def find(self, sql):
        for s in self.scripts:
            if s.sql is not None and s.matches(sql):
                return s
        for s in self.scripts:
            if s.pattern is not None and s.matches(sql):
                return s
        return None


class Fault:
    def __init__(self, entry):
        if not isinstance(entry, dict) or set(entry) - FAULT_KEYS or entry.get("step") not in STEPS:
            raise ValueError("faults entries need a step (%s) and take only %s"
                             % (", ".join(sorted(STEPS)), ", ".join(sorted(FAULT_KEYS))))
        where = "fault on %s" % entry["step"]
        self.step = entry["step"]
        self.sql = entry["sql"].encode("latin-1") if "sql" in entry else None
        self.counter = Counter(_count(entry, "skip", where), _count(entry, "times", where))
        self.error = ScriptedError(entry["error"], where) if "error" in entry else None
        if self.step == "login" and self.error is not None and self.error.sqlcode >= 0:
            raise ValueError("%s: a login status must be negative" % where)
        self.delay = float(entry.get("delay", 0))
        if self.delay < 0:
            raise ValueError("%s: delay must not be negative" % where)
        self.interruptible = entry.get("interruptible", False)
        if not isinstance(self.interruptible, bool):
            raise ValueError("%s: interruptible is true or false" % where)
        self.split = SplitPolicy.parse(entry["split"]) if "split" in entry else None
        self.drop_after = _count(entry, "drop_after", where)


class Faults:
    def __init__(self, entries):
        if not isinstance(entries, list):
            raise ValueError("faults is a list")
        self.rules = [Fault(e) for e in entries]

    def take(self, step, sql=None):
        """The rule that applies to this request now, or None."""
        for rule in self.rules:
            if rule.step == step and (rule.sql is None or rule.sql == sql) and rule.counter.take():
                return rule
        return None
