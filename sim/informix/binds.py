"""The bind block (message 5) and its TEXT/BYTE section (message 41), parsed strictly.

Each parameter is a type field, a short indicator and, unless the indicator
is -1, a value whose form follows from the type field:

- 0, 13, 15, 16 and 43 without names: short 0, padded string;
- 43 with "informix" "lvarchar": short 0, int length, bytes, pad;
- 1: short 0x0500, short; 2, 6, 7: short 0x0A00, int; 17, 18: short 0x1300,
  short sign (1 or -1), int low word, int high word of the magnitude;
- 3, 4: short 0, 8 or 4 IEEE bytes in the server's float order;
- 5, 8: precision byte, scale byte, short L, L bytes (exponent byte and
  base-100 digits), pad; precision and scale must be the ones the digits give
  (`values.precision_scale`);
- 10, 14: short qualifier, short L, L bytes (exponent byte of the first field
  and the digits), one more byte when L is odd; L - 1 must be the count of
  base-100 places from the first field to the last (the year two, a fraction
  of n digits (n + 1) / 2; the last field cut to SECOND when the value has no
  fraction); an INTERVAL's leading field may carry up to 4 base-100 digits
  more than its place, each raising the exponent byte by one;
- 11, 12 (and 41): short 0, 56 zero bytes; the bytes come in the 41 section;
- 44 with "informix" "blob"/"clob": short 0, int 72, the 72-byte locator;
- 45 with "informix" "boolean": short 0, int 1, the value byte (0 or 1), a zero byte.

A NULL is indicator -1 followed by short 0. The TEXT/BYTE section is short 41,
short count, and per counted value pieces of 39, short n (1 to 1024, every
piece but the last exactly 1024), n bytes and a pad, ending with 39, short 0.
"""

import struct

import values
from wire import ProtocolError

TYPE_NAMES = {0: "CHAR", 1: "SMALLINT", 2: "INTEGER", 3: "FLOAT", 4: "SMALLFLOAT", 5: "DECIMAL",
              6: "SERIAL", 7: "DATE", 8: "MONEY", 10: "DATETIME", 11: "BYTE", 12: "TEXT", 13: "VARCHAR",
              14: "INTERVAL", 15: "NCHAR", 16: "NVARCHAR", 17: "INT8", 18: "SERIAL8", 41: "UDTFIXED",
              43: "LVARCHAR", 44: "SMARTLOB", 45: "BOOLEAN"}
PIECE = 1024


class BindValue:
    """One parameter as received; `text` is its canonical form for the log."""

    def __init__(self, type_field, owner=b"", name=b""):
        self.type_field = type_field
        self.owner = owner
        self.name = name
        self.indicator = 0
        self.value = None
        self.data = None  # TEXT/BYTE contents, filled from the 41 section
        self.text = ""

    @property
    def is_null(self):
        return self.indicator == -1

    @property
    def wants_pieces(self):
        return not self.is_null and self.type_field in (11, 12, 41)

    def describe(self):
        if self.is_null:
            return "NULL %s" % TYPE_NAMES.get(self.type_field, str(self.type_field))
        if self.wants_pieces and self.data is not None:
            return "%s %d bytes" % (TYPE_NAMES[self.type_field], len(self.data))
        return self.text


def _quote(data):
    return "'%s'" % data.decode("latin-1").replace("'", "''")


def parse_bind_block(r, float_order):
    """Parameters after code 5; the TEXT/BYTE ones still lack their bytes."""
    count = r.short()
    if count < 1:
        raise ProtocolError("bind block with %d parameters" % count)
    return [parse_parameter(r, i + 1, float_order) for i in range(count)]


# (owner, name) pairs a named type field may carry: in a bind block, and in a routine call.
BIND_NAMES = {43: {(b"informix", b"lvarchar")}, 44: {(b"informix", b"blob"), (b"informix", b"clob")},
              45: {(b"informix", b"boolean")}}
ROUTINE_NAMES = {44: {(b"", b"blob"), (b"", b"ifx_lo_spec")}}
OPAQUE_LENGTHS = {b"blob": 72, b"clob": 72, b"ifx_lo_spec": 596}


