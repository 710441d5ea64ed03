"""Fault knobs: split replies, late replies, dropped connections and injected errors."""

import time
import unittest

from tests import ifx_client as ic
from tests.simfixture import BASE_CONFIG, SimTestCase
import config  # noqa: E402

QUERY = {"sql": "select a from t", "columns": [{"name": "a", "type": "INTEGER"}], "rows": [[1], [2], [3]]}
BEGIN = ic.s16(35) + ic.s16(12)


class FaultTest(SimTestCase):
    def open_query(self, c):
        d = c.request(ic.prepare(b"select a from t"))[0][1]
        c.request(ic.statement(d["id"], ic.OPEN))
        return d["id"], ic.Layout(d["columns"]).fetch_size

    def test_split_replies_read_the_same(self):
        for split, writes in (("byte", None), ("offsets:3,10", 3)):
            with self.subTest(split=split):
                sim = self.start(split=split, statements=[QUERY])
                c = self.logged_on(sim)
                sid, size = self.open_query(c)
                self.assertEqual(ic.codes(c.request(ic.statement(sid, ic.fetch(size)))), [14, 14, 14, 15])
                log = sim.wait_log("reply of 54 bytes sent in")  # 3 tuples of 12 bytes, 16 for 15, 2 for 12
                self.assertIn("reply of 54 bytes sent in %d writes" % (writes or 54), log)

    def test_fault_split_applies_to_its_step_only(self):
        sim = self.start(statements=[QUERY], faults=[{"step": "begin", "split": "byte"}])
        c = self.logged_on(sim)
        self.assertEqual(ic.codes(c.request(BEGIN)), [99])
        self.assertEqual(sim.wait_log("reply of 10 bytes sent in 10 writes").count("sent in"), 1)

    def test_drop_after_bytes(self):
        sim = self.start(statements=[QUERY], faults=[{"step": "fetch", "sql": "select a from t", "drop_after": 7}])
        c = self.logged_on(sim)
        sid, size = self.open_query(c)
        c.send(ic.statement(sid, ic.fetch(size)))
        self.assertEqual(c.take(7)[:2], ic.s16(14))
        with self.assertRaises(EOFError):
            c.take(1)
        sim.wait_log("connection dropped after 7 of 54 reply bytes")

    def test_delay(self):
        sim = self.start(faults=[{"step": "begin", "delay": 0.3}])
        c = self.logged_on(sim)
        started = time.monotonic()
        self.assertEqual(ic.codes(c.request(BEGIN)), [99])
        self.assertGreaterEqual(time.monotonic() - started, 0.3)

    def test_cancel_ends_an_interruptible_delay(self):
        sim = self.start(faults=[{"step": "begin", "delay": 5, "interruptible": True}])
        c = self.logged_on(sim)
        started = time.monotonic()
        c.send(BEGIN)
        time.sleep(0.1)
        c.send(ic.s16(40) + ic.s16(12))
        self.assertEqual(c.reply(), [(13, (-213, 0, 0, b""))])
        self.assertLess(time.monotonic() - started, 2)
        sim.wait_log("cancel request: the delayed request interrupted")
        # The session goes on in step: the next request has its own reply.
        self.assertEqual(ic.codes(c.request(ic.s16(19) + ic.s16(12))), [99])

    def test_other_bytes_during_an_interruptible_delay_break_the_contract(self):
        sim = self.start(faults=[{"step": "begin", "delay": 5, "interruptible": True}])
        c = self.logged_on(sim)
        c.send(BEGIN)
        time.sleep(0.1)
        c.send(BEGIN)
        self.assertTrue(c.closed_by_server())
        sim.wait_log("PROTOCOL VIOLATION")

    def test_delay_past_the_watchdog_closes(self):
        sim = self.start(watchdog_seconds=0.5, faults=[{"step": "begin", "delay": 30}])
        c = self.logged_on(sim)
        c.send(BEGIN)
        self.assertTrue(c.closed_by_server())
        sim.wait_log("watchdog")

    def test_without_a_watchdog_a_delayed_reply_comes_and_the_session_goes_on(self):
        sim = self.start(watchdog_seconds=0, faults=[{"step": "begin", "delay": 0.3, "times": 1}])
        c = self.logged_on(sim)
        self.assertEqual(ic.codes(c.request(BEGIN)), [99])
        self.assertEqual(ic.codes(c.request(ic.s16(19) + ic.s16(12))), [99])
        self.assertNotIn("watchdog:", sim.log())

    def test_injected_errors(self):
        sim = self.start(statements=[QUERY], faults=[
            {"step": "fetch", "sql": "select a from t", "skip": 1, "times": 1,
             "error": {"sqlcode": -244, "isam": -107, "position": 0, "text": "t"}},
            {"step": "log off", "times": 1, "error": {"sqlcode": -1803}},
            {"step": "prepare", "sql": "select a from t", "skip": 1, "times": 1, "error": {"sqlcode": -201,
                                                                                          "position": 8}},
        ])
        c = self.logged_on(sim)
        sid, size = self.open_query(c)
        self.assertEqual(c.request(ic.prepare(b"select a from t")), [(13, (-201, 0, 8, b""))])
        fetches = [c.request(ic.statement(sid, ic.fetch(size)))[0][0] for _ in range(2)]
        self.assertEqual(fetches, [14, 13])  # the first fetch passes, the second meets the error
        c.send(ic.s16(84) + ic.s16(12))
        self.assertEqual(c.reply(), [(13, (-1803, 0, 0, b""))])
        c.send(ic.s16(84) + ic.s16(12))
        self.assertEqual((c.short(), c.short(), c.short()), (84, 0, 12))

    def test_login_status(self):
        sim = self.start(faults=[{"step": "login", "times": 1, "error": {"sqlcode": -908}}])
        c = self.client(sim)
        self.assertEqual(c.login()["status"], -908)
        self.assertTrue(c.closed_by_server())
        self.assertEqual(self.client(sim).login()["status"], 0)


class FaultConfigTest(unittest.TestCase):
    def test_refused_rules(self):
        for rule in ({"step": "dance"}, {"step": "fetch", "error": {"sqlcode": 0}},
                     {"step": "fetch", "error": {"sqlcode": -937}}, {"step": "fetch", "split": "halves"},
                     {"step": "fetch", "drop_after": -1}, {"step": "fetch", "colour": 1},
                     {"step": "fetch", "error": {"sqlcode": -40000}}, {"step": "login", "error": {"sqlcode": 5}}):
            with self.subTest(rule=rule):
                with self.assertRaises(ValueError):
                    config.Config(dict(BASE_CONFIG, faults=[rule]))
