"""TNS packet codec, split policies and the transport's strict packet reading."""

import socket
import struct
import threading
import time
import unittest

import tns
from split import SplitPolicy
from ttc import ProtocolError


def header(length, ptype, flags=0, checksum=0):
    return struct.pack(">HHBBH", length, checksum, ptype, flags, 0)


class Recorder:
    """Stands in for a pcap flow and keeps the pieces written."""

    def __init__(self):
        self.sent_pieces, self.received_bytes = [], b""

    def sent(self, data):
        self.sent_pieces.append(data)

    def received(self, data):
        self.received_bytes += data


class TransportCase(unittest.TestCase):
    """A transport on one end of a socket pair; `fresh` starts a new pair."""

    def setUp(self):
        self.fresh()

    def fresh(self):
        self.server, self.client = socket.socketpair()
        self.client.settimeout(5)
        self.addCleanup(self.server.close)
        self.addCleanup(self.client.close)
        self.flow = Recorder()
        self.t = tns.Transport(self.server, lambda _: None, time.monotonic() + 5, self.flow)
        self.t.max_receive = 4086
        self.t.full_sizes = (2048, 4086)


class PacketCodecTest(unittest.TestCase):
    def test_header_layout(self):
        raw = tns.build_packet(tns.REFUSE, b"abc")
        self.assertEqual(raw, b"\x00\x0b\x00\x00\x04\x00\x00\x00abc")
        self.assertEqual(tns.build_data(tns.FLAG_EOF), b"\x00\x0a\x00\x00\x06\x00\x00\x00\x00\x40")
        self.assertEqual(tns.build_marker(1, 2), b"\x00\x0b\x00\x00\x0c\x00\x00\x00\x01\x00\x02")


class SplitPolicyTest(unittest.TestCase):
    def test_cut_points(self):
        cases = [("whole", 10, []), ("byte", 4, [1, 2, 3]), ("offsets:3,20,1", 10, [1, 3]),
                 ("offsets:5", 5, [])]
        for text, length, cuts in cases:
            with self.subTest(policy=text):
                self.assertEqual(SplitPolicy.parse(text).cuts(length), cuts)

    def test_random_is_reproducible_and_bounded(self):
        a, b = SplitPolicy.parse("random:7:5"), SplitPolicy.parse("random:7:5")
        data = bytes(200)
        pieces = a.pieces(data)
        self.assertEqual([len(p) for p in pieces], [len(p) for p in b.pieces(data)])
        self.assertEqual(b"".join(pieces), data)
        self.assertTrue(all(1 <= len(p) <= 5 for p in pieces))
        self.assertGreater(len(pieces), 40)

    def test_bad_policies_are_rejected(self):
        for text in ("halves", "byte:3", "offsets:a", "offsets:0", "random:1:0"):
            with self.subTest(policy=text), self.assertRaises(ValueError):
                SplitPolicy.parse(text)


class DataPacketTest(TransportCase):
    def packets_of(self, payload, policy, splittable=True):
        self.t.packet_split = SplitPolicy.parse(policy)
        return self.t.data_packets(payload, splittable)

    def assert_reply_framing(self, packets, payload):
        """Every packet but the last is continued, every one carries message bytes."""
        for raw in packets:
            self.assertEqual(struct.unpack(">H", raw[:2])[0], len(raw))
            self.assertGreater(len(raw), 10)
        flags = [struct.unpack(">H", raw[8:10])[0] for raw in packets]
        self.assertEqual(flags, [0x20] * (len(packets) - 1) + [0])
        self.assertEqual(b"".join(raw[10:] for raw in packets), payload)

    def test_policies(self):
        payload = bytes(range(256)) * 20
        self.t.send_limit = 2048
        cases = [("whole", [2048, 2048, 1054]), ("offsets:10,11", [20, 11, 2048, 2048, 1043]),
                 ("byte", [11] * len(payload))]
        for policy, sizes in cases:
            with self.subTest(policy=policy):
                packets = self.packets_of(payload, policy)
                self.assertEqual([len(p) for p in packets], sizes)
                self.assert_reply_framing(packets, payload)

    def test_random_packets(self):
        payload = bytes(500)
        self.assert_reply_framing(self.packets_of(payload, "random:3:40"), payload)

    def test_unsplittable_reply_stays_whole_or_fails(self):
        self.assertEqual(len(self.packets_of(b"x" * 100, "byte", splittable=False)), 1)
        self.t.send_limit = 2048
        with self.assertRaises(ValueError):
            self.packets_of(b"x" * 2039, "whole", splittable=False)

    def test_stream_split_cuts_writes_not_bytes(self):
        self.t.stream_split = SplitPolicy.parse("byte")
        data = tns.build_marker(1, 1)
        self.t.send_raw(data)
        self.assertEqual(self.flow.sent_pieces, [bytes((b,)) for b in data])
        got = b""
        while len(got) < len(data):
            got += self.client.recv(100)
        self.assertEqual(got, data)


