"""Runs the simulator for one test: in this process on a free port, its log kept in memory."""

import io
import os
import sys
import threading
import time
import unittest

SIM_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if SIM_DIR not in sys.path:
    sys.path.insert(0, SIM_DIR)

import config  # noqa: E402
import server  # noqa: E402

BASE_CONFIG = {
    "users": [{"name": "tester", "password": "secret"}],
    "databases": [{"name": "stores", "mode": "logged"}, {"name": "ansidb", "mode": "ansi"},
                  {"name": "plain", "mode": "unlogged"}],
    "watchdog_seconds": 20,
}


class MemoryLog(io.StringIO):
    def __init__(self):
        super().__init__()
        self.lock = threading.Lock()

    def write(self, text):
        with self.lock:
            return super().write(text)

    def text(self):
        with self.lock:
            return self.getvalue()


class RunningSim:
    def __init__(self, values):
        self.stream = MemoryLog()
        self.sim = server.Simulator(config.Config(values), server.Log(self.stream)).start()
        self.port = self.sim.port

    def log(self):
        return self.stream.text()

    def wait_log(self, text, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if text in self.log():
                return self.log()
            time.sleep(0.01)
        raise AssertionError("log never showed %r:\n%s" % (text, self.log()))

    def stop(self):
        self.sim.stop()


class SimTestCase(unittest.TestCase):
    def start(self, values=None, **extra):
        cfg = dict(BASE_CONFIG, **(values or {}))
        cfg.update(extra)
        sim = RunningSim(cfg)
        self.addCleanup(sim.stop)
        return sim

    def client(self, sim):
        from tests import ifx_client
        c = ifx_client.Client(sim.port)
        self.addCleanup(c.close)
        return c

    def logged_on(self, sim, database=b"stores"):
        c = self.client(sim)
        reply = c.login(database=database)
        self.assertEqual(reply["status"], 0, sim.log())
        return c

    def violation(self, sim, c, reason):
        """The server closed `c` and logged a protocol violation naming `reason`."""
        self.assertTrue(c.closed_by_server())
        log = sim.wait_log("PROTOCOL VIOLATION")
        self.assertIn(reason, log)
