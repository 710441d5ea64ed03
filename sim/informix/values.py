"""Value codecs: DECIMAL digits, DATETIME/INTERVAL digits, DATE day numbers, and tuples.

Tuple forms by column kind (`Column.kind`, all big-endian, NULL forms after
the slash):

- char: the text blank-padded to the length / all zero bytes;
- varchar: length byte m, m bytes, zeros up to length + 1 / 01 00 and zeros;
- smallint, integer, date: 2 or 4 bytes / -32768 or -2147483648;
- int8: short sign (1 or -1), low word, high word of the magnitude / all zero;
- float, smallfloat: IEEE bytes in the configured byte order / all FF;
- decimal: exponent byte and base-100 digits, zeros up to the width / all zero;
- datetime, interval: exponent byte of the first field and one byte per
  field (fractions in pairs), zeros up to 12 / all zero;
- blob (BYTE, TEXT): the 56-byte descriptor of a value in `LargeValues`;
- lvarchar: flag 0, int m, m bytes / flag 1 and 4 zero bytes;
- boolean: flag 0, int 1, the value byte / flag 1 and 4 zero bytes;
- locator (BLOB, CLOB): flag 0, int 72, the 72-byte locator / flag 1 and 4 zero bytes;
- opaque (other fixed extended types): the bytes as given (no NULL form).
"""

import datetime
import decimal
import re
import struct
import threading

from replies import SMART_LOB, IfxError

DAY_ZERO = datetime.date(1899, 12, 31)

# Exponent byte of a DATETIME/INTERVAL by its first field, in tuples.
TUPLE_EXPONENT = {0: 199, 2: 197, 4: 196, 6: 195, 8: 194, 10: 193}
# Exponent byte by first field in bind values (fraction starts count down further).
BIND_EXPONENT = {0: 199, 2: 197, 4: 196, 6: 195, 8: 194, 10: 193, 11: 192, 12: 191, 13: 190,
                 14: 189, 15: 188}


# Digit position of each qualifier field in the digit-count table of a qualifier: year/100, year
# mod 100, month, day, hour, minute, second, then the fraction digits (odd codes below 10 stand
# with the even ones). It tells which field pairs make a qualifier.
_DIGIT_INDEX = {0: 0, 1: 1, 2: 2, 3: 2, 4: 3, 5: 3, 6: 4, 7: 4, 8: 5, 9: 5, 10: 6, 11: 7, 12: 8, 13: 9,
                14: 10, 15: 11}


def field_row(code):
    """A qualifier field code below 10 that is odd stands with the even one before it."""
    return code - 1 if code % 2 and code < 10 else code


def digit_count(start, end):
    """The table's digit count of (first field, last field); -1 for an invalid pair."""
    row = field_row(start)
    if end < row or (end == 1 and row > 1):
        return -1
    return _DIGIT_INDEX[end] - _DIGIT_INDEX[row] + 1


# The base-100 places of a bind value, from 9 (the year's hundreds) down to 0 (the fraction's third
# pair): the place of each field's first digit, and of its last (the year has two, a fraction of
# n digits (n + 1) / 2 pairs).
_FIRST_PLACE = {0: 9, 2: 7, 4: 6, 6: 5, 8: 4, 10: 3, 11: 2, 12: 1, 13: 0, 14: -1, 15: -2}
_LAST_PLACE = {0: 8, 2: 7, 4: 6, 6: 5, 8: 4, 10: 3, 11: 2, 12: 2, 13: 1, 14: 1, 15: 0}


def bind_digit_count(start, end, fraction_zero):
    """Digits of a bind value: the base-100 places from the first field's first digit to the last
    field's last one (the end cut to SECOND when the value has no fraction); -1 when there are
    none. The digit-count table counts fraction digits one by one and gives YEAR TO YEAR one
    digit, so it cannot be the count of base-100 digits."""
    start, end = field_row(start), field_row(end)
    if fraction_zero and end > 10 and start <= 10:
        end = 10
    k = _FIRST_PLACE[start] - _LAST_PLACE[end] + 1
    return k if k > 0 else -1


# DECIMAL

