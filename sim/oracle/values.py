"""Value codecs of the server side: Oracle NUMBER, DATE, and text.

NUMBER (at most 21 bytes): an exponent byte, then base-100 digits, most
significant first. Positive: the exponent byte is 0x80 + 65 + e (e the
base-100 exponent) and each digit d is stored as d + 1. Negative: the exponent
byte is the one's complement of the positive one, each digit is 101 - d, and
the byte 102 ends the number when it has fewer than 21 bytes. Zero is 0x80.
Trailing zero digits are not written. Values are held as `decimal.Decimal`.

DATE (7 bytes): century + 100, year of century + 100, month, day, hour + 1,
minute + 1, second + 1. The simulator stores dates in SQLite as the text
"YYYY-MM-DD HH:MM:SS" (`DATE_TEXT`), which sorts and compares correctly.

Numbers are written as text the way Oracle's implicit conversion does it: no
exponent, no trailing fraction zeros, and no zero before the decimal point
(0.5 is ".5").
"""

import datetime
import decimal
import re

from ttc import ProtocolError

MAX_DIGITS = 38          # significant decimal digits kept, as the server's NUMBER precision
ZERO = b"\x80"
DATE_TEXT = "%Y-%m-%d %H:%M:%S"
DATE_PATTERN = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

_CONTEXT = decimal.Context(prec=MAX_DIGITS, rounding=decimal.ROUND_HALF_UP)


class ValueError_(Exception):
    """A value that cannot be converted; carries the Oracle error number."""

    def __init__(self, number, detail=""):
        super().__init__(detail or str(number))
        self.number = number


# NUMBER.

