"""The Oracle driver as a pyodbc application meets it: the wide entry points through the unixODBC
Driver Manager against the simulator (run by CTest).

Usage: pyodbc_client_test.py LIBDRVORA SIM_DIR

DDL, DML with parameters, both forms of executemany, every type the driver maps with NULLs,
transactions seen from a second connection, a procedure's REF CURSOR as a result set, the catalog
functions pyodbc offers, a cancel from a second thread, server errors and a result written as XML.
What a statement leaves on the server is read from the simulator's database itself.
"""
import ctypes
import datetime
import decimal
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_sim import LATIN1, SLOW_SECONDS, SLOW_SQL, ClientSim  # noqa: E402

LIBRARY, SIM_DIR = sys.argv[1], sys.argv[2]
SIM = ClientSim(LIBRARY, SIM_DIR)
os.environ.update(SIM.environment())

import pyodbc  # noqa: E402  (after the environment is set: unixODBC reads it once)

# ODBC constants pyodbc does not name.
SQL_TABLE_STAT, SQL_INDEX_OTHER, SQL_PT_PROCEDURE = 0, 3, 1



def connect(extra="", autocommit=False):
    return pyodbc.connect(SIM.connection_string(extra), autocommit=autocommit)


class Statements(unittest.TestCase):
    def setUp(self):
        self.connection = connect()
        self.cursor = self.connection.cursor()

    def tearDown(self):
        self.connection.rollback()
        for table in ("PY_ITEMS", "PY_BATCH"):
            try:
                self.cursor.execute("DROP TABLE " + table)
            except pyodbc.Error:
                pass
        self.connection.close()

    def test_ddl_and_dml_with_parameters_reach_the_table(self):
        self.cursor.execute("CREATE TABLE PY_ITEMS (ID NUMBER(5) PRIMARY KEY, NAME VARCHAR2(30),"
                            " PRICE NUMBER(8,2))")
        rows = [(1, "tea", decimal.Decimal("2.50")),
                (2, "crème brûlée", decimal.Decimal("6.25")),
                (3, "\u540d\u524d", None), (4, None, decimal.Decimal("-0.01"))]
        for row in rows:
            # The key in the text, the other values as parameters.
            self.cursor.execute("INSERT INTO PY_ITEMS VALUES (%d, ?, ?)" % row[0], *row[1:])
            self.assertEqual(self.cursor.rowcount, 1)
        self.assertEqual(self.cursor.execute("UPDATE PY_ITEMS SET PRICE = PRICE * ? WHERE ID < ?",
                                             2, 3).rowcount, 2)
        self.assertEqual(self.cursor.execute("DELETE FROM PY_ITEMS WHERE ID = ?", 4).rowcount, 1)
        self.assertEqual(self.cursor.execute("DELETE FROM PY_ITEMS WHERE ID = ?", 99).rowcount, 0)
        self.assertEqual(SIM.table_rows("SELECT COUNT(*) FROM PY_ITEMS"), [(0,)])
        self.connection.commit()
        self.assertEqual(SIM.table_rows("SELECT ID, NAME, PRICE FROM PY_ITEMS ORDER BY ID"),
                         [(1, "tea", 5), (2, "crème brûlée", 12.5), (3, "\u540d\u524d", None)])
        self.cursor.execute("ALTER TABLE PY_ITEMS ADD (NOTE VARCHAR2(10))")
        self.assertEqual([c[0] for c in self.cursor.execute("SELECT * FROM PY_ITEMS").description],
                         ["ID", "NAME", "PRICE", "NOTE"])

    def test_repeated_execution_with_texts_of_different_lengths(self):
        # pyodbc binds each row's text with the text's own length: row by row (executemany, or
        # execute again with the same text, which pyodbc keeps prepared) every row after the
        # first comes with another description of its parameter. Each row goes in, whatever
        # WorkArounds bit 0x20000000 says.
        rows = [(1, "a"), (2, "a much longer text"), (3, None), (4, "\u00e9t\u00e9"),
                (5, "x" * 200), (6, "z")]
        insert = "INSERT INTO PY_BATCH VALUES (?, ?)"

        def many(cursor):
            cursor.executemany(insert, rows)

        def fast(cursor):
            cursor.fast_executemany = True
            cursor.executemany(insert, rows)

        def loop(cursor):
            for row in rows:
                cursor.execute(insert, *row)
                self.assertEqual(cursor.rowcount, 1)

        self.cursor.execute("CREATE TABLE PY_BATCH (ID NUMBER(3), TEXT VARCHAR2(4000))")
        for extra in ("", "WorkArounds=536870912"):
            for run in (fast, many, loop):
                with self.subTest(extra=extra, run=run.__name__):
                    connection = connect(extra)
                    cursor = connection.cursor()
                    run(cursor)
                    connection.commit()
                    self.assertEqual(
                        SIM.table_rows("SELECT ID, TEXT FROM PY_BATCH ORDER BY ID"), rows)
                    cursor.execute("DELETE FROM PY_BATCH")
                    connection.commit()
                    connection.close()

    def test_texts_of_every_length_up_to_4000_in_one_prepared_insert(self):
        self.cursor.execute("CREATE TABLE PY_BATCH (ID NUMBER(4), TEXT VARCHAR2(4000))")
        insert = "INSERT INTO PY_BATCH VALUES (?, ?)"
        # Every length's neighbourhood that matters (a wide string's bytes pass 4000 at 2001
        # characters), and lengths all over in between.
        lengths = sorted(set(list(range(1, 11)) + [1999, 2000, 2001, 2002, 3999, 4000]
                             + list(range(11, 4000, 97))))
        for n in lengths:
            self.cursor.execute(insert, n, chr(ord("a") + n % 26) * n)
        self.connection.commit()
        self.assertEqual(SIM.table_rows("SELECT ID, LENGTH(TEXT), SUBSTR(TEXT, 1, 1) FROM PY_BATCH"
                                        " ORDER BY ID"),
                         [(n, n, chr(ord("a") + n % 26)) for n in lengths])

    def test_the_same_query_executed_again_returns_its_rows_again(self):
        # pyodbc keeps the statement of the last text prepared and executes it again.
        self.cursor.execute("CREATE TABLE PY_ITEMS (ID NUMBER(5))")
        for n in range(1, 6):
            self.cursor.execute("INSERT INTO PY_ITEMS VALUES (?)", n)
        for _ in range(3):
            self.assertEqual([r[0] for r in self.cursor.execute(
                "SELECT ID FROM PY_ITEMS WHERE ID > ? ORDER BY ID", 0).fetchall()],
                [1, 2, 3, 4, 5])
        for _ in range(3):
            self.assertEqual([r[0] for r in self.cursor.execute(
                "SELECT ID FROM PY_ITEMS ORDER BY ID").fetchall()], [1, 2, 3, 4, 5])

    def test_a_with_query_returns_its_rows(self):
        self.assertEqual([tuple(r) for r in self.cursor.execute(
            "WITH D AS (SELECT ID, NAME FROM CLIENT_DEPT WHERE ID > ?) SELECT ID, NAME FROM D"
            " ORDER BY ID", 10).fetchall()],
            [(20, "Sales"), (30, "Op\u00e9rations")])


