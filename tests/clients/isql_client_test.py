"""The Oracle driver through unixODBC's isql, an application of the ANSI entry points, against the
simulator (run by CTest): scripts on isql's standard input in batch mode, the rows it prints, and
what the simulator's tables hold afterwards.

Usage: isql_client_test.py LIBDRVORA SIM_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_sim import PASSWORD, USER, ClientSim, DSN  # noqa: E402

# What proves a session still open: the seeded department count.
PROBE, PROBE_ROW = "SELECT COUNT(*) FROM CLIENT_DEPT", "3"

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
        # so a script ends a transaction with the SQL statements COMMIT and ROLLBACK, which the
        # driver sends as SQL (not as PL/SQL blocks) and the session goes on.
        rc, lines, err = isql("\n".join([
            "CREATE TABLE IS_TXN (ID NUMBER(4))",
            "INSERT INTO IS_TXN VALUES (1)",
            "COMMIT",
            "ROLLBACK",
            "SELECT ID FROM IS_TXN",
            ""]))
        self.assertEqual((rc, lines, err), (0, ["1"], ""))
        self.assertFalse(sent_as_plsql("COMMIT"))
        self.assertFalse(sent_as_plsql("ROLLBACK"))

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


def messages(lines):
    """isql's lines with the driver's prefix of a diagnostic ("[state][Pelmor]...[Oracle]") cut."""
    return [re.sub(r"^\[\w+\]\[Pelmor\]\[ODBC Oracle driver\]\[Oracle\]", "", line) for line in lines]


def compile_error(symbol):
    """The server's answer to a text it compiled as a PL/SQL block that is none."""
    return ["ORA-06550: line 1, column 1:", 'PLS-00103: Encountered the symbol "%s"' % symbol,
            "ORA-06550: line 1, column 1:", "PL/SQL: Statement ignored"]


