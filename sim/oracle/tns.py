"""TNS packets and the connection's packet transport.

Wire format of every packet: fixed ub2 length (header included), fixed ub2
packet checksum, ub1 type, ub1 flags, fixed ub2 header checksum, then the body.
The client leaves both checksums and the flags at 0, and the simulator checks
that. DATA bodies begin with fixed ub2 data flags.

`Transport` owns one accepted socket. It reads whole packets (strictly
checked), reassembles requests that the client continued over several DATA
packets, and writes replies through the two split policies: the packet policy
spreads a TTC reply over DATA packets, the stream policy cuts the bytes of the
packets into socket writes. It records every byte in the pcap flow when one is
given and enforces the connection's watchdog deadline (if it has one) on every read.
"""

import select
import socket
import time

from split import SplitPolicy
from ttc import ProtocolError

CONNECT, ACCEPT, REFUSE, REDIRECT, DATA, RESEND, MARKER = 1, 2, 4, 5, 6, 11, 12
TYPE_NAMES = {CONNECT: "CONNECT", ACCEPT: "ACCEPT", REFUSE: "REFUSE", REDIRECT: "REDIRECT",
              DATA: "DATA", RESEND: "RESEND", MARKER: "MARKER"}

HEADER_SIZE = 8
DATA_HEADER_SIZE = 10
FLAG_MORE = 0x0020
FLAG_EOF = 0x0040
MARKER_BREAK, MARKER_RESET = 1, 2


class PeerClosed(Exception):
    """The client closed the TCP connection."""


class WatchdogExpired(Exception):
    """The connection outlived its time limit."""


def build_packet(ptype, body):
    """A whole TNS packet of type `ptype` around `body`."""
    length = HEADER_SIZE + len(body)
    if length > 0xFFFF:
        raise ValueError("packet too long: %d" % length)
    return length.to_bytes(2, "big") + b"\0\0" + bytes((ptype, 0)) + b"\0\0" + bytes(body)


def build_data(flags, payload=b""):
    return build_packet(DATA, flags.to_bytes(2, "big") + payload)


def build_marker(kind, value):
    return build_packet(MARKER, bytes((kind, 0, value)))


class Packet:
    """One received packet: its type, the whole bytes and the body after the header."""

    def __init__(self, raw):
        self.raw = bytes(raw)
        self.type = raw[4]
        self.body = self.raw[HEADER_SIZE:]

    @property
    def data_flags(self):
        return int.from_bytes(self.body[:2], "big")

    def name(self):
        return TYPE_NAMES.get(self.type, "type %d" % self.type)


class Transport:
    """Packet I/O on one connection.

    `max_receive` bounds the length of every packet read; `send_limit` is the
    largest DATA packet written (the packet size accepted for the client).
    `full_sizes` are the lengths a continued client packet may have (the
    client only continues a message from a full buffer).
    """

    def __init__(self, sock, log, deadline, flow=None, packet_split=None, stream_split=None):
        self.sock = sock
        self.log = log
        self.deadline = deadline
        self.flow = flow
        self.packet_split = packet_split
        self.stream_split = stream_split
        self.max_receive = 0xFFFF
        self.send_limit = 2048
        self.full_sizes = ()

    # Reading.

    def _remaining(self):
        """Seconds before the watchdog's deadline (None: no watchdog)."""
        if self.deadline is None:
            return None
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise WatchdogExpired()
        return left

    def _recv_exact(self, count, prefix=b""):
        """`count` bytes; `prefix` (bytes of the same packet already read) goes to
        the capture with whatever arrived when the client closes mid-packet."""
        out = bytearray()
        while len(out) < count:
            self.sock.settimeout(self._remaining())
            try:
                chunk = self.sock.recv(count - len(out))
            except socket.timeout:
                raise WatchdogExpired() from None
            except (ConnectionResetError, BrokenPipeError):
                chunk = b""
            if not chunk:
                if out or prefix:
                    self._record(prefix + out)
                    raise ProtocolError("connection closed inside a packet after %d bytes"
                                        % (len(prefix) + len(out)))
                raise PeerClosed()
            out += chunk
        return bytes(out)

    def _record(self, data):
        if self.flow:
            self.flow.received(bytes(data))

    def read_packet(self):
        """The next whole packet; header fields the client fixes are checked.

        The capture gets each received packet as one segment, as the client
        sends it with one write; the simulator's own read sizes say nothing
        about the client's segments.
        """
        head = self._recv_exact(2)
        length = int.from_bytes(head, "big")
        if length < HEADER_SIZE or length > self.max_receive:
            self._record(head)
            raise ProtocolError("packet length %d outside %d..%d"
                                % (length, HEADER_SIZE, self.max_receive))
        raw = head + self._recv_exact(length - 2, head)
        self._record(raw)
        if raw[2:4] != b"\0\0" or raw[6:8] != b"\0\0":
            raise ProtocolError("non-zero checksum field in packet header %s" % raw[:8].hex(" "))
        if raw[5] != 0:
            raise ProtocolError("non-zero header flags 0x%02X" % raw[5])
        return Packet(raw)

    def wait_readable(self, seconds):
        """True when data arrives within `seconds` (bounded by the watchdog)."""
        remaining = self._remaining()
        timeout = seconds if remaining is None else min(seconds, remaining)
        readable, _, _ = select.select([self.sock], [], [], max(timeout, 0))
        return bool(readable)

    def read_data_payload(self, first):
        """The TTC bytes of a request starting with DATA packet `first`.

        A packet flagged as continued must be full; the request ends with the
        first packet whose data flags are 0.
        """
        payload = bytearray()
        packet = first
        while True:
            if packet.type != DATA:
                raise ProtocolError("%s packet inside a continued request" % packet.name())
            if len(packet.body) < 2:
                raise ProtocolError("DATA packet without data flags")
            flags = packet.data_flags
            if flags not in (0, FLAG_MORE):
                raise ProtocolError("unexpected data flags 0x%04X in a request" % flags)
            if len(packet.body) == 2:
                raise ProtocolError("DATA packet with flags 0x%04X and no message bytes" % flags)
            payload += packet.body[2:]
            if flags == 0:
                return bytes(payload)
            if len(packet.raw) not in self.full_sizes:
                raise ProtocolError("continued DATA packet of %d bytes is not full (sizes %s)"
                                    % (len(packet.raw), "/".join(map(str, self.full_sizes))))
            packet = self.read_packet()

    # Writing.

    def send_raw(self, data):
        """Write bytes through the stream split policy, recording them."""
        pieces = (self.stream_split or SplitPolicy()).pieces(data)
        for piece in pieces:
            self.sock.sendall(piece)
            if self.flow:
                self.flow.sent(piece)

    def send_packets(self, packets):
        self.send_raw(b"".join(packets))

    def data_packets(self, payload, splittable=True):
        """DATA packets carrying a TTC reply.

        A splittable reply is cut by the packet policy and at the send limit;
        every packet but the last is flagged as continued and each carries at
        least one message byte. An unsplittable reply must fit one packet.
        """
        room = self.send_limit - DATA_HEADER_SIZE
        if not splittable:
            if len(payload) > room:
                raise ValueError("reply of %d bytes does not fit one packet" % len(payload))
            return [build_data(0, payload)]
        policy = self.packet_split or SplitPolicy()
        pieces = policy.pieces(payload, room)
        last = len(pieces) - 1
        return [build_data(FLAG_MORE if i < last else 0, p) for i, p in enumerate(pieces)]

    def send_message(self, payload, splittable=True):
        self.send_packets(self.data_packets(payload, splittable))
