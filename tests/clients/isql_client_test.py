"""The Oracle driver through unixODBC's isql, an application of the ANSI entry points, against the
simulator (run by CTest): scripts on isql's standard input in batch mode, the rows it prints, and
what the simulator's tables hold afterwards.

Usage: isql_client_test.py LIBDRVORA SIM_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_sim import PASSWORD, USER, ClientSim, DSN  # noqa: E402

LIBRARY, SIM_DIR = sys.argv[1], sys.argv[2]
SIM = None


def isql(script, *options):
    """isql in batch mode on the data source, fields separated by "|"; its output lines."""
    done = subprocess.run(["isql", "-b", "-d|", *options, DSN, USER, PASSWORD], input=script,
                          capture_output=True, text=True, encoding="utf-8", errors="replace",
                          env=SIM.environment(), timeout=120)
    return done.returncode, done.stdout.splitlines(), done.stderr


def setUpModule():
    global SIM
    SIM = ClientSim(LIBRARY, SIM_DIR)


def tearDownModule():
    SIM.stop()


@unittest.skipIf(shutil.which("isql") is None, "unixODBC's isql is not installed")
class Isql(unittest.TestCase):
    def test_ddl_dml_and_every_mapped_type_with_nulls(self):
        script = "\n".join([
            "CREATE TABLE IS_T (ID NUMBER(4), N NUMBER, P NUMBER(8,2), F FLOAT, D DATE,"
            " V VARCHAR2(20), C CHAR(4), R RAW(4), L LONG)",
            "INSERT INTO IS_T VALUES (1, 2.5, -1234.5, 0.25, TO_DATE('2001-08-15 13:05:09',"
            " 'YYYY-MM-DD HH24:MI:SS'), 'two words', 'ab', 'FF00', 'long text')",
            "INSERT INTO IS_T (ID) VALUES (2)",
            "INSERT INTO IS_T (ID, V) VALUES (3, 'gone')",
            "UPDATE IS_T SET P = P * 2 WHERE ID = 1",
            "DELETE FROM IS_T WHERE ID = 3",
            "SELECT ID, N, P, F, D, V, C, R, L FROM IS_T ORDER BY ID",
            "SELECT NAME, CITY FROM CLIENT_DEPT ORDER BY ID",
            ""])
        rc, lines, err = isql(script)
        self.assertEqual(rc, 0, "\n".join(lines) + err)
        # DATE with its time, CHAR padded to its length, RAW in hexadecimal, NULL as nothing;
        # the seeded text outside ASCII reaches the ANSI application in its UTF-8 locale.
        self.assertEqual(lines, [
            "1|2.5|-2469.00|0.25|2001-08-15 13:05:09|two words|ab  |FF00|long text",
            "2||||||||",
            "Research|Dallas",
            "Sales|",
            "Opérations|Zürich",
        ])
        self.assertEqual(SIM.table_rows("SELECT ID, N, P, F, D, V, C, R, L FROM IS_T ORDER BY ID"),
                         [(1, 2.5, -2469, 0.25, "2001-08-15 13:05:09", "two words", "ab",
                           "FF00", "long text"),
                          (2, None, None, None, None, None, None, None, None)])

    def test_long_raw_and_rowid(self):
        rc, lines, err = isql("\n".join([
            "CREATE TABLE IS_RAW (ID NUMBER(4), LR LONG RAW)",
            "INSERT INTO IS_RAW VALUES (1, '0102FE')",
            "INSERT INTO IS_RAW VALUES (2, NULL)",
            "SELECT ID, LR, ROWID FROM IS_RAW ORDER BY ID",
            ""]))
        self.assertEqual(rc, 0, "\n".join(lines) + err)
        self.assertEqual([line.rsplit("|", 1)[0] for line in lines], ["1|0102FE", "2|"])
        # A ROWID is 18 characters of the base-64 alphabet, one a row.
        rowids = [line.rsplit("|", 1)[1] for line in lines]
        for rowid in rowids:
            self.assertRegex(rowid, r"^[A-Za-z0-9+/]{18}$")
        self.assertNotEqual(rowids[0], rowids[1])

    def test_commit_and_rollback_statements(self):
        # isql keeps autocommit on (its \\noac and \\rollback lines reach the server as SQL),
        # so a script ends a transaction with the SQL statements COMMIT and ROLLBACK. The driver
        # sends a statement whose first word it does not know as a PL/SQL block; the server
        # runs these as the commands they are and the session goes on.
        rc, lines, err = isql("\n".join([
            "CREATE TABLE IS_TXN (ID NUMBER(4))",
            "INSERT INTO IS_TXN VALUES (1)",
            "COMMIT",
            "ROLLBACK",
            "SELECT ID FROM IS_TXN",
            ""]))
        self.assertEqual((rc, lines, err), (0, ["1"], ""))

    def test_errors_show_the_state_and_the_oracle_message(self):
        # isql is an ODBC 2 application unless -3 is given: it gets the ODBC 2 state. Its exit
        # code stays 0 in batch mode; -v prints the diagnostic records; the session goes on.
        for options, state in (((), "S0002"), (("-3",), "42S02")):
            with self.subTest(options=options):
                rc, lines, err = isql("SELECT * FROM NO_SUCH_TABLE\n"
                                      "SELECT COUNT(*) FROM CLIENT_DEPT\n", "-v", *options)
                self.assertEqual(lines, ["[%s][Pelmor][ODBC Oracle driver][Oracle]ORA-00942: table"
                                         " or view does not exist" % state, "3"])
                self.assertIn("[ISQL]ERROR: Could not SQLExecute", err)

    def test_text_outside_ascii_in_the_statement(self):
        # The script's UTF-8 literals reach the UTF8 server as the same characters, and come back.
        rc, lines, err = isql("CREATE TABLE IS_TEXT (V VARCHAR2(20))\n"
                              "INSERT INTO IS_TEXT VALUES ('café \u540d\U0001F600')\n"
                              "SELECT V FROM IS_TEXT WHERE V LIKE 'caf\u00e9%'\n")
        self.assertEqual(rc, 0, "\n".join(lines) + err)
        self.assertEqual(lines, ["café \u540d\U0001F600"])
        self.assertEqual(SIM.table_rows("SELECT V FROM IS_TEXT"), [("café \u540d\U0001F600",)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
