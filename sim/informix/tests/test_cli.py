"""The command line: the simulator as a child process, the way the client's tests start it."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest

from tests import ifx_client as ic
from tests.simfixture import BASE_CONFIG, SIM_DIR

SERVER = os.path.join(SIM_DIR, "server.py")


class CommandLineTest(unittest.TestCase):
    def run_sim(self, cfg, *args):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "config.json")
        with open(path, "w") as f:
            json.dump(cfg, f)
        log = os.path.join(folder.name, "sim.log")
        proc = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--config", path, "--log", log] +
                                list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.stderr.close)
        return proc, log

    def test_free_port_login_and_stop(self):
        proc, log = self.run_sim(BASE_CONFIG, "--banner", "IBM Informix Dynamic Server Version 9.30.FC1")
        line = proc.stdout.readline().split()
        self.assertEqual((len(line), line[0]), (2, "PORT"))
        c = ic.Client(int(line[1]))
        self.addCleanup(c.close)
        self.assertEqual(c.login()["banner"], b"IBM Informix Dynamic Server Version 9.30.FC1")
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(10), 0)
        with open(log) as f:
            text = f.read()
        self.assertIn("login user tester", text)
        self.assertIn("stopped", text)

    def test_bad_config_exits_2(self):
        proc, _ = self.run_sim(dict(BASE_CONFIG, colour="blue"))
        self.assertEqual(proc.wait(10), 2)
        self.assertIn("unknown config keys: colour", proc.stderr.read())
        proc, _ = self.run_sim(dict(BASE_CONFIG, databases=[{"name": "s", "mode": "logged", "seed": ["drop table x"]}]))
        self.assertEqual(proc.wait(10), 2)
        self.assertIn("config error: seed statement 'drop table x' of database s: SQLCODE -206", proc.stderr.read())

    def test_the_runs_folder_goes_with_it_or_with_the_next_run(self):
        dead = subprocess.Popen([sys.executable, "-c", "pass"])
        dead.wait()
        stale = tempfile.mkdtemp(prefix="ifxsim-%d-" % dead.pid)
        proc, _ = self.run_sim(BASE_CONFIG)
        self.assertEqual(proc.stdout.readline().split()[0], "PORT")
        self.assertFalse(os.path.exists(stale))
        own = [n for n in os.listdir(tempfile.gettempdir()) if n.startswith("ifxsim-%d-" % proc.pid)]
        self.assertEqual(len(own), 1)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(10), 0)
        self.assertFalse(os.path.exists(os.path.join(tempfile.gettempdir(), own[0])))

    def test_the_default_config_seeds_its_database(self):
        with open(os.path.join(SIM_DIR, "default_config.json")) as f:
            cfg = json.load(f)
        proc, _ = self.run_sim(cfg)
        port = int(proc.stdout.readline().split()[1])
        c = ic.Client(port)
        self.addCleanup(c.close)
        self.assertEqual(c.login(b"informix", b"informix")["status"], 0)
        reply = c.request(ic.prepare(b"select count(*) from customer"))
        self.assertEqual(ic.codes(reply), [8, 15, 55])
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(10), 0)
