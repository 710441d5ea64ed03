"""Informix functions and operators registered on each SQLite connection.

The translator (`sqlexpr.py`) writes calls of these names. Two of SQLite's
operators are taken over: `x LIKE p [ESCAPE e]` calls like(), which here is
case-sensitive with '\\' as the default escape (the server's LIKE), and
`x GLOB p [ESCAPE e]`, which the translator writes for MATCHES, calls glob(),
which here follows MATCHES: '*', '?', '[...]' with ranges and '^', and '\\'
as the default escape.

A function that refuses its input raises `IfxError`; SQLite reports only
that a function failed, so the error is kept in `holder.error` for the
statement runner. Mathematical functions outside their domain give NULL.
"""

import functools
import math
import re

import replies
import temporal
from replies import IfxError


class ErrorHolder:
    def __init__(self):
        self.error = None


LIKE_WILDCARDS = {"%": ".*", "_": "."}
MATCHES_WILDCARDS = {"*": ".*", "?": "."}


def _bracket(pattern, i):
    """(regex, index after) of the MATCHES class `[...]` at `i`, or None when it is not closed."""
    j = pattern.find("]", i + 2 if pattern[i + 1:i + 2] in ("^", "]") else i + 1)
    if j < 0:
        return None
    body = pattern[i + 1:j]
    negate = body.startswith("^")
    if negate:
        body = body[1:]
    parts, k = [], 0
    while k < len(body):
        if k + 2 < len(body) and body[k + 1] == "-":
            parts.append("%s-%s" % (re.escape(body[k]), re.escape(body[k + 2])))
            k += 3
        else:
            parts.append(re.escape(body[k]))
            k += 1
    return "[%s%s]" % ("^" if negate else "", "".join(parts)), j + 1


@functools.lru_cache(maxsize=256)
def pattern_regex(pattern, escape, wildcards):
    """The regular expression of a LIKE (`LIKE_WILDCARDS`) or MATCHES (`MATCHES_WILDCARDS`, with
    classes) pattern."""
    wildcards = dict(wildcards)
    out, i = [], 0
    while i < len(pattern):
        c = pattern[i]
        if escape is not None and c == escape and i + 1 < len(pattern):
            out.append(re.escape(pattern[i + 1]))
            i += 2
            continue
        bracket = _bracket(pattern, i) if c == "[" and "*" in wildcards else None
        if bracket is not None:
            out.append(bracket[0])
            i = bracket[1]
            continue
        out.append(wildcards.get(c) or re.escape(c))
        i += 1
    return re.compile("".join(out), re.S)


def _text(v):
    if isinstance(v, bytes):
        return v.decode("latin-1")
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


def _escape(e):
    e = _text(e)
    if len(e) != 1:
        raise IfxError(replies.SYNTAX, b"ESCAPE")
    return e


def like(pattern, value, escape="\\"):
    if pattern is None or value is None or escape is None:
        return None
    regex = pattern_regex(_text(pattern), _escape(escape), tuple(LIKE_WILDCARDS.items()))
    return regex.fullmatch(_text(value)) is not None


def matches(pattern, value, escape="\\"):
    if pattern is None or value is None or escape is None:
        return None
    regex = pattern_regex(_text(pattern), _escape(escape), tuple(MATCHES_WILDCARDS.items()))
    return regex.fullmatch(_text(value)) is not None


def _date_value(value, kind, start=-1, end=-1):
    """Day number of a DATE (kind 'date'), a DATETIME text ('datetime') or a DATE text ('char')."""
    if kind == "date":
        return int(value)
    if kind == "char":
        return temporal.parse_date(_text(value))
    return temporal.date_of_datetime(value, start, end)