def to_base100(value):
    """(negative, exponent, digits) of a Decimal: base-100 digits, no leading or trailing zero pair."""
    sign, digits, exp = value.as_tuple()
    text = "".join(map(str, digits))
    point = len(text) + exp
    if point < 0:
        text, point = "0" * -point + text, 0
    if point > len(text):
        text += "0" * (point - len(text))
    whole, frac = text[:point], text[point:]
    if len(whole) % 2:
        whole = "0" + whole
    if len(frac) % 2:
        frac += "0"
    pairs = [int(whole[i:i + 2]) for i in range(0, len(whole), 2)]
    e = len(pairs)
    pairs += [int(frac[i:i + 2]) for i in range(0, len(frac), 2)]
    while pairs and pairs[0] == 0:
        pairs.pop(0)
        e -= 1
    while pairs and pairs[-1] == 0:
        pairs.pop()
    if not pairs:
        return False, 0, []
    return bool(sign), e, pairs


def decimal_bytes(value):
    """Exponent byte and digits of a DECIMAL value (the complement form for negatives)."""
    negative, e, pairs = to_base100(value)
    if not negative:
        return bytes([(e + 64) | 0x80] + pairs)
    body = [99 - d for d in pairs[:-1]] + [100 - pairs[-1]]
    return bytes([(e + 64) ^ 0x7F] + body)


def decimal_from_bytes(data):
    """(value, exponent, magnitude digits) of exponent byte and digits as a client sends them."""
    b = data[0]
    digits = list(data[1:])
    if any(d > 99 for d in digits):
        raise ValueError("a DECIMAL digit byte above 99")
    if b & 0x80:
        e = (b & 0x7F) - 64
    else:
        e = ((b & 0x7F) ^ 0x7F) - 64
        if digits:
            digits = [99 - d for d in digits[:-1]] + [100 - digits[-1]]
    if any(d > 99 for d in digits):
        raise ValueError("a negative DECIMAL ending with a zero digit byte")
    value = decimal.Decimal(0)
    for i, d in enumerate(digits):
        value += decimal.Decimal(d).scaleb(2 * (e - 1 - i))
    return (-value if not b & 0x80 else value), e, digits


def precision_scale(e, digits):
    """Precision and scale of a DECIMAL value as the client sends them: the decimal digits of the
    value written out, from its first significant digit (or the point) to its last significant
    digit (or the point), and those of them after the point. 12300 is (5, 0), 0.0012 (4, 4): a
    DECIMAL(p, s) with 0 <= s <= p that holds the value exactly."""
    n = len(digits)
    begin = 1 if digits[0] < 10 else 0
    stop = 2 * n - (1 if digits[-1] % 10 == 0 else 0)
    point = 2 * e
    integral = point - begin if point > begin else 0
    scale = stop - point if stop > point else 0
    return integral + scale, scale


# DATETIME and INTERVAL

def field_list(start, end):
    """The fields a qualifier spans, fractions as one entry (11)."""
    out = [f for f in (0, 2, 4, 6, 8, 10) if start <= f <= end]
    if end > 10:
        out.append(11)
    return out


def parse_time_text(text, start, end, interval):
    """Field values {field: number} and the fraction in nanoseconds from a script value."""
    text = str(text).strip()
    if text.startswith("-"):
        raise ValueError("negative INTERVAL values have no tuple form here")
    numbers = re.findall(r"\d+", text)
    fields = [f for f in field_list(start, end) if f != 11]
    fraction = 0
    if end > 10 and len(numbers) == len(fields) + 1:
        frac_text = numbers.pop()
        fraction = int(frac_text.ljust(9, "0")[:9])
    if len(numbers) != len(fields):
        raise ValueError("value %r does not match the qualifier's %d fields" % (text, len(fields)))
    values = {f: int(n) for f, n in zip(fields, numbers)}
    limits = {0: 9999, 2: 12, 4: 31, 6: 23, 8: 59, 10: 59}
    for f, v in values.items():
        most = limits[f]
        if interval:
            most = 999999999 if f == fields[0] else limits[f]
        if v > most or (not interval and f in (2, 4) and v < 1):
            raise ValueError("field value %d out of range in %r" % (v, text))
    return values, fraction


