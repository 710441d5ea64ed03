"""Stored procedures: CREATE in the catalog, EXECUTE PROCEDURE over the wire, and the SPL subset."""

from tests import ifx_client as ic
from tests.sqlfixture import LocalDbCase, WireCase

ADD_ROW = ("create procedure add_row(k int, v varchar(20) default 'none')\n"
           "  insert into t values (k, v);\n"
           "end procedure")
LIST = ("CREATE PROCEDURE list_rows(low INT) RETURNING INT AS key, VARCHAR(20);\n"
        "  DEFINE a INT;\n  DEFINE b VARCHAR(20);\n"
        "  FOREACH SELECT k, v INTO a, b FROM t WHERE k >= low ORDER BY k\n"
        "    RETURN a, b WITH RESUME;\n"
        "  END FOREACH;\n"
        "END PROCEDURE")
CLASSIFY = ("create function classify(n int) returning char(5);\n"
            "  define total int;\n"
            "  select count(*) into total from t where k <= n;\n"
            "  if total = 0 then return 'none';\n"
            "  elif total < 2 then let total = total * 10; return 'few' || total;\n"
            "  else return 'many';\n"
            "  end if;\n"
            "end function")
FAILING = ("create procedure failing(k int)\n"
           "  insert into t values (k, 'doomed');\n"
           "  raise exception -746, 0, 'no such luck';\n"
           "end procedure")
NESTED = ("create procedure nested(n int) returning char(5), int;\n"
          "  define c char(5);\n"
          "  execute function classify(n) into c;\n"
          "  return c, n + 1;\n"
          "end procedure")


