"""Starts the simulator as a child process on free ports, for one test case."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SIM_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER = os.path.join(SIM_DIR, "server.py")
TEST_LIMIT = 60  # seconds per test; SIGALRM fails a test that hangs

BASE_CONFIG = {
    "users": [{"name": "SCOTT", "password": "TIGER"}, {"name": "hr", "password": "Secret8!"}],
    "external_users": ["OPS$TESTER"],
    "watchdog_seconds": 20,
}


class Simulator:
    def __init__(self, config=None, args=(), pcap=None):
        self.dir = tempfile.TemporaryDirectory()
        cfg = dict(BASE_CONFIG, **(config or {}))
        path = os.path.join(self.dir.name, "config.json")
        with open(path, "w") as f:
            json.dump(cfg, f)
        self.log_path = os.path.join(self.dir.name, "sim.log")
        cmd = [sys.executable, SERVER, "--port", "0", "--config", path, "--log", self.log_path]
        if pcap:
            cmd += ["--pcap", pcap]
        self.proc = subprocess.Popen(cmd + list(args), stdout=subprocess.PIPE, text=True)
        self.port = self._read_port("PORT")
        self.redirect_port = self._read_port("REDIRECT_PORT")

    def _read_port(self, name):
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != name:
            self.stop()
            raise RuntimeError("simulator did not start: %r\n%s" % (line, self.log()))
        return int(line[1])

    def log(self):
        try:
            with open(self.log_path) as f:
                return f.read()
        except OSError:
            return ""

    def wait_log(self, text, seconds=10):
        """The log once it contains `text`; fails after `seconds`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            log = self.log()
            if text in log:
                return log
            time.sleep(0.02)
        raise AssertionError("log never showed %r:\n%s" % (text, self.log()))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.proc.stdout.close()
        self.dir.cleanup()


class SimTestCase(unittest.TestCase):
    """Each test has a time limit; `start` returns a simulator stopped at cleanup."""

    def setUp(self):
        def expire(*_):
            raise TimeoutError("test exceeded %d s" % TEST_LIMIT)
        signal.signal(signal.SIGALRM, expire)
        signal.alarm(TEST_LIMIT)
        self.addCleanup(signal.alarm, 0)

    def start(self, config=None, args=(), pcap=None):
        sim = Simulator(config, args, pcap)
        self.addCleanup(sim.stop)
        return sim

    def client(self, sim):
        from tests import oracle_client
        c = oracle_client.Client(sim.port)
        self.addCleanup(c.close)
        return c
