"""Simulator settings: defaults, the JSON config file and command-line overrides.

Unknown keys are rejected so that a typing error in a test's config shows up
at once. Users are given with either a "password" (test fixtures) or a
"verifier" (16 hex digits, the password hash under the configured
first-pass key), so a config need not hold a password in clear. A user's
"password_expires_days": N makes a successful password logon answer
ORA-28002 ("the password will expire within N days"), a warning after which
the session is logged on.

Every user, external user, SYS and SYSTEM is a schema. The default schema is
the first configured user other than SYS and SYSTEM (SYSTEM when there is
none): the seed script creates its objects there, and configured routines
without an owner belong to it.
"""

import json

import logon
from split import SplitPolicy

FIRST_REPLIES = ("redirect", "resend", "refuse", "accept")
THEN_REPLIES = ("accept", "refuse")
HANGUP_MODES = ("eof", "close")

DEFAULTS = {
    "sids": ["ORCL"],
    "check_sid": True,
    "first_reply": "redirect",
    "then_reply": "accept",
    "logon_denied_text": "ORA-01017: invalid username/password; logon denied",
    "refuse_reason": "(DESCRIPTION=(TMP=)(VSNNUM=135294976)(ERR=12564)"
                     "(ERROR_STACK=(ERROR=(CODE=12564)(EMFI=4))))",
    "unknown_sid_reason": "(DESCRIPTION=(TMP=)(VSNNUM=135294976)(ERR=12505)"
                          "(ERROR_STACK=(ERROR=(CODE=12505)(EMFI=4))))",
    "accept_sdu": 4086,
    "protocol_version": 6,
    "protocol_banner": "IBMPC/WIN_NT-8.1.0",
    "charset_id": 31,
    "version_banner": "Oracle8i Enterprise Edition Release 8.1.7.0.0 - Production",
    "version_number": 0x08107000,
    "hash_key": "0123456789ABCDEF",
    "users": [],
    "external_users": [],
    "split_packets": "whole",
    "split_stream": "whole",
    "watchdog_seconds": 0,
    "lock_wait_seconds": 2.0,
    "call_delays": {},
    "hangup": None,
    "answer_breaks": True,
    "sql_scenarios": [],
    "procedures": {},
    "bfiles": {},
}


FIXED_SCHEMAS = ("SYS", "SYSTEM")


class User:
    def __init__(self, name, verifier, expires_days=None):
        self.name = name
        self.verifier = verifier
        self.expires_days = expires_days


class Config:
    """Validated settings. Raises ValueError with the offending key."""

    def __init__(self, values):
        unknown = set(values) - set(DEFAULTS)
        if unknown:
            raise ValueError("unknown config keys: %s" % ", ".join(sorted(unknown)))
        v = dict(DEFAULTS, **values)
        self.sids = [str(s) for s in v["sids"]]
        self.check_sid = bool(v["check_sid"])
        self.first_reply = _choice(v, "first_reply", FIRST_REPLIES)
        self.then_reply = _choice(v, "then_reply", THEN_REPLIES)
        self.logon_denied_text = str(v["logon_denied_text"])
        self.refuse_reason = _text(v, "refuse_reason", 2035)
        self.unknown_sid_reason = _text(v, "unknown_sid_reason", 2035)
        self.accept_sdu = _int(v, "accept_sdu", 1, 0xFFFF)
        self.protocol_version = _int(v, "protocol_version", 1, 255)
        self.protocol_banner = _text(v, "protocol_banner", 1000)
        if b"\0" in self.protocol_banner:
            raise ValueError("protocol_banner must not contain NUL")
        self.charset_id = _int(v, "charset_id", 0, 0xFFFF)
        self.version_banner = _text(v, "version_banner", 2000)
        self.version_number = _int(v, "version_number", -(2 ** 31) + 1, 2 ** 31 - 1)
        self.hash_key = _hex(v, "hash_key", 8)
        self.users = {}
        for entry in v["users"]:
            user = self._user(entry)
            self.users[user.name.upper()] = user
        self.external_users = {str(u).encode("latin-1").upper() for u in v["external_users"]}
        self.split_packets = SplitPolicy.from_config(v["split_packets"])
        self.split_stream = SplitPolicy.from_config(v["split_stream"])
        self.watchdog_seconds = float(v["watchdog_seconds"])
        if self.watchdog_seconds < 0:
            raise ValueError("watchdog_seconds must be 0 (no watchdog) or positive")
        self.lock_wait_seconds = v["lock_wait_seconds"]
        if not isinstance(self.lock_wait_seconds, (int, float)) or self.lock_wait_seconds < 0:
            raise ValueError("lock_wait_seconds must be a number of seconds, 0 or more")
        self.call_delays = {int(k): float(t) for k, t in v["call_delays"].items()}
        self.hangup = v["hangup"]
        self.answer_breaks = bool(v["answer_breaks"])
        self.sql_scenarios = list(v["sql_scenarios"])
        self.procedures = dict(v["procedures"])
        self.bfiles = dict(v["bfiles"])
        names = [u.name.decode("latin-1").upper() for u in self.users.values()]
        self.default_schema = next((n for n in names if n not in FIXED_SCHEMAS), "SYSTEM")
        if self.hangup is not None:
            if set(self.hangup) != {"function", "mode"} or self.hangup["mode"] not in HANGUP_MODES:
                raise ValueError('hangup must be {"function": N, "mode": "eof"|"close"}')

    def _user(self, entry):
        if not isinstance(entry, dict) or "name" not in entry:
            raise ValueError("every user needs a name")
        name = entry["name"].encode("latin-1")
        extra = set(entry) - {"name", "password", "verifier", "password_expires_days"}
        if extra or ("password" in entry) == ("verifier" in entry):
            raise ValueError("user %s needs exactly one of password or verifier and takes "
                             "password_expires_days" % entry["name"])
        days = entry.get("password_expires_days")
        if days is not None:
            days = _int(entry, "password_expires_days", 0, 999)
        if "verifier" in entry:
            return User(name, _hex(entry, "verifier", 8), days)
        return User(name, logon.password_hash(name, entry["password"].encode("latin-1"), self.hash_key),
                    days)

    def schemas(self):
        """The names of all schemas: configured and external users, SYS and SYSTEM."""
        names = {u.name.decode("latin-1").upper() for u in self.users.values()}
        names |= {u.decode("latin-1") for u in self.external_users}
        return names | set(FIXED_SCHEMAS)

    def find_user(self, name):
        """The configured user whose name equals `name` ignoring the case of a-z."""
        return self.users.get(name.upper())


def _choice(v, key, options):
    if v[key] not in options:
        raise ValueError("%s must be one of %s" % (key, ", ".join(options)))
    return v[key]


def _int(v, key, low, high):
    value = v[key]
    if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
        raise ValueError("%s must be an integer in %d..%d" % (key, low, high))
    return value


def _text(v, key, most):
    data = str(v[key]).encode("latin-1")
    if len(data) > most:
        raise ValueError("%s is longer than %d bytes" % (key, most))
    return data


def _hex(v, key, size):
    try:
        data = bytes.fromhex(v[key])
    except (TypeError, ValueError):
        data = b""
    if len(data) != size:
        raise ValueError("%s must be %d bytes of hex" % (key, size))
    return data


def load(path, overrides):
    """Settings from the JSON file at `path` (or none) with `overrides` on top."""
    values = {}
    if path:
        with open(path, encoding="utf-8") as f:
            values = json.load(f)
        if not isinstance(values, dict):
            raise ValueError("config file must hold a JSON object")
    values.update({k: x for k, x in overrides.items() if x is not None})
    return Config(values)
