"""TTC primitive codec: the encodings inside DATA packets.

`Reader` decodes one reassembled request strictly: every value must be in the
canonical form the client writes (shortest length byte, no negative zero), and
running past the end raises `ProtocolError`. The `enc_*` functions build the
same encodings for replies.
"""


class ProtocolError(Exception):
    """A request that breaks the wire contract; the connection is closed."""


def _magnitude_bytes(value, limits):
    """Shortest big-endian byte run of `value` allowed by `limits` (byte counts)."""
    for count in limits:
        if value < (1 << (8 * count)):
            return value.to_bytes(count, "big") if count else b""
    raise ValueError("value %d out of range" % value)


def enc_ub1(value):
    if not 0 <= value <= 0xFF:
        raise ValueError("ub1 out of range: %d" % value)
    return bytes((value,))


def enc_fixed_ub2(value):
    return value.to_bytes(2, "big")


def enc_fixed_ub4(value):
    return value.to_bytes(4, "big")


def enc_ub2(value):
    if value < 0:
        raise ValueError("ub2 must not be negative")
    body = _magnitude_bytes(value, (0, 1, 2))
    return bytes((len(body),)) + body


def enc_sb2(value):
    body = _magnitude_bytes(abs(value), (0, 1, 2))
    return bytes((len(body) | (0x80 if value < 0 else 0),)) + body


def enc_ub4(value):
    if value < 0:
        raise ValueError("ub4 must not be negative")
    body = _magnitude_bytes(value, (0, 1, 2, 3, 4))
    return bytes((len(body),)) + body


def enc_sb4(value):
    body = _magnitude_bytes(abs(value), (0, 1, 2, 3, 4))
    return bytes((len(body) | (0x80 if value < 0 else 0),)) + body


def enc_pointer(value):
    return bytes((1 if value else 0,)) + enc_sb4(value)


# Longest chunk of the chunked CLR form. 254 itself is never used as a chunk
# length because the client reads that byte as an escape and skips it.
CLR_CHUNK = 253


def enc_clr(data):
    """Counted byte string: one length byte up to 253, else 254 and chunks ended by 0."""
    if len(data) <= CLR_CHUNK:
        return bytes((len(data),)) + data
    out = bytearray((254,))
    for i in range(0, len(data), CLR_CHUNK):
        chunk = data[i:i + CLR_CHUNK]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


class Reader:
    """Strict decoder over the bytes of one request.

    Every method raises `ProtocolError` naming the field and the offset when
    the bytes run out or break the canonical encoding.
    """

    def __init__(self, data, offset=0):
        self.data = bytes(data)
        self.pos = offset

    def remaining(self):
        return len(self.data) - self.pos

    def _fail(self, what, why, at=None):
        raise ProtocolError("%s at offset %d: %s" % (what, self.pos if at is None else at, why))

    def raw(self, count, what="bytes"):
        if count < 0 or self.remaining() < count:
            self._fail(what, "needs %d bytes, %d left" % (count, self.remaining()))
        out = self.data[self.pos:self.pos + count]
        self.pos += count
        return out

    def ub1(self, what="ub1"):
        return self.raw(1, what)[0]

    def fixed_ub2(self, what="fixed ub2"):
        return int.from_bytes(self.raw(2, what), "big")

    def fixed_ub4(self, what="fixed ub4"):
        return int.from_bytes(self.raw(4, what), "big")

    def _variable(self, what, max_count, signed):
        at = self.pos
        length = self.ub1(what)
        negative = signed and bool(length & 0x80)
        count = length & 0x7F if signed else length
        if count > max_count:
            self._fail(what, "length byte 0x%02X out of range" % length, at)
        body = self.raw(count, what)
        value = int.from_bytes(body, "big")
        if body and body[0] == 0:
            self._fail(what, "non-canonical length byte 0x%02X" % length, at)
        if negative and value == 0:
            self._fail(what, "negative zero", at)
        if signed and value > (1 << (8 * max_count - 1)) - (0 if negative else 1):
            # A signed 16- or 32-bit value of the client cannot have this magnitude.
            self._fail(what, "magnitude %d outside the signed %d-bit range" % (value, 8 * max_count),
                       at)
        return -value if negative else value

    def ub2(self, what="ub2"):
        return self._variable(what, 2, False)

    def sb2(self, what="sb2"):
        return self._variable(what, 2, True)

    def ub4(self, what="ub4"):
        return self._variable(what, 4, False)

    def sb4(self, what="sb4"):
        return self._variable(what, 4, True)

    def pointer(self, what="pointer"):
        at = self.pos
        flag = self.ub1(what)
        if flag not in (0, 1):
            self._fail(what, "presence byte 0x%02X" % flag, at)
        value = self.sb4(what)
        if flag != (1 if value else 0):
            self._fail(what, "presence byte %d does not match value %d" % (flag, value), at)
        return value

    def expect(self, expected, what):
        """Read len(expected) bytes that must equal `expected`."""
        at = self.pos
        got = self.raw(len(expected), what)
        if got != expected:
            self._fail(what, "expected %s, got %s" % (expected.hex(" "), got.hex(" ")), at)

    def expect_value(self, value, expected, what):
        if value != expected:
            self._fail(what, "expected %r, got %r" % (expected, value))

    def expect_end(self, what="request"):
        if self.remaining():
            self._fail(what, "%d unexpected trailing bytes" % self.remaining())
