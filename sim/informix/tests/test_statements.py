"""Scripted statements end to end: prepare, open, fetch, scroll, row by ROWID, execute, close, release."""

from tests import ifx_client as ic
from tests.simfixture import SimTestCase

WIDE = {"sql": "select a, b from t", "columns": [{"name": "a", "type": "INTEGER"},
                                                {"name": "b", "type": "CHAR(2000)"}],
        "rows": [[i, "r%d" % i] for i in range(1, 6)]}
ROW_QUERY = {"sql": "SELECT a FROM t WHERE ROWID = ?", "columns": [{"name": "a", "type": "INTEGER"}],
             "rows": [[10], [20]], "rowids": [257, 258], "by_rowid": True}
INSERT = {"sql": "insert into t values (?, ?)", "rowcount": 1,
          "params": [{"name": "a", "type": "INTEGER"}, {"name": "b", "type": "VARCHAR(10)"}]}
UPDATE = {"sql": "update t set a = 1 where a = 5", "rowcount": 0}
POSITIONED = {"sql_pattern": "UPDATE t SET a = \\? WHERE CURRENT OF CURS[0-9A-F]{8}", "rowcount": 1,
              "params": [{"name": "a", "type": "INTEGER"}]}
SINGLE = {"sql": "select max(a) from t", "columns": [{"name": "(max)", "type": "INTEGER"}], "rows": [[9]]}
EMPTY = {"sql": "select a from t where 0=1", "columns": [{"name": "a", "type": "INTEGER"}]}
MISSING = {"sql": "select x from nosuch", "error": {"sqlcode": -206, "isam": -111, "position": 15,
                                                   "text": "nosuch"}, "times": 1,
           "columns": [{"name": "x", "type": "INTEGER"}]}
EXTENDED = {"sql": "select l, f from x", "columns": [{"name": "l", "type": "LVARCHAR(100)"},
                                                    {"name": "f", "type": "BLOB"}], "rows": [["abc", "0102"]]}
SCRIPTS = [WIDE, ROW_QUERY, INSERT, UPDATE, POSITIONED, SINGLE, EMPTY, MISSING, EXTENDED]