def parse_parameter(r, number, float_order, routine=False):
    """One parameter: type field, indicator, value. `routine`: an argument of a routine call."""
    what = "parameter %d" % number
    t = r.short()
    owner = name = b""
    allowed = (ROUTINE_NAMES if routine else BIND_NAMES).get(t)
    if t in (43, 44, 45):
        probe = r.short()
        if t == 43 and probe != 8:
            indicator = probe
        else:
            if not 0 <= probe <= 127:
                raise ProtocolError("%s: type %d owner of length %d" % (what, t, probe))
            owner = r.padded(probe, what + " owner")
            name = r.string(what + " type name", 127)
            if allowed is None or (owner, name) not in allowed:
                raise ProtocolError("%s: type %d cannot name %r.%r" % (what, t, owner.decode("latin-1"),
                                                                       name.decode("latin-1")))
            indicator = r.short()
    else:
        indicator = r.short()
    v = BindValue(t, owner, name)
    if indicator not in (0, -1):
        raise ProtocolError("%s: indicator %d (0 or -1)" % (what, indicator))
    v.indicator = indicator
    if indicator == -1:
        r.expect(0, what + ": short after a NULL indicator")
        return v
    _value(r, v, what, float_order)
    return v


def _value(r, v, what, float_order):
    t = v.type_field
    if t in (0, 13, 15, 16) or (t == 43 and not v.name):
        r.expect(0, what + ": precision short")
        v.value = r.string(what + " text")
        v.text = "%s %s" % (TYPE_NAMES[t], _quote(v.value))
    elif t == 43:
        r.expect(0, what + ": precision short")
        n = r.int()
        if not 0 <= n <= 0x7FFFFFF:
            raise ProtocolError("%s: LVARCHAR length %d" % (what, n))
        v.value = r.padded(n, what + " LVARCHAR")
        v.text = "LVARCHAR %s" % _quote(v.value)
    elif t == 1:
        r.expect(0x0500, what + ": SMALLINT precision short")
        v.value = r.short()
        if v.value == -32768:
            raise ProtocolError("%s: SMALLINT -32768 must travel as NULL" % what)
        v.text = "SMALLINT %d" % v.value
    elif t in (2, 6, 7):
        r.expect(0x0A00, what + ": %s precision short" % TYPE_NAMES[t])
        v.value = r.int()
        if v.value == -2 ** 31:
            raise ProtocolError("%s: %s -2147483648 must travel as NULL" % (what, TYPE_NAMES[t]))
        v.text = "%s %d" % (TYPE_NAMES[t], v.value)
        if t == 7:
            v.text += " (%s)" % values.date_text(v.value)
    elif t in (17, 18):
        r.expect(0x1300, what + ": INT8 precision short")
        sign = r.short()
        low, high = struct.unpack(">II", r.bytes(8))
        if sign not in (1, -1):
            raise ProtocolError("%s: INT8 sign %d (1 or -1)" % (what, sign))
        v.value = sign * ((high << 32) | low)
        v.text = "%s %d" % (TYPE_NAMES[t], v.value)
    elif t in (3, 4):
        r.expect(0, what + ": precision short")
        size = 8 if t == 3 else 4
        fmt = (">" if float_order == "big" else "<") + ("d" if t == 3 else "f")
        v.value = struct.unpack(fmt, r.bytes(size))[0]
        v.text = "%s %r" % (TYPE_NAMES[t], v.value)
    elif t in (5, 8):
        _decimal(r, v, what)
    elif t in (10, 14):
        _time(r, v, what)
    elif t in (11, 12, 41):
        r.expect(0, what + ": precision short")
        if r.bytes(56) != bytes(56):
            raise ProtocolError("%s: TEXT/BYTE placeholder is not 56 zero bytes" % what)
    elif t == 44:
        r.expect(0, what + ": precision short")
        n = r.int()
        if n != OPAQUE_LENGTHS[v.name]:
            raise ProtocolError("%s: %s of length %d (%d)" % (what, v.name.decode(), n,
                                                               OPAQUE_LENGTHS[v.name]))
        v.value = r.bytes(n)
        v.text = "%s %s" % (v.name.decode().upper(), v.value[:16].hex())
    elif t == 45:
        r.expect(0, what + ": precision short")
        if r.int() != 1:
            raise ProtocolError("%s: BOOLEAN length must be 1" % what)
        v.value = r.byte()
        if v.value not in (0, 1) or r.byte() != 0:
            raise ProtocolError("%s: BOOLEAN is a byte 0 or 1 and a zero byte" % what)
        v.text = "BOOLEAN %d" % v.value
    else:
        raise ProtocolError("%s: type %d has no bind form" % (what, t))


