"""The Oracle texts an ODBC driver writes for escape clauses, run with their results checked.

Each text is what the driver makes of one escape clause (the blank in front of
it stands where the clause's braces and keyword were). The SQL ones run on the
simulator's SQL engine in-process; the calls and the binary literal go over the
wire, as the driver sends them.
"""

import datetime
import unittest

import catalog
import database
import dictionary
from errors import OraError
from tests import oracle_statements as st
from tests.test_statements import StatementCase

SEED = [
    "create table emp (id number(6), name varchar2(20), hired date, salary number(8,2))",
    "insert into emp values (1, 'Ann', to_date('2001-02-03 04:05:06', 'YYYY-MM-DD HH24:MI:SS'), "
    "1000.5)",
    "insert into emp values (2, 'bob', null, null)",
    "insert into emp values (3, 'A_x', to_date('2000-02-29', 'YYYY-MM-DD'), 7)",
    "create table dept (id number, emp_id number, dname varchar2(10))",
    "insert into dept values (10, 1, 'Sales')",
    "insert into dept values (20, 9, 'Void')",
    "create table site (dept_id number, city varchar2(10))",
    "insert into site values (10, 'Oslo')",
]

# (Oracle text of one clause, its value for employee 1 (Ann, hired Saturday 2001-02-03 04:05:06).
ANN = [
    # Literals.
    (" TO_DATE('1999-12-31','YYYY-MM-DD')", "1999-12-31 00:00:00"),
    (" TO_DATE('1999-12-31 23:59:58','YYYY-MM-DD HH24:MI:SS')", "1999-12-31 23:59:58"),
    # Functions under Oracle names.
    (" ASCII('A')", 65),
    (" CHR(65)", "A"),
    (" LOWER('AbC')", "abc"),
    (" UPPER(name)", "ANN"),
    (" LTRIM('  x ')", "x "),
    (" RTRIM(' x  ')", " x"),
    (" LENGTH(name)", 3),
    (" REPLACE(name, 'n', 'N')", "ANN"),
    (" SOUNDEX('Ashcraft')", "A261"),
    (" SUBSTR(name, 2, 1)", "n"),
    (" ABS(-2.5)", 2.5),
    (" CEIL(2.1)", 3),
    (" COS(0)", 1),
    (" EXP(0)", 1),
    (" FLOOR(-2.5)", -3),
    (" LN(1)", 0),
    (" MOD(-7, 3)", -1),
    (" POWER(2, 10)", 1024),
    (" ROUND(-2.5)", -3),
    (" ROUND(1234.5678, 2)", 1234.57),
    (" SIGN(-3)", -1),
    (" SIN(0)", 0),
    (" SQRT(16)", 4),
    (" TAN(0)", 0),
    (" TRUNC(-2.7)", -2),
    (" NVL(salary, 0)", 1000.5),
    # Functions built from their arguments.
    (" ((name)||( 'x'))", "Annx"),
    (" (SUBSTR(name,1,( 2)-1)|| 'xy'||SUBSTR(name,( 2)+( 1)))", "Axyn"),
    (" SUBSTR(name,1, 2)", "An"),
    (" INSTR( name,'n')", 2),
    (" INSTR( name,'n', 3)", 3),
    (" RPAD(name,( 2)*LENGTH(name),name)", "AnnAnn"),
    (" SUBSTR(name,-( 2))", "nn"),
    (" RPAD(' ',3)", "   "),
    (" LOG(10,1000)", 3),
    (" TO_CHAR(hired,'FMDay')", "Saturday"),
    (" TO_CHAR(hired,'FMMonth')", "February"),
    (" TO_NUMBER(TO_CHAR(hired,'DD'))", 3),
    (" TO_NUMBER(TO_CHAR(hired,'D'))", 7),
    (" TO_NUMBER(TO_CHAR(hired,'DDD'))", 34),
    (" TO_NUMBER(TO_CHAR(hired,'HH24'))", 4),
    (" TO_NUMBER(TO_CHAR(hired,'MI'))", 5),
    (" TO_NUMBER(TO_CHAR(hired,'MM'))", 2),
    (" TO_NUMBER(TO_CHAR(hired,'Q'))", 1),
    (" TO_NUMBER(TO_CHAR(hired,'SS'))", 6),
    (" TO_NUMBER(TO_CHAR(hired,'WW'))", 5),
    (" TO_NUMBER(TO_CHAR(hired,'YYYY'))", 2001),
    (" TO_NUMBER(TO_CHAR(hired,'J'))", 2451944),
    (" ((TO_NUMBER(TO_CHAR(hired,'HH24'))*60+TO_NUMBER(TO_CHAR(hired,'MI')))*60+TO_NUMBER(TO_CHAR("
     "hired,'SS')))", 4 * 3600 + 5 * 60 + 6),
    (" USER", "SCOTT"),
    (" TO_CHAR(salary)", "1000.5"),
    (" TO_NUMBER('12.5')", 12.5),
    (" ( hired  + 1)", "2001-02-04 04:05:06"),
    (" ( hired  + 0.5)", "2001-02-03 16:05:06"),
    (" ( hired  +-1)", "2001-02-02 04:05:06"),
    (" ADD_MONTHS ( hired,  1)", "2001-03-03 04:05:06"),
    (" ADD_MONTHS ( TO_DATE('2001-01-31','YYYY-MM-DD'),  1)", "2001-02-28 00:00:00"),
    (" TRUNC (( TO_DATE('2001-03-01','YYYY-MM-DD')  -( hired)))", 25),
    (" TRUNC (( hired  -( hired - 1.5)))", 1),
    (" TRUNC (MONTHS_BETWEEN ( TO_DATE('2001-05-02','YYYY-MM-DD'),  hired))", 2),
    (" TRUNC (MONTHS_BETWEEN ( TO_DATE('2001-05-03 04:05:06','YYYY-MM-DD HH24:MI:SS'),  hired))", 3),
]


