"""Column and out-bind values as the server sends them: converted to the define's type.

Each value is a counted string (`enc_clr`: a length byte up to 253, else 254
and chunks of 253 ended by 0) followed by an sb2 indicator: -1 for NULL (with
the length byte 0 and no data), 0 for a whole value. A value longer than
the define's maximum length is cut to it and its indicator is its full
length; the fetch then ends with ORA-01406 (`Truncated`).

Conversions (value in SQLite -> define type):
- text types 1, 5, 9, 96, 97, 8, 94: text as is, a number in Oracle's
  default form, a stored DATE under the session's NLS_DATE_FORMAT, bytes as
  upper-case hex; CHAR (96) is blank-padded to the maximum length;
- NUMBER and VARNUM (2, 6): NUMBER bytes; text must be numeric (ORA-01722);
- DATE (12): 7 bytes from a stored date (ORA-01861 otherwise);
- raw types 23, 15, 24, 95: bytes; text is read as hex (ORA-01465);
- ROWID (11): the 18-character text;
- CLOB, BLOB, BFILE (112-114): an 86-byte locator from the LOB store;
- cursor types (102, 116): length byte 2 or 3 (the size of the sb2 that
  follows), the cursor number as sb2, then the indicator.
An empty text is NULL (Oracle has no empty strings), except in LOBs.
"""

import values
from binds import (CHAR, CURSOR_TYPES, DATE, LOB_TYPES, NUMBER_TYPES, RAW_TYPES, ROWID, TEXT_TYPES)
from errors import OraError
from ttc import enc_clr, enc_sb2

NULL = b"\x00" + enc_sb2(-1)


class Locator(bytes):
    """A LOB locator value that goes back to the client as it is (PL/SQL in/out binds)."""


class Context:
    """What value conversion needs from the session."""

    def __init__(self, codec, date_to_text, make_locator):
        self.codec = codec
        self.date_to_text = date_to_text
        self.make_locator = make_locator   # (value, column, lob type, row rowid) -> 86 bytes


def as_text(value, column, ctx):
    if isinstance(value, bool):
        value = int(value)
    if isinstance(value, (int, float)):
        return values.number_text(value)
    if isinstance(value, bytes):
        return value.hex().upper()
    if column is not None and column.type == DATE:
        return ctx.date_to_text(value)
    return str(value)


def convert(value, column, meta, ctx, rowid=None):
    """The data bytes of `value` for define `meta`, or None for NULL. Raises OraError."""
    t = meta.type
    if value is None:
        return None
    if isinstance(value, Locator):
        return bytes(value)
    if t in LOB_TYPES:
        return ctx.make_locator(value, column, t, rowid)
    if isinstance(value, str) and value == "":
        return None
    if t in TEXT_TYPES:
        data = values.text_encode(as_text(value, column, ctx), ctx.codec)
        if t == CHAR and len(data) < meta.max_length:
            data += b" " * (meta.max_length - len(data))
        return data
    if t in NUMBER_TYPES:
        try:
            return values.number_encode(value if not isinstance(value, bytes) else "x")
        except values.ValueError_ as exc:
            raise OraError(exc.number) from None
    if t == DATE:
        try:
            return values.date_encode(values.parse_date_text(value))
        except values.ValueError_:
            raise OraError(1861) from None
    if t in RAW_TYPES:
        if isinstance(value, bytes):
            return value
        try:
            return bytes.fromhex(as_text(value, column, ctx))
        except ValueError:
            raise OraError(1465) from None
    if t == ROWID:
        return values.text_encode(str(value), ctx.codec)
    raise OraError(932, text="ORA-00932: inconsistent datatypes")


def encode(value, column, meta, ctx, rowid=None):
    """(wire bytes with indicator, truncated?) of one value for define `meta`."""
    if meta.type in CURSOR_TYPES:
        number = enc_sb2(value)
        return bytes((len(number),)) + number + enc_sb2(0), False
    data = convert(value, column, meta, ctx, rowid)
    if data is None:
        return NULL, False
    limit = meta.max_length
    if meta.type not in LOB_TYPES and limit and len(data) > limit:
        return enc_clr(data[:limit]) + enc_sb2(min(len(data), 32767)), True
    return enc_clr(data) + enc_sb2(0), False