def binary(value):
    return bytes(value) if isinstance(value, (bytes, bytearray)) else value


class Types(unittest.TestCase):
    """Every Oracle type the driver maps, written with parameters and read back value by value,
    on a UTF8 server (the driver's Unicode mode)."""

    # (column, its type, the value written, the value read back)
    COLUMNS = [
        ("N", "NUMBER", decimal.Decimal("-12345.678"), -12345.678),
        ("NP", "NUMBER(10,3)", decimal.Decimal("1234567.125"), decimal.Decimal("1234567.125")),
        ("NI", "NUMBER(9)", 987654321, decimal.Decimal(987654321)),
        ("F", "FLOAT", 0.1, 0.1),
        ("D", "DATE", datetime.datetime(2024, 2, 29, 23, 59, 58),
         datetime.datetime(2024, 2, 29, 23, 59, 58)),
        # Beyond U+FFFF too: a UTF-16 surrogate pair, which UTF8 stores as two characters.
        ("V", "VARCHAR2(40)", "Zürich \u540d\u524d \u0416\U0001F600",
         "Zürich \u540d\u524d \u0416\U0001F600"),
        # CHAR(8) holds 8 bytes, blank-padded: "à" takes two of them on a UTF8 server.
        ("C", "CHAR(8)", "\u00e0b", "\u00e0b     "),
        ("R", "RAW(16)", b"\x00\xffAB\x7f", b"\x00\xffAB\x7f"),
        ("BL", "BLOB", bytes(range(256)) * 20, bytes(range(256)) * 20),
    ]

    @classmethod
    def setUpClass(cls):
        cls.connection = connect(autocommit=True)
        # Texts longer than a VARCHAR2 parameter can be go as long data.
        cls.connection.maxwrite = 4000
        cursor = cls.connection.cursor()
        cursor.execute("CREATE TABLE PY_TYPES (K NUMBER(2), %s)"
                       % ", ".join("%s %s" % (c[0], c[1]) for c in cls.COLUMNS))
        cursor.execute("CREATE TABLE PY_LONG (K NUMBER(2), L LONG)")
        cursor.execute("CREATE TABLE PY_LONGRAW (K NUMBER(2), LR LONG RAW)")

    @classmethod
    def tearDownClass(cls):
        cursor = cls.connection.cursor()
        for table in ("PY_TYPES", "PY_LONG", "PY_LONGRAW"):
            cursor.execute("DROP TABLE " + table)
        cls.connection.close()

    def test_every_type_with_nulls(self):
        cursor = self.connection.cursor()
        marks = ", ".join("?" * len(self.COLUMNS))
        cursor.execute("INSERT INTO PY_TYPES VALUES (1, %s)" % marks, *[c[2] for c in self.COLUMNS])
        cursor.execute("INSERT INTO PY_TYPES VALUES (2, %s)" % marks, *([None] * len(self.COLUMNS)))
        rows = cursor.execute("SELECT * FROM PY_TYPES ORDER BY K").fetchall()
        self.assertEqual(len(rows), 2)
        for (name, _, _, want), got, null in zip(self.COLUMNS, rows[0][1:], rows[1][1:]):
            with self.subTest(column=name):
                if not isinstance(want, bytes):
                    self.assertIs(type(got), type(want))
                self.assertEqual(binary(got), want)
                self.assertIsNone(null)

    def test_long_and_long_raw(self):
        cursor = self.connection.cursor()
        text, data = "ä" * 40000 + "Ω", bytes(range(256)) * 300
        for table, value in (("PY_LONG", text), ("PY_LONGRAW", data)):
            with self.subTest(table=table):
                cursor.execute("INSERT INTO %s VALUES (1, ?)" % table, value)
                cursor.execute("INSERT INTO %s VALUES (2, NULL)" % table)
                rows = cursor.execute("SELECT * FROM %s ORDER BY K" % table).fetchall()
                self.assertEqual([tuple(binary(v) for v in r) for r in rows],
                                 [(1, value), (2, None)])

    def test_rowid_finds_its_row(self):
        cursor = self.connection.cursor()
        cursor.execute("INSERT INTO PY_TYPES (K, V) VALUES (4, 'by rowid')")
        rowid = cursor.execute("SELECT ROWID FROM PY_TYPES WHERE K = 4").fetchval()
        self.assertIsInstance(rowid, str)
        self.assertEqual(len(rowid), 18)
        self.assertEqual(cursor.execute("SELECT V FROM PY_TYPES WHERE ROWID = ?", rowid).fetchval(),
                         "by rowid")


