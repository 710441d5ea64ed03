"""The Informix type model of described columns: type codes, encoded lengths, wire widths.

A column is given in a script either by a type text ("VARCHAR(20) NOT NULL",
"DATETIME YEAR TO SECOND", "BLOB", ...) or by its raw fields ("code",
"length", "xid", "owner", "xname", "source") for distinct types and flags the
texts do not cover.

Each column has a wire width in the server's tuple: the start positions of the
describe reply are the sums of the widths before a column. Fixed-width values
fill their width; 40/43 values, booleans and smart-large-object locators have
lengths of their own (the client steps over them by their own size).

`client_layout` works out the tuple layout the client derives from a describe
(its positions, the extra bytes it adds per column and its tuple size); the
fetch sizes the client must request, and the widths it reads for the last
column, follow from it.
"""

import re

from wire import Writer

NOT_NULL = 0x100
DISTINCT = 0x800

CHAR, SMALLINT, INTEGER, FLOAT, SMALLFLOAT, DECIMAL, SERIAL, DATE, MONEY = 0, 1, 2, 3, 4, 5, 6, 7, 8
DATETIME, BYTE, TEXT, VARCHAR, INTERVAL, NCHAR, NVARCHAR, INT8, SERIAL8 = 10, 11, 12, 13, 14, 15, 16, 17, 18
UDT_VAR, UDT_FIXED, LVARCHAR, LOB, BOOLEAN = 40, 41, 43, 44, 45

XID_LVARCHAR, XID_BOOLEAN, XID_BLOB, XID_CLOB = 1, 5, 10, 11

KNOWN_CODES = {CHAR, SMALLINT, INTEGER, FLOAT, SMALLFLOAT, DECIMAL, SERIAL, DATE, MONEY, DATETIME,
               BYTE, TEXT, VARCHAR, INTERVAL, NCHAR, NVARCHAR, INT8, SERIAL8, UDT_VAR, UDT_FIXED,
               LVARCHAR, BOOLEAN}

# Qualifier field codes: 0 year, 2 month, 4 day, 6 hour, 8 minute, 10 second, 11-15 fraction(1-5).
FIELDS = {"YEAR": 0, "MONTH": 2, "DAY": 4, "HOUR": 6, "MINUTE": 8, "SECOND": 10}
FIELD_DIGITS = {0: 4, 2: 2, 4: 2, 6: 2, 8: 2, 10: 2}
NAME_LIMIT = 127  # the client keeps owner and type-name lengths as signed bytes


def qualifier(start, end, leading=None):
    """Encoded length of a DATETIME or INTERVAL: digits << 8 | start << 4 | end."""
    digits = 0
    for field in (0, 2, 4, 6, 8, 10):
        if start <= field <= end:
            digits += FIELD_DIGITS[field]
    if end > 10:
        digits += end - 10
    if leading is not None:
        digits += leading - (end - 10 if start > 10 else FIELD_DIGITS[start])
    return (digits << 8) | (start << 4) | end


def _field(text):
    """Field code of YEAR ... SECOND or FRACTION[(n)]."""
    m = re.fullmatch(r"FRACTION(?:\((\d)\))?", text)
    if m:
        n = int(m.group(1) or 3)
        if not 1 <= n <= 5:
            raise ValueError("FRACTION(%d): 1 to 5 digits" % n)
        return 10 + n
    if text not in FIELDS:
        raise ValueError("unknown qualifier field %r" % text)
    return FIELDS[text]


def _parse_qualifier(kind, text):
    m = re.fullmatch(r"(\w+)(?:\((\d+)\))?\s+TO\s+(\w+(?:\(\d\))?)", text)
    if not m:
        raise ValueError("%s needs 'FIRST TO LAST', got %r" % (kind, text))
    start, end = _field(m.group(1)), _field(m.group(3))
    leading = None
    if m.group(2):
        if kind == "DATETIME":
            raise ValueError("DATETIME fields take no precision")
        leading = int(m.group(2))
        if not 1 <= leading <= 9:
            raise ValueError("INTERVAL leading precision 1 to 9")
    if start > end:
        raise ValueError("qualifier %r runs backwards" % text)
    if start > 10 and kind == "DATETIME":
        raise ValueError("a DATETIME must start at YEAR to SECOND")
    return qualifier(start, end, leading)


