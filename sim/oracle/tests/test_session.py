"""The simulator end to end: connect policies, session calls, strictness, breaks, policies."""

import signal
import struct
import time

from tests import oracle_client as oc
from tests.simfixture import SimTestCase

VERSION_CALL = bytes((3, 59, 0, 1, 2, 1, 0, 1, 1))


def ptype(raw):
    return raw[4]


def data_flags(raw):
    return struct.unpack(">H", raw[8:10])[0]


class ConnectTest(SimTestCase):
    def test_policies(self):
        cases = [  # (config, packet types the client sees, final type)
            ({}, [5], 2),
            ({"first_reply": "resend"}, [11], 2),
            ({"first_reply": "accept"}, [], 2),
            ({"then_reply": "refuse"}, [5], 4),
            ({"first_reply": "refuse"}, [], 4),
        ]
        for config, before, final in cases:
            with self.subTest(config=config):
                sim = self.start(config)
                c = self.client(sim)
                reply = c.connect(sim.port)
                self.assertEqual([ptype(p) for p in c.packets], before + [final])
                if final == 2:
                    self.assertEqual(reply, bytes.fromhex("0018 0000 0200 0000 012c 0000 0ff6 7fff"
                                                          "0100 0000 0018 0404"))
                else:
                    length = struct.unpack(">H", reply[10:12])[0]
                    self.assertEqual(len(reply), 12 + length)
                    self.assertIn(b"(ERR=12564)", reply[12:])

    def test_unknown_sid_is_refused(self):
        sim = self.start()
        c = self.client(sim)
        reply = c.connect(sim.port, sid="NOPE")
        self.assertEqual(ptype(reply), 4)
        self.assertIn(b"(ERR=12505)", reply)

    def test_accepted_packet_size(self):
        sim = self.start({"accept_sdu": 1500, "split_packets": "whole"})
        c = self.client(sim)
        self.assertEqual(c.connect(sim.port)[12:14], (1500).to_bytes(2, "big"))
        sim.wait_log("client packet size 2048")

    def test_resend_must_repeat_the_same_connect(self):
        sim = self.start({"first_reply": "resend"})
        c = self.client(sim)
        c.send(oc.connect_packet(sim.port))
        self.assertEqual(ptype(c.recv_packet()), 11)
        c.send(oc.connect_packet(sim.port, program="other.exe"))
        self.assertTrue(c.closed_by_server())
        sim.wait_log("CONNECT after RESEND differs")


