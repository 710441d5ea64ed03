"""The connect phase: CONNECT checking and the listener's answers.

The main port answers the first CONNECT by policy with REDIRECT (to the
simulator's second port), RESEND (the client must send the identical packet
again on the same socket), REFUSE, or a direct ACCEPT (which the client does
not support; kept for negative tests). The second port, and the main port
after a RESEND, answer with ACCEPT or REFUSE ("then_reply"). An unknown SID
is refused whenever SID checking is on.
"""

import re

import tns
from ttc import ProtocolError, Reader

CLIENT_PACKET_SIZE = 4086
MAX_DESCRIPTOR = 2047
DESCRIPTOR_OFFSET = 34

_DESCRIPTOR = re.compile(
    rb"\(DESCRIPTION=\(CONNECT_DATA=\(SID=(?P<sid>.+?)\)\(CID=\(PROGRAM=(?P<program>.*?)\)"
    rb"\(HOST=(?P<machine>.*?)\)\(USER=(?P<os_user>.*?)\)\)\)\(ADDRESS_LIST=\(ADDRESS="
    rb"\(PROTOCOL=TCP\)\(HOST=(?P<host>.+?)\)\(PORT=(?P<port>[0-9]+)\)\)\)\)", re.S)


class ConnectRequest:
    """The fields of a checked CONNECT packet."""

    def __init__(self, raw, fields):
        self.raw = raw
        self.sid = fields["sid"]
        self.program = fields["program"]
        self.machine = fields["machine"]
        self.os_user = fields["os_user"]
        self.host = fields["host"]
        self.port = int(fields["port"])

    def describe(self):
        d = lambda b: b.decode("latin-1")
        return "sid=%s program=%s machine=%s os_user=%s address=%s:%d" % (
            d(self.sid), d(self.program), d(self.machine), d(self.os_user), d(self.host), self.port)


def parse_connect(packet):
    """Check every field of a CONNECT packet; raises ProtocolError."""
    if packet.type != tns.CONNECT:
        raise ProtocolError("expected CONNECT, got %s" % packet.name())
    r = Reader(packet.raw, tns.HEADER_SIZE)
    for what, value in (("version", 308), ("compatible version", 300), ("service options", 0),
                        ("SDU", CLIENT_PACKET_SIZE), ("TDU", 32767)):
        r.expect_value(r.fixed_ub2(what), value, what)
    r.expect(b"\x4f\x98", "NT protocol characteristics")
    r.expect(b"\0\0", "line turnaround")
    r.expect(b"\0\x01", "value of one")
    length = r.fixed_ub2("connect data length")
    r.expect_value(r.fixed_ub2("connect data offset"), DESCRIPTOR_OFFSET, "connect data offset")
    r.expect(bytes(4), "maximum receivable data")
    r.expect(b"\x04\x04", "connect flags")
    if length != r.remaining():
        raise ProtocolError("connect data length %d, but %d bytes follow" % (length, r.remaining()))
    if not 0 < length <= MAX_DESCRIPTOR:
        raise ProtocolError("connect descriptor of %d bytes" % length)
    text = r.raw(length, "connect descriptor")
    match = _DESCRIPTOR.fullmatch(text)
    if not match:
        raise ProtocolError("connect descriptor does not have the client's form: %r" % text[:200])
    return ConnectRequest(packet.raw, match.groupdict())


def client_packet_size(accepted):
    """The packet size the client takes from an ACCEPT (its value compared as signed 16-bit)."""
    signed = accepted - 0x10000 if accepted >= 0x8000 else accepted
    return 2048 if signed <= 2048 else CLIENT_PACKET_SIZE


def accept_packet(sdu):
    """A full ACCEPT: version, options, SDU, TDU, value of one, data length/offset, flags."""
    body = (b"\x01\x2c" + b"\0\0" + sdu.to_bytes(2, "big") + b"\x7f\xff" + b"\x01\x00"
            + b"\0\0" + b"\0\x18" + b"\x04\x04")
    return tns.build_packet(tns.ACCEPT, body)


def refuse_packet(reason):
    return tns.build_packet(tns.REFUSE, b"\0\0" + len(reason).to_bytes(2, "big") + reason)


def redirect_packet(host, port):
    text = b"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=%s)(PORT=%d)))" % (host.encode(), port)
    return tns.build_packet(tns.REDIRECT, len(text).to_bytes(2, "big") + text)


def resend_packet():
    return tns.build_packet(tns.RESEND, b"")


class ConnectPhase:
    """Runs the connect phase on one transport; `run` returns the ConnectRequest once accepted.

    `main_port` is the port the client was told to use: its CONNECT names it
    in the descriptor on both ports, because the client sends the same packet
    again after a redirect.
    """

    def __init__(self, transport, config, log, main_port, redirect_address, on_redirect_port):
        self.t = transport
        self.config = config
        self.log = log
        self.main_port = main_port
        self.redirect_address = redirect_address
        self.on_redirect_port = on_redirect_port

    def _read_connect(self):
        request = parse_connect(self.t.read_packet())
        self.log("CONNECT %s" % request.describe())
        if request.port != self.main_port:
            raise ProtocolError("descriptor names port %d, the listener is on %d"
                                % (request.port, self.main_port))
        return request

    def _refuse(self, reason, why):
        self.log("-> REFUSE (%s)" % why)
        self.t.send_packets([refuse_packet(reason)])
        return None

    def _sid_known(self, request):
        return not self.config.check_sid or request.sid.decode("latin-1") in self.config.sids

    def _finish(self, request):
        """Accept or refuse by "then_reply"; returns the request when accepted."""
        if not self._sid_known(request):
            return self._refuse(self.config.unknown_sid_reason, "unknown SID")
        if self.config.then_reply == "refuse":
            return self._refuse(self.config.refuse_reason, "policy")
        sdu = self.config.accept_sdu
        self.log("-> ACCEPT sdu=%d (client packet size %d)" % (sdu, client_packet_size(sdu)))
        self.t.send_packets([accept_packet(sdu)])
        return request

    def run(self):
        """None when the connection ends here (refused or redirected)."""
        request = self._read_connect()
        if self.on_redirect_port:
            return self._finish(request)
        if not self._sid_known(request):
            return self._refuse(self.config.unknown_sid_reason, "unknown SID")
        policy = self.config.first_reply
        if policy == "refuse":
            return self._refuse(self.config.refuse_reason, "policy")
        if policy == "accept":
            return self._finish(request)
        if policy == "redirect":
            host, port = self.redirect_address
            self.log("-> REDIRECT to port %d" % port)
            self.t.send_packets([redirect_packet(host, port)])
            self._expect_close()
            return None
        self.log("-> RESEND")
        self.t.send_packets([resend_packet()])
        again = self._read_connect()
        if again.raw != request.raw:
            raise ProtocolError("CONNECT after RESEND differs from the first one")
        return self._finish(again)

    def _expect_close(self):
        """After a redirect the client closes this socket; anything it sends is a fault."""
        try:
            packet = self.t.read_packet()
        except tns.PeerClosed:
            self.log("client closed the redirected connection")
            return
        raise ProtocolError("%s packet on a redirected connection" % packet.name())
