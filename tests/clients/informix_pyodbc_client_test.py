"""The Informix driver as a pyodbc application meets it: the wide entry points, and SQL_C_WCHAR
buffers, which the unixODBC Driver Manager hands to the driver as they are, against the
simulator (run by CTest), whose database keeps its text in UTF-8 as the locale does.

Usage: informix_pyodbc_client_test.py LIBDRVIFX SIM_DIR LIBDRVORA ORACLE_SIM_DIR

DDL, DML with parameters, both forms of executemany, every type with NULLs, transactions seen
from a second connection, a procedure's rows, the catalog functions pyodbc offers, a cancel
from a second thread, server errors with their SQLCODE, a result written as XML, and both
drivers used from one process at once. What a statement leaves on the server is read from the
simulator's database itself.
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
from client_sim import ClientSim  # noqa: E402
from informix_client_sim import SLOW_SECONDS, SLOW_SQL, InformixClientSim  # noqa: E402

LIBRARY, SIM_DIR, ORACLE_LIBRARY, ORACLE_SIM_DIR = sys.argv[1:5]
SIM = InformixClientSim(LIBRARY, SIM_DIR, ORACLE_LIBRARY)
os.environ.update(SIM.environment())

import pyodbc  # noqa: E402  (after the environment is set: unixODBC reads it once)

# ODBC constants pyodbc does not name.
SQL_TABLE_STAT, SQL_INDEX_OTHER, SQL_PT_PROCEDURE, SQL_RESULT_COL = 0, 3, 1, 3
PREFIX = "[Pelmor][ODBC Informix driver][Informix]"


def connect(extra="", autocommit=False):
    return pyodbc.connect(SIM.connection_string(extra), autocommit=autocommit)


def server_text(value):
    """A text the simulator keeps as it arrived (the locale's UTF-8 bytes, one character each)."""
    return value.encode("latin-1").decode("utf-8") if isinstance(value, str) else value


class Statements(unittest.TestCase):
    def setUp(self):
        self.connection = connect()
        self.cursor = self.connection.cursor()

    def tearDown(self):
        self.connection.rollback()
        for table in ("py_items", "py_batch"):
            try:
                self.cursor.execute("drop table " + table)
                self.connection.commit()
            except pyodbc.Error:
                pass
        self.connection.close()

    def test_ddl_and_dml_with_parameters_reach_the_table(self):
        self.cursor.execute("create table py_items (id integer primary key, name varchar(30),"
                            " price decimal(8,2))")
        rows = [(1, "tea", decimal.Decimal("2.50")),
                (2, "crème brûlée", decimal.Decimal("6.25")),
                (3, "\u00c5sa", None), (4, None, decimal.Decimal("-0.01"))]
        for row in rows:
            self.cursor.execute("insert into py_items values (?, ?, ?)", *row)
            self.assertEqual(self.cursor.rowcount, 1)
        self.assertEqual(self.cursor.execute("update py_items set price = price * ? where id < ?",
                                             2, 3).rowcount, 2)
        self.assertEqual(self.cursor.execute("delete from py_items where id = ?", 4).rowcount, 1)
        self.assertEqual(self.cursor.execute("delete from py_items where id = ?", 99).rowcount, 0)
        self.connection.commit()
        self.assertEqual([tuple(server_text(v) for v in r) for r in
                          SIM.table_rows("select id, name, price from py_items order by id")],
                         [(1, "tea", 5), (2, "crème brûlée", 12.5), (3, "\u00c5sa", None)])
        self.assertEqual([tuple(r) for r in
                          self.cursor.execute("select * from py_items order by id").fetchall()],
                         [(1, "tea", decimal.Decimal("5.00")),
                          (2, "crème brûlée", decimal.Decimal("12.50")), (3, "\u00c5sa", None)])

    def test_names_with_letters_outside_ascii(self):
        self.cursor.execute("create table py_items (id integer, pr\u00e9nom varchar(10))")
        self.cursor.execute("insert into py_items (id, pr\u00e9nom) values (?, ?)", 1, "Zo\u00e9")
        self.assertEqual([tuple(r) for r in
                          self.cursor.execute("select pr\u00e9nom from py_items").fetchall()],
                         [("Zo\u00e9",)])

    def test_text_of_characters_longer_in_8_bits_than_in_utf16(self):
        # pyodbc declares the size of a text as the bytes of its UTF-16 form (2 a character);
        # in UTF-8 these characters take 3 bytes each.
        self.cursor.execute("create table py_items (id integer, name varchar(30))")
        self.cursor.execute("insert into py_items values (?, ?)", 1, "\u540d\u524d")
        self.connection.commit()
        self.assertEqual([tuple(server_text(v) for v in r) for r in
                          SIM.table_rows("select id, name from py_items")], [(1, "\u540d\u524d")])

    def test_text_outside_the_basic_plane_reaches_the_server_whole(self):
        # A character of a surrogate pair in UTF-16 ends neither the text nor a literal.
        self.cursor.execute("create table py_items (id integer, name varchar(30))")
        self.cursor.executemany("insert into py_items values (?, ?)",
                                [(1, "a"), (2, "x\U0001F600y"), (3, "c")])
        self.assertEqual(self.cursor.execute("DELETE FROM py_items -- x\U0001F600y\n"
                                             "WHERE id = 2").rowcount, 1)
        self.assertEqual(tuple(self.cursor.execute("select 'a\U0001F600b' || 'cd', count(*)"
                                                   " from py_items group by 1").fetchone()),
                         ("a\U0001F600bcd", 2))
        self.connection.commit()
        self.assertEqual(SIM.table_rows("select id from py_items order by id"), [(1,), (3,)])

    def test_executemany_row_by_row_and_as_one_array(self):
        self.cursor.execute("create table py_batch (id integer, name varchar(30))")
        # Texts of different lengths: each row's parameter is described anew.
        for fast, rows in ((False, [(1, "a"), (2, "bbbbbb"), (3, None)]),
                           (True, [(4, "dd"), (5, "eeeee"), (6, None)])):
            with self.subTest(fast_executemany=fast):
                self.cursor.fast_executemany = fast
                self.cursor.executemany("insert into py_batch values (?, ?)", rows)
        self.connection.commit()
        self.assertEqual(SIM.table_rows("select id, name from py_batch order by id"),
                         [(1, "a"), (2, "bbbbbb"), (3, None), (4, "dd"), (5, "eeeee"), (6, None)])


class Types(unittest.TestCase):
    """Every Informix type, written with parameters and read back value by value."""

    # (column, its type, the value written, the value read back)
    COLUMNS = [
        ("s", "smallint", -32767, -32767),
        ("i", "integer", 987654321, 987654321),
        ("b", "int8", 2 ** 40, 2 ** 40),
        ("d", "decimal(10,3)", decimal.Decimal("1234567.125"), decimal.Decimal("1234567.125")),
        ("m", "money(8,2)", decimal.Decimal("12.34"), decimal.Decimal("12.34")),
        ("f", "float", 0.1, 0.1),
        ("sf", "smallfloat", 1.5, 1.5),
        # CHAR(8) holds 8 bytes, blank-padded: "à" takes two of them in UTF-8.
        ("c", "char(8)", "\u00e0b", "\u00e0b     "),
        ("v", "varchar(40)", "Zürich \u540d\u524d", "Zürich \u540d\u524d"),
        ("lv", "lvarchar(400)", "x" * 300, "x" * 300),
        ("dt", "date", datetime.date(2024, 2, 29), datetime.date(2024, 2, 29)),
        ("ts", "datetime year to fraction(3)", datetime.datetime(2024, 2, 29, 23, 59, 58, 123000),
         datetime.datetime(2024, 2, 29, 23, 59, 58, 123000)),
        ("bo", "boolean", True, True),
        ("tx", "text", "long text " * 500, "long text " * 500),
        ("by", "byte", bytes(range(256)) * 10, bytes(range(256)) * 10),
        ("cl", "clob", "long clob \u20ac " * 500, "long clob \u20ac " * 500),
        ("bl", "blob", bytes(range(256)) * 10, bytes(range(256)) * 10),
    ]

    @classmethod
    def setUpClass(cls):
        cls.connection = connect(autocommit=True)
        cls.connection.cursor().execute(
            "create table py_types (k smallint, %s)"
            % ", ".join("%s %s" % (c[0], c[1]) for c in cls.COLUMNS))

    @classmethod
    def tearDownClass(cls):
        cls.connection.cursor().execute("drop table py_types")
        cls.connection.close()

    def test_every_type_with_nulls(self):
        cursor = self.connection.cursor()
        marks = ", ".join("?" * len(self.COLUMNS))
        cursor.execute("insert into py_types values (1, %s)" % marks, *[c[2] for c in self.COLUMNS])
        cursor.execute("insert into py_types values (2, %s)" % marks, *([None] * len(self.COLUMNS)))
        rows = cursor.execute("select * from py_types order by k").fetchall()
        self.assertEqual(len(rows), 2)
        for (name, _, _, want), got, null in zip(self.COLUMNS, rows[0][1:], rows[1][1:]):
            with self.subTest(column=name):
                if not isinstance(want, bytes):
                    self.assertIs(type(got), type(want))
                self.assertEqual(bytes(got) if isinstance(got, bytearray) else got, want)
                self.assertIsNone(null)


class LongValues(unittest.TestCase):
    """Long strings and bytes sent at execution in pieces, as pyodbc does with cnxn.maxwrite set
    (the README's advice for long strings), stored as the server's 8-bit text and the bytes."""

    def test_long_strings_and_bytes_in_pieces(self):
        connection = connect(autocommit=True)
        connection.maxwrite = 4000
        cursor = connection.cursor()
        cursor.execute("create table py_long (k smallint, cl clob, tx text, lv lvarchar(20000),"
                       " bl blob, by byte)")
        try:
            text = "Z\u00fcrich \u20ac " * 700  # 6,300 characters, 8,400 bytes in UTF-8
            data = bytes(range(256)) * 40
            cursor.execute("insert into py_long values (1, ?, ?, ?, ?, ?)",
                           text, text, text, data, data)
            row = cursor.execute("select cl, tx, lv, bl, by from py_long").fetchone()
            self.assertEqual(list(row[:3]), [text] * 3)
            self.assertEqual([bytes(v) for v in row[3:]], [data] * 2)
            self.assertEqual([tuple(server_text(v) for v in r) for r in
                              SIM.table_rows("select cl, tx, lv from py_long")], [(text,) * 3])
        finally:
            cursor.execute("drop table py_long")
            connection.close()


class Transactions(unittest.TestCase):
    def setUp(self):
        self.writer = connect()
        self.reader = connect(autocommit=True)
        self.writer.cursor().execute("create table py_txn (id integer)")
        self.writer.commit()

    def tearDown(self):
        self.writer.rollback()
        self.writer.cursor().execute("drop table py_txn")
        self.writer.commit()
        self.writer.close()
        self.reader.close()

    def seen(self):
        return [r[0] for r in self.reader.cursor().execute("select id from py_txn order by id")]

    def test_rollback_undoes_and_commit_keeps(self):
        cursor = self.writer.cursor()
        cursor.execute("insert into py_txn values (?)", 1)
        self.assertEqual(cursor.execute("select count(*) from py_txn").fetchval(), 1)
        self.assertEqual(self.seen(), [])
        self.writer.rollback()
        self.assertEqual(cursor.execute("select count(*) from py_txn").fetchval(), 0)
        cursor.execute("insert into py_txn values (?)", 2)
        self.writer.commit()
        self.assertEqual(self.seen(), [2])
        self.assertEqual(SIM.table_rows("select id from py_txn"), [(2,)])

    def test_autocommit_on_commits_each_statement(self):
        self.writer.autocommit = True
        self.writer.cursor().execute("insert into py_txn values (?)", 3)
        self.assertEqual(self.seen(), [3])
        self.writer.autocommit = False
        self.writer.cursor().execute("insert into py_txn values (?)", 4)
        self.assertEqual(self.seen(), [3])
        self.writer.rollback()
        self.assertEqual(self.seen(), [3])


class Procedures(unittest.TestCase):
    def test_a_procedure_runs_and_one_returns_its_rows(self):
        connection = connect(autocommit=True)
        cursor = connection.cursor()
        cursor.execute("{call add_dept(?, ?)}", 80, "eighty")
        self.assertEqual(SIM.table_rows("select id, name from client_dept where id = 80"),
                         [(80, "eighty")])
        cursor.execute("{call dept_rows(?)}", 30)
        self.assertEqual([c[0] for c in cursor.description], ["id", "name"])
        self.assertEqual([tuple(r) for r in cursor.fetchall()], [(30, "Operations"), (80, "eighty")])
        cursor.execute("delete from client_dept where id = 80")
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
        self.assertEqual(self.rows(self.cursor.tables(table="client_%", tableType="TABLE"),
                                   "table_cat", "table_schem", "table_name", "table_type"),
                         [("stores", "tester", "client_dept", "TABLE"),
                          ("stores", "tester", "client_emp", "TABLE")])
        self.assertEqual(
            self.rows(self.cursor.columns(table="client_dept"), "column_name", "data_type",
                      "type_name", "column_size", "decimal_digits", "nullable",
                      "ordinal_position"),
            [("id", pyodbc.SQL_INTEGER, "INTEGER", 10, 0, pyodbc.SQL_NO_NULLS, 1),
             ("name", pyodbc.SQL_VARCHAR, "VARCHAR", 20, None, pyodbc.SQL_NO_NULLS, 2),
             ("city", pyodbc.SQL_VARCHAR, "VARCHAR", 20, None, pyodbc.SQL_NULLABLE, 3)])

    def test_keys(self):
        self.assertEqual(self.rows(self.cursor.primaryKeys("client_dept"), "table_name",
                                   "column_name", "key_seq"), [("client_dept", "id", 1)])
        self.assertEqual(
            self.rows(self.cursor.foreignKeys(table="client_dept"), "pktable_name",
                      "pkcolumn_name", "fktable_name", "fkcolumn_name", "key_seq"),
            [("client_dept", "id", "client_emp", "dept", 1)])
        self.assertEqual(
            self.rows(self.cursor.foreignKeys(foreignTable="client_emp"), "pktable_name",
                      "fktable_name", "fkcolumn_name"), [("client_dept", "client_emp", "dept")])

    def test_statistics_and_special_columns(self):
        # The table's own row and the primary key's index (ODBC leaves the place of the NULL
        # NON_UNIQUE of the table's row open).
        self.assertCountEqual(self.rows(self.cursor.statistics("client_dept", unique=True),
                                        "non_unique", "type", "column_name", "ordinal_position",
                                        "asc_or_desc"),
                              [(None, SQL_TABLE_STAT, None, None, None),
                               (0, SQL_INDEX_OTHER, "id", 1, "A")])
        self.assertEqual(self.rows(self.cursor.rowIdColumns("client_dept"), "column_name",
                                   "data_type", "pseudo_column"),
                         [("rowid", pyodbc.SQL_INTEGER, pyodbc.SQL_PC_PSEUDO)])
        self.assertEqual(self.cursor.rowVerColumns("client_dept").fetchall(), [])

    def test_procedures_and_their_arguments(self):
        self.assertEqual(self.rows(self.cursor.procedures(procedure="%dept%"), "procedure_schem",
                                   "procedure_name", "procedure_type"),
                         [("tester", "add_dept", SQL_PT_PROCEDURE),
                          ("tester", "dept_rows", SQL_PT_PROCEDURE)])
        self.assertEqual(self.rows(self.cursor.procedureColumns(procedure="add_dept"),
                                   "column_name", "column_type", "type_name"),
                         [("k", pyodbc.SQL_PARAM_INPUT, "INTEGER"),
                          ("n", pyodbc.SQL_PARAM_INPUT, "VARCHAR")])
        # RETURNING gives the result columns.
        self.assertEqual(self.rows(self.cursor.procedureColumns(procedure="dept_rows"),
                                   "column_type", "type_name"),
                         [(pyodbc.SQL_PARAM_INPUT, "INTEGER"), (SQL_RESULT_COL, "INTEGER"),
                          (SQL_RESULT_COL, "VARCHAR")])

    def test_type_information(self):
        self.assertEqual(self.rows(self.cursor.getTypeInfo(pyodbc.SQL_INTEGER), "type_name",
                                   "data_type", "column_size"),
                         [("INTEGER", pyodbc.SQL_INTEGER, 10), ("SERIAL", pyodbc.SQL_INTEGER, 10)])
        names = {r.type_name for r in self.cursor.getTypeInfo().fetchall()}
        self.assertLessEqual({"SMALLINT", "INTEGER", "INT8", "DECIMAL", "MONEY", "FLOAT",
                              "SMALLFLOAT", "CHAR", "VARCHAR", "LVARCHAR", "DATE", "TEXT", "BYTE",
                              "BOOLEAN", "BLOB", "CLOB"}, names)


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
        # The connection goes on working.
        self.assertEqual(cursor.execute("select count(*) from client_emp").fetchval(), 1)
        connection.close()


class Errors(unittest.TestCase):
    def test_server_errors_carry_their_state_and_sqlcode(self):
        cases = [
            ("select * from no_such_table", (), "42S02", -206),
            ("select no_such_column from client_dept", (), "42S22", -217),
            ("select id fro client_dept", (), "42000", -201),
            ("selec id from client_dept", (), "42000", -201),
            ("insert into client_dept values (?, ?, null)", (10, "again"), "23000", -268),
            ("insert into client_dept values (?, null, null)", (40,), "23000", -391),
            ("insert into client_emp values (?, ?, null)", (2, 99), "23000", -691),
            ("delete from client_dept where id = ?", (10,), "23000", -692),
            ("select 1/0 from client_emp", (), "22012", -1202),
        ]
        connection = connect()
        cursor = connection.cursor()
        for sql, parameters, state, sqlcode in cases:
            with self.subTest(sql=sql):
                with self.assertRaises(pyodbc.Error) as caught:
                    cursor.execute(sql, *parameters)
                self.assertEqual(caught.exception.args[0], state)
                # pyodbc shows the native code (the SQLCODE) after the text.
                self.assertIn(PREFIX, caught.exception.args[1])
                self.assertIn("(%d)" % sqlcode, caught.exception.args[1])
        connection.rollback()
        self.assertEqual(SIM.table_rows("select count(*) from client_dept"), [(3,)])
        self.assertEqual(SIM.table_rows("select count(*) from client_emp"), [(1,)])
        connection.close()


class XmlWriter(unittest.TestCase):
    """A result written as XML (statement attributes 1054, the document type, and 1053, the
    file), through the ODBC API of the Driver Manager (ctypes, ANSI calls): pyodbc sets no
    statement attribute of a driver's own."""

    SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC = 6, 3
    XML_FILE, XML_TYPE = 1053, 1054
    S = "{http://www.w3.org/1999/XMLSchema}"

    def ok(self, rc):
        self.assertEqual(rc, 0)

    def test_a_static_result_as_one_document(self):
        odbc = ctypes.CDLL("libodbc.so.2")
        env, dbc, stmt = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
        self.ok(odbc.SQLAllocHandle(1, None, ctypes.byref(env)))
        self.ok(odbc.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0))  # ODBC 3
        self.ok(odbc.SQLAllocHandle(2, env, ctypes.byref(dbc)))
        text = SIM.connection_string().encode()
        self.ok(odbc.SQLDriverConnect(dbc, None, text, len(text), None, 0, None, 0))
        self.ok(odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt)))
        directory = tempfile.mkdtemp(prefix="clients-xml-")
        try:
            self.ok(odbc.SQLSetStmtAttr(stmt, self.SQL_ATTR_CURSOR_TYPE,
                                        ctypes.c_void_p(self.SQL_CURSOR_STATIC), 0))
            sql = b"select id, name, city from client_dept order by id"
            self.ok(odbc.SQLExecDirect(stmt, sql, len(sql)))
            self.ok(odbc.SQLSetStmtAttr(stmt, self.XML_TYPE, ctypes.c_void_p(1), 0))
            path = os.path.join(directory, "dept.xml")
            self.ok(odbc.SQLSetStmtAttr(stmt, self.XML_FILE, ctypes.c_char_p(path.encode()), -3))
            root = ElementTree.parse(path).getroot()
            self.assertEqual(root.tag, self.S + "table")
            records = [[(value.tag.replace(self.S, ""), value.text) for value in record]
                       for record in root.iter(self.S + "record")]
            # The NULL city has no element.
            self.assertEqual(records, [[("id", "10"), ("name", "Research"), ("city", "Dallas")],
                                       [("id", "20"), ("name", "Sales")],
                                       [("id", "30"), ("name", "Operations"),
                                        ("city", "Zurich")]])
        finally:
            self.ok(odbc.SQLFreeHandle(3, stmt))
            self.ok(odbc.SQLDisconnect(dbc))
            self.ok(odbc.SQLFreeHandle(2, dbc))
            self.ok(odbc.SQLFreeHandle(1, env))
            shutil.rmtree(directory)