class ReadPacketTest(TransportCase):
    def test_malformed_headers_close_with_a_reason(self):
        cases = [(header(4, 6), "outside 8..4086"),
                 (header(4087, 6), "outside 8..4086"),
                 (header(10, 6, checksum=1) + b"\0\0", "checksum"),
                 (header(10, 6, flags=4) + b"\0\0", "header flags")]
        for raw, why in cases:
            with self.subTest(why=why, raw=raw.hex()):
                self.fresh()
                self.client.sendall(raw)
                with self.assertRaisesRegex(ProtocolError, why):
                    self.t.read_packet()

    def test_close_inside_a_packet_and_clean_close(self):
        self.client.sendall(header(20, 6) + b"\0\0")
        self.client.shutdown(socket.SHUT_WR)
        with self.assertRaisesRegex(ProtocolError, "closed inside a packet"):
            self.t.read_packet()
        with self.assertRaises(tns.PeerClosed):
            self.t.read_packet()

    def test_packet_arriving_in_single_bytes(self):
        raw = tns.build_data(0, b"\x03\x0e\x00")
        for b in raw:
            self.client.sendall(bytes((b,)))
        packet = self.t.read_packet()
        self.assertEqual((packet.type, packet.raw), (tns.DATA, raw))
        self.assertEqual(self.flow.received_bytes, raw)

    def test_watchdog_ends_a_silent_connection(self):
        self.t.deadline = time.monotonic() + 0.2
        with self.assertRaises(tns.WatchdogExpired):
            self.t.read_packet()

    def test_without_a_watchdog_a_silent_connection_stays(self):
        self.t.deadline = None
        self.assertFalse(self.t.wait_readable(0.3))
        raw = tns.build_data(0, b"\x03\x0e\x00")
        later = threading.Timer(0.3, self.client.sendall, [raw])
        later.start()
        self.addCleanup(later.join)
        self.assertEqual(self.t.read_packet().raw, raw)


class RequestAssemblyTest(TransportCase):
    def request(self, *packets):
        for raw in packets:
            self.client.sendall(raw)
        return self.t.read_data_payload(self.t.read_packet())

    def test_full_continued_packets_are_joined(self):
        first = tns.build_data(0x20, b"a" * 2038)
        self.assertEqual(self.request(first, tns.build_data(0, b"bc")), b"a" * 2038 + b"bc")

    def test_faulty_continuations(self):
        cases = [((tns.build_data(0x20, b"abc"), tns.build_data(0, b"d")), "not full"),
                 ((tns.build_data(0x20, b"a" * 2038), tns.build_marker(1, 1)), "MARKER packet inside"),
                 ((tns.build_data(0),), "no message bytes"),
                 ((tns.build_data(0x0800, b"x"),), "data flags 0x0800")]
        for packets, why in cases:
            with self.subTest(why=why):
                self.fresh()
                with self.assertRaisesRegex(ProtocolError, why):
                    self.request(*packets)


if __name__ == "__main__":
    unittest.main()
