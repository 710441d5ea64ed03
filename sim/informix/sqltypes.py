"""The Informix type model of SQL run on SQLite, and conversions between value forms.

SQLite's types are dynamic, so the simulator keeps the declared Informix
type of every column (syscolumns) and of every expression it translates, as
a `SqlType` (code with flags, encoded length, extended id), and converts
values between three forms:
- storage: what SQLite holds (see `temporal.py` for dates and times;
  DECIMAL and MONEY are SQLite numbers: integers while they fit 64 bits, else
  floats, so about 15 significant digits;
  CHAR texts without trailing blanks; BOOLEAN 0 or 1; TEXT and CLOB texts,
  BYTE and BLOB byte strings);
- bind values as they arrive (`binds.BindValue`), converted for the column or
  expression they meet;
- tuple values, the forms `values.TupleEncoder` encodes.
"""

import collections
import decimal

import coltypes
import replies
import temporal
from coltypes import Column, qualifier
from replies import IfxError

SqlType = collections.namedtuple("SqlType", "code length xid")

CHAR_CODES = (0, 13, 15, 16)
NUMBER_CODES = (1, 2, 3, 4, 5, 6, 8, 17, 18)
INTEGER_CODES = (1, 2, 6, 17, 18)
EXTENDED = {1: b"lvarchar", 5: b"boolean", 10: b"blob", 11: b"clob"}

INTEGER = SqlType(2, 4, 0)
SMALLINT = SqlType(1, 2, 0)
INT8 = SqlType(17, 10, 0)
FLOAT = SqlType(3, 8, 0)
SMALLFLOAT = SqlType(4, 4, 0)
DECFLOAT = SqlType(5, 32 * 256 + 255, 0)
DATE = SqlType(7, 4, 0)
BOOLEAN = SqlType(41, 1, 5)
UNKNOWN = None

# The largest magnitude of each integer type (the smallest value of each travels as NULL) and the
# SQLCODE of a value beyond it.
INTEGER_LIMITS = {1: (2 ** 15 - 1, replies.SMALLINT_RANGE), 2: (2 ** 31 - 1, replies.INTEGER_RANGE),
                  6: (2 ** 31 - 1, replies.INTEGER_RANGE), 17: (2 ** 63 - 1, replies.INTEGER_RANGE),
                  18: (2 ** 63 - 1, replies.INTEGER_RANGE)}
# SQLite's name of the check that keeps a column's numbers in its type's range (ddl.py): the
# SQLCODE of a value beyond it follows.
RANGE_CHECK = "ifx_range "
# A DECIMAL has 32 digits and a floating one an exponent below 125; Python's default context
# keeps 28 digits.
decimal.DefaultContext.prec = 66
decimal.setcontext(decimal.Context(prec=66))


def char(n):
    return SqlType(0, max(1, min(n, 32767)), 0)


def varchar(n):
    return SqlType(13, max(1, min(n, 255)), 0)


def lvarchar(n):
    return from_text("LVARCHAR(%d)" % max(1, min(n, 32739)))


def datetime_type(start, end):
    return SqlType(10, qualifier(start, end), 0)


def interval_type(start, end, leading=9):
    return SqlType(14, qualifier(start, end, leading if start <= 10 else None), 0)


def decimal_type(precision, scale):
    return SqlType(5, min(precision, 32) * 256 + scale, 0)


def from_text(text):
    """The type of a type text ("DECIMAL(8,2)", "DATETIME YEAR TO SECOND" ...); ValueError if unknown."""
    code, length, xid, _, _ = coltypes.parse_type(text)
    return SqlType(code, length, xid)


def low(t):
    return t.code & 0xFF


def kind(t):
    return column("x", t).kind


def fields(t):
    return (t.length >> 4) & 0xF, t.length & 0xF


def is_char(t):
    return t is not None and low(t) in CHAR_CODES + (40, 43) and kind(t) in ("char", "varchar", "lvarchar")


def is_number(t):
    return t is not None and low(t) in NUMBER_CODES


def is_smart_lob(t):
    return t is not None and low(t) in (40, 41) and t.xid in (10, 11)


def is_textbyte(t):
    return t is not None and low(t) in (11, 12)


def column(name, t):
    """A describe column named `name` (text or bytes) of type `t`."""
    if isinstance(name, str):
        name = name.encode("latin-1")
    owner, xname = (b"informix", EXTENDED[t.xid]) if t.xid in EXTENDED else (b"", b"")
    length = t.length
    if low(t) in (13, 16):
        length &= 0xFF
        length = length or 1
    return Column(name, t.code, length, t.xid, owner, xname)


def sqlite_affinity(t):
    k = kind(t)
    if k in ("char", "varchar", "lvarchar", "datetime"):
        return "TEXT"
    if k in ("float", "smallfloat"):
        return "REAL"
    if k in ("decimal", "interval"):
        return "NUMERIC"
    if k == "blob":
        return "TEXT" if low(t) == 12 else "BLOB"
    if k == "locator":
        return "TEXT" if t.xid == 11 else "BLOB"
    return "INTEGER"