def _decimal(r, v, what):
    precision, scale = r.byte(), struct.unpack("b", r.bytes(1))[0]
    n = r.short()
    if not 1 <= n <= 18:
        raise ProtocolError("%s: DECIMAL length %d (1 to 18)" % (what, n))
    data = r.padded(n, what + " DECIMAL")
    try:
        number, e, digits = values.decimal_from_bytes(data)
    except ValueError as exc:
        raise ProtocolError("%s: %s" % (what, exc)) from None
    if digits:
        expected = values.precision_scale(e, digits)
        if (precision, scale) != expected:
            raise ProtocolError("%s: DECIMAL %s sent with precision %d scale %d, its digits give %d, %d"
                                % (what, number, precision, scale, expected[0], expected[1]))
    v.value = number
    v.text = "%s %s" % (TYPE_NAMES[v.type_field], number)


def _time(r, v, what):
    q = r.ushort()
    start, end = (q >> 4) & 0xF, q & 0xF
    if values.digit_count(start, end) < 0:
        raise ProtocolError("%s: qualifier 0x%04X is not a valid field pair" % (what, q))
    n = r.short()
    data = r.bytes(n) if n >= 1 else None
    if data is None:
        raise ProtocolError("%s: %s length %d" % (what, TYPE_NAMES[v.type_field], n))
    if n % 2:
        r.byte()  # the even-making byte; its value is not checked
    # An INTERVAL's leading field may be wider than its place: its extra base-100 digits raise
    # the exponent byte by as many (at most 4: nine decimal digits).
    extra = data[0] - values.BIND_EXPONENT[values.field_row(start)]
    if not (extra == 0 or (v.type_field == 14 and start <= 10 and 0 < extra <= 4)):
        raise ProtocolError("%s: first byte %d, the qualifier's first field needs %d"
                            % (what, data[0], values.BIND_EXPONENT[values.field_row(start)]))
    counts = {values.bind_digit_count(start, end, False) + extra,
              values.bind_digit_count(start, end, True) + extra}
    if n - 1 not in counts:
        raise ProtocolError("%s: %d digits for qualifier 0x%04X (expected %s)"
                            % (what, n - 1, q, " or ".join(map(str, sorted(counts)))))
    fields, fraction = values.time_from_bind(data, start, extra)
    v.value = (q, fields, fraction)
    v.text = "%s 0x%04X %s" % (TYPE_NAMES[v.type_field], q, values.time_text(fields, fraction, start, end))


def parse_textbyte_section(r, params):
    """The pieces after code 41 for every TEXT/BYTE parameter that has a value."""
    wanted = [p for p in params if p.wants_pieces]
    count = r.short()
    if count != len(wanted):
        raise ProtocolError("TEXT/BYTE section announces %d values, the bind block has %d"
                            % (count, len(wanted)))
    for p in wanted:
        data = bytearray()
        short_piece = False
        while True:
            r.expect(39, "TEXT/BYTE piece code")
            n = r.short()
            if n == 0:
                break
            if not 0 < n <= PIECE:
                raise ProtocolError("TEXT/BYTE piece of %d bytes (1 to %d)" % (n, PIECE))
            if short_piece:
                raise ProtocolError("TEXT/BYTE piece after a piece shorter than %d bytes" % PIECE)
            short_piece = n < PIECE
            data += r.padded(n, "TEXT/BYTE piece")
        p.data = bytes(data)
