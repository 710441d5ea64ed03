"""The commands users run beside queries and DML: transaction control, LOCK TABLE, TRUNCATE,
RENAME, MERGE; text in DATE columns; texts marked as PL/SQL blocks that are no blocks."""

import tempfile
import unittest

import catalog
import database
import dictionary
from errors import OraError
from tests import oracle_statements as st
from tests.test_statements import BINDS, INSERT, StatementCase

SEED = [
    "create table dept (id number(4) primary key, name varchar2(20))",
    "insert into dept values (10, 'Research')",
    "insert into dept values (20, 'Sales')",
    "create table emp (id number(4), dept number(4) references dept (id), name varchar2(20))",
    "insert into emp values (1, 10, 'Ada')",
    "create table pay (id number(4), amount number(8,2))",
    "insert into pay values (1, 5)",
    "comment on table pay is 'Pay'",
    "grant select on pay to hr",
]


class Engine(unittest.TestCase):
    """An in-memory database with SCOTT's tables, and sessions of SCOTT and HR."""

    def setUp(self):
        self.db = database.Database(None, catalog.Catalog(["SCOTT", "HR"], "SCOTT", None, dictionary.VIEWS))
        self.scott = self.session("SCOTT")
        for text in SEED:
            self.scott.run(text, [])
        self.scott.commit()

    def session(self, user):
        s = self.db.session(user)
        self.addCleanup(s.close)
        return s

    def rows(self, session, text, params=()):
        result = session.run(text, list(params))
        keep = [k for k, name in enumerate(result.names) if name != "SIM_HIDDEN_ROWID"]
        return [tuple(row[k] for k in keep) for row in result.rows]

    def error(self, session, text, params=()):
        with self.assertRaises(OraError) as ctx:
            session.run(text, list(params))
        return ctx.exception


class TransactionTest(Engine):
    def test_savepoints(self):
        s, other = self.scott, self.session("SCOTT")
        ids = lambda who: [r[0] for r in self.rows(who, "select id from pay order by id")]
        s.run("insert into pay values (2, 1)", [])
        s.run("savepoint a", [])
        s.run("insert into pay values (3, 1)", [])
        s.run("savepoint b", [])
        s.run("insert into pay values (4, 1)", [])
        s.run("rollback to savepoint b", [])
        self.assertEqual(ids(s), [1, 2, 3])
        s.run("rollback work to a", [])
        self.assertEqual(ids(s), [1, 2])
        # Rolling back to A forgot B; A itself stays.
        self.assertEqual(self.error(s, "rollback to b").text,
                         "ORA-01086: savepoint 'B' never established in this session or is invalid")
        s.run("insert into pay values (5, 1)", [])
        s.run("rollback to a", [])
        self.assertEqual(ids(s), [1, 2])
        # A name used again marks the new point only.
        s.run("savepoint c", [])
        s.run("insert into pay values (6, 1)", [])
        s.run("savepoint a", [])
        s.run("rollback to c", [])
        self.assertEqual((ids(s), self.error(s, "rollback to a").number), ([1, 2], 1086))
        s.run("commit work comment 'done'", [])
        self.assertEqual(ids(other), [1, 2])
        # A commit, a rollback and DDL end the transaction and its savepoints.
        for end in ("commit", "rollback", "create table t_end (a number)"):
            with self.subTest(end=end):
                s.run("savepoint z", [])
                s.run(end, [])
                self.assertEqual(self.error(s, "rollback to z").number, 1086)

    def test_lock_table(self):
        s, hr = self.scott, self.session("HR")
        self.assertEqual(s.run("lock table pay, dept in share row exclusive mode nowait", []).count, 0)
        self.assertTrue(s.in_transaction())
        s.rollback()
        hr.run("lock table scott.pay in exclusive mode wait 5", [])
        for who, text, number in ((hr, "lock table scott.emp in share mode", 942),
                                  (s, "lock table nope in share mode", 942),
                                  (s, "lock table pay in exclusive share mode", 1737),
                                  (s, "lock table pay in share mode now", 933)):
            with self.subTest(text=text):
                self.assertEqual(self.error(who, text).number, number)


