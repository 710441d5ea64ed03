"""DATE, DATETIME and INTERVAL values as the SQL backing keeps them.

Storage forms in SQLite:
- DATE: the Informix day number (1 = 1900-01-01) as an integer, so that
  `d + 1` and `d1 - d2` are plain arithmetic;
- DATETIME: the text of its fields in the frame YYYY-MM-DD hh:mm:ss.fffff,
  cut to the qualifier (HOUR TO MINUTE is "hh:mm"), so that values of one
  qualifier sort as texts;
- INTERVAL: a signed integer, months for YEAR/MONTH intervals, and ticks of
  10 microseconds (the unit of FRACTION(5)) for DAY to FRACTION intervals.

Texts follow the server's rules: DATE texts are DBDATE "MDY4/"
(mm/dd/yyyy); DATETIME and INTERVAL texts list the qualifier's fields with
'-' between year, month and day, a blank before the hour, ':' between hour,
minute and second and '.' before the fraction. Refusals: -1218 for a DATE
text, -1262 (a character that is no digit), -1263 (a field out of range),
-1264 (characters after the last field) for DATETIME and INTERVAL texts, and
-1267 when arithmetic leaves the calendar.
"""

import datetime
import re

import replies
from replies import IfxError
from values import time_text

YEAR, MONTH, DAY, HOUR, MINUTE, SECOND = 0, 2, 4, 6, 8, 10
DAY_ZERO = datetime.date(1899, 12, 31)
TICKS = 100000                      # ticks of a second
UNIT_TICKS = {DAY: 86400 * TICKS, HOUR: 3600 * TICKS, MINUTE: 60 * TICKS, SECOND: TICKS}
UNIT_NAMES = {"YEAR": YEAR, "MONTH": MONTH, "DAY": DAY, "HOUR": HOUR, "MINUTE": MINUTE,
              "SECOND": SECOND, "FRACTION": 13}
_SEPARATOR = {MONTH: "-", DAY: "-", HOUR: " ", MINUTE: ":", SECOND: ":"}
_LIMITS = {MONTH: (1, 12), DAY: (1, 31), HOUR: (0, 23), MINUTE: (0, 59), SECOND: (0, 59)}


def fields_of(start, end):
    """The whole fields a qualifier spans (YEAR ... SECOND), without the fraction."""
    return [f for f in (YEAR, MONTH, DAY, HOUR, MINUTE, SECOND) if start <= f <= end]


def year_month(start):
    return start <= MONTH


# Texts.

def _read_fields(text, start, end, leading_digits, interval):
    """{field: value}, fraction in nanoseconds and the sign of a DATETIME or INTERVAL text."""
    s = text.strip()
    negative = False
    if interval and s.startswith("-"):
        negative, s = True, s[1:].lstrip()
    values, at = {}, 0
    for i, f in enumerate(fields_of(start, end)):
        if i:
            sep = _SEPARATOR[f]
            if sep == " ":
                if at >= len(s) or not s[at].isspace():
                    raise IfxError(replies.DATETIME_CHARACTER)
                while at < len(s) and s[at].isspace():
                    at += 1
            elif s[at:at + 1] != sep:
                raise IfxError(replies.DATETIME_CHARACTER if at < len(s) else replies.DATETIME_RANGE)
            else:
                at += 1
        most = leading_digits if i == 0 else 2
        m = re.match(r"\d{1,%d}" % most, s[at:])
        if not m:
            raise IfxError(replies.DATETIME_CHARACTER)
        values[f] = int(m.group(0))
        at += m.end()
    fraction = 0
    if at < len(s) and s[at] == "." and end >= SECOND:
        m = re.match(r"\d*", s[at + 1:])
        digits = m.group(0)
        if digits and end <= SECOND:
            raise IfxError(replies.DATETIME_EXTRA)
        fraction = int(digits[:9].ljust(9, "0")) if digits else 0
        at += 1 + m.end()
    if at != len(s):
        raise IfxError(replies.DATETIME_EXTRA if s[at] in " .:-" or s[at].isdigit()
                       else replies.DATETIME_CHARACTER)
    return values, fraction, negative


def parse_datetime(text, start, end):
    """Storage text of a DATETIME text of the qualifier (start, end)."""
    values, fraction, _ = _read_fields(text, start, end, 4 if start == YEAR else 2, False)
    for f, v in values.items():
        low, high = _LIMITS.get(f, (1, 9999))
        if not low <= v <= high:
            raise IfxError(replies.DATETIME_RANGE)
    if start <= DAY <= end:
        year, month = values.get(YEAR, 2000), values.get(MONTH, 1)
        try:
            datetime.date(year, month, values[DAY])
        except ValueError:
            raise IfxError(replies.DATETIME_RANGE) from None
    return render_datetime(values, fraction, start, end)


def render_datetime(values, fraction, start, end):
    full = {YEAR: 1200, MONTH: 1, DAY: 1, HOUR: 0, MINUTE: 0, SECOND: 0}
    full.update(values)
    return time_text(full, fraction, start, end)


def datetime_fields(text, start, end):
    """({field: value}, fraction) of a stored DATETIME text (for tuples and arithmetic)."""
    values, fraction, _ = _read_fields(text, start, end, 4 if start == YEAR else 2, False)
    return values, fraction


