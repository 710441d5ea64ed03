"""The Oracle driver through Perl's DBD::ODBC against the simulator (run by CTest): runs
dbd_odbc_client.pl (Test::More) on the data source and checks what it left on the server.

Usage: perl_client_test.py LIBDRVORA SIM_DIR
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_sim import DSN, PASSWORD, USER, ClientSim  # noqa: E402

LIBRARY, SIM_DIR = sys.argv[1], sys.argv[2]
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dbd_odbc_client.pl")


def has_dbd_odbc():
    return subprocess.run(["perl", "-MDBD::ODBC", "-e", "1"], capture_output=True).returncode == 0


@unittest.skipUnless(has_dbd_odbc(), "Perl's DBD::ODBC (libdbd-odbc-perl) is not installed")
class DbdOdbc(unittest.TestCase):
    def test_the_perl_client(self):
        sim = ClientSim(LIBRARY, SIM_DIR)
        try:
            done = subprocess.run(["perl", SCRIPT, DSN, USER, PASSWORD], capture_output=True,
                                  text=True, encoding="utf-8", errors="replace",
                                  env=sim.environment(), timeout=120)
            report = done.stdout + done.stderr
            self.assertEqual(done.returncode, 0, report)
            self.assertNotIn("not ok", report)
            # What the script's statements left on the server: the rows as bound, the update,
            # the rolled-back insert gone and the committed delete done.
            self.assertEqual(sim.table_rows("SELECT ID, NAME, PRICE FROM PL_ITEMS ORDER BY ID"),
                             [(1, "tea", 5), (2, "café crème", 3.25)])
        finally:
            sim.stop()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