# Storage values.

def literal_sql(value):
    """An SQLite literal of a storage value."""
    if value is None:
        return "NULL"
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, bytes):
        return "X'%s'" % value.hex()
    return "'%s'" % value.replace("'", "''")


def _number_text(text):
    try:
        value = decimal.Decimal(text.strip())
    except decimal.InvalidOperation:
        raise IfxError(replies.NON_NUMERIC) from None
    if not value.is_finite():
        raise IfxError(replies.NON_NUMERIC)
    return value


def _number(value, t):
    """A number for a numeric type from a Python number or text."""
    if isinstance(value, (bytes, str)):
        value = _number_text(value.decode("latin-1") if isinstance(value, bytes) else value)
    if low(t) in INTEGER_CODES:
        if not isinstance(value, int):
            value = int(decimal.Decimal(value).to_integral_value(decimal.ROUND_HALF_UP))
        limit, code = INTEGER_LIMITS[low(t)]
        if abs(value) > limit:
            raise IfxError(code)
        return value
    if low(t) in (3, 4):
        return float(value)
    value = decimal.Decimal(str(value)) if isinstance(value, float) else decimal.Decimal(value)
    check_decimal(value, t)
    return storable(value)


def check_decimal(value, t):
    """Refuses a number that a DECIMAL or MONEY of type `t` cannot hold."""
    if not value or low(t) not in (5, 8):
        return
    precision, scale = t.length >> 8, t.length & 0xFF
    digits = value.adjusted() + 1  # of the integer part
    if scale == 255:
        if digits > 125:
            raise IfxError(replies.DECIMAL_TOO_LARGE)
    elif digits > precision - scale:
        raise IfxError(replies.DECIMAL_PRECISION)


def storable(value):
    """A Decimal as SQLite keeps it: an integer while it fits 64 bits, else a float."""
    if value == value.to_integral_value() and abs(value) < 2 ** 63:
        return int(value)
    return float(value)


def as_text(value, t):
    """The text a value of type `t` shows (casts to character types, concatenation)."""
    if value is None:
        return None
    k = kind(t) if t is not None else None
    if k == "date" and isinstance(value, int):
        return temporal.date_text(value)
    if k == "interval":
        start, end = fields(t)
        return temporal.interval_text(int(value), start, end)
    if k == "boolean":
        return "t" if value else "f"
    if isinstance(value, bytes):
        return value.decode("latin-1")
    if k == "decimal" and t.length & 0xFF != 255 and isinstance(value, (int, float)):
        scale = t.length & 0xFF
        return str(decimal.Decimal(repr(value)).quantize(decimal.Decimal(1).scaleb(-scale),
                                                         decimal.ROUND_HALF_UP))
    if isinstance(value, float) and value.is_integer() and k not in ("float", "smallfloat"):
        return str(int(value))
    return str(value)


def from_text_value(text, t):
    """Storage value of a text for a column or expression of type `t` (None: kept as text)."""
    if t is None:
        return text
    k = kind(t)
    if k == "char":
        return text.rstrip(" ")[:t.length]
    if k in ("varchar", "lvarchar"):
        return text[:column("x", t).length]
    if k in ("smallint", "integer", "int8", "float", "smallfloat", "decimal"):
        return _number(text, t)
    if k == "date":
        return temporal.parse_date(text)
    if k == "datetime":
        return temporal.parse_datetime(text, *fields(t))
    if k == "interval":
        start, end = fields(t)
        leading = (t.length >> 8) - _trailing_digits(start, end) if start <= 10 else None
        return temporal.parse_interval(text, start, end, leading)
    if k == "boolean":
        if text.strip().lower() in ("t", "f"):
            return 1 if text.strip().lower() == "t" else 0
        raise IfxError(replies.TYPE_CONVERSION)
    if low(t) == 11 or (k == "locator" and t.xid == 10):
        return text.encode("latin-1")
    return text


def _trailing_digits(start, end):
    """Digits of an interval's fields after its first one."""
    digits = sum(2 for f in (2, 4, 6, 8, 10) if start < f <= end)
    return digits + (end - 10 if end > 10 else 0)


def cast(value, src_code, src_length, dst_code, dst_length):
    """`value`::type: a storage value of the source type as one of the target type."""
    if value is None:
        return None
    src = SqlType(src_code, src_length, 0) if src_code >= 0 else None
    dst = SqlType(dst_code, dst_length, 5 if dst_code == 41 else 0)
    k = kind(dst)
    sk = kind(src) if src is not None else None
    if k in ("char", "varchar", "lvarchar"):
        return from_text_value(as_text(value, src), dst)
    if isinstance(value, (str, bytes)) and sk not in ("datetime",):
        return from_text_value(value.decode("latin-1") if isinstance(value, bytes) else value, dst)
    if k in ("smallint", "integer", "int8", "float", "smallfloat", "decimal"):
        return _number(value, dst)
    if k == "date":
        if sk == "datetime":
            return temporal.date_of_datetime(value, *fields(src))
        return int(value)
    if k == "datetime":
        start, end = fields(dst)
        if sk == "date":
            d = temporal.date_of(value)
            return temporal.render_datetime({0: d.year, 2: d.month, 4: d.day}, 0, start, end)
        if sk == "datetime":
            values, fraction = temporal.datetime_fields(value, *fields(src))
            return temporal.render_datetime(values, fraction, start, end)
    if k == "interval" and sk in ("interval", None):
        return int(value)
    if k == "boolean":
        return 1 if value else 0
    raise IfxError(replies.TYPE_CONVERSION)