def parse_interval(text, start, end, leading=None):
    """Storage number of an INTERVAL text of the qualifier (start, end)."""
    digits = leading or (4 if start == YEAR else 2)
    values, fraction, negative = _read_fields(text, start, end, digits, True)
    first = fields_of(start, end)[0] if start <= SECOND else None
    for f, v in values.items():
        if f != first and v > {MONTH: 11, HOUR: 23, MINUTE: 59, SECOND: 59}.get(f, v):
            raise IfxError(replies.DATETIME_RANGE)
    if start > SECOND:  # a fraction-only interval: its digits are the value
        m = re.fullmatch(r"\s*(-?)\s*(\d{1,5})\s*", text)
        if not m:
            raise IfxError(replies.DATETIME_CHARACTER)
        n = int(m.group(2).ljust(end - 10, "0")[:end - 10]) * 10 ** (5 - (end - 10))
        return -n if m.group(1) else n
    if year_month(start):
        number = values.get(YEAR, 0) * 12 + values.get(MONTH, 0)
    else:
        number = sum(values.get(f, 0) * UNIT_TICKS[f] for f in (DAY, HOUR, MINUTE, SECOND))
        number += fraction // 10000
    return -number if negative else number


def interval_fields(number, start, end):
    """({field: value}, fraction in nanoseconds) of a stored INTERVAL for its qualifier."""
    if number < 0:
        raise IfxError(replies.TYPE_CONVERSION, b"negative INTERVAL")
    number = int(number)
    if year_month(start):
        if start == YEAR:
            return ({YEAR: number // 12, MONTH: number % 12} if end >= MONTH else {YEAR: number // 12}), 0
        return {MONTH: number}, 0
    values, rest = {}, number
    for f in (DAY, HOUR, MINUTE, SECOND):
        if start <= f <= end:
            values[f] = rest // UNIT_TICKS[f]
            rest -= values[f] * UNIT_TICKS[f]
    return values, (rest * 10000 if end > SECOND else 0)


def interval_text(number, start, end):
    values, fraction = interval_fields(abs(number), start, end)
    out = ""
    for i, f in enumerate(fields_of(start, end)):
        out += ("" if i == 0 else _SEPARATOR[f]) + ("%d" % values[f] if i == 0 else "%02d" % values[f])
    if end > SECOND:
        out += ".%05d" % (fraction // 10000)
    return ("-" if number < 0 else "") + out


# DATE.

def parse_date(text):
    """Day number of a DATE text in DBDATE MDY4/ form."""
    m = re.fullmatch(r"\s*(\d{1,2})/(\d{1,2})/(\d{4})\s*", text)
    if not m:
        raise IfxError(replies.DATE_CONVERSION)
    try:
        d = datetime.date(int(m.group(3)), int(m.group(1)), int(m.group(2)))
    except ValueError:
        raise IfxError(replies.DATE_CONVERSION) from None
    return (d - DAY_ZERO).days


def date_of_datetime(text, start, end):
    """Day number of the date part of a stored DATETIME that runs from YEAR to at least DAY."""
    if not (start == YEAR and end >= DAY):
        raise IfxError(replies.TYPE_CONVERSION)
    values, _ = datetime_fields(text, start, end)
    return day_number(datetime.date(values[YEAR], values[MONTH], values[DAY]))


def date_of(number):
    try:
        return DAY_ZERO + datetime.timedelta(days=int(number))
    except OverflowError:
        raise IfxError(replies.DATETIME_RESULT) from None


def day_number(d):
    return (d - DAY_ZERO).days


def date_text(number):
    d = date_of(number)
    return "%02d/%02d/%04d" % (d.month, d.day, d.year)


def today():
    return day_number(datetime.date.today())


def current(start, end):
    now = datetime.datetime.now()
    values = {YEAR: now.year, MONTH: now.month, DAY: now.day, HOUR: now.hour, MINUTE: now.minute,
              SECOND: now.second}
    return render_datetime(values, now.microsecond * 1000, start, end)


# Arithmetic.

def _as_datetime(value, start, end):
    """A Python datetime of a DATE number or a stored DATETIME text (missing fields defaulted)."""
    if start < 0:
        d = date_of(value)
        return datetime.datetime(d.year, d.month, d.day)
    values, fraction = datetime_fields(value, start, end)
    full = {YEAR: 2000, MONTH: 1, DAY: 1, HOUR: 0, MINUTE: 0, SECOND: 0}
    full.update(values)
    return datetime.datetime(full[YEAR], full[MONTH], full[DAY], full[HOUR], full[MINUTE],
                             full[SECOND], fraction // 1000)


def _from_datetime(moment, start, end):
    values = {YEAR: moment.year, MONTH: moment.month, DAY: moment.day, HOUR: moment.hour,
              MINUTE: moment.minute, SECOND: moment.second}
    return render_datetime(values, moment.microsecond * 1000, start, end)


def add_interval(value, start, end, number, iv_start, sign, r_start, r_end):
    """DATE or DATETIME (start < 0: a DATE) plus or minus an INTERVAL; a DATETIME (r_start, r_end)."""
    moment = _as_datetime(value, start, end)
    number = int(number) * sign
    try:
        if year_month(iv_start):
            months = moment.year * 12 + moment.month - 1 + number
            moment = moment.replace(year=months // 12, month=months % 12 + 1)
        else:
            moment = moment + datetime.timedelta(microseconds=number * 10)
    except (ValueError, OverflowError):
        raise IfxError(replies.DATETIME_RESULT) from None
    return _from_datetime(moment, r_start, r_end)


def difference(a, a_start, a_end, b, b_start, b_end):
    """DATETIME minus DATETIME: an INTERVAL DAY TO FRACTION in ticks."""
    delta = _as_datetime(a, a_start, a_end) - _as_datetime(b, b_start, b_end)
    return (delta.days * 86400 + delta.seconds) * TICKS + delta.microseconds // 10


def units(n, unit):
    """`n UNITS unit` as an interval number of the unit's class."""
    if unit == YEAR:
        return int(n) * 12
    if unit == MONTH:
        return int(n)
    if unit > SECOND:
        return int(n) * 10 ** (5 - (unit - 10))
    return int(round(float(n) * UNIT_TICKS[unit]))