def to_decimal(value):
    """An int, float, Decimal or numeric text as a Decimal; raises ValueError_(1722)."""
    if isinstance(value, bool):
        value = int(value)
    if isinstance(value, int):
        return decimal.Decimal(value)
    if isinstance(value, float):
        if value != value or value in (float("inf"), float("-inf")):
            raise ValueError_(1426, "not a finite number")
        # Binary doubles carry about 15 significant decimal digits.
        return decimal.Decimal(format(value, ".15g"))
    if isinstance(value, decimal.Decimal):
        return value
    if isinstance(value, str):
        text = value.strip()
        if not re.fullmatch(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", text):
            raise ValueError_(1722, "invalid number %r" % value)
        return decimal.Decimal(text)
    raise ValueError_(1722, "not a number: %r" % (value,))


def number_encode(value):
    """The NUMBER bytes of a numeric value (no length byte)."""
    d = _CONTEXT.plus(to_decimal(value))
    if d.is_zero():
        return ZERO
    sign, digits, exponent = d.normalize(_CONTEXT).as_tuple()
    text = "".join(map(str, digits)).rstrip("0") or "0"
    point = len(digits) + exponent          # value = 0.<text> x 10^point
    if point > 126 or point < -129:
        if point < -129:
            return ZERO
        raise ValueError_(1426, "numeric overflow")
    if point % 2:
        text = "0" + text
    if len(text) % 2:
        text += "0"
    base100 = [int(text[i:i + 2]) for i in range(0, len(text), 2)]
    while base100 and base100[-1] == 0:
        base100.pop()
    exp_byte = (point + 385) // 2
    if sign:
        out = bytes([(~exp_byte) & 0xFF] + [101 - x for x in base100])
        return out + b"\x66" if len(out) < 21 else out
    return bytes([exp_byte] + [x + 1 for x in base100])


def number_decode(data):
    """The Decimal of NUMBER bytes; raises ProtocolError for bytes outside the form."""
    if not data or len(data) > 21:
        raise ProtocolError("NUMBER of %d bytes" % len(data))
    if data == ZERO:
        return decimal.Decimal(0)
    if data in (b"\xff\x65", b"\x00"):
        raise ProtocolError("NUMBER infinity form %s" % data.hex(" "))
    head = data[0]
    negative = not head & 0x80
    body = data[1:]
    if negative:
        if len(data) < 21:
            if not body or body[-1] != 102:
                raise ProtocolError("negative NUMBER %s without terminator 102" % data.hex(" "))
            body = body[:-1]
        head = (~head) & 0xFF
        digits = [101 - b for b in body]
    else:
        digits = [b - 1 for b in body]
    if not digits or any(not 0 <= x <= 99 for x in digits):
        raise ProtocolError("NUMBER digit bytes out of range in %s" % data.hex(" "))
    e = (head & 0x7F) - 65
    value = decimal.Decimal(int("".join("%02d" % x for x in digits))).scaleb(2 * (e - len(digits) + 1), _CONTEXT)
    return -value if negative else value


def number_text(value):
    """Oracle's default text for a number: 123.45, .5, -.5, 100."""
    d = _CONTEXT.plus(to_decimal(value))
    if d.is_zero():
        return "0"
    text = format(d.normalize(_CONTEXT), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    if text.startswith("0."):
        text = text[1:]
    elif text.startswith("-0."):
        text = "-" + text[2:]
    return text


def sqlite_number(d):
    """A Decimal as the SQLite value that stores it: int when integral, else float."""
    if d == d.to_integral_value() and abs(d) < 2 ** 63:
        return int(d)
    return float(d)


# DATE.

def date_encode(value):
    """7 DATE bytes of a datetime or a DATE_TEXT string."""
    if isinstance(value, str):
        value = parse_date_text(value)
    century, year = divmod(value.year, 100)
    return bytes((century + 100, year + 100, value.month, value.day,
                  value.hour + 1, value.minute + 1, value.second + 1))


def date_decode(data):
    """The datetime of 7 DATE bytes; raises ProtocolError for impossible fields."""
    if len(data) != 7:
        raise ProtocolError("DATE value of %d bytes" % len(data))
    c, y, month, day, hour, minute, second = data
    try:
        return datetime.datetime((c - 100) * 100 + (y - 100), month, day,
                                 hour - 1, minute - 1, second - 1)
    except ValueError as exc:
        raise ProtocolError("DATE bytes %s: %s" % (data.hex(" "), exc)) from None


def parse_date_text(text):
    if not isinstance(text, str) or not DATE_PATTERN.match(text):
        raise ValueError_(1861, "not a stored date: %r" % (text,))
    return datetime.datetime.strptime(text, DATE_TEXT)


def date_text(value):
    return value.strftime(DATE_TEXT)


# Text.

# Oracle's UTF8 (871) writes a character outside the Basic Multilingual Plane as its two UTF-16
# surrogates of three bytes each (CESU-8); AL32UTF8 (873) is UTF-8.
CESU8 = "cesu-8"


# WE8MSWIN1252 (178) is Windows-1252 whose five free bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand
# for the C1 controls of their value, so that every byte is a character.
CP1252 = "cp1252"
CP1252_FREE = (0x81, 0x8D, 0x8F, 0x90, 0x9D)


def charset_codec(charset_id):
    """Codec of a server character set id: UTF8 CESU-8, AL32UTF8 UTF-8, WE8MSWIN1252 Windows-1252,
    US7ASCII ASCII, else ISO 8859-1 (WE8ISO8859P1, 31)."""
    return {871: CESU8, 873: "utf-8", 178: CP1252, 1: "ascii"}.get(charset_id, "latin-1")


def text_encode(text, codec):
    """The bytes of `text` in the set of `codec`; a character the set lacks becomes "?"."""
    if codec == CP1252:
        return b"".join(bytes((ord(c),)) if ord(c) in CP1252_FREE else c.encode(CP1252, "replace")
                        for c in text)
    if codec == CESU8:
        units = []
        for c in text:
            o = ord(c) - 0x10000
            units += [chr(0xD800 + (o >> 10)), chr(0xDC00 + (o & 0x3FF))] if o >= 0 else [c]
        return "".join(units).encode("utf-8", "surrogatepass")
    return text.encode(codec, "replace")


def text_decode(data, codec):
    """The text of `data` in the set of `codec`; a byte that is no character becomes U+FFFD."""
    if codec == CP1252:
        return "".join(chr(b) if b in CP1252_FREE else bytes((b,)).decode(CP1252) for b in data)
    if codec == CESU8:
        try:
            text = data.decode("utf-8", "surrogatepass")
        except UnicodeDecodeError:
            return data.decode("utf-8", "replace")
        # Surrogate pairs are joined through UTF-16; a lone surrogate becomes U+FFFD.
        return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")
    return data.decode(codec, "replace")
