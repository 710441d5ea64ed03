"""TEXT/BYTE reads (38), and smart large objects through routines (101, 102) and transfers (97).

Values live in the run's `values.LargeValues`. A fetched TEXT, BYTE, BLOB or
CLOB value is a copy held under a new handle for the rest of the session, so
its descriptor or locator stays valid for as long as the client may read it;
changing the row later does not change it.

- TEXT/BYTE read: the 56-byte descriptor must be one the server sent (else
  -608); the reply is pieces 39, short n (1 to 1024), the bytes and a pad,
  then 39, short 0 and 12; a NULL descriptor gives just the end piece.
- Routine lookup: the four signatures the client uses; each lookup gives a
  new routine handle of the session; any other signature is -674. The reply
  is 101 and the int handle, nothing after it.
- Routine call: the handle of a lookup (else -674) and exactly the
  arguments the client sends for that routine (anything else is a protocol
  violation): ifx_lo_open(locator, mode) opens a descriptor (modes 1
  append, 2 write, 4 read, 8 read and write; a locator the server never made
  or another mode is -9810); ifx_lo_close(descriptor); ifx_lo_create(create parameters,
  8, empty locator) makes an empty object open for reading and writing and
  answers its locator and descriptor; ifx_lo_release(locator) forgets the
  object. Replies: 103, short 1, short 2 (INTEGER), short 0, short 0x0A00,
  int result, 12; create: 103, short 2, short 41, three shorts 0, short 0,
  int 72, the locator, short 2, short 0, short 0x0A00, int descriptor, 12.
- Read: from the descriptor's position, or from the offset sent; at most
  the length asked; 97, short 0, int object size, pieces (short n, bytes, pad)
  of at most 1024 bytes and never of 12 bytes (the client takes a 12 there as
  the end), then 12. The descriptor's position moves past what was sent.
- Write: at the descriptor's position (the end in append mode); 97, short 0,
  int bytes written, 12.
"""

import struct

import replies
from replies import IfxError
from values import blob_descriptor, lob_locator
from wire import ProtocolError, Writer

OPEN = b"function informix.ifx_lo_open(blob,integer)"
CLOSE = b"function informix.ifx_lo_close(integer)"
CREATE = b"function informix.ifx_lo_create(ifx_lo_spec,integer,blob)"
RELEASE = b"function informix.ifx_lo_release(blob)"
ARGUMENTS = {OPEN: [(44, b"blob"), (2, None)], CLOSE: [(2, None)],
             CREATE: [(44, b"ifx_lo_spec"), (2, None), (44, b"blob")], RELEASE: [(44, b"blob")]}
MODES = {1: "append", 2: "write", 4: "read", 8: "read and write"}
PIECE = 1024


def default_create_params():
    params = bytearray(596)
    params[0:4] = b"\xed\xfe\xda\xda"
    params[10] = params[12] = params[24] = 1
    params[20:22] = params[32:34] = b"\xff\xff"
    params[36:40] = b"\xff" * 4
    params[572:580] = b"\xff" * 8
    return bytes(params)


DEFAULT_CREATE_PARAMS = default_create_params()


def pieces(total, most):
    """Piece lengths for `total` bytes: at most `most` each and never 12."""
    out, left = [], total
    while left:
        take = min(most, left)
        if take == 12:
            take = 11
        elif left - take == 12:
            take -= 1
        out.append(take)
        left -= take
    return out