class SessionTest(SimTestCase):
    def logged_on(self, sim):
        c = self.client(sim)
        c.connect(sim.port)
        c.negotiate()
        self.assertEqual(c.logon(b"scott", b"tiger"), (0, b""))
        return c

    def test_scripted_session(self):
        sim = self.start({"charset_id": 871, "protocol_banner": "Linux-9.2.0",
                          "version_banner": "Oracle9i Release 9.2.0.1.0 - Production",
                          "version_number": -7})
        c = self.client(sim)
        c.connect(sim.port)
        # The data-type request echoes 871 as 67 03; the simulator insists on it.
        self.assertEqual(c.negotiate(), (b"Linux-9.2.0", 871))
        self.assertEqual(c.logon(b"SCOTT", b"TIGER"), (0, b""))
        r = oc.Cursor(c.call(VERSION_CALL))
        self.assertEqual(r.byte(), 8)
        banner = r.take(r.num())
        self.assertEqual((banner, r.num(signed=True)), (b"Oracle9i Release 9.2.0.1.0 - Production", -7))
        self.assertEqual(r.pos, len(r.data))
        for function in (12, 13, 14, 15, 9):
            with self.subTest(function=function):
                self.assertEqual(c.simple_call(function), b"\x09")
        c.end()
        log = sim.wait_log("end-of-connection packet in state logged off")
        for text in ("call 12 (autocommit on)", "call 13 (autocommit off)", "call 14 (commit)",
                     "call 15 (rollback)", "call 9 (log off)", "call 59 (version)"):
            self.assertIn(text, log)

    def test_malformed_requests_close_the_connection(self):
        good_82 = oc.logon_call(82, b"scott")
        cases = [  # (phase reached first, bad request, reason in the log)
            ("tcp", oc.connect_packet(1)[:8] + b"\x01\x35" + oc.connect_packet(1)[10:], "version"),
            ("tcp", oc.connect_packet(1), "descriptor names port 1"),
            ("accepted", oc.data_packet(oc.PROTOCOL_REQUEST + b"\0"), "trailing"),
            ("negotiated", oc.data_packet(oc.datatype_request(31)[:100] + b"\x55"
                                          + oc.datatype_request(31)[101:]), "data-type table byte 94"),
            ("negotiated", oc.data_packet(oc.datatype_request(32)), "character set id"),
            ("typed", oc.data_packet(bytes((3, 14, 0))), "in state types"),
            ("typed", oc.data_packet(good_82[:-1]), "client name"),
            ("typed", oc.data_packet(oc.logon_call(82, b"scott", machine=b"TestHost")), "machine name"),
            ("typed", oc.data_packet(good_82.replace(b"\x02\x10\x00", b"\x02\x10\x01", 1)), "field 10"),
            ("logged on", oc.data_packet(bytes((3, 14, 0, 0))), "trailing"),
            ("logged on", oc.data_packet(bytes((3, 99, 0))), "function 99 is not supported"),
            ("logged on", oc.data_packet(bytes((3, 14, 1))), "call sequence byte"),
            ("logged on", oc.data_packet(bytes((3, 59, 0, 1, 2, 1, 0, 1, 2))), "fields 3 and 4"),
            ("logged on", oc.packet(12, b"\x01\x00\x02"), "reset marker while no break"),
            ("logged on", oc.packet(12, b"\x01\x00"), "malformed MARKER"),
            ("logged on", oc.data_packet(b"\x05", 0x0040), "end-of-connection packet carries"),
            ("logged off", oc.data_packet(bytes((3, 14, 0))), "in state logged off"),
        ]
        sim = self.start()
        for phase, request, reason in cases:
            with self.subTest(phase=phase, reason=reason):
                c = self.client(sim)
                if phase != "tcp":
                    c.connect(sim.port)
                if phase in ("negotiated", "typed", "logged on", "logged off"):
                    c.call(oc.PROTOCOL_REQUEST)
                if phase in ("typed", "logged on", "logged off"):
                    c.call(oc.datatype_request(31))
                if phase in ("logged on", "logged off"):
                    self.assertEqual(c.logon(b"scott", b"tiger")[0], 0)
                if phase == "logged off":
                    c.simple_call(9)
                c.send(request)
                self.assertTrue(c.closed_by_server())
                self.assertIn("PROTOCOL VIOLATION: ", sim.wait_log(reason))
                c.close()

    def test_break_during_a_slow_call(self):
        sim = self.start({"call_delays": {"14": 20}})
        c = self.logged_on(sim)
        started = time.monotonic()
        c.send(oc.data_packet(bytes((3, 14, 0))))
        time.sleep(0.1)
        c.send(oc.packet(12, b"\x01\x00\x01"))
        self.assertEqual(c.recv_packet()[8:], b"\x01\x00\x01")
        c.send(oc.packet(12, b"\x01\x00\x02"))
        self.assertEqual(c.recv_packet()[8:], b"\x01\x00\x02")
        r = oc.Cursor(c.recv_message())
        self.assertEqual(r.byte(), 4)
        status = oc.read_status(r)
        self.assertEqual((status[1], status[5][:9]), (1013, b"ORA-01013"))
        self.assertLess(time.monotonic() - started, 15)
        self.assertEqual(c.simple_call(15), b"\x09")  # the session goes on

    def test_break_while_idle_is_ignored(self):
        sim = self.start()
        c = self.logged_on(sim)
        c.send(oc.packet(12, b"\x01\x00\x01"))
        self.assertEqual(c.simple_call(14), b"\x09")
        sim.wait_log("break while idle: ignored")

    def test_hangup_policies(self):
        for mode in ("eof", "close"):
            with self.subTest(mode=mode):
                sim = self.start({"hangup": {"function": 14, "mode": mode}})
                c = self.logged_on(sim)
                c.send(oc.data_packet(bytes((3, 14, 0))))
                if mode == "eof":
                    self.assertEqual(c.recv_packet(), oc.data_packet(b"", 0x0040))
                self.assertTrue(c.closed_by_server())

    def test_sigusr1_drops_every_open_connection(self):
        sim = self.start()
        first, second = self.logged_on(sim), self.logged_on(sim)
        sim.proc.send_signal(signal.SIGUSR1)
        self.assertTrue(first.closed_by_server())
        self.assertTrue(second.closed_by_server())
        end = time.monotonic() + 10
        while sim.log().count("connection dropped") < 2 and time.monotonic() < end:
            time.sleep(0.02)
        # The serving threads may log their drop before the signal handler logs its count.
        log = sim.wait_log("dropped 2 connections on request")
        self.assertEqual(log.count("connection dropped"), 2, log)
        self.assertEqual(log.count("dropping the connection on request"), 2)
        self.assertIn("dropped 2 connections on request", log)
        self.assertNotIn("client closed the connection", log)
        # The listeners stay: a new connection is served as before.
        third = self.logged_on(sim)
        self.assertEqual(third.simple_call(14), b"\x09")
        third.end()

    def test_watchdog_closes_an_idle_connection(self):
        sim = self.start(args=["--watchdog", "0.5"])
        c = self.logged_on(sim)
        self.assertTrue(c.closed_by_server())
        sim.wait_log("watchdog")

    def test_session_under_split_policies(self):
        for packets, stream in (("byte", "whole"), ("whole", "byte"), ("random:5:7", "random:9:3"),
                                ("offsets:1,2,20", "offsets:3")):
            with self.subTest(packets=packets, stream=stream):
                sim = self.start({"split_packets": packets, "split_stream": stream})
                c = self.logged_on(sim)
                r = oc.Cursor(c.call(VERSION_CALL))
                self.assertEqual(r.byte(), 8)
                self.assertEqual(r.take(r.num())[:8], b"Oracle8i")
                self.assertEqual(c.simple_call(9), b"\x09")
                data = [p for p in c.packets if ptype(p) == 6]
                # Both negotiation replies come whole; continued packets carry bytes.
                self.assertEqual([data_flags(p) for p in data[:2]], [0, 0])
                self.assertTrue(all(len(p) > 10 for p in data))
                if packets != "whole":
                    self.assertIn(0x20, [data_flags(p) for p in data[2:]])
                c.end()