def datepart(part, value, kind, start, end):
    if value is None:
        return None
    if kind == "datetime" and part in ("YEAR", "MONTH", "DAY") and start <= {"YEAR": 0, "MONTH": 2,
                                                                              "DAY": 4}[part] <= end:
        values, _ = temporal.datetime_fields(value, start, end)
        return values[{"YEAR": 0, "MONTH": 2, "DAY": 4}[part]]
    d = temporal.date_of(_date_value(value, kind, start, end))
    if part == "WEEKDAY":
        return (d.weekday() + 1) % 7  # 0 = Sunday
    return {"YEAR": d.year, "MONTH": d.month, "DAY": d.day}[part]


def to_date(value, kind, start, end):
    return None if value is None else _date_value(value, kind, start, end)


def mdy(m, d, y):
    if None in (m, d, y):
        return None
    return temporal.parse_date("%d/%d/%04d" % (int(m), int(d), int(y)))


def _math(f):
    def run(*args):
        if any(a is None for a in args):
            return None
        try:
            return f(*[float(a) for a in args])
        except (ValueError, ZeroDivisionError, OverflowError):
            return None
    return run


def divide(a, b):
    if a is None or b is None:
        return None
    if float(b) == 0:
        raise IfxError(replies.DIVIDE_BY_ZERO)
    return float(a) / float(b)


def trunc(x, n=0):
    if x is None or n is None:
        return None
    scale = 10 ** int(n)
    value = math.trunc(float(x) * scale) / scale
    return int(value) if int(n) <= 0 else value


def mod(a, b):
    if a is None or b is None:
        return None
    if int(b) == 0:
        return None
    return int(math.fmod(int(a), int(b)))


def length(v):
    if v is None:
        return None
    if isinstance(v, bytes):
        return len(v)
    return len(_text(v).rstrip(" "))


def dt_add(value, start, end, number, iv_start, sign, r_start, r_end):
    if value is None or number is None:
        return None
    return temporal.add_interval(value, start, end, number, iv_start, sign, r_start, r_end)


def dt_diff(a, a_start, a_end, b, b_start, b_end):
    if a is None or b is None:
        return None
    return temporal.difference(a, a_start, a_end, b, b_start, b_end)


def units(n, unit):
    return None if n is None else temporal.units(n, unit)


def register(conn, holder, casts):
    """Registers every function on `conn`; `casts` is the cast function (`sqlconvert.cast`)."""

    def guarded(f):
        def run(*args):
            try:
                return f(*args)
            except IfxError as exc:
                holder.error = exc
                raise
        return run

    plain = {
        "like": (like, (2, 3)), "glob": (matches, (2, 3)),
        "ifx_today": (temporal.today, (0,)), "ifx_current": (temporal.current, (2,)),
        "ifx_datepart": (datepart, (5,)), "ifx_date": (to_date, (4,)), "ifx_mdy": (mdy, (3,)),
        "ifx_trunc": (trunc, (1, 2)), "ifx_mod": (mod, (2,)), "ifx_length": (length, (1,)),
        "ifx_dtadd": (dt_add, (8,)), "ifx_dtdiff": (dt_diff, (6,)), "ifx_units": (units, (2,)),
        "ifx_cast": (casts, (5,)),
        "ifx_logn": (_math(math.log), (1,)), "ifx_log10": (_math(math.log10), (1,)),
        "ifx_pow": (_math(math.pow), (2,)), "ifx_exp": (_math(math.exp), (1,)),
        "ifx_sqrt": (_math(math.sqrt), (1,)), "ifx_acos": (_math(math.acos), (1,)),
        "ifx_asin": (_math(math.asin), (1,)), "ifx_atan": (_math(math.atan), (1,)),
        "ifx_atan2": (_math(math.atan2), (2,)), "ifx_cos": (_math(math.cos), (1,)),
        "ifx_sin": (_math(math.sin), (1,)), "ifx_tan": (_math(math.tan), (1,)),
        "ifx_div": (divide, (2,)),
    }
    for name, (f, counts) in plain.items():
        for n in counts:
            conn.create_function(name, n, guarded(f), deterministic=name not in ("ifx_today", "ifx_current"))