class TableCommandTest(Engine):
    def test_truncate(self):
        s, hr = self.scott, self.session("HR")
        s.run("insert into pay values (2, 1)", [])
        s.run("truncate table pay drop storage", [])
        # DDL: the rows are gone, and the insert before it was committed and is gone too.
        self.assertEqual(self.rows(self.session("SCOTT"), "select count(*) from pay"), [(0,)])
        self.assertEqual(self.error(s, "truncate table dept").text,
                         "ORA-02266: unique/primary keys in table referenced by enabled foreign keys")
        self.assertEqual(self.rows(s, "select count(*) from dept"), [(2,)])
        s.run("truncate table emp", [])     # the table with the foreign key is free to go
        for text, number in (("truncate table scott.pay", 1031), ("truncate table scott.emp", 942)):
            with self.subTest(text=text):
                self.assertEqual(self.error(hr, text).number, number)

    def test_rename(self):
        s, hr = self.scott, self.session("HR")
        s.run("create view pay_v as select id from pay", [])
        s.run("create synonym pay_s for pay", [])
        s.run("rename pay to wage", [])
        # The table keeps its rows, comment and grants under the new name.
        self.assertEqual(self.rows(s, "select id, amount from wage"), [(1, 5)])
        self.assertEqual(self.rows(hr, "select count(*) from scott.wage"), [(1,)])
        self.assertEqual(self.rows(s, "select object_name, object_id from user_objects where object_type "
                                      "= 'TABLE' and object_name in ('PAY', 'WAGE')"),
                         [("WAGE", catalog.object_id("WAGE"))])
        self.assertEqual(self.rows(s, "select comments from user_tab_comments where table_name = "
                                      "'WAGE'"), [("Pay",)])
        self.assertEqual(self.rows(hr, "select table_name, privilege from all_tab_privs where "
                                       "table_schema = 'SCOTT'"), [("WAGE", "SELECT")])
        self.assertEqual(self.error(s, "select * from pay").number, 942)
        s.run("rename pay_v to wage_v", [])
        s.run("rename pay_s to wage_s", [])
        self.assertEqual(self.rows(s, "select synonym_name, table_name from user_synonyms"),
                         [("WAGE_S", "PAY")])
        self.assertEqual(self.rows(s, "select view_name from user_views"), [("WAGE_V",)])
        for text, number in (("rename nope to other", 4043), ("rename wage to dept", 955),
                             ("rename scott.wage to other", 1765), ("rename dual to other", 4043)):
            with self.subTest(text=text):
                self.assertEqual(self.error(s, text).number, number)

    def test_merge(self):
        s = self.scott
        text = ("merge into dept d using (select :id id, :name name from dual) n on (d.id = n.id) "
                "when matched then update set d.name = n.name where :keep = 0 "
                "when not matched then insert (id, name) values (n.id, :prefix || n.name)")
        names = lambda: self.rows(s, "select id, name from dept order by id")
        self.assertEqual(s.run(text, [10, "Lab", 0, "new "]).count, 1)
        self.assertEqual(s.run(text, [30, "Ops", 0, "new "]).count, 1)
        self.assertEqual(s.run(text, [20, "Kept", 1, "-"]).count, 0)
        self.assertEqual(names(), [(10, "Lab"), (20, "Sales"), (30, "new Ops")])
        # Each clause alone; the counts are the rows updated and inserted.
        self.assertEqual(s.run("merge into pay p using dept d on (p.id = d.id) when not matched then "
                               "insert values (d.id, 0)", []).count, 3)
        self.assertEqual(s.run("merge into pay using dept on (pay.id = dept.id) when matched then "
                               "update set amount = case when dept.id > 0 then 7 end", []).count, 3)
        self.assertEqual(self.rows(s, "select id, amount from pay order by id"),
                         [(1, 5), (10, 7), (20, 7), (30, 7)])
        for text, number in (
                ("merge into pay p using emp e on (p.id = e.id) when matched then update set p.id = 2",
                 38104),
                ("merge into pay p using (select 10 id from dept) d on (p.id = d.id) when matched then "
                 "update set amount = 1", 30926),
                ("merge into pay p using dept d on (p.id = d.id) when matched then update set amount = 1 "
                 "delete where amount = 1", 933),
                ("merge into pay p using dept d on (p.id = d.id)", 905)):
            with self.subTest(text=text):
                self.assertEqual(self.error(s, text).number, number)
        self.assertEqual(self.rows(s, "select count(*) from pay where amount = 1"), [(0,)])

    def test_text_in_date_columns(self):
        s = self.scott
        s.run("create table day (d date)", [])
        s.run("insert into day values (to_date('2001-02-03', 'YYYY-MM-DD'))", [])
        # Under the default DD-MON-YY a text is read by that format.
        s.run("insert into day values ('04-FEB-01')", [])
        self.assertEqual(self.error(s, "insert into day values ('2000-01-02')").number, 1861)
        s.run("alter session set nls_date_format = 'YYYY-MM-DD HH24:MI:SS'", [])
        s.run("insert into day values (:1)", ["2000-01-02"])
        s.run("insert into day values ('2000-01-02 03:04:05')", [])
        s.run("update day set d = '1999-12-31' where d > '2001-02-03 12:00:00'", [])
        self.assertEqual(self.rows(s, "select d from day order by d"),
                         [("1999-12-31 00:00:00",), ("2000-01-02 00:00:00",), ("2000-01-02 03:04:05",),
                          ("2001-02-03 00:00:00",)])
        self.assertEqual(self.rows(s, "select cast('2026-02-05' as date), cast(d as date) from day "
                                      "where d < '2000-01-01'"),
                         [("2026-02-05 00:00:00", "1999-12-31 00:00:00")])
        for text, number in (("insert into day values (5)", 932),
                             ("insert into day values ('2001-02-x')", 1861),
                             ("select cast(1 as date) from dual", 932)):
            with self.subTest(text=text):
                self.assertEqual(self.error(s, text).number, number)
        s.run("alter table day add (e date)", [])
        s.run("rename day to days", [])
        s.run("insert into days values ('2002-03-04', '2002-03-05')", [])
        self.assertEqual(self.rows(s, "select d, e from days where e is not null"),
                         [("2002-03-04 00:00:00", "2002-03-05 00:00:00")])


