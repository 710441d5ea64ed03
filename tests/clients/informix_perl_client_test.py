"""The Informix driver through Perl's DBD::ODBC against the simulator (run by CTest): runs
informix_dbd_odbc_client.pl (Test::More) on the data source and checks what it left on the
server.

Usage: informix_perl_client_test.py LIBDRVIFX SIM_DIR [LIBDRVORA ORACLE_SIM_DIR]
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from informix_client_sim import DSN, PASSWORD, USER, InformixClientSim  # noqa: E402

LIBRARY, SIM_DIR = sys.argv[1], sys.argv[2]
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "informix_dbd_odbc_client.pl")


def has_dbd_odbc():
    return subprocess.run(["perl", "-MDBD::ODBC", "-e", "1"], capture_output=True).returncode == 0


@unittest.skipUnless(has_dbd_odbc(), "Perl's DBD::ODBC (libdbd-odbc-perl) is not installed")
class DbdOdbc(unittest.TestCase):
    def test_the_perl_client(self):
        sim = InformixClientSim(LIBRARY, SIM_DIR)
        try:
            done = subprocess.run(["perl", SCRIPT, DSN, USER, PASSWORD], capture_output=True,
                                  text=True, encoding="utf-8", errors="replace",
                                  env=sim.environment(), timeout=120)
            report = done.stdout + done.stderr
            self.assertEqual(done.returncode, 0, report)
            self.assertEqual([line for line in report.splitlines()
                              if line.startswith("not ok")], [])
            # What the script's statements left on the server: the rows as bound (the text as
            # the locale's bytes), the update, the rolled-back insert gone and the committed
            # delete done.
            self.assertEqual([(i, n.encode("latin-1").decode("utf-8"), p) for i, n, p in
                              sim.table_rows("select id, name, price from pl_items order by id")],
                             [(1, "tea", 5), (2, "café crème", 3.25)])
        finally:
            sim.stop()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
