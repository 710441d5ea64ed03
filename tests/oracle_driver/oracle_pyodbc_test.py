"""The Oracle driver through pyodbc and the unixODBC Driver Manager (run by CTest).

Usage: oracle_pyodbc_test.py LIBDRVORA SIM_DIR

Starts the simulator on a free loopback port, writes a private odbcinst.ini and odbc.ini, and
connects by data source and by connection string. pyodbc works through the wide entry points,
which the Driver Manager converts for the driver.
"""
import os
import subprocess
import sys
import tempfile
import unittest

LIBRARY, SIM_DIR = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="pyodbc-oracle-")
with open(os.path.join(WORK, "sim.json"), "w") as f:
    f.write('{"users": [{"name": "SCOTT", "password": "TIGER"}]}')
SIM = subprocess.Popen([sys.executable,
                        os.path.join(SIM_DIR, "server.py"), "--port", "0", "--config",
                        os.path.join(WORK, "sim.json"), "--watchdog", "30"],
                       stdout=subprocess.PIPE, text=True)
PORT = int(SIM.stdout.readline().split()[1])
SIM.stdout.readline()
with open(os.path.join(WORK, "odbcinst.ini"), "w") as f:
    f.write(f"[Pelmor Oracle]\nDriver={LIBRARY}\n")
with open(os.path.join(WORK, "odbc.ini"), "w") as f:
    f.write(f"[ora]\nDriver=Pelmor Oracle\nHostName=127.0.0.1\nPortNumber={PORT}\nSID=ORCL\n")
os.environ.update(ODBCSYSINI=WORK, ODBCINSTINI="odbcinst.ini",
                  ODBCINI=os.path.join(WORK, "odbc.ini"))

import pyodbc  # noqa: E402  (after the environment is set: unixODBC reads it once)


class OraclePyodbc(unittest.TestCase):
    def test_connect_by_data_source_and_string(self):
        for text in ("DSN=ora;UID=scott;PWD=tiger",
                     f"DRIVER={{Pelmor Oracle}};Host=127.0.0.1;Port={PORT};SID=ORCL;"
                     "UID=scott;PWD=tiger"):
            with self.subTest(text=text):
                connection = pyodbc.connect(text)
                self.assertEqual(connection.getinfo(pyodbc.SQL_DBMS_NAME), "Oracle")
                self.assertEqual(connection.getinfo(pyodbc.SQL_DBMS_VER),
                                 "08.01.0007 Oracle 8.1.7.0.0")
                self.assertEqual(connection.getinfo(pyodbc.SQL_DRIVER_NAME), "libdrvora.so")
                connection.close()

    def test_wrong_password(self):
        with self.assertRaises(pyodbc.Error) as caught:
            pyodbc.connect("DSN=ora;UID=scott;PWD=wrong")
        self.assertEqual(caught.exception.args[0], "28000")
        self.assertIn("[Pelmor][ODBC Oracle driver][Oracle]ORA-01017:", caught.exception.args[1])

    def test_manual_commit(self):
        connection = pyodbc.connect("DSN=ora;UID=scott;PWD=tiger", autocommit=False)
        self.assertFalse(connection.autocommit)
        connection.commit()
        connection.rollback()
        connection.autocommit = True
        connection.close()


if __name__ == "__main__":
    try:
        unittest.main(argv=sys.argv[:1])
    finally:
        SIM.terminate()
        SIM.wait(10)