class StatementTest(SimTestCase):
    def setUp(self):
        super().setUp()
        self.sim = self.start(statements=SCRIPTS)

    def prepared(self, c, sql, markers=0):
        reply = c.request(ic.prepare(sql, markers))
        self.assertEqual(ic.codes(reply), [8, 15, 55], reply)
        d = reply[0][1]
        return d, ic.Layout(d["columns"]) if d["columns"] else None

    def test_fetch_in_batches_within_the_clients_limits(self):
        c = self.logged_on(self.sim)
        d, layout = self.prepared(c, b"select a, b from t")
        self.assertEqual((d["type"], layout.tuple_size, layout.rows), (1, 2020, 2))
        self.assertEqual(c.request(ic.statement(d["id"], ic.cursor(b"CURS0001", hold=True), ic.OPEN)), [])
        replies = [c.request(ic.statement(d["id"], ic.fetch(layout.fetch_size))) for _ in range(3)]
        self.assertEqual([ic.codes(r) for r in replies], [[14, 14], [14, 14], [14, 15]])
        self.assertEqual(replies[2][1], (15, (0, 5, 0, 0)))  # processed rows: all so far
        numbers = [fields[0] for r in replies for code, fields in r if code == 14]
        self.assertEqual(numbers, [1, 2, 3, 4, 5])
        self.assertEqual(layout.decode(replies[2][0][1][1]), [5, b"r5".ljust(2000)])
        self.assertEqual(c.request(ic.statement(d["id"], ic.CLOSE)), [])
        self.assertEqual(c.request(ic.statement(d["id"], ic.CLOSE)), [])  # no open cursor: still 12
        self.assertEqual(c.request(ic.statement(d["id"], ic.fetch(layout.fetch_size))),
                         [(13, (-400, 0, 0, b""))])

    def test_empty_result_ends_at_once(self):
        c = self.logged_on(self.sim)
        d, layout = self.prepared(c, b"select a from t where 0=1")
        c.request(ic.statement(d["id"], ic.OPEN))
        self.assertEqual(c.request(ic.statement(d["id"], ic.fetch(layout.fetch_size))), [(15, (0, 0, 0, 0))])

    def test_scroll_fetch_sends_one_tuple(self):
        c = self.logged_on(self.sim)
        d, layout = self.prepared(c, b"select a, b from t")
        c.request(ic.statement(d["id"], ic.cursor(b"CURS0002", scroll=True, hold=True), ic.OPEN))
        reply = c.request(ic.statement(d["id"], ic.scroll(3, layout.scroll_size)))
        self.assertEqual(ic.codes(reply), [14, 25])
        self.assertEqual((layout.decode(reply[0][1][1])[0], reply[1][1]), (3, 3))
        for position in (0, 6, -1):
            self.assertEqual(c.request(ic.statement(d["id"], ic.scroll(position, layout.scroll_size))),
                             [(15, (0, 0, 0, 0))])
        c.send(ic.statement(d["id"], ic.scroll(1, layout.fetch_size)))
        self.violation(self.sim, c, "scroll fetch asks for 4008 bytes")

    def test_scroll_fetch_needs_a_scroll_cursor(self):
        c = self.logged_on(self.sim)
        d, layout = self.prepared(c, b"select a, b from t")
        c.request(ic.statement(d["id"], ic.cursor(b"CURS0003", hold=True), ic.OPEN))
        self.assertEqual(c.request(ic.statement(d["id"], ic.scroll(1, layout.scroll_size)))[0][1][0], -400)

    def test_row_by_rowid(self):
        c = self.logged_on(self.sim)
        d, layout = self.prepared(c, b"SELECT a FROM t WHERE ROWID = ?", markers=1)
        for rowid, expected in ((258, [20]), (300, None), (257, [10])):
            with self.subTest(rowid=rowid):
                self.assertEqual(c.request(ic.statement(d["id"], ic.binds(ic.int_param(rowid)), ic.OPEN)), [])
                reply = c.request(ic.statement(d["id"], ic.fetch(layout.fetch_size)))
                if expected is None:  # the row is gone: no tuple
                    self.assertEqual(reply, [(15, (0, 0, 0, 0))])
                else:
                    self.assertEqual(ic.codes(reply), [14, 15])
                    self.assertEqual(layout.decode(reply[0][1][1]), expected)
                self.assertEqual(c.request(ic.statement(d["id"], ic.CLOSE)), [])
        self.assertIn("(no cursor name)", self.sim.log())
        self.assertIn("params: 1=INTEGER 258", self.sim.log())

    def test_dml_describes_its_parameters_and_executes(self):
        c = self.logged_on(self.sim)
        reply = c.request(ic.prepare(b"insert into t values (?, ?)", 2))
        d = reply[0][1]
        self.assertEqual((d["type"], [(x["name"], x["code"], x["length"]) for x in d["columns"]]),
                         (5, [(b"a", 2, 4), (b"b", 13, 10)]))
        self.assertEqual(c.request(ic.statement(d["id"], ic.binds(ic.int_param(5), ic.char_param(b"x", 13)),
                                                ic.EXECUTE)), [(15, (0, 1, 0, 0))])
        self.sim.wait_log("params: 1=INTEGER 5; 2=VARCHAR 'x'")
        self.assertEqual(c.request(ic.statement(d["id"], ic.binds(ic.int_param(5)), ic.EXECUTE)),
                         [(13, (-254, 0, 0, b""))])
        self.assertEqual(c.request(ic.statement(d["id"], ic.EXECUTE)), [(13, (-254, 0, 0, b""))])
        # After an execute with parameters the client closes a statement that has no cursor.
        self.assertEqual(c.request(ic.statement(d["id"], ic.CLOSE)), [])

    def test_no_rows_and_one_row_replies(self):
        for database, update_reply in ((b"stores", [(15, (0, 0, 0, 0))]), (b"ansidb", [(13, (100, 0, 0, b""))])):
            with self.subTest(database=database):
                c = self.logged_on(self.sim, database)
                d, _ = self.prepared(c, b"update t set a = 1 where a = 5")
                self.assertEqual((d["type"], c.request(ic.statement(d["id"], ic.EXECUTE))), (3, update_reply))
        c = self.logged_on(self.sim)
        sql = b"UPDATE t SET a = ? WHERE CURRENT OF CURS0000ABCD"
        d, _ = self.prepared(c, sql, 1)
        self.assertEqual(d["type"], 6)  # a positioned update: a bare 12 means one row
        self.assertEqual(c.request(ic.statement(d["id"], ic.binds(ic.int_param(1)), ic.EXECUTE)), [])
        d, layout = self.prepared(c, b"select max(a) from t")
        reply = c.request(ic.statement(d["id"], ic.EXECUTE))
        self.assertEqual((ic.codes(reply), layout.decode(reply[0][1][1]), reply[1]), ([14, 15], [9], (15, (0, 1, 0, 0))))
        d, _ = self.prepared(c, b"select a from t where 0=1")
        self.assertEqual(c.request(ic.statement(d["id"], ic.EXECUTE)), [(13, (100, 0, 0, b""))])

    def test_prepare_errors(self):
        c = self.logged_on(self.sim)
        self.assertEqual(c.request(ic.prepare(b"select x from nosuch")), [(13, (-206, -111, 15, b"nosuch"))])
        self.prepared(c, b"select x from nosuch")  # "times": 1
        # Without a script the text runs on SQLite: an unknown table is -206 at its name.
        self.assertEqual(c.request(ic.prepare(b"select q from z")), [(13, (-206, 0, 15, b"z"))])
        self.sim.wait_log("prepare refused: SQLCODE -206 at 15 z")

    def test_ids_release_and_unknown_ids(self):
        c = self.logged_on(self.sim)
        first, _ = self.prepared(c, b"select a, b from t")
        second, _ = self.prepared(c, b"select a, b from t")
        self.assertEqual(second["id"], first["id"] + 1)
        self.assertEqual(c.request(ic.statement(first["id"], ic.RELEASE)), [])
        third, _ = self.prepared(c, b"select a, b from t")
        self.assertEqual(third["id"], second["id"] + 1)
        for part in (ic.RELEASE, ic.CLOSE, ic.OPEN, ic.EXECUTE):
            self.assertEqual(c.request(ic.statement(first["id"], part)), [(13, (-410, 0, 0, b""))])
        self.assertEqual(c.request(ic.statement(third["id"], ic.binds(ic.int_param(1)), ic.OPEN)),
                         [(13, (-254, 0, 0, b""))])

    def test_fetch_size_must_be_the_clients(self):
        c = self.logged_on(self.sim)
        d, layout = self.prepared(c, b"select a, b from t")
        c.request(ic.statement(d["id"], ic.OPEN))
        c.send(ic.statement(d["id"], ic.fetch(layout.fetch_size - 2)))
        self.violation(self.sim, c, "fetch asks for 4006 bytes")

    def test_extended_columns_need_the_output_types(self):
        fetch_types = ic.s16(100) + ic.s16(1) + ic.s16(2) + ic.s16(0) + ic.s32(2048) + \
            ic.s16(44) + ic.padded(b"informix") + ic.padded(b"blob") + ic.s32(72)
        scroll_types = ic.s16(100) + ic.s16(1) + ic.s16(2) + ic.s16(40) + ic.s32(100) + \
            ic.s16(44) + ic.padded(b"informix") + ic.padded(b"blob") + ic.s32(72)
        cases = [(b"", "needs output types"), (scroll_types, "output type of column 1")]
        for types, reason in cases:
            with self.subTest(reason=reason):
                c = self.logged_on(self.sim)
                d, layout = self.prepared(c, b"select l, f from x")
                self.assertEqual(layout.tuple_size, 76 + 2055 + 105 + 16)  # slot, extras, start, 16
                c.request(ic.statement(d["id"], ic.cursor(b"CURS0004", scroll=True, hold=True), ic.OPEN))
                reply = c.request(ic.statement(d["id"], fetch_types, ic.fetch(layout.fetch_size)))
                value = layout.decode(reply[0][1][1])
                self.assertEqual((value[0], value[1][:2].hex()), (b"abc", "000a"))
                self.assertEqual(ic.codes(c.request(ic.statement(d["id"], scroll_types,
                                                                 ic.scroll(1, layout.scroll_size)))), [14, 25])
                c.request(ic.statement(d["id"], ic.OPEN))
                c.send(ic.statement(d["id"], types, ic.fetch(layout.fetch_size)))
                self.violation(self.sim, c, reason)