class Column:
    """One described column (or described parameter)."""

    def __init__(self, name, code, length, xid=0, owner=b"", xname=b"", source=0):
        self.name = name
        self.code = code
        self.length = length
        self.xid = xid
        self.owner = owner
        self.xname = xname
        self.source = source
        if code & 0xFF not in KNOWN_CODES:
            raise ValueError("column %s: type code %d has no wire form" % (name, code))
        if len(owner) > NAME_LIMIT or len(xname) > NAME_LIMIT:
            raise ValueError("column %s: owner and type name have at most %d bytes" % (name, NAME_LIMIT))
        if not 0 <= length <= 0x7FFFFFFF:
            raise ValueError("column %s: length %d out of range" % (name, length))
        if self.low in (CHAR, NCHAR, VARCHAR, NVARCHAR) and not 0 < length <= (255 if self.low in (
                VARCHAR, NVARCHAR) else 32767):
            raise ValueError("column %s: length %d out of range for the type" % (name, length))

    @property
    def low(self):
        return self.code & 0xFF

    @property
    def effective_xid(self):
        """The extended id, or the source type of a distinct type."""
        return self.source if self.code & DISTINCT else self.xid

    @property
    def is_lob(self):
        return self.low in (BYTE, TEXT, UDT_VAR, UDT_FIXED) and self.effective_xid in (XID_BLOB, XID_CLOB)

    @property
    def is_boolean(self):
        return (self.low in (UDT_VAR, UDT_FIXED) and self.xid == XID_BOOLEAN) or self.low == BOOLEAN

    @property
    def is_lvarchar(self):
        return (self.low in (UDT_VAR, UDT_FIXED) and self.effective_xid == XID_LVARCHAR) or self.low == LVARCHAR

    @property
    def kind(self):
        """How a value of this column travels in a tuple (see values.py)."""
        low = self.low
        if low in (UDT_VAR, UDT_FIXED, LVARCHAR, BOOLEAN):
            if self.is_boolean:
                return "boolean"
            if low == UDT_FIXED and self.is_lob:
                return "locator"
            if low == UDT_FIXED:
                return "opaque"
            return "lvarchar"
        return {CHAR: "char", NCHAR: "char", VARCHAR: "varchar", NVARCHAR: "varchar",
                SMALLINT: "smallint", INTEGER: "integer", SERIAL: "integer", DATE: "date",
                FLOAT: "float", SMALLFLOAT: "smallfloat", DECIMAL: "decimal", MONEY: "decimal",
                DATETIME: "datetime", INTERVAL: "interval", BYTE: "blob", TEXT: "blob",
                INT8: "int8", SERIAL8: "int8"}[low]

    @property
    def width(self):
        """Bytes of the column in the server's tuple (the most for variable forms)."""
        kind = self.kind
        if kind == "char":
            return self.length
        if kind == "varchar":
            return self.length + 1
        if kind == "decimal":
            return max(10, ((self.length >> 8) + 3) // 2)
        if kind in ("datetime", "interval"):
            return 12
        if kind == "blob":
            return 56
        if kind == "lvarchar":
            return self.length + 5
        if kind == "boolean":
            return 6
        if kind == "locator":
            return 77
        return {"smallint": 2, "integer": 4, "date": 4, "float": 8, "smallfloat": 4,
                "int8": 10, "opaque": self.length}[kind]

    @property
    def fields(self):
        """(start, end) fields of a DATETIME or INTERVAL."""
        return (self.length >> 4) & 0xF, self.length & 0xF


def parse_type(text):
    """(code, length, xid, owner, xname) of a type text."""
    t = " ".join(text.upper().split())
    code_flags = 0
    if t.endswith(" NOT NULL"):
        code_flags = NOT_NULL
        t = t[:-len(" NOT NULL")]
    m = re.fullmatch(r"([A-Z0-9 ]+?)(?:\s*\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?", t)
    base = m.group(1) if m else None
    size = int(m.group(2)) if m and m.group(2) else None
    scale = int(m.group(3)) if m and m.group(3) else None

    def plain(code, length):
        if size is not None:
            raise ValueError("%s takes no length" % base)
        return code | code_flags, length, 0, b"", b""

    if base in ("CHAR", "CHARACTER", "NCHAR"):
        return (NCHAR if base == "NCHAR" else CHAR) | code_flags, size or 1, 0, b"", b""
    if base in ("VARCHAR", "NVARCHAR"):
        if size is None:
            raise ValueError("%s needs a maximum length" % base)
        return (NVARCHAR if base == "NVARCHAR" else VARCHAR) | code_flags, size, 0, b"", b""
    if base in ("DECIMAL", "DEC", "NUMERIC", "MONEY"):
        precision = size if size is not None else 16
        if not 1 <= precision <= 32:
            raise ValueError("DECIMAL precision 1 to 32")
        if scale is None:
            scale = 2 if base == "MONEY" else (0 if base == "NUMERIC" and size else 255)
        if scale != 255 and scale > precision:
            raise ValueError("scale above precision")
        return (MONEY if base == "MONEY" else DECIMAL) | code_flags, precision * 256 + scale, 0, b"", b""
    if base == "LVARCHAR":
        return UDT_VAR | code_flags, size or 2048, XID_LVARCHAR, b"informix", b"lvarchar"
    simple = {"SMALLINT": (SMALLINT, 2), "INTEGER": (INTEGER, 4), "INT": (INTEGER, 4),
              "FLOAT": (FLOAT, 8), "DOUBLE PRECISION": (FLOAT, 8), "SMALLFLOAT": (SMALLFLOAT, 4),
              "REAL": (SMALLFLOAT, 4), "SERIAL": (SERIAL, 4), "DATE": (DATE, 4), "BYTE": (BYTE, 56),
              "TEXT": (TEXT, 56), "INT8": (INT8, 10), "SERIAL8": (SERIAL8, 10)}
    if base in simple:
        return plain(*simple[base])
    extended = {"BOOLEAN": (UDT_FIXED, 1, XID_BOOLEAN, b"boolean"),
                "BLOB": (UDT_FIXED, 72, XID_BLOB, b"blob"), "CLOB": (UDT_FIXED, 72, XID_CLOB, b"clob")}
    if base in extended:
        code, length, xid, name = extended[base]
        if size is not None:
            raise ValueError("%s takes no length" % base)
        return code | code_flags, length, xid, b"informix", name
    for kind, code in (("DATETIME", DATETIME), ("INTERVAL", INTERVAL)):
        if t.startswith(kind + " "):
            return code | code_flags, _parse_qualifier(kind, t[len(kind) + 1:]), 0, b"", b""
    raise ValueError("unknown type %r" % text)


RAW_KEYS = {"name", "code", "length", "xid", "owner", "xname", "source"}


def column_from_spec(spec):
    """A Column from a script entry: {"name", "type"} or the raw fields."""
    if not isinstance(spec, dict) or "name" not in spec:
        raise ValueError("a column needs a name: %r" % (spec,))
    name = str(spec["name"]).encode("latin-1")
    if b"\0" in name:
        raise ValueError("column names cannot hold NUL")
    if "type" in spec:
        if set(spec) != {"name", "type"}:
            raise ValueError("column %s: give either \"type\" or the raw fields" % spec["name"])
        code, length, xid, owner, xname = parse_type(spec["type"])
        return Column(name, code, length, xid, owner, xname)
    unknown = set(spec) - RAW_KEYS
    if unknown or "code" not in spec or "length" not in spec:
        raise ValueError("column %s: raw fields are %s (code and length required)"
                         % (spec["name"], ", ".join(sorted(RAW_KEYS - {"name"}))))
    return Column(name, int(spec["code"]), int(spec["length"]), int(spec.get("xid", 0)),
                  str(spec.get("owner", "")).encode("latin-1"), str(spec.get("xname", "")).encode("latin-1"),
                  int(spec.get("source", 0)))


def starts(columns):
    """Start position of each column in the server's tuple, and the tuple's size."""
    out, at = [], 0
    for c in columns:
        out.append(at)
        at += c.width
    return out, at


def client_slot(column):
    """Bytes the client reserves for a column that ends a tuple, by the type of its own copy of
    the column (where an extended boolean is type 45): a DECIMAL or MONEY wider than ten bytes
    takes its own width."""
    low = column.low
    if low in (UDT_VAR, UDT_FIXED) and column.xid == XID_BOOLEAN:
        low = BOOLEAN
    if low in (DECIMAL, MONEY):
        return max(10, ((column.length >> 8) + 3) // 2)
    if low in (INT8, SERIAL8):
        return 10
    if low in (DATETIME, INTERVAL):
        return 12
    if low in (BYTE, TEXT):
        return 56
    if low == UDT_FIXED:
        return 76 if column.is_lob else column.length
    if low == BOOLEAN:
        return 6
    return column.length


class ClientLayout:
    """What the client derives from a describe: positions, extras, tuple size."""

    def __init__(self, columns):
        self.columns = columns
        self.starts, self.server_size = starts(columns)
        self.positions, self.extras = [], []
        extra = 0
        self.extended = False
        for c, start in zip(columns, self.starts):
            self.positions.append(start + extra)
            own = 0
            if c.low in (UDT_VAR, UDT_FIXED):
                self.extended = True
                if c.xid == XID_BOOLEAN:
                    own += 4
            if c.is_lob:
                own += 1
            if c.low in (UDT_VAR, UDT_FIXED) and c.effective_xid == XID_LVARCHAR:
                own += 2054
            self.extras.append(own)
            extra += own
        if columns:
            self.tuple_size = client_slot(columns[-1]) + extra + self.starts[-1] + 16
        else:
            self.tuple_size = self.server_size
        self.rows_per_fetch = max(1, 4096 // self.tuple_size) if self.tuple_size > 0 else 1

    @property
    def fetch_size(self):
        """The byte count of a fetch request (16 bits on the wire)."""
        return ((self.tuple_size - 16) * self.rows_per_fetch) & 0xFFFF

    @property
    def scroll_size(self):
        return (self.tuple_size * self.rows_per_fetch) & 0xFFFF

    def last_width(self, earlier_nulls):
        """The width the client reads for the last column, given the earlier NULLs.

        `earlier_nulls` counts (short, lob): NULL values of 40/43/boolean columns and
        NULL smart large objects before the last column.
        """
        short, lob = earlier_nulls
        return client_slot(self.columns[-1]) + self.extras[-1] + short + 72 * lob


def describe_message(columns, statement_type, statement_id, cost):
    """Message 8: the statement's description and its column records."""
    w = Writer()
    starts_, size = starts(columns)
    names = bytearray()
    offsets = []
    for c in columns:
        offsets.append(len(names))
        names += c.name + b"\0"
    w.short(8).short(statement_type).short(statement_id).int(cost).short(size)
    w.short(len(columns)).short(len(names) if columns else 0)
    for i, (c, start) in enumerate(zip(columns, starts_)):
        w.short(offsets[i]).int(start).short(c.code).int(c.xid)
        w.padded_string(c.owner).padded_string(c.xname)
        w.short(i + 1).short(c.width).int(c.source).int(c.length)
    if columns:
        w.padded(bytes(names))
    return w.getvalue()