class MarkedAsBlocksTest(StatementCase):
    def test_texts_marked_as_plsql_blocks(self):
        sim = self.start_seeded()
        c = self.session(sim)
        cur = c.open_cursor()
        # Commands that a client sends marked as PL/SQL run as the commands they are.
        for text in ("LOCK TABLE emp IN EXCLUSIVE MODE", "SAVEPOINT s", "COMMENT ON TABLE emp IS 'e'",
                     "MERGE INTO emp e USING dual ON (e.id = 4) WHEN NOT MATCHED THEN INSERT (id, name) "
                     "VALUES (4, 'Di')", "RENAME emp TO staff", "TRUNCATE TABLE staff"):
            with self.subTest(text=text):
                reply, _ = c.plsql(cur, text)
                self.assertEqual((reply.error, reply.text), (0, b""))
        c.execute(cur, "create table emp (id number(4))")
        self.assertEqual(self.query(c, "select count(*) from staff", [(3, 4)]).rows, [[(b"\x80", 0)]])
        # Any other text that is no block is compiled as PL/SQL; the session goes on.
        for text, binds, symbol in (("SELEC 1 FROM dual", (), b"SELEC"),
                                    ("WITH q AS (SELECT 1 FROM dual) SELECT * FROM q", (), b"WITH"),
                                    ("MERGE INTO emp e USING dual ON (e.id = :1) WHEN NOT MATCHED THEN "
                                     "INSERT (id) VALUES (:1)", [(3, 4)], b"MERGE")):
            with self.subTest(text=text):
                reply, _ = c.plsql(cur, text, binds, [1] * len(binds))
                self.assertEqual(reply.text, b'ORA-06550: line 1, column 1:\nPLS-00103: Encountered the '
                                             b'symbol "%s"\nORA-06550: line 1, column 1:\nPL/SQL: Statement '
                                             b'ignored\n' % symbol)
                self.assertEqual(c.execute(cur, "select 1 from dual").error, 0)
        # The same texts sent as SQL run, or are answered with the SQL error.
        self.assertEqual(c.execute(cur, "SELEC 1 FROM dual").text, b"ORA-00900: invalid SQL statement\n")
        self.assertEqual(c.execute(cur, "WITH q AS (SELECT 7 n FROM dual) SELECT n FROM q").error, 0)
        self.assertEqual(st.number_value(c.fetch(cur, [(3, 4)], 1).rows[0][0][0]), "7")
        self.assertEqual(c.execute(cur, "MERGE INTO emp e USING dual ON (e.id = :1) WHEN NOT MATCHED "
                                        "THEN INSERT (id) VALUES (:1)", [(3, 4), (3, 4)], [[5, 5]]).count, 1)
        self.assertNotIn("PROTOCOL VIOLATION", sim.log())


class AutocommitTest(StatementCase):
    def test_autocommit_ends_what_lock_and_savepoint_began(self):
        # In a database file a session's write lock keeps out the other sessions' writes.
        data = tempfile.TemporaryDirectory()
        self.addCleanup(data.cleanup)
        sim = self.start_seeded(args=["--data-dir", data.name])
        a, b = self.session(sim), self.session(sim)
        ca, cb = a.open_cursor(), b.open_cursor()
        a.simple_call(12)                                                  # autocommit on
        self.assertEqual(a.execute(ca, "lock table emp in exclusive mode").error, 0)
        self.assertEqual(b.execute(cb, INSERT, BINDS, [[9, "b", 1, None]]).error, 0)
        a.execute(ca, "savepoint s")
        self.assertEqual(a.execute(ca, "rollback to s").error, 1086)


if __name__ == "__main__":
    unittest.main()