def leading_digits(start):
    """Base-100 digits of the place of an INTERVAL's leading field: two for YEAR, one otherwise."""
    return 2 if start == 0 else 1


def wide_leading(value, start):
    """The base-100 digits of a leading field that may be wider than its place, most significant
    first, at least the place's own."""
    out = []
    while value:
        out.insert(0, value % 100)
        value //= 100
    return [0] * (leading_digits(start) - len(out)) + out


def time_bytes(values, fraction, start, end, width=12, interval=False):
    """Tuple form of a DATETIME/INTERVAL: exponent byte, digit bytes, zeros up to `width`. An
    INTERVAL's leading field takes as many base-100 digits as its value needs, the exponent byte
    raised by the digits it has beyond its place."""
    first = TUPLE_EXPONENT.get(start, 192)
    digits = {199: values.get(0, 0) // 100, 198: values.get(0, 0) % 100, 197: values.get(2, 0),
              196: values.get(4, 0), 195: values.get(6, 0), 194: values.get(8, 0), 193: values.get(10, 0)}
    kept = 10 ** (9 - (end - 10)) if end > 10 else 10 ** 9
    fraction = fraction // kept * kept
    digits[192] = fraction // 10000000 % 100
    digits[191] = fraction // 100000 % 100
    digits[190] = fraction // 1000 % 100
    last = {0: 198, 2: 197, 4: 196, 6: 195, 8: 194, 10: 193, 11: 192, 12: 192, 13: 191, 14: 191,
            15: 190}[end]
    counter, out = first, []
    if interval and start <= 10:
        lead = wide_leading(values.get(start, 0), start)
        extra = len(lead) - leading_digits(start)
        out = [first + extra] + lead
        counter = first - leading_digits(start)
    else:
        out = [first]
    for c in range(counter, last - 1, -1):
        out.append(digits[c])
    data = bytes(out)
    return data + bytes(width - len(data))


def time_from_bind(data, start=None, extra=0):
    """Field values and fraction decoded from a bind value's bytes (exponent byte first). An
    INTERVAL whose leading field `start` has `extra` base-100 digits beyond its place (its exponent
    byte raised by as many) takes them all for that field."""
    counter = data[0]
    values = {0: 1200, 2: 1, 4: 1, 6: 0, 8: 0, 10: 0}
    fraction = 0
    year = None
    body = data[1:]
    if extra:
        n = leading_digits(start) + extra
        leading = 0
        for d in body[:n]:
            leading = leading * 100 + d
        values[start] = leading
        counter = data[0] - extra - leading_digits(start)
        body = body[n:]
        if start == 0:
            year = leading
    for byte in body:
        if counter == 199:
            year = byte * 100
        elif counter == 198:
            year = (year or 0) + byte
        elif counter in (197, 196, 195, 194, 193):
            values[{197: 2, 196: 4, 195: 6, 194: 8, 193: 10}[counter]] = byte
        elif counter == 192:
            fraction = byte * 10000000
        elif counter == 191:
            fraction += byte * 100000
        elif counter == 190:
            fraction += byte * 1000
        counter -= 1
    if year is not None:
        values[0] = year
    return values, fraction