def sent_as_plsql(text):
    """Did the driver send `text` marked as a PL/SQL block (the simulator's log says)?"""
    with open(os.path.join(SIM.work, "sim.log"), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.search(r"call 71 options 0x([0-9A-F]{4}) .* text (['\"])(.*)\2 \(", line)
            if m and m.group(3) == text[:80]:
                return not int(m.group(1), 16) & 0x8000
    raise AssertionError("%r never reached the server" % text)


@unittest.skipIf(shutil.which("isql") is None, "unixODBC's isql is not installed")
class Statements(unittest.TestCase):
    """A script of the statements users run, each with the server's answer, the session going on
    after every error (isql keeps the connection; a closed one would fail the probes with 08S01)."""

    def run_script(self, steps):
        """steps: (statement, expected lines, or a function of whether the driver sent it as PL/SQL
        giving them); each statement that fails is followed by the probe."""
        script, failing = [], []
        for text, _ in steps:
            script.append(text)
            if text != PROBE:
                script.append(PROBE)
        rc, lines, err = isql("\n".join(script) + "\n", "-v")
        self.assertEqual(rc, 0, err)
        expected = []
        for text, answer in steps:
            if callable(answer):
                # A statement whose first word the driver's verbs do not know goes as SQL.
                self.assertFalse(sent_as_plsql(text), text)
                answer = answer(False)
            expected += answer
            if text != PROBE:
                expected.append(PROBE_ROW)
        self.assertEqual(messages(lines), expected)
        self.assertEqual(SIM.log_count("PROTOCOL VIOLATION"), 0)
        return err

    def test_commands_and_routines(self):
        merge = ("MERGE INTO IS_CMD T USING CLIENT_DEPT D ON (T.ID = D.ID) WHEN MATCHED THEN UPDATE SET "
                 "T.NAME = D.NAME WHEN NOT MATCHED THEN INSERT (ID, NAME) VALUES (D.ID, D.NAME)")
        with_query = "WITH D AS (SELECT ID FROM CLIENT_DEPT WHERE ID > 10) SELECT COUNT(*) FROM D"
        err = self.run_script([
            (with_query, lambda plsql: compile_error("WITH") if plsql else ["2"]),
            ("CREATE TABLE IS_CMD (ID NUMBER(4), NAME VARCHAR2(20))", []),
            ("INSERT INTO IS_CMD VALUES (1, 'one')", []),
            ("TRUNCATE TABLE IS_CMD", []),
            ("SELECT COUNT(*) FROM IS_CMD", ["0"]),
            ("COMMENT ON TABLE IS_CMD IS 'commands'", []),
            ("SELECT COMMENTS FROM USER_TAB_COMMENTS WHERE TABLE_NAME = 'IS_CMD'", ["commands"]),
            ("LOCK TABLE IS_CMD IN EXCLUSIVE MODE", []),
            (merge, []),
            ("UPDATE IS_CMD SET NAME = 'old'", []),
            (merge, []),
            ("SELECT ID, NAME FROM IS_CMD ORDER BY ID", ["10|Research", "20|Sales", "30|Opérations"]),
            # isql runs with autocommit on: the savepoint is gone with the commit after it.
            ("SAVEPOINT S1", []),
            ("ROLLBACK TO S1", ["ORA-01086: savepoint 'S1' never established in this session or is "
                                "invalid"]),
            ("RENAME IS_CMD TO IS_CMD2", []),
            ("SELECT COUNT(*) FROM IS_CMD", ["ORA-00942: table or view does not exist"]),
            ("CREATE OR REPLACE PROCEDURE IS_ADD(P_ID IN NUMBER, P_NAME IN VARCHAR2 DEFAULT 'new') IS "
             "BEGIN INSERT INTO IS_CMD2 (ID, NAME) VALUES (P_ID, P_NAME); END;", []),
            ("CREATE OR REPLACE FUNCTION IS_TWICE(N IN NUMBER) RETURN NUMBER IS BEGIN RETURN N * 2; "
             "END;", []),
            ("{call IS_ADD(40)}", []),
            ("DECLARE R NUMBER; BEGIN R := IS_TWICE(21); IS_ADD(R, 'twice'); END;", []),
            ("SELECT ID, NAME FROM IS_CMD2 WHERE ID > 30 ORDER BY ID", ["40|new", "42|twice"]),
            ("CREATE PROCEDURE IS_BAD(N VARCHAR2(5)) IS BEGIN NULL; END;",
             ["The statement succeeded, but the server compiled it with errors"]),
            ("BEGIN IS_BAD('x'); END;", ["ORA-06550: line 1, column 7:",
                                         "PLS-00905: object SCOTT.IS_BAD is invalid",
                                         "ORA-06550: line 1, column 7:", "PL/SQL: Statement ignored"]),
            ("SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM USER_OBJECTS WHERE OBJECT_NAME LIKE 'IS%' "
             "AND OBJECT_TYPE <> 'TABLE' ORDER BY 1",
             ["IS_ADD|PROCEDURE|VALID", "IS_BAD|PROCEDURE|INVALID", "IS_TWICE|FUNCTION|VALID"]),
            ("SELECT ARGUMENT_NAME, POSITION, IN_OUT, DATA_TYPE FROM USER_ARGUMENTS WHERE OBJECT_NAME "
             "= 'IS_TWICE' ORDER BY POSITION", ["|0|OUT|NUMBER", "N|1|IN|NUMBER"]),
            ("DROP PROCEDURE IS_ADD", []),
            ("DROP FUNCTION IS_TWICE", []),
            ("DROP PROCEDURE IS_ADD", ["ORA-04043: object IS_ADD does not exist"]),
        ])
        self.assertIn("[ISQL]INFO: SQLExecute returned SQL_SUCCESS_WITH_INFO", err)

    def test_errors_a_server_answers_and_the_session_goes_on(self):
        self.run_script([
            # The invalid SQL of a conformance suite: a block the server cannot compile, or a
            # statement it cannot parse, as the driver sends it.
            ("SELEC ID FROM CLIENT_DEPT", lambda plsql: compile_error("SELEC") if plsql
             else ["ORA-00900: invalid SQL statement"]),
            ("THIS IS NOT SQL", lambda plsql: compile_error("THIS") if plsql
             else ["ORA-00900: invalid SQL statement"]),
            ("BEGIN NO_SUCH_PROCEDURE; END;", ["ORA-06550: line 1, column 7:",
                                               "PLS-00201: identifier 'NO_SUCH_PROCEDURE' must be "
                                               "declared", "ORA-06550: line 1, column 7:",
                                               "PL/SQL: Statement ignored"]),
            ("SELECT 1", ["ORA-00923: FROM keyword not found where expected"]),
            ("CREATE TABLE IS_BIG (X BIGINT)", ["ORA-00902: invalid datatype"]),
            ("CREATE TABLE IS_MONEY (X MONEY)", ["ORA-00902: invalid datatype"]),
            ("CREATE TABLE IS_VC (X VARCHAR)", ["ORA-00906: missing left parenthesis"]),
            ("SELECT CAST('2026-02-05' AS DATE) FROM DUAL", ["2026-02-05 00:00:00"]),
            ("CREATE TABLE IS_DAY (D DATE)", []),
            # The driver's session date format is YYYY-MM-DD HH24:MI:SS; a shorter text is read
            # by it as a server reads it.
            ("INSERT INTO IS_DAY VALUES ('2000-01-02')", []),
            ("SELECT D FROM IS_DAY", ["2000-01-02 00:00:00"]),
        ])
        self.assertEqual(SIM.table_rows("SELECT D FROM IS_DAY"), [("2000-01-02 00:00:00",)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
