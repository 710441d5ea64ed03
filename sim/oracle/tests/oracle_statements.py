"""Statement calls of the test client: cursors, execute, fetch, describe, PL/SQL binds.

Built byte by byte from the client's side of the contract, like
`oracle_client`, with its own NUMBER and DATE codecs (not the simulator's).
"""

import datetime

from tests import oracle_client as oc

NOT_PLSQL, PARSE, BINDS, DEFINE, EXECUTE, FETCH, COMMIT, PLSQL_BINDS = (
    0x8000, 0x0001, 0x0008, 0x0010, 0x0020, 0x0040, 0x0100, 0x0400)
LONG_TYPES = (8, 24, 94, 95)
FIXED = {2: 22, 6: 22, 11: 18, 12: 7, 102: 1, 116: 1, 112: 86, 113: 86, 114: 86}
EMPTY_LOCATOR = bytes.fromhex("005400000018") + bytes(80)


# Client-side codecs.

def number(value):
    """NUMBER bytes of an int, or of a decimal text such as "-12.5" (client computation)."""
    text = str(value)
    negative = text.startswith("-")
    text = text.lstrip("-")
    whole, _, frac = text.partition(".")
    whole = whole.lstrip("0")
    if not whole and not frac.strip("0"):
        return b"\x80"
    if len(whole) % 2:
        whole = "0" + whole
    if len(frac) % 2:
        frac += "0"
    pairs = [int(whole[i:i + 2]) for i in range(0, len(whole), 2)]
    exp = len(pairs) - 1
    fpairs = [int(frac[i:i + 2]) for i in range(0, len(frac), 2)]
    if not pairs:
        while fpairs and fpairs[0] == 0:
            fpairs.pop(0)
            exp -= 1
    digits = (pairs + fpairs)
    while digits and digits[-1] == 0:
        digits.pop()
    head = 0x80 + 65 + exp
    if negative:
        out = bytes([255 - head] + [101 - d for d in digits])
        return out + b"\x66" if len(out) < 21 else out
    return bytes([head] + [d + 1 for d in digits])


def number_value(data):
    """Decimal text of NUMBER bytes."""
    if data == b"\x80":
        return "0"
    negative = not data[0] & 0x80
    if negative:
        body = data[1:-1] if data[-1] == 0x66 else data[1:]
        exp = (255 - data[0]) - 0x80 - 65
        digits = [101 - b for b in body]
    else:
        exp = data[0] - 0x80 - 65
        digits = [b - 1 for b in data[1:]]
    value = sum(d * 100 ** (exp - i) for i, d in enumerate(digits) if exp - i >= 0)
    frac = [d for i, d in enumerate(digits) if exp - i < 0]
    lead = max(0, -exp - 1)
    text = str(value)
    if frac:
        text += "." + "00" * lead + "".join("%02d" % d for d in frac)
        text = text.rstrip("0")
    return ("-" if negative else "") + text


def date_bytes(d):
    return bytes((d.year // 100 + 100, d.year % 100 + 100, d.month, d.day, d.hour + 1,
                  d.minute + 1, d.second + 1))


def date_value(b):
    return datetime.datetime((b[0] - 100) * 100 + b[1] - 100, b[2], b[3], b[4] - 1, b[5] - 1, b[6] - 1)


def meta(otype, length=None, charset_id=0, form=0):
    sent = 6 if otype in (3, 4) else otype
    length = 22 if sent == 6 else FIXED.get(sent, length)
    return (bytes((sent, 1, 0, 0)) + oc.var(length, True) + b"\0\0\0" + oc.var(0, True)
            + oc.var(charset_id, True) + bytes((form,)))


def bind_value(data, long_type=False):
    if data is None or data == b"":
        return b"\0"
    if len(data) <= 253 and not long_type:
        return bytes((len(data),)) + data
    out = b"\xfe"
    for i in range(0, len(data), 255):
        out += bytes((len(data[i:i + 255]),)) + data[i:i + 255]
    return out + b"\0"


def encode_bind(otype, value):
    if value is None:
        return None
    if otype in (2, 3, 4, 6):
        return number(value)
    if otype == 12:
        return date_bytes(value)
    if isinstance(value, str):
        return value.encode("latin-1")
    return value


# Requests.

def execute_call(cursor, text, options, count=1, bind_types=(), rows=(), defines=()):
    """Function 71. bind_types: [(type, max length)]; rows: value lists; defines: meta bytes."""
    out = bytes((3, 71, 0)) + oc.var(options) + oc.var(cursor, True)
    out += oc.ptr(len(text)) + oc.ptr(0) + oc.ptr(7) + oc.ptr(2) + b"\0"
    out += oc.ptr(len(defines)) + oc.ptr(len(bind_types)) + text
    out += oc.var(1) + oc.var(count) + oc.var(0) * 5
    out += b"".join(defines) + b"".join(meta(t, n) for t, n in bind_types)
    for row in rows:
        out += row_message(bind_types, row)
    return out


def row_message(bind_types, row):
    plain = b"".join(bind_value(encode_bind(t, v)) for (t, _), v in zip(bind_types, row)
                     if t not in LONG_TYPES)
    longs = b"".join(bind_value(encode_bind(t, v), True) for (t, _), v in zip(bind_types, row)
                     if t in LONG_TYPES)
    return b"\x07" + plain + longs


class Reply:
    def __init__(self):
        self.error = 0
        self.text = b""
        self.count = 0
        self.record = None
        self.flags = None
        self.rows = []
        self.directions = None
        self.codes = []


