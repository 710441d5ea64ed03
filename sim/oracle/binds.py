"""Type-metadata records and bind values as the client sends them.

A type-metadata record (one per bind of an execute and per define of a
fetch): ub1 type, ub1 type flags (1), ub1 precision (0), ub1 scale (0), sb4
maximum length, sb4 second length (0), sb4 column flags (0), ub1 object flag
(0), sb2 type version (0), sb2 character-set id, ub1 character-set form (both
0 for binds). INTEGER and FLOAT never appear: the client sends them as 6.

A bind value inside a row-data message (message 7) is a counted string with
no indicator behind it: the byte 0 (NULL, or an empty value), or a length
byte 1-253 and the bytes, or 254, chunks of at most 255 bytes (every chunk but
the last exactly 255), and 0. Values of the long types 8, 24, 94, 95 always
come chunked, and after every other bind of their row.
"""

import values
from ttc import ProtocolError

VARCHAR2, NUMBER, LONG, VARCHAR, ROWID, DATE, VARRAW, RAW, LONG_RAW = 1, 2, 8, 9, 11, 12, 15, 23, 24
STRING, VARNUM, LONG_VARCHAR, LONG_VARRAW, CHAR, CHARZ = 5, 6, 94, 95, 96, 97
CURSOR, RESULT_CURSOR, CLOB, BLOB, BFILE = 102, 116, 112, 113, 114

TEXT_TYPES = {VARCHAR2, STRING, VARCHAR, CHAR, CHARZ, LONG, LONG_VARCHAR}
RAW_TYPES = {RAW, VARRAW, LONG_RAW, LONG_VARRAW}
LONG_TYPES = {LONG, LONG_RAW, LONG_VARCHAR, LONG_VARRAW}
LOB_TYPES = {CLOB, BLOB, BFILE}
CURSOR_TYPES = {CURSOR, RESULT_CURSOR}
NUMBER_TYPES = {NUMBER, VARNUM}
LOCATOR_SIZE = 86
LONG_MAX = 2147483647

# The maximum lengths the client's setType gives binds; None: the caller's length.
BIND_LENGTHS = {VARCHAR2: None, STRING: None, VARCHAR: None, VARRAW: None, RAW: None, CHAR: None,
                CHARZ: None, NUMBER: 22, VARNUM: 22, LONG: LONG_MAX, LONG_RAW: LONG_MAX,
                LONG_VARCHAR: LONG_MAX, LONG_VARRAW: LONG_MAX, ROWID: 18, DATE: 7, CURSOR: 1,
                RESULT_CURSOR: 1, CLOB: LOCATOR_SIZE, BLOB: LOCATOR_SIZE, BFILE: LOCATOR_SIZE}
# Defines: the same, except that VARNUM and the long types take the caller's
# length and the cursor types keep whatever length they had.
DEFINE_LENGTHS = dict(BIND_LENGTHS)
DEFINE_LENGTHS.update({VARNUM: None, LONG: None, LONG_RAW: None, LONG_VARCHAR: None, LONG_VARRAW: None,
                       CURSOR: None, RESULT_CURSOR: None})


class Meta:
    """One type-metadata record."""

    def __init__(self, otype, max_length, charset_id=0, charset_form=0):
        self.type = otype
        self.max_length = max_length
        self.charset_id = charset_id
        self.charset_form = charset_form

    def __repr__(self):
        return "type %d/%d" % (self.type, self.max_length)


def read_meta(r, what, for_define):
    otype = r.ub1(what + " type")
    table = DEFINE_LENGTHS if for_define else BIND_LENGTHS
    if otype not in table:
        raise ProtocolError("%s: external type %d is not sent by the client" % (what, otype))
    r.expect(b"\x01\x00\x00", what + " type flags, precision and scale")
    length = r.sb4(what + " maximum length")
    fixed = table[otype]
    if fixed is not None and length != fixed:
        raise ProtocolError("%s: maximum length %d for type %d (expected %d)" % (what, length, otype, fixed))
    if length < 0:
        raise ProtocolError("%s: maximum length %d" % (what, length))
    r.expect_value(r.sb4(what + " second length"), 0, what + " second length")
    r.expect_value(r.sb4(what + " column flags"), 0, what + " column flags")
    r.expect_value(r.ub1(what + " object flag"), 0, what + " object flag")
    r.expect_value(r.sb2(what + " type version"), 0, what + " type version")
    charset_id = r.sb2(what + " character-set id")
    charset_form = r.ub1(what + " character-set form")
    if not for_define and (charset_id or charset_form):
        raise ProtocolError("%s: character set %d/%d on a bind" % (what, charset_id, charset_form))
    return Meta(otype, length, charset_id, charset_form)


def read_value(r, meta, what):
    """The bytes of one bind value, or None for the single byte 0."""
    at = r.pos
    first = r.ub1(what)
    if first == 0:
        return None
    long_type = meta.type in LONG_TYPES
    if first == 254:
        out = bytearray()
        while True:
            n = r.ub1(what + " chunk length")
            if n == 0:
                break
            if out and len(out) % 255:
                raise ProtocolError("%s at offset %d: a chunk follows a short chunk" % (what, at))
            out += r.raw(n, what + " chunk")
        if not out:
            raise ProtocolError("%s at offset %d: chunked value without data" % (what, at))
        if len(out) <= 253 and not long_type:
            raise ProtocolError("%s at offset %d: %d bytes sent chunked" % (what, at, len(out)))
        data = bytes(out)
    elif first == 255:
        raise ProtocolError("%s at offset %d: length byte 255" % (what, at))
    else:
        if long_type:
            raise ProtocolError("%s at offset %d: long value not chunked" % (what, at))
        data = r.raw(first, what)
    if meta.type not in LONG_TYPES | CURSOR_TYPES and len(data) > meta.max_length:
        raise ProtocolError("%s: %d bytes exceed the maximum length %d" % (what, len(data), meta.max_length))
    if meta.type in LOB_TYPES and len(data) != LOCATOR_SIZE:
        raise ProtocolError("%s: locator of %d bytes" % (what, len(data)))
    return data


def read_row(r, metas, what="bind row"):
    """One row-data message: values in position order, the long ones last."""
    r.expect(b"\x07", what + " message code")
    out = [None] * len(metas)
    order = [i for i, m in enumerate(metas) if m.type not in LONG_TYPES]
    order += [i for i, m in enumerate(metas) if m.type in LONG_TYPES]
    for i in order:
        out[i] = read_value(r, metas[i], "%s value %d" % (what, i + 1))
    return out


def to_sqlite(meta, data, codec, lob_content):
    """The SQLite value of a bind value (None stays NULL; empty text is NULL, as in Oracle).

    `lob_content(locator, type)` gives the contents a LOB locator stands for.
    """
    if data is None:
        return None
    t = meta.type
    if t in TEXT_TYPES or t == ROWID:
        if t == CHARZ and data.endswith(b"\0"):
            data = data[:-1]
        return values.text_decode(data, codec) or None
    if t in NUMBER_TYPES:
        return values.sqlite_number(values.number_decode(data))
    if t == DATE:
        return values.date_text(values.date_decode(data))
    if t in RAW_TYPES:
        return data
    if t in LOB_TYPES:
        return lob_content(data, t)
    raise ProtocolError("a value for a bind of type %d" % t)