def from_bind(bind, t, large):
    """Storage value of a bind value for a target of type `t` (None: by the value's own type)."""
    if bind.is_null:
        return None
    f = bind.type_field
    if f in (11, 12, 41) and bind.data is not None:
        if is_smart_lob(t):
            raise IfxError(replies.NO_CAST)
        if t is not None and not is_textbyte(t) and not is_char(t):
            raise IfxError(replies.TYPE_CONVERSION)
        textual = (t is None and f == 12) or (t is not None and (low(t) == 12 or is_char(t)))
        return bind.data.decode("latin-1") if textual else bind.data
    if f == 44:
        data = large.locator_data(bind.value)
        if t is not None and not is_smart_lob(t):
            raise IfxError(replies.NO_CAST)
        clob = (t.xid == 11) if t is not None else bind.name == b"clob"
        return data.decode("latin-1") if clob else data
    if f in (0, 13, 15, 16, 43):
        text = bind.value.decode("latin-1")
        if t is None and f in (0, 15):
            return text.rstrip(" ")
        return from_text_value(text, t)
    if f in (10, 14):
        q, values, fraction = bind.value
        start, end = (q >> 4) & 0xF, q & 0xF
        if f == 14:
            present = {k: v for k, v in values.items() if start <= k <= end}
            text = _interval_from_fields(present, fraction, start, end)
            return text if t is None or kind(t) == "interval" else cast(text, 14, q, t.code, t.length)
        text = temporal.render_datetime({k: v for k, v in values.items() if start <= k <= end}, fraction,
                                        start, end)
        if t is None or kind(t) == "datetime":
            return cast(text, 10, q, t.code, t.length) if t is not None else text
        if kind(t) == "date":
            return cast(text, 10, q, 7, 4)
        return from_text_value(text, t) if is_char(t) else text
    value = bind.value
    if isinstance(value, decimal.Decimal):
        if t is not None and kind(t) == "decimal":
            return _number(value, t)
        value = storable(value)
    if f == 45:
        value = 1 if value else 0
    if t is None:
        return value
    k = kind(t)
    if k in ("char", "varchar", "lvarchar"):
        return from_text_value(as_text(value, SqlType(f, 0, 0) if f == 7 else None), t)
    if k == "date" and f == 7:
        return value
    if k in ("smallint", "integer", "int8", "float", "smallfloat", "decimal"):
        return _number(value, t)
    if k == "boolean":
        return 1 if value else 0
    return value


def _interval_from_fields(values, fraction, start, end):
    if temporal.year_month(start):
        return values.get(0, 0) * 12 + values.get(2, 0)
    if start > 10:
        return fraction // 10000
    total = sum(values.get(f, 0) * temporal.UNIT_TICKS[f] for f in (4, 6, 8, 10))
    return total + fraction // 10000


def to_tuple(value, col):
    """A storage value in the form `values.TupleEncoder` takes for the column `col`."""
    if value is None:
        return None
    k = col.kind
    t = SqlType(col.code, col.length, col.xid)
    if k in ("char", "varchar", "lvarchar"):
        text = as_text(value, None)
        return text[:col.length]
    if k in ("smallint", "integer", "int8"):
        return _number(value, t)
    if k == "date":
        return int(value) if not isinstance(value, str) else temporal.parse_date(value)
    if k in ("float", "smallfloat"):
        return float(value)
    if k == "decimal":
        number = decimal.Decimal(repr(value)) if isinstance(value, float) else _number_text(str(value))
        scale = col.length & 0xFF
        if scale != 255:
            number = number.quantize(decimal.Decimal(1).scaleb(-scale), decimal.ROUND_HALF_UP)
        return str(number)
    if k == "datetime":
        start, end = col.fields
        if isinstance(value, int):
            d = temporal.date_of(value)
            return {0: d.year, 2: d.month, 4: d.day, 6: 0, 8: 0, 10: 0}, 0
        return temporal.datetime_fields(str(value), start, end)
    if k == "interval":
        start, end = col.fields
        values, fraction = temporal.interval_fields(int(value), start, end)
        first = temporal.fields_of(start, end)[0] if start <= 10 else None
        if first is not None and values[first] > 999999999:
            raise IfxError(replies.TYPE_CONVERSION, b"INTERVAL leading field too wide")
        return values, fraction
    if k in ("blob", "locator"):
        return value if isinstance(value, bytes) else str(value).encode("latin-1")
    if k == "boolean":
        return bool(value)
    return value