class ProcedureWireTest(WireCase):
    def setUp(self):
        super().setUp()
        seed = ["create table t (k int, v varchar(20))", CLASSIFY]
        self.sim = self.start(databases=[{"name": "stores", "mode": "logged", "seed": seed}])
        self.c = self.logged_on(self.sim)

    def create(self, text):
        self.assertEqual(self.execute(self.c, text.encode()), [(15, (0, 0, 0, 0))])

    def test_created_procedures_are_in_the_catalog(self):
        long_text = ADD_ROW.replace("end procedure", "  " + "let k = k + 1;   " * 30 + "\nend procedure")
        self.create(long_text)
        _, rows = self.query(self.c, b"select procid, numargs, isproc, owner from sysprocedures"
                                     b" where procname = 'add_row'")
        procid = rows[0][0]
        self.assertEqual(rows, [[procid, 2, b"t", b"tester".ljust(32)]])
        _, pieces = self.query(self.c, b"select seqno, data from sysprocbody where procid = %d and datakey = 'T'"
                                       b" order by seqno" % procid)
        self.assertEqual([p[0] for p in pieces], list(range(1, len(pieces) + 1)))
        texts = [p[1].decode().rstrip(" ") for p in pieces]
        self.assertGreater(len(texts), 2)
        self.assertTrue(all(len(t) <= 256 and t == t.strip() for t in texts))
        self.assertEqual("".join(texts), long_text)  # right-trimmed pieces still join to the text
        self.assertEqual(self.query(self.c, b"select grantee, procauth from sysprocauth where procid = %d"
                                            % procid)[1], [[b"public".ljust(32), b"e"]])
        _, rows = self.query(self.c, b"select isproc from sysprocedures where procname = 'classify'")
        self.assertEqual(rows, [[b"f"]])

    def test_a_procedure_with_parameters_and_defaults(self):
        self.create(ADD_ROW)
        d = self.prepared(self.c, b"EXECUTE PROCEDURE add_row(?, ?)", 2)
        self.assertEqual(d["columns"], [])
        self.assertEqual(self.c.request(ic.statement(d["id"], ic.binds(ic.int_param(1), ic.char_param(b"one", 13)),
                                                     ic.EXECUTE)), [(15, (0, 0, 0, 0))])
        self.assertEqual(self.execute(self.c, b"EXECUTE PROCEDURE add_row(2)"), [(15, (0, 0, 0, 0))])
        self.assertEqual(self.query(self.c, b"select k, v from t order by k")[1], [[1, b"one"], [2, b"none"]])
        for sql in (b"EXECUTE PROCEDURE add_row()", b"EXECUTE PROCEDURE add_row(1, 'a', 2)",
                    b"EXECUTE PROCEDURE nosuch()"):
            with self.subTest(sql=sql):
                reply = self.c.request(ic.prepare(sql))
                self.assertEqual((reply[0][0], reply[0][1][0]), (13, -674))
                self.assertEqual(reply[0][1][3], sql.split()[2].split(b"(")[0])

    def test_a_procedure_returning_rows_through_a_cursor(self):
        self.create(ADD_ROW)
        for k in (3, 1, 2):
            self.execute(self.c, b"EXECUTE PROCEDURE add_row(%d, 'v%d')" % (k, k))
        self.create(LIST)
        d, rows = self.query(self.c, b"EXECUTE PROCEDURE list_rows(?)", ic.binds(ic.int_param(2)), markers=1)
        self.assertEqual([(x["name"], x["code"], x["length"]) for x in d["columns"]],
                         [(b"key", 2, 4), (b"(expression)", 13, 20)])
        self.assertEqual(rows, [[2, b"v2"], [3, b"v3"]])
        # Executed without a cursor, the first row comes back.
        self.assertEqual(ic.codes(self.execute(self.c, b"EXECUTE PROCEDURE list_rows(1)")), [14, 15])
        self.assertEqual(self.execute(self.c, b"EXECUTE PROCEDURE list_rows(9)"), [(13, (100, 0, 0, b""))])

    def test_branches_assignments_and_nested_calls(self):
        self.create(NESTED)
        cases = [(0, [[b"none ", 1]]), (1, [[b"none ", 2]])]
        for n, expected in cases:
            with self.subTest(n=n):
                self.assertEqual(self.query(self.c, b"EXECUTE PROCEDURE nested(%d)" % n)[1], expected)
        self.execute(self.c, b"insert into t values (1, 'a')")
        self.execute(self.c, b"insert into t values (2, 'b')")
        for n, expected in ((1, b"few10"), (2, b"many ")):
            with self.subTest(n=n):
                self.assertEqual(self.query(self.c, b"EXECUTE FUNCTION classify(%d)" % n)[1], [[expected]])

    def test_a_raised_exception_undoes_the_call(self):
        self.create(FAILING)
        self.assertEqual(self.execute(self.c, b"EXECUTE PROCEDURE failing(5)"),
                         [(13, (-746, 0, 0, b"no such luck"))])
        self.assertEqual(self.query(self.c, b"select count(*) from t")[1], [[0]])

    def test_drop_and_refusals(self):
        self.create(ADD_ROW)
        self.assertEqual(self.execute(self.c, ADD_ROW.encode()), [(13, (-673, 0, 0, b"add_row"))])
        self.assertEqual(self.execute(self.c, b"drop procedure add_row"), [(15, (0, 0, 0, 0))])
        self.assertEqual(self.query(self.c, b"select count(*) from sysprocbody b, sysprocedures p"
                                            b" where b.procid = p.procid and procname = 'add_row'")[1], [[0]])
        reply = self.execute(self.c, b"create procedure w() while 1 = 1 end while; end procedure")
        self.assertEqual((reply[0][0], reply[0][1][0], reply[0][1][3]), (13, -999, b"this SPL statement"))


class SplTest(LocalDbCase):
    schema = ["create table t (k int, d date)", "insert into t values (1, '02/03/2001')",
              "insert into t values (2, '02/04/2001')"]

    def test_variables_take_their_declared_types(self):
        self.db.run("create procedure later(x date) returning date, int, char(12);\n"
                    " define n int; define s char(12);\n"
                    " select k into n from t where d = x;\n"
                    " let s = n || '-' || x;\n"
                    " return x + 1, n, s;\n"
                    "end procedure")
        (d, n, s), = self.db.rows("execute procedure later('02/03/2001')")
        self.assertEqual((n, s), (1, "1-02/03/2001"))
        self.assertEqual(self.db.rows("select d from t where k = 2"), [[d]])
        self.assertEqual(self.db.rows("execute procedure later('01/01/1990')"), [[self.db.rows(
            "select DATE('01/02/1990') from t where k = 1")[0][0], None, None]])

    def test_select_into_finding_two_rows(self):
        self.db.run("create procedure two() define n int; select k into n from t; end procedure")
        self.assertEqual(self.db.error("execute procedure two()").sqlcode, -284)