class ClobOnSingleByteServer(unittest.TestCase):
    """CLOB, which the driver offers outside its Unicode mode: on a WE8ISO8859P1 server."""

    def test_clob_with_nulls(self):
        latin1 = ClientSim(LIBRARY, SIM_DIR, LATIN1)
        try:
            connection = pyodbc.connect(latin1.driver_string(), autocommit=True)
            connection.maxwrite = 4000
            cursor = connection.cursor()
            cursor.execute("CREATE TABLE PY_CLOB (K NUMBER(2), CL CLOB)")
            values = [(1, "short"), (2, "x" * 4000 + "y"), (3, "z" * 70000), (4, None)]
            for key, value in values:
                cursor.execute("INSERT INTO PY_CLOB VALUES (%d, ?)" % key, value)
            self.assertEqual([tuple(r) for r in
                              cursor.execute("SELECT K, CL FROM PY_CLOB ORDER BY K").fetchall()],
                             values)
            connection.close()
        finally:
            latin1.stop()


class Transactions(unittest.TestCase):
    def setUp(self):
        self.writer = connect()
        self.reader = connect(autocommit=True)
        self.writer.cursor().execute("CREATE TABLE PY_TXN (ID NUMBER(3))")

    def tearDown(self):
        self.writer.rollback()
        self.writer.cursor().execute("DROP TABLE PY_TXN")
        self.writer.close()
        self.reader.close()

    def seen(self):
        return [r[0] for r in self.reader.cursor().execute("SELECT ID FROM PY_TXN ORDER BY ID")]

    def test_rollback_undoes_and_commit_keeps(self):
        cursor = self.writer.cursor()
        cursor.execute("INSERT INTO PY_TXN VALUES (?)", 1)
        self.assertEqual(cursor.execute("SELECT COUNT(*) FROM PY_TXN").fetchval(), 1)
        self.assertEqual(self.seen(), [])
        self.writer.rollback()
        self.assertEqual(cursor.execute("SELECT COUNT(*) FROM PY_TXN").fetchval(), 0)
        cursor.execute("INSERT INTO PY_TXN VALUES (?)", 2)
        self.writer.commit()
        self.assertEqual(self.seen(), [2])
        self.assertEqual(SIM.table_rows("SELECT ID FROM PY_TXN"), [(2,)])

    def test_autocommit_on_commits_each_statement(self):
        self.writer.autocommit = True
        self.writer.cursor().execute("INSERT INTO PY_TXN VALUES (?)", 3)
        self.assertEqual(self.seen(), [3])
        self.writer.rollback()
        self.assertEqual(self.seen(), [3])
        self.writer.autocommit = False
        self.writer.cursor().execute("INSERT INTO PY_TXN VALUES (?)", 4)
        self.assertEqual(self.seen(), [3])
        self.writer.rollback()
        self.assertEqual(self.seen(), [3])