class BothDrivers(unittest.TestCase):
    def test_an_informix_and_an_oracle_connection_at_once(self):
        oracle = ClientSim(ORACLE_LIBRARY, ORACLE_SIM_DIR)
        try:
            ifx = connect(autocommit=True)
            ora = pyodbc.connect(oracle.driver_string(), autocommit=True)
            self.assertEqual(ifx.getinfo(pyodbc.SQL_DBMS_NAME), "Informix")
            self.assertEqual(ora.getinfo(pyodbc.SQL_DBMS_NAME), "Oracle")
            # Rows read on one go into the other, with parameters, statement by statement in turn.
            ora.cursor().execute("CREATE TABLE FROM_IFX (ID NUMBER(4), NAME VARCHAR2(20))")
            for row in ifx.cursor().execute("select id, name from client_dept order by id"):
                ora.cursor().execute("INSERT INTO FROM_IFX VALUES (?, ?)", row.id, row.name)
            self.assertEqual(oracle.table_rows("SELECT ID, NAME FROM FROM_IFX ORDER BY ID"),
                             [(10, "Research"), (20, "Sales"), (30, "Operations")])
            self.assertEqual(ifx.cursor().execute("select count(*) from client_emp").fetchval(), 1)
            ora.close()
            ifx.close()
        finally:
            oracle.stop()


if __name__ == "__main__":
    try:
        unittest.main(argv=sys.argv[:1], verbosity=2)
    finally:
        SIM.stop()
