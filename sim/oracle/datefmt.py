"""Oracle date format models for TO_CHAR and TO_DATE.

Elements: YYYY, YY, RR, Q, MM, MON, MONTH, WW, DDD, DD, D, DAY, DY, J, HH24,
HH12, HH, MI, SS, AM/PM, and FM (fill mode: no padding). Punctuation
(- / , . ; : and blanks) and "quoted text" stand for themselves. Name
elements follow the case of the element (Day, DAY, day). D counts from
Sunday = 1. A format that holds anything else raises `FormatError`, which
the SQL layer reports as ORA-01821 (date format not recognized); text that
does not match a format in TO_DATE gives ORA-01861. What a TO_DATE format
leaves out, or a text that ends before its format leaves unset, is Oracle's
default: the current year and month, the first day, midnight.
"""

import datetime

MONTHS = ["JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST",
          "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"]
DAYS = ["MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"]
JULIAN_OFFSET = 1721425  # Julian day number of 0001-01-01 minus its ordinal
ELEMENTS = ["MONTH", "HH24", "HH12", "YYYY", "MON", "DDD", "DAY", "YY", "RR", "MM", "DD", "DY",
            "HH", "MI", "SS", "WW", "AM", "PM", "FM", "Q", "D", "J"]
PUNCTUATION = "-/,.;: "


class FormatError(Exception):
    def __init__(self, number, detail):
        super().__init__(detail)
        self.number = number


def _tokens(fmt):
    """(kind, text) pairs: ("el", element as written), ("lit", literal)."""
    out, i = [], 0
    while i < len(fmt):
        ch = fmt[i]
        if ch == '"':
            end = fmt.find('"', i + 1)
            if end < 0:
                raise FormatError(1821, "unterminated quoted text in format")
            out.append(("lit", fmt[i + 1:end]))
            i = end + 1
            continue
        if ch in PUNCTUATION:
            out.append(("lit", ch))
            i += 1
            continue
        for el in ELEMENTS:
            if fmt[i:i + len(el)].upper() == el:
                out.append(("el", fmt[i:i + len(el)]))
                i += len(el)
                break
        else:
            raise FormatError(1821, "date format not recognized at %r" % fmt[i:])
    return out


def _cased(name, written):
    if written.isupper():
        return name
    if written[0].isupper():
        return name.capitalize()
    return name.lower()


def to_char(value, fmt):
    """Text of datetime `value` under format model `fmt`."""
    fill = True
    out = []
    for kind, text in _tokens(fmt):
        if kind == "lit":
            out.append(text)
            continue
        el = text.upper()
        if el == "FM":
            fill = not fill
            continue

        def num(v, width):
            return str(v).zfill(width) if fill else str(v)

        if el == "YYYY":
            out.append(num(value.year, 4))
        elif el in ("YY", "RR"):
            out.append(num(value.year % 100, 2))
        elif el == "Q":
            out.append(str((value.month - 1) // 3 + 1))
        elif el == "MM":
            out.append(num(value.month, 2))
        elif el in ("MONTH", "MON"):
            name = MONTHS[value.month - 1]
            name = name[:3] if el == "MON" else (name.ljust(9) if fill else name)
            out.append(_cased(name, text))
        elif el in ("DAY", "DY"):
            name = DAYS[value.weekday()]
            name = name[:3] if el == "DY" else (name.ljust(9) if fill else name)
            out.append(_cased(name, text))
        elif el == "WW":
            out.append(num((value.timetuple().tm_yday - 1) // 7 + 1, 2))
        elif el == "DDD":
            out.append(num(value.timetuple().tm_yday, 3))
        elif el == "DD":
            out.append(num(value.day, 2))
        elif el == "D":
            out.append(str((value.weekday() + 1) % 7 + 1))
        elif el == "J":
            out.append(str(value.toordinal() + JULIAN_OFFSET))
        elif el == "HH24":
            out.append(num(value.hour, 2))
        elif el in ("HH", "HH12"):
            out.append(num((value.hour + 11) % 12 + 1, 2))
        elif el == "MI":
            out.append(num(value.minute, 2))
        elif el == "SS":
            out.append(num(value.second, 2))
        elif el in ("AM", "PM"):
            out.append("PM" if value.hour >= 12 else "AM")
    return "".join(out)


def to_date(text, fmt, today=None):
    """The datetime that `text` denotes under `fmt` (`today` gives the default year and month);
    raises FormatError."""
    today = today or datetime.date.today()
    fields = {"year": today.year, "month": today.month, "day": 1, "hour": 0, "minute": 0, "second": 0}
    pm = None
    pos = 0
    text = text.strip()

    def number(most):
        nonlocal pos
        start = pos
        while pos < len(text) and pos - start < most and text[pos].isdigit():
            pos += 1
        if pos == start:
            raise FormatError(1861, "literal does not match format string")
        return int(text[start:pos])

    for kind, written in _tokens(fmt):
        el = written.upper()
        if pos == len(text):
            break      # the text ends before the format: the rest takes its defaults
        if kind == "lit":
            if text[pos:pos + len(written)] != written:
                raise FormatError(1861, "literal does not match format string")
            pos += len(written)
        elif el == "FM":
            continue
        elif el == "YYYY":
            fields["year"] = number(4)
        elif el in ("YY", "RR"):
            fields["year"] = 2000 + number(2)
        elif el == "MM":
            fields["month"] = number(2)
        elif el in ("MON", "MONTH"):
            for i, name in enumerate(MONTHS):
                for cand in (name, name[:3]):
                    if text[pos:pos + len(cand)].upper() == cand:
                        fields["month"] = i + 1
                        pos += len(cand)
                        break
                else:
                    continue
                break
            else:
                raise FormatError(1843, "not a valid month")
        elif el == "DD":
            fields["day"] = number(2)
        elif el == "HH24":
            fields["hour"] = number(2)
        elif el in ("HH", "HH12"):
            fields["hour"] = number(2) % 12
        elif el == "MI":
            fields["minute"] = number(2)
        elif el == "SS":
            fields["second"] = number(2)
        elif el in ("AM", "PM"):
            pm = text[pos:pos + 2].upper() == "PM"
            pos += 2
        elif el == "J":
            return datetime.datetime.fromordinal(number(7) - JULIAN_OFFSET)
        else:
            raise FormatError(1821, "format element %s is not accepted by TO_DATE" % written)
    if pos != len(text):
        raise FormatError(1830, "date format picture ends before converting entire input string")
    if pm:
        fields["hour"] += 12
    try:
        return datetime.datetime(**fields)
    except ValueError as exc:
        raise FormatError(1847, str(exc)) from None