class Procedures(unittest.TestCase):
    def test_ref_cursor_is_the_result_set(self):
        # ProcedureRetResults makes a procedure's REF CURSOR arguments its result sets; the call
        # names only the other arguments.
        connection = connect("ProcedureRetResults=1")
        cursor = connection.cursor()
        cursor.execute("{call DEPT_ROWS(?)}", 20)
        self.assertEqual([c[0] for c in cursor.description], ["ID", "NAME", "CITY"])
        self.assertEqual([tuple(r) for r in cursor.fetchall()],
                         [(20, "Sales", None), (30, "Opérations", "Zürich")])
        self.assertEqual(SIM.log_count("BEGIN DEPT_ROWS(:V1,:C1); END;"), 1)
        self.assertFalse(cursor.nextset())
        cursor.execute("{call DEPT_ROWS(?)}", 99)
        self.assertEqual(cursor.fetchall(), [])
        connection.close()


class Catalog(unittest.TestCase):
    """Each catalog function pyodbc offers, over the seeded department and employee tables."""

    @classmethod
    def setUpClass(cls):
        cls.connection = connect()
        cls.cursor = cls.connection.cursor()

    @classmethod
    def tearDownClass(cls):
        cls.connection.close()

    def rows(self, result, *fields):
        return [tuple(getattr(r, f) for f in fields) for r in result.fetchall()]

    def test_tables_and_columns(self):
        self.assertEqual(self.rows(self.cursor.tables(table="CLIENT_%", tableType="TABLE"),
                                   "table_cat", "table_schem", "table_name", "table_type"),
                         [("", "SCOTT", "CLIENT_DEPT", "TABLE"),
                          ("", "SCOTT", "CLIENT_EMP", "TABLE")])
        self.assertEqual(
            self.rows(self.cursor.columns(table="CLIENT_DEPT"), "column_name", "data_type",
                      "type_name", "column_size", "decimal_digits", "nullable",
                      "ordinal_position"),
            [("ID", pyodbc.SQL_DECIMAL, "NUMBER", 4, 0, pyodbc.SQL_NO_NULLS, 1),
             ("NAME", pyodbc.SQL_WVARCHAR, "VARCHAR2", 20, None, pyodbc.SQL_NO_NULLS, 2),
             ("CITY", pyodbc.SQL_WVARCHAR, "VARCHAR2", 20, None, pyodbc.SQL_NULLABLE, 3)])

    def test_keys(self):
        self.assertEqual(self.rows(self.cursor.primaryKeys("CLIENT_DEPT"), "table_name",
                                   "column_name", "key_seq"), [("CLIENT_DEPT", "ID", 1)])
        self.assertEqual(
            self.rows(self.cursor.foreignKeys(table="CLIENT_DEPT"), "pktable_name",
                      "pkcolumn_name", "fktable_name", "fkcolumn_name", "key_seq"),
            [("CLIENT_DEPT", "ID", "CLIENT_EMP", "DEPT", 1)])
        self.assertEqual(
            self.rows(self.cursor.foreignKeys(foreignTable="CLIENT_EMP"), "pktable_name",
                      "fktable_name", "fkcolumn_name"), [("CLIENT_DEPT", "CLIENT_EMP", "DEPT")])

    def test_statistics_and_special_columns(self):
        # The primary key's index, then the table's own row (NON_UNIQUE null sorts last).
        self.assertEqual(self.rows(self.cursor.statistics("CLIENT_DEPT", unique=True),
                                   "non_unique", "type", "column_name", "ordinal_position",
                                   "asc_or_desc"),
                         [(0, SQL_INDEX_OTHER, "ID", 1, "A"),
                          (None, SQL_TABLE_STAT, None, None, None)])
        self.assertEqual(self.rows(self.cursor.rowIdColumns("CLIENT_DEPT"), "scope", "column_name",
                                   "data_type", "column_size", "pseudo_column"),
                         [(pyodbc.SQL_SCOPE_TRANSACTION, "ROWID", pyodbc.SQL_VARCHAR, 18,
                           pyodbc.SQL_PC_PSEUDO)])
        self.assertEqual(self.cursor.rowVerColumns("CLIENT_DEPT").fetchall(), [])

    def test_procedures_and_their_arguments(self):
        self.assertEqual(self.rows(self.cursor.procedures(procedure="DEPT%"), "procedure_schem",
                                   "procedure_name", "procedure_type"),
                         [("SCOTT", "DEPT_LOOKUP", SQL_PT_PROCEDURE),
                          ("SCOTT", "DEPT_ROWS", SQL_PT_PROCEDURE)])
        self.assertEqual(self.rows(self.cursor.procedureColumns(procedure="DEPT_LOOKUP"),
                                   "column_name", "column_type", "type_name"),
                         [("DEPT_ID", pyodbc.SQL_PARAM_INPUT, "NUMBER"),
                          ("FACTOR", pyodbc.SQL_PARAM_INPUT_OUTPUT, "NUMBER"),
                          ("DEPT_NAME", pyodbc.SQL_PARAM_OUTPUT, "VARCHAR2")])

    def test_type_information(self):
        self.assertEqual(self.rows(self.cursor.getTypeInfo(pyodbc.SQL_TYPE_TIMESTAMP),
                                   "type_name", "data_type", "column_size"),
                         [("DATE", pyodbc.SQL_TYPE_TIMESTAMP, 19)])
        # The Unicode mode offers no CLOB.
        names = {r.type_name for r in self.cursor.getTypeInfo().fetchall()}
        self.assertEqual(names, {"NUMBER", "VARCHAR2", "CHAR", "DATE", "RAW", "LONG", "LONG RAW",
                                 "BLOB", "BFILE"})