def time_text(values, fraction, start, end):
    """The value as text in the frame YYYY-MM-DD hh:mm:ss.fffff, cut to the qualifier's fields; an
    INTERVAL's wide leading field is written whole."""
    digits = "%05d" % (fraction // 10000)
    if start > 10:
        return digits[:end - 10]
    formats = {0: ("", "%04d"), 2: ("-", "%02d"), 4: ("-", "%02d"), 6: (" ", "%02d"), 8: (":", "%02d"),
               10: (":", "%02d")}
    out = ""
    for f in (0, 2, 4, 6, 8, 10):
        if start <= f <= end:
            separator, form = formats[f]
            out += ("" if f == start else separator) + form % values[f]
    if end > 10:
        out += "." + digits[:end - 10]
    return out


# DATE

def day_number(text):
    """Informix day number (1 = 1900-01-01) of a YYYY-MM-DD text or an int."""
    if isinstance(text, int):
        return text
    d = datetime.date.fromisoformat(str(text))
    return (d - DAY_ZERO).days


def date_text(number):
    return (DAY_ZERO + datetime.timedelta(days=number)).isoformat()


# Large values referred to by descriptors and locators.

class LargeValues:
    """TEXT/BYTE and smart-large-object contents of a run, by handle number.

    A handle belongs to the session (`owner`) whose tuple or routine call made it
    and is forgotten when that session ends (`release`); handles without an owner
    live for the run.
    """

    def __init__(self):
        self._lock = threading.Lock()
        self._values = {}
        self._owners = {}
        self._next = 1

    def add(self, data, owner=None):
        with self._lock:
            handle = self._next
            self._next += 1
            self._values[handle] = bytes(data)
            if owner is not None:
                self._owners.setdefault(owner, set()).add(handle)
            return handle

    def get(self, handle):
        with self._lock:
            return self._values.get(handle)

    def set(self, handle, data):
        with self._lock:
            if handle in self._values:
                self._values[handle] = bytes(data)

    def remove(self, handle):
        with self._lock:
            self._values.pop(handle, None)

    def release(self, owner):
        with self._lock:
            for handle in self._owners.pop(owner, ()):
                self._values.pop(handle, None)

    def locator_data(self, locator):
        """The contents a 72-byte locator names; IfxError(-9810) when it names none."""
        xid, handle, size = struct.unpack_from(">HIQ", locator, 0)
        data = self.get(handle) if locator[14:] == bytes(58) else None
        if data is None:
            raise IfxError(SMART_LOB)
        return data


def blob_descriptor(code, handle, size, null):
    """56 bytes: short type, int handle, int size, ...; short at 38: bit 0 = NULL."""
    d = bytearray(56)
    struct.pack_into(">HII", d, 0, code & 0xFF, handle, size)
    struct.pack_into(">H", d, 38, 1 if null else 0)
    return bytes(d)


def lob_locator(xid, handle, size):
    """72 bytes: short extended id, int handle, long size, zeros."""
    d = bytearray(72)
    struct.pack_into(">HIQ", d, 0, xid, handle, size)
    return bytes(d)


def _text_bytes(value, what):
    if not isinstance(value, str):
        raise ValueError("%s needs a text value, got %r" % (what, value))
    data = value.encode("latin-1")
    if b"\0" in data:
        raise ValueError("%s values cannot hold NUL" % what)
    return data


def _raw_bytes(value, column):
    """BYTE and BLOB values are hexadecimal text; TEXT and CLOB values plain text; bytes (values read
    from SQL) stand as they are."""
    if isinstance(value, bytes):
        return value
    textual = column.low == 12 or column.effective_xid == 11
    if textual:
        return _text_bytes(value, "TEXT/CLOB")
    try:
        return bytes.fromhex(value)
    except (TypeError, ValueError):
        raise ValueError("BYTE/BLOB values are hexadecimal text, got %r" % (value,)) from None


class TupleEncoder:
    """Encodes rows of script values for a list of columns."""

    def __init__(self, columns, layout, float_order, large_values, owner=None):
        self.columns = columns
        self.layout = layout
        self.order = ">" if float_order == "big" else "<"
        self.large = large_values
        self.owner = owner

    def row(self, values):
        if len(values) != len(self.columns):
            raise ValueError("a row has %d values for %d columns" % (len(values), len(self.columns)))
        out = bytearray()
        short_nulls = lob_nulls = 0
        for i, (column, value) in enumerate(zip(self.columns, values)):
            last = i == len(self.columns) - 1
            if last:
                cursor = len(out)
            out += self.value(column, value)
            if value is None and not last:
                if column.kind in ("lvarchar", "boolean"):
                    short_nulls += 1
                elif column.kind == "locator":
                    lob_nulls += 1
        if self.columns and self.columns[-1].kind in ("char", "decimal", "datetime", "interval", "blob",
                                                       "opaque"):
            needed = cursor + self.layout.last_width((short_nulls, lob_nulls))
            if len(out) < needed:
                out += bytes(needed - len(out))
        return bytes(out)

    def value(self, column, v):
        kind = column.kind
        try:
            return getattr(self, "_" + kind)(column, v)
        except (TypeError, ValueError, decimal.InvalidOperation, OverflowError) as exc:
            raise ValueError("column %s: %s" % (column.name.decode("latin-1"), exc)) from None

    def _char(self, c, v):
        if v is None:
            return bytes(c.length)
        data = _text_bytes(v, "CHAR")
        if len(data) > c.length:
            raise ValueError("text longer than %d" % c.length)
        return data.ljust(c.length, b" ")

    def _varchar(self, c, v):
        if v is None:
            return b"\x01\x00" + bytes(c.length - 1)
        data = _text_bytes(v, "VARCHAR")
        if len(data) > c.length:
            raise ValueError("text longer than %d" % c.length)
        return (bytes([len(data)]) + data).ljust(c.length + 1, b"\0")

    def _smallint(self, c, v):
        if v is None:
            return struct.pack(">h", -32768)
        if not -32767 <= int(v) <= 32767:
            raise ValueError("SMALLINT out of range")
        return struct.pack(">h", int(v))

    def _integer(self, c, v):
        if v is None:
            return struct.pack(">i", -2 ** 31)
        if not -2 ** 31 < int(v) < 2 ** 31:
            raise ValueError("INTEGER out of range")
        return struct.pack(">i", int(v))

    def _date(self, c, v):
        return self._integer(c, None if v is None else day_number(v))

    def _int8(self, c, v):
        if v is None:
            return bytes(10)
        v = int(v)
        if not -2 ** 63 < v < 2 ** 63:
            raise ValueError("INT8 out of range")
        magnitude = abs(v)
        return struct.pack(">hII", -1 if v < 0 else 1, magnitude & 0xFFFFFFFF, magnitude >> 32)

    def _float(self, c, v):
        return b"\xff" * 8 if v is None else struct.pack(self.order + "d", float(v))

    def _smallfloat(self, c, v):
        return b"\xff" * 4 if v is None else struct.pack(self.order + "f", float(v))

    def _decimal(self, c, v):
        if v is None:
            return bytes(c.width)
        data = decimal_bytes(decimal.Decimal(str(v)))
        if len(data) > c.width:
            raise ValueError("value %s has more digits than the column holds" % v)
        return data.ljust(c.width, b"\0")

    def _datetime(self, c, v, interval=False):
        if v is None:
            return bytes(12)
        start, end = c.fields
        if isinstance(v, tuple):  # fields already read: ({field: value}, fraction in nanoseconds)
            values, fraction = v
        else:
            values, fraction = parse_time_text(v, start, end, interval)
        return time_bytes(values, fraction, start, end, interval=interval)

    def _interval(self, c, v):
        return self._datetime(c, v, interval=True)

    def _blob(self, c, v):
        if v is None:
            return blob_descriptor(c.low, 0, 0, True)
        data = _raw_bytes(v, c)
        return blob_descriptor(c.low, self.large.add(data, self.owner), len(data), False)

    def _lvarchar(self, c, v):
        if v is None:
            return b"\x01" + bytes(4)
        data = _text_bytes(v, "LVARCHAR")
        if len(data) > c.length:
            raise ValueError("text longer than %d" % c.length)
        return b"\x00" + struct.pack(">i", len(data)) + data

    def _boolean(self, c, v):
        if v is None:
            return b"\x01" + bytes(4)
        if not isinstance(v, bool):
            raise ValueError("BOOLEAN values are true or false")
        return b"\x00" + struct.pack(">i", 1) + bytes([1 if v else 0])

    def _locator(self, c, v):
        if v is None:
            return b"\x01" + bytes(4)
        data = _raw_bytes(v, c)
        return b"\x00" + struct.pack(">i", 72) + lob_locator(c.effective_xid, self.large.add(data, self.owner),
                                                            len(data))

    def _opaque(self, c, v):
        data = bytes.fromhex(v)
        if len(data) != c.length:
            raise ValueError("opaque values are %d bytes of hexadecimal text" % c.length)
        return data
