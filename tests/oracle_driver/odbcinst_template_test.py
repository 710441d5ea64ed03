"""The driver's odbcinst template, registered the Debian way (run by CTest).

Usage: odbcinst_template_test.py TEMPLATE LIBDRVORA SIM_DIR

`odbcinst -i -d -f TEMPLATE` registers the driver in a private, empty unixODBC configuration
(ODBCSYSINI); isql then connects to the simulator through the entry it wrote, by a data source
and by a connection string. CTest passes the template and the library as `cmake --install` put
them into a scratch prefix. The template names the library without a directory, as an installed
driver is found by the dynamic loader (after ldconfig); here the library's directory is put on
the loader's path instead.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TEMPLATE, LIBRARY, SIM_DIR = sys.argv[1], sys.argv[2], sys.argv[3]
DRIVER_NAME = "Pelmor Oracle"


def run(command, env, stdin=""):
    return subprocess.run(command, input=stdin, capture_output=True, text=True, env=env,
                          timeout=60)


@unittest.skipIf(shutil.which("odbcinst") is None or shutil.which("isql") is None,
                 "unixODBC's odbcinst and isql are not installed")
class OdbcinstTemplate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="odbcinst-template-")
        with open(os.path.join(cls.work, "sim.json"), "w") as f:
            f.write('{"users": [{"name": "SCOTT", "password": "TIGER"}]}')
        cls.sim = subprocess.Popen([sys.executable, os.path.join(SIM_DIR, "server.py"),
                                    "--port", "0", "--config", os.path.join(cls.work, "sim.json"),
                                    "--log", os.path.join(cls.work, "sim.log"),
                                    "--watchdog", "60"], stdout=subprocess.PIPE, text=True)
        cls.port = int(cls.sim.stdout.readline().split()[1])
        cls.sim.stdout.readline()
        # An empty configuration: nothing but what odbcinst writes names the driver.
        cls.env = dict(os.environ, ODBCSYSINI=cls.work, ODBCINSTINI="odbcinst.ini",
                       ODBCINI=os.path.join(cls.work, "odbc.ini"), LC_ALL="C.UTF-8",
                       LD_LIBRARY_PATH=os.path.dirname(os.path.abspath(LIBRARY)))
        for name in ("odbcinst.ini", "odbc.ini"):
            open(os.path.join(cls.work, name), "w").close()

    @classmethod
    def tearDownClass(cls):
        cls.sim.terminate()
        cls.sim.wait(10)
        shutil.rmtree(cls.work, ignore_errors=True)

    def install(self):
        done = run(["odbcinst", "-i", "-d", "-f", TEMPLATE], self.env)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(os.path.join(self.work, "odbcinst.ini")) as f:
            return f.read()

    def test_installs_and_connects_through_the_entry(self):
        written = self.install()
        self.assertIn("[%s]" % DRIVER_NAME, written)
        self.assertIn("Driver=libdrvora.so", written.replace(" ", ""))
        listed = run(["odbcinst", "-q", "-d"], self.env)
        self.assertIn("[%s]" % DRIVER_NAME, listed.stdout)

        with open(os.path.join(self.work, "odbc.ini"), "w") as f:
            f.write("[ora]\nDriver=%s\nHostName=127.0.0.1\nPortNumber=%d\nSID=ORCL\n"
                    % (DRIVER_NAME, self.port))
        query = "SELECT 6 * 7 FROM DUAL\n"
        by_data_source = run(["isql", "-b", "-v", "ora", "scott", "tiger"], self.env, query)
        by_string = run(["isql", "-b", "-v", "-k",
                         "DRIVER={%s};Host=127.0.0.1;Port=%d;SID=ORCL;UID=scott;PWD=tiger"
                         % (DRIVER_NAME, self.port)], self.env, query)
        for name, done in (("data source", by_data_source), ("connection string", by_string)):
            with self.subTest(name):
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertRegex(done.stdout, r"\|\s*42\s*\|")

    def test_a_second_install_keeps_one_entry(self):
        self.install()
        written = self.install()
        self.assertEqual(written.count("[%s]" % DRIVER_NAME), 1, written)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
