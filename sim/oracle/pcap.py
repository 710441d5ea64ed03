"""pcap writer for the simulator's traffic.

Every connection becomes a TCP flow in an Ethernet/IPv4 capture: a three-way
handshake when it opens, one segment per socket read or write with sequence and
acknowledgement numbers that follow the bytes, and a FIN exchange when it
closes. The capture is written as the traffic happens, so it decodes as a
plausible trace even when the simulator stops early. Writers from several
connection threads share one file under a lock.
"""

import socket
import struct
import threading
import time

_LINKTYPE_ETHERNET = 1
_MAX_SEGMENT = 65535 - 40
_FIN, _SYN, _PSH, _ACK = 0x01, 0x02, 0x08, 0x10


def _checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


class PcapWriter:
    """Owns the capture file; `flow` makes the per-connection recorders."""

    def __init__(self, path):
        self._file = open(path, "wb")
        self._lock = threading.Lock()
        self._ip_id = 0
        # Magic, version 2.4, zone 0, accuracy 0, snap length, link type.
        self._file.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, _LINKTYPE_ETHERNET))
        self._file.flush()

    def flow(self, client, server):
        """A recorder for a connection between two (host, port) addresses."""
        return PcapFlow(self, client, server)

    def _write_segment(self, src, dst, seq, ack, flags, payload, from_server):
        with self._lock:
            if self._file.closed:
                return
            self._ip_id = (self._ip_id + 1) & 0xFFFF
            src_ip, dst_ip = socket.inet_aton(src[0]), socket.inet_aton(dst[0])
            tcp = struct.pack("!HHIIBBHHH", src[1], dst[1], seq & 0xFFFFFFFF, ack & 0xFFFFFFFF,
                              5 << 4, flags, 65535, 0, 0)
            pseudo = src_ip + dst_ip + struct.pack("!BBH", 0, 6, len(tcp) + len(payload))
            tcp = tcp[:16] + struct.pack("!H", _checksum(pseudo + tcp + payload)) + tcp[18:]
            ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(tcp) + len(payload), self._ip_id,
                             0x4000, 64, 6, 0, src_ip, dst_ip)
            ip = ip[:10] + struct.pack("!H", _checksum(ip)) + ip[12:]
            server_mac, client_mac = b"\x02\0\0\0\0\x01", b"\x02\0\0\0\0\x02"
            ether = (client_mac + server_mac if from_server else server_mac + client_mac) + b"\x08\x00"
            frame = ether + ip + tcp + payload
            now = time.time()
            self._file.write(struct.pack("<IIII", int(now), int((now % 1) * 1e6), len(frame), len(frame)))
            self._file.write(frame)
            self._file.flush()

    def close(self):
        with self._lock:
            self._file.close()


class PcapFlow:
    """Records one TCP connection; `sent` and `received` are from the server's side."""

    def __init__(self, writer, client, server):
        self._writer = writer
        self._client = client
        self._server = server
        self._seq = {"c": 1000, "s": 5000}
        self._closed = False
        self._segment("c", _SYN, b"", ack=False)
        self._seq["c"] += 1
        self._segment("s", _SYN | _ACK, b"")
        self._seq["s"] += 1
        self._segment("c", _ACK, b"")

    def _segment(self, side, flags, payload, ack=True):
        src, dst = (self._client, self._server) if side == "c" else (self._server, self._client)
        other = "s" if side == "c" else "c"
        self._writer._write_segment(src, dst, self._seq[side], self._seq[other] if ack else 0,
                                    flags, payload, side == "s")

    def _data(self, side, data):
        for i in range(0, len(data), _MAX_SEGMENT):
            piece = data[i:i + _MAX_SEGMENT]
            self._segment(side, _PSH | _ACK, piece)
            self._seq[side] += len(piece)

    def sent(self, data):
        if data and not self._closed:
            self._data("s", data)

    def received(self, data):
        if data and not self._closed:
            self._data("c", data)

    def close(self, by_server=True):
        """The FIN exchange, started by the server or by the client."""
        if self._closed:
            return
        self._closed = True
        first, second = ("s", "c") if by_server else ("c", "s")
        self._segment(first, _FIN | _ACK, b"")
        self._seq[first] += 1
        self._segment(second, _FIN | _ACK, b"")
        self._seq[second] += 1
        self._segment(first, _ACK, b"")