class Cancel(unittest.TestCase):
    def test_cancel_from_a_second_thread(self):
        connection = connect()
        cursor = connection.cursor()
        done = threading.Event()

        def cancel():
            # Until the statement ends: a cancel before it starts finds nothing to stop.
            while not done.wait(0.5):
                cursor.cancel()

        canceller = threading.Thread(target=cancel)
        started = time.monotonic()
        canceller.start()
        try:
            with self.assertRaises(pyodbc.Error) as caught:
                cursor.execute(SLOW_SQL)
        finally:
            done.set()
            canceller.join()
        self.assertLess(time.monotonic() - started, SLOW_SECONDS / 2)
        self.assertEqual(caught.exception.args[0], "HY008")
        self.assertIn("ORA-01013", caught.exception.args[1])
        # The connection goes on working.
        self.assertEqual(cursor.execute("SELECT COUNT(*) FROM CLIENT_DEPT").fetchval(), 3)
        connection.close()


class Errors(unittest.TestCase):
    def test_server_errors_carry_their_state_and_oracle_number(self):
        cases = [
            ("SELECT * FROM NO_SUCH_TABLE", (), "42S02", "ORA-00942"),
            ("SELECT NO_SUCH_COLUMN FROM CLIENT_DEPT", (), "42S22", "ORA-00904"),
            ("INSERT INTO CLIENT_DEPT VALUES (?, ?, NULL)", (10, "again"), "23000", "ORA-00001"),
            ("INSERT INTO CLIENT_DEPT VALUES (?, NULL, NULL)", (40,), "23000", "ORA-01400"),
            ("SELECT TO_NUMBER('x') FROM DUAL", (), "22018", "ORA-01722"),
        ]
        connection = connect()
        cursor = connection.cursor()
        for sql, parameters, state, number in cases:
            with self.subTest(sql=sql):
                with self.assertRaises(pyodbc.Error) as caught:
                    cursor.execute(sql, *parameters)
                self.assertEqual(caught.exception.args[0], state)
                self.assertIn("[Pelmor][ODBC Oracle driver][Oracle]" + number + ":",
                              caught.exception.args[1])
        connection.rollback()
        self.assertEqual(SIM.table_rows("SELECT COUNT(*) FROM CLIENT_DEPT"), [(3,)])
        connection.close()