class LargeObjects:
    """The routines and open descriptors of one session."""

    def __init__(self, session):
        self.session = session
        self.large = session.large
        self.routines = {}
        self._next_routine = 0x100
        self.fds = {}
        self._next_fd = 1

    def close(self):
        self.routines.clear()
        self.fds.clear()

    # TEXT and BYTE.

    def read_blob(self, request):
        s = self.session
        if request.id not in s.statements.by_id:
            return replies.error(replies.NOT_PREPARED)
        d = request.descriptor
        code, handle, size = struct.unpack_from(">HII", d, 0)
        null = struct.unpack_from(">H", d, 38)[0] & 1
        data = self.large.get(handle) if code in (11, 12) and not null else None
        w = Writer()
        if null and d == blob_descriptor(code, 0, 0, True):
            s.log("TEXT/BYTE read of a NULL value")
            return w.short(39).short(0).short(12).getvalue()
        if data is None or d != blob_descriptor(code, handle, size, False) or size != len(data):
            s.log("TEXT/BYTE read of a descriptor the server never sent")
            return replies.error(replies.BLOB_DESCRIPTOR)
        for at in range(0, len(data), PIECE):
            piece = data[at:at + PIECE]
            w.short(39).short(len(piece)).padded(piece)
        s.log("TEXT/BYTE read of %d bytes" % len(data))
        return w.short(39).short(0).short(12).getvalue()

    # Routines.

    def lookup(self, request):
        if request.signature not in ARGUMENTS:
            self.session.log("routine lookup %r: unknown" % request.signature.decode("latin-1"))
            return replies.error(replies.ROUTINE_NOT_FOUND, 0, 0, request.signature[:200])
        handle = self._next_routine
        self._next_routine += 1
        self.routines[handle] = request.signature
        self.session.log("routine lookup %s: handle %d" % (request.signature.decode("latin-1"), handle))
        return Writer().short(101).int(handle).getvalue()

    def call(self, request):
        signature = self.routines.get(request.handle)
        if signature is None:
            self.session.log("routine call of handle %d, which no lookup gave" % request.handle)
            return replies.error(replies.ROUTINE_NOT_FOUND)
        args = request.args
        expected = ARGUMENTS[signature]
        if len(args) != len(expected) or any(
                a.type_field != t or a.is_null or (name is not None and a.name != name)
                for a, (t, name) in zip(args, expected)):
            raise ProtocolError("routine call of %s with arguments %s" % (
                signature.decode("latin-1"), ", ".join(a.describe() for a in args)))
        try:
            if signature == OPEN:
                return self._open(args[0].value, args[1].value)
            if signature == CLOSE:
                return self._close(args[0].value)
            if signature == CREATE:
                return self._create(args)
            return self._release(args[0].value)
        except IfxError as exc:
            self.session.log("routine call refused: SQLCODE %d" % exc.sqlcode)
            return exc.reply()

    @staticmethod
    def _result(value):
        return Writer().short(103).short(1).short(2).short(0).short(0x0A00).int(value).short(12).getvalue()

    def _handle(self, locator):
        self.large.locator_data(locator)
        return struct.unpack_from(">HI", locator, 0)[1]

    def _new_fd(self, handle, mode):
        fd = self._next_fd
        self._next_fd += 1
        self.fds[fd] = [handle, mode, 0]
        return fd

    def _open(self, locator, mode):
        handle = self._handle(locator)
        if mode not in MODES:
            raise IfxError(replies.SMART_LOB)
        fd = self._new_fd(handle, mode)
        self.session.log("large object %d opened for %s as descriptor %d" % (handle, MODES[mode], fd))
        return self._result(fd)

    def _close(self, fd):
        if self.fds.pop(fd, None) is None:
            raise IfxError(replies.SMART_LOB)
        self.session.log("large-object descriptor %d closed" % fd)
        return self._result(0)

    def _create(self, args):
        if args[0].value != DEFAULT_CREATE_PARAMS or args[1].value != 8 or args[2].value != bytes(72):
            raise ProtocolError("ifx_lo_create with creation parameters, flags or locator the client never sends")
        handle = self.large.add(b"", self.session)
        locator = lob_locator(10, handle, 0)
        fd = self._new_fd(handle, 8)
        self.session.log("large object %d created, descriptor %d" % (handle, fd))
        w = Writer().short(103).short(2).short(41).short(0).short(0).short(0).short(0).int(72).raw(locator)
        return w.short(2).short(0).short(0x0A00).int(fd).short(12).getvalue()

    def _release(self, locator):
        handle = self._handle(locator)
        self.large.remove(handle)
        for fd in [fd for fd, entry in self.fds.items() if entry[0] == handle]:
            del self.fds[fd]
        self.session.log("large object %d released" % handle)
        return self._result(0)

    # Transfers.

    def _fd(self, fd, wanted):
        entry = self.fds.get(fd)
        if entry is None or entry[1] not in wanted or self.large.get(entry[0]) is None:
            raise IfxError(replies.SMART_LOB)
        return entry

    def read(self, request):
        try:
            entry = self._fd(request.fd, (4, 8))
        except IfxError as exc:
            return exc.reply()
        data = self.large.get(entry[0])
        if request.offset is not None:
            entry[2] = request.offset
        part = data[entry[2]:entry[2] + request.length] if entry[2] >= 0 else b""
        entry[2] += len(part)
        w = Writer().short(97).short(0).int(len(data))
        at = 0
        for n in pieces(len(part), PIECE):
            w.short(n).padded(part[at:at + n])
            at += n
        self.session.log("large-object read of descriptor %d: %d of %d bytes" % (request.fd, len(part),
                                                                                len(data)))
        return w.short(12).getvalue()

    def write(self, request):
        try:
            entry = self._fd(request.fd, (1, 2, 8))
        except IfxError as exc:
            return exc.reply()
        data = self.large.get(entry[0])
        at = len(data) if entry[1] == 1 else entry[2]
        new = data[:at].ljust(at, b"\0") + request.data + data[at + len(request.data):]
        self.large.set(entry[0], new)
        entry[2] = at + len(request.data)
        self.session.log("large-object write of descriptor %d: %d bytes" % (request.fd, len(request.data)))
        return Writer().short(97).short(0).int(len(request.data)).short(12).getvalue()