def read_value(c, otype):
    n = c.byte()
    if otype in (102, 116) and n:
        number_ = c.num(True)
        return number_, c.num(True)
    if n == 254:
        data = b""
        while True:
            k = c.byte()
            if k == 0:
                break
            data += c.take(k)
    else:
        data = c.take(n)
    return data, c.num(True)


def read_reply(data, types=(), reply=None):
    """Walk reply messages; `types` are the external types of the values in messages 7."""
    reply = reply or Reply()
    c = oc.Cursor(data)
    while c.pos < len(data):
        code = c.byte()
        reply.codes.append(code)
        if code == 4:
            v1, reply.error, fa, fb, reply.record, reply.text = oc.read_status(c)
            reply.count, reply.flags = v1, (fa, fb)
            break
        if code == 8:
            for _ in range(c.num()):
                c.num(True)
        elif code == 6:
            c.byte(), c.num(), c.num(), c.num()
            assert c.num() == 0
        elif code == 7:
            reply.rows.append([read_value(c, t) for t in types])
        elif code == 11:
            c.byte()
            n = c.num()
            c.num(), c.num()
            assert c.num() == 0
            reply.directions = list(c.take(n))
            break
        else:
            raise AssertionError("unexpected message %d at %d" % (code, c.pos))
    reply.rest = data[c.pos:]
    return reply


class StatementClient(oc.Client):
    """`oc.Client` with the statement calls."""

    packet_size = 4086

    def call(self, payload):
        """Send a request as the client does: full packets flagged 0x0020, then the rest."""
        room = self.packet_size - 10
        while len(payload) > room:
            self.send(oc.data_packet(payload[:room], 0x0020))
            payload = payload[room:]
        return super().call(payload)

    def logged_on(self, port, user=b"scott", password=b"tiger"):
        self.connect(port)
        self.negotiate()
        error, text = self.logon(user, password)
        assert error == 0, text
        return self

    def open_cursor(self):
        c = oc.Cursor(self.call(bytes((3, 2, 0, 1, 0))))
        assert c.byte() == 8
        number = c.num(True)
        assert c.byte() == 9 and c.pos == len(c.data)
        return number

    def close_cursor(self, number, function=8):
        return self.call(bytes((3, function, 0)) + oc.var(number, True))

    def execute(self, cursor, text, binds=(), rows=(), mode=0, parse=True):
        """SQL statement; binds [(type, max length)], rows of values. Returns a Reply."""
        if isinstance(text, str):
            text = text.encode("latin-1")
        options = NOT_PLSQL | (PARSE if parse else 0)
        sent = binds if mode != 16 else ()
        if sent:
            options |= BINDS
        if mode != 16:
            options |= EXECUTE
        if mode == 32:
            options |= COMMIT
        count = max(len(rows), 1) if sent else 1
        return read_reply(self.call(execute_call(cursor, text, options, count, sent,
                                                 rows if sent else ())))

    def plsql(self, cursor, text, binds=(), values=(), parse=True):
        """PL/SQL block: binds [(type, max length)], values per bind. Returns (Reply, outs)."""
        if isinstance(text, str):
            text = text.encode("latin-1")
        options = (PARSE if parse else 0) | EXECUTE | ((BINDS | PLSQL_BINDS) if binds else 0)
        reply = read_reply(self.call(execute_call(cursor, text, options, 1, binds)))
        if reply.directions is None:
            return reply, None
        d = reply.directions
        outs = [i for i, x in enumerate(d) if x & 0x10]
        types = [binds[i][0] for i in outs]
        if any(x > 0x10 for x in d):
            chosen = [(b, v) for b, v, x in zip(binds, values, d) if x > 0x10]
            msg = row_message([b for b, _ in chosen], [v for _, v in chosen])
            data = self.call(msg)
        else:
            data = reply.rest
        final = read_reply(data, types)
        final.directions = d
        result = {}
        if final.rows:
            result = dict(zip(outs, final.rows[0]))
        return final, result

    def fetch(self, cursor, defines, rows):
        """defines: [(type, max length[, charset id, form])]. Returns a Reply with rows."""
        options = NOT_PLSQL | DEFINE | FETCH
        metas = [meta(*d) for d in defines]
        types = [6 if d[0] in (3, 4) else d[0] for d in defines]
        return read_reply(self.call(execute_call(cursor, b"", options, rows, defines=metas)), types)

    def describe(self, cursor=0, text=b""):
        """Function 98; returns [(name, type, max length, precision, scale, nullable, csid, form)]."""
        call = bytes((3, 98, 0, 7)) + oc.var(0 if text else cursor, True) + oc.ptr(len(text))
        call += oc.var(2) + b"\x01\x01" + text
        data = self.call(call)
        c = oc.Cursor(data)
        code = c.byte()
        if code == 4:
            status = oc.read_status(c)
            return status[1], status[5]
        assert code == 8, code
        out = []
        for _ in range(c.num()):
            otype, _flags, precision = c.byte(), c.byte(), c.byte()
            scale = c.num(True)
            length, _, _ = c.num(True), c.num(True), c.num(True)
            c.byte()
            c.num(True)
            csid = c.num(True)
            form, nullable = c.byte(), c.byte()
            c.byte()
            name_length = c.num()
            assert c.byte() == name_length
            name = c.take(name_length)
            c.byte(), c.byte()
            out.append((name.decode(), otype, length, precision, scale, nullable, csid, form))
        assert c.byte() == 4
        assert oc.read_status(c)[1] == 0
        return out
