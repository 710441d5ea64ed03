"""The framework through unixODBC and Debian's pyodbc: connect by data source and by string,
information values of each kind, attributes, a failing connect, a connect with names outside
ASCII through the wide entry points, and many connects.

Usage: pyodbc_test.py <test driver library> <configuration directory>
Exits 77 (skipped) when python3-pyodbc is not installed.
"""
import os
import sys
import unittest

DRIVER = sys.argv[1]
CONFIG = sys.argv[2]


def write_files():
    os.makedirs(CONFIG, exist_ok=True)
    with open(os.path.join(CONFIG, "odbcinst.ini"), "w") as f:
        f.write("[DrvTest]\nDriver=%s\nThreading=0\n" % DRIVER)
    with open(os.path.join(CONFIG, "odbc.ini"), "w") as f:
        f.write("[drvtest]\nDriver=DrvTest\nLogonID=scott\nPassword=tiger\nServer=dsnhost\n\n"
                "[nologon]\nDriver=DrvTest\n")
    # Read once, on the first ODBC call: set before pyodbc is imported.
    os.environ["ODBCSYSINI"] = CONFIG
    os.environ["ODBCINSTINI"] = "odbcinst.ini"
    os.environ["ODBCINI"] = os.path.join(CONFIG, "odbc.ini")


write_files()
try:
    import pyodbc  # noqa: E402
except ImportError:
    print("SKIPPED: the python3-pyodbc package is not installed")
    sys.exit(77)

pyodbc.pooling = False


class DriverManagerTest(unittest.TestCase):
    def test_data_source_and_information(self):
        cnxn = pyodbc.connect("DSN=drvtest", autocommit=True)
        try:
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_DBMS_NAME), "TST")
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_DRIVER_NAME), "libdrvtest.so")
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_DATA_SOURCE_NAME), "drvtest")
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_USER_NAME), "scott")
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_TXN_CAPABLE), 1)  # SQL_TC_DML
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_DEFAULT_TXN_ISOLATION),
                             pyodbc.SQL_TXN_READ_COMMITTED)
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_GETDATA_EXTENSIONS), 11)
        finally:
            cnxn.close()

    def test_connection_string_and_attributes(self):
        cnxn = pyodbc.connect("DRIVER=DrvTest;UID=u;PWD=p;SRV=host1", autocommit=True,
                              timeout=9)
        try:
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_USER_NAME), "u")
            self.assertTrue(cnxn.autocommit)
            cnxn.autocommit = False
            self.assertFalse(cnxn.autocommit)
            cnxn.set_attr(pyodbc.SQL_ATTR_TXN_ISOLATION, pyodbc.SQL_TXN_SERIALIZABLE)
            with self.assertRaises(pyodbc.Error):
                cnxn.set_attr(pyodbc.SQL_ATTR_TXN_ISOLATION, pyodbc.SQL_TXN_READ_UNCOMMITTED)
            cnxn.autocommit = True
        finally:
            cnxn.close()

    def test_missing_password(self):
        with self.assertRaises(pyodbc.Error) as failure:
            pyodbc.connect("DSN=nologon;UID=u", autocommit=True)
        self.assertEqual(failure.exception.args[0], "28000")

    def test_wide_connect_with_names_outside_ascii(self):
        # pyodbc connects through SQLDriverConnectW; the server "sample" of the test driver
        # accepts only this user, as UTF-8.
        user = "J\u00fcrgen\u540d\U0001F600"
        cnxn = pyodbc.connect("DRIVER=DrvTest;UID=%s;PWD=p\u00e4ss;SRV=sample" % user,
                              autocommit=True)
        try:
            self.assertEqual(cnxn.getinfo(pyodbc.SQL_DATA_SOURCE_NAME), "")
        finally:
            cnxn.close()
        with self.assertRaises(pyodbc.Error) as failure:
            pyodbc.connect("DRIVER=DrvTest;UID=J\u00fcrgen;PWD=p;SRV=sample", autocommit=True)
        self.assertIn("not the sample user", failure.exception.args[1])

    def test_many_connects(self):
        for n in range(200):
            cnxn = pyodbc.connect("DSN=drvtest" if n % 2 else "DRIVER=DrvTest;UID=a;PWD=b",
                                  autocommit=True)
            cnxn.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