class EngineCase(unittest.TestCase):
    """A session of an in-memory database holding EMP, DEPT and SITE."""

    def setUp(self):
        db = database.Database(None, catalog.Catalog(["SCOTT"], "SCOTT", None, dictionary.VIEWS))
        self.session = db.session("SCOTT")
        self.addCleanup(self.session.close)
        for text in SEED:
            self.session.run(text, [])

    def rows(self, text):
        result = self.session.run(text, [])
        keep = [k for k, name in enumerate(result.names) if name != "SIM_HIDDEN_ROWID"]
        return [tuple(row[k] for k in keep) for row in result.rows]


class EscapeFormsTest(EngineCase):
    def test_every_expression_gives_oracles_value(self):
        for expression, expected in ANN:
            with self.subTest(expression=expression):
                self.assertEqual(self.rows("SELECT%s FROM emp WHERE id = 1" % expression),
                                 [(expected,)])

    def test_current_date_and_time(self):
        before = datetime.datetime.now().replace(microsecond=0)
        (curdate, now, time_only), = self.rows(
            "SELECT  TRUNC(SYSDATE,'J'),  SYSDATE,  TO_DATE('23:59:58','HH24:MI:SS') FROM dual")
        after = datetime.datetime.now()
        self.assertIn(curdate, {d.strftime("%Y-%m-%d 00:00:00") for d in (before, after)})
        self.assertTrue(before.strftime("%Y-%m-%d %H:%M:%S") <= now <= after.strftime("%Y-%m-%d %H:%M:%S"))
        # A time alone falls on the first day of the current month.
        self.assertIn(time_only, {d.strftime("%Y-%m-01 23:59:58") for d in (before, after)})

    def test_null_arguments_give_null(self):
        expressions = [" UPPER(salary)", " SUBSTR(hired,1, 2)", " TO_NUMBER(TO_CHAR(hired,'DD'))", " ( hired  + 1)", " ADD_MONTHS ( hired,  1)",
                       " TRUNC (( hired  -( hired)))", " TRUNC (MONTHS_BETWEEN ( hired,  hired))",
                       " INSTR( hired,'n', 3)", " ROUND(salary, 1)", " MOD(salary, 2)", " SOUNDEX(hired)"]
        for expression in expressions:
            with self.subTest(expression=expression):
                self.assertEqual(self.rows("SELECT%s FROM emp WHERE id = 2" % expression), [(None,)])
        # NVL and the concatenation take NULL as Oracle does.
        self.assertEqual(self.rows("SELECT  NVL(salary, 0),  ((name)||( NULL)), "
                                   " (SUBSTR(salary,1,( 2)-1)|| 'xy'||SUBSTR(salary,( 2)+( 1))) "
                                   "FROM emp WHERE id = 2"), [(0, "bob", "xy")])

    def test_like_escape(self):
        self.assertEqual(self.rows("SELECT name FROM emp WHERE name LIKE 'A\\_%'  ESCAPE '\\'"),
                         [("A_x",)])

    def test_outer_joins(self):
        cases = [
            ("SELECT emp.name, dept.dname FROM  emp , dept   WHERE emp.id = dept.emp_id (+) ORDER BY 1",
             [("A_x", None), ("Ann", "Sales"), ("bob", None)]),
            ("SELECT emp.name, dept.dname FROM  emp , dept  WHERE emp.id (+) = dept.emp_id  ORDER BY 2",
             [("Ann", "Sales"), (None, "Void")]),
            # The old WHERE condition stays a filter; a constant condition joins the ON clause.
            ("SELECT e.name, d.dname FROM  emp e , dept d  WHERE e.id = d.emp_id (+) AND d.dname (+) = "
             "'Void' AND ( e.id < 3 ) ORDER BY 1", [("Ann", None), ("bob", None)]),
            # Nested joins: each outer table after the one it joins.
            ("SELECT e.name, d.dname, s.city FROM  emp e , dept d , site s  WHERE d.id = s.dept_id (+)  "
             "AND ( e.id = d.emp_id (+) ) ORDER BY 1",
             [("A_x", None, None), ("Ann", "Sales", "Oslo"), ("bob", None, None)]),
            # One table marked against a constant only: a filter.
            ("SELECT e.name FROM emp e WHERE e.id (+) = 2", [("bob",)]),
            # In a subquery.
            ("SELECT name FROM emp WHERE id IN (SELECT e.id FROM  emp e , dept d  WHERE e.id = d.emp_id "
             "(+) AND d.id IS NULL ) ORDER BY 1", [("A_x",), ("bob",)]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(self.rows(text), expected)

    def test_refusals(self):
        cases = [
            ("SELECT 1 FROM emp e, dept d WHERE e.id (+) = d.emp_id (+)", 1468),
            ("SELECT 1 FROM emp e, dept d WHERE e.id = d.emp_id (+) OR e.id = 1", 1719),
            ("SELECT 1 FROM emp e, dept d WHERE e.id (+) = d.id AND d.emp_id (+) = e.id", 1416),
            ("SELECT 1 FROM emp e, dept d WHERE e.id = emp_id (+)", 933),
            ("SELECT 1 FROM emp e JOIN dept d ON e.id = d.emp_id, site s WHERE s.dept_id (+) = d.id",
             25156),
            ("SELECT d.dname (+) FROM emp e, dept d", 933),
            ("SELECT hired + hired FROM emp", 975),
            ("SELECT 1 - hired FROM emp", 932),
            ("SELECT 'x' + 1 FROM dual", 1722),
            ("SELECT SQRT(-1) FROM dual", 1428),
            ("SELECT LOG(1, 5) FROM dual", 1428),
            ("SELECT LN(0) FROM dual", 1428),
            ("SELECT INSTR('a', 'a', 1, 0) FROM dual", 1428),
            ("SELECT TRUNC(hired, 'XX') FROM emp", 1821),
            ("SELECT ADD_MONTHS(hired, 120000) FROM emp", 1841),
        ]
        for text, number in cases:
            with self.subTest(text=text), self.assertRaises(OraError) as caught:
                self.rows(text)
            self.assertEqual(caught.exception.number, number)


PROCEDURES = {
    "EMP_REFRESH": {"args": [], "statements": ["update emp set salary = salary + 1"]},
    "NAME_OF": {"args": [["P_ID", "in"]], "returns": "select name from emp where id = :P_ID"},
}


class WireFormsTest(StatementCase):
    """Calls and binary literals as the driver sends them (its parameter markers named :Vn)."""
    config = {"procedures": PROCEDURES}

    def test_calls(self):
        sim = self.start_seeded()
        c = self.session(sim)
        cur = c.open_cursor()
        reply, _ = c.plsql(cur, " BEGIN emp_refresh; END;")
        self.assertEqual(reply.error, 0, reply.text)
        rows = self.query(c, "select salary from emp where id = 1", [(2, 22)])
        self.assertEqual(st.number_value(rows.rows[0][0][0]), "1001.5")
        reply, outs = c.plsql(cur, " BEGIN :V1 :=name_of(:V2); END;", [(1, 20), (3, 4)], [None, 2])
        self.assertEqual(reply.error, 0, reply.text)
        self.assertEqual(outs[0], (b"Bob", 0))

    def test_binary_literal(self):
        sim = self.start_seeded()
        c = self.session(sim)
        cur = c.open_cursor()
        for text in ("create table bin (id number, r raw(4))", "insert into bin values (1,  'C0DE')"):
            self.assertEqual(c.execute(cur, text).error, 0)
        rows = self.query(c, "select r from bin", [(23, 4)])
        self.assertEqual(rows.rows[0][0], (b"\xc0\xde", 0))


if __name__ == "__main__":
    unittest.main()