class XmlWriter(unittest.TestCase):
    """A result written as XML (statement attributes 1054, the document type, and 1053, the
    file). pyodbc, isql and DBD::ODBC set no statement attribute of a driver's own, so this
    application calls the ODBC API of the Driver Manager directly (ctypes, ANSI calls)."""

    SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC = 6, 3
    XML_FILE, XML_TYPE = 1053, 1054
    R = "{http://pelmor.example/namespaces/corvendale/xmlrecordset}"
    S = "{http://www.w3.org/1999/XMLSchema}"

    def setUp(self):
        self.odbc = ctypes.CDLL("libodbc.so.2")
        self.env, self.dbc, self.stmt = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
        self.ok(self.odbc.SQLAllocHandle(1, None, ctypes.byref(self.env)))
        self.ok(self.odbc.SQLSetEnvAttr(self.env, 200, ctypes.c_void_p(3), 0))  # ODBC 3
        self.ok(self.odbc.SQLAllocHandle(2, self.env, ctypes.byref(self.dbc)))
        text = SIM.connection_string().encode()
        self.ok(self.odbc.SQLDriverConnect(self.dbc, None, text, len(text), None, 0, None, 0))
        self.ok(self.odbc.SQLAllocHandle(3, self.dbc, ctypes.byref(self.stmt)))
        self.directory = tempfile.mkdtemp(prefix="clients-xml-")

    def tearDown(self):
        self.ok(self.odbc.SQLFreeHandle(3, self.stmt))
        self.ok(self.odbc.SQLDisconnect(self.dbc))
        self.ok(self.odbc.SQLFreeHandle(2, self.dbc))
        self.ok(self.odbc.SQLFreeHandle(1, self.env))
        shutil.rmtree(self.directory)

    def ok(self, rc):
        self.assertEqual(rc, 0, self.diagnostic())

    def diagnostic(self):
        state, message = ctypes.create_string_buffer(6), ctypes.create_string_buffer(1024)
        native, length = ctypes.c_int(), ctypes.c_short()
        if self.stmt.value is None or self.odbc.SQLGetDiagRec(
                3, self.stmt, 1, state, ctypes.byref(native), message, 1024,
                ctypes.byref(length)) != 0:
            return ""
        return "%s %s" % (state.value.decode(), message.value.decode("utf-8", "replace"))

    def query(self, cursor_type):
        self.ok(self.odbc.SQLSetStmtAttr(self.stmt, self.SQL_ATTR_CURSOR_TYPE,
                                         ctypes.c_void_p(cursor_type), 0))
        sql = b"SELECT ID, NAME, CITY FROM CLIENT_DEPT ORDER BY ID"
        self.ok(self.odbc.SQLExecDirect(self.stmt, sql, len(sql)))

    def write(self, name, document_type=None):
        if document_type is not None:
            self.ok(self.odbc.SQLSetStmtAttr(self.stmt, self.XML_TYPE,
                                             ctypes.c_void_p(document_type), 0))
        path = os.path.join(self.directory, name)
        return path, self.odbc.SQLSetStmtAttr(self.stmt, self.XML_FILE,
                                              ctypes.c_char_p(path.encode()), -3)  # SQL_NTS

    def columns(self, schema):
        """The names of the record type's column elements."""
        return [e.get("name") for e in schema.iter(self.S + "element")
                if e.get("minOccurs") is not None and e.get("name") != "record"]

    def records(self, parent, namespace):
        return [[(value.tag.replace(namespace, ""), value.text) for value in record]
                for record in parent.iter(namespace + "record")]

    def test_both_document_types_hold_every_row(self):
        rows = [[("ID", "10"), ("NAME", "Research"), ("CITY", "Dallas")],
                [("ID", "20"), ("NAME", "Sales")],  # the NULL city has no element
                [("ID", "30"), ("NAME", "Opérations"), ("CITY", "Zürich")]]
        self.query(self.SQL_CURSOR_STATIC)
        # One document with the schema inside.
        path, rc = self.write("dept.xml", 1)
        self.ok(rc)
        root = ElementTree.parse(path).getroot()
        self.assertEqual(root.tag, self.S + "table")
        self.assertEqual(self.columns(root), ["ID", "NAME", "CITY"])
        self.assertEqual(self.records(root, self.S), rows)
        # Data and schema apart: the schema beside the data, named after it. The cursor was set
        # back, so the second document has every row as well.
        path, rc = self.write("apart.xml", 2)
        self.ok(rc)
        self.assertEqual(sorted(os.listdir(self.directory)), ["apart.xml", "apart.xsd", "dept.xml"])
        root = ElementTree.parse(path).getroot()
        self.assertTrue(root.get("{http://www.w3.org/1999/XMLSchema-instance}schemaLocation")
                        .endswith(" apart.xsd"))
        self.assertEqual(self.records(root, self.R), rows)
        schema = ElementTree.parse(os.path.join(self.directory, "apart.xsd")).getroot()
        self.assertEqual(self.columns(schema), ["ID", "NAME", "CITY"])

    def test_a_forward_only_cursor_writes_nothing(self):
        self.query(0)  # SQL_CURSOR_FORWARD_ONLY
        path, rc = self.write("never.xml")
        self.assertEqual(rc, -1)  # SQL_ERROR
        self.assertTrue(self.diagnostic().startswith("HY000 "), self.diagnostic())
        self.assertEqual(os.listdir(self.directory), [])


if __name__ == "__main__":
    try:
        unittest.main(argv=sys.argv[:1], verbosity=2)
    finally:
        SIM.stop()
