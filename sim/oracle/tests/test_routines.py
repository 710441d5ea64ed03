"""Procedures and functions made with CREATE PROCEDURE / FUNCTION: their calls, their compile
and run-time errors, rights, the dictionary, DROP; and the PL/SQL of blocks that they share."""

from tests import oracle_statements as st
from tests.test_dictionary import DictionaryCase

SEED = """
create table emp (id number(4) primary key, name varchar2(20), pay number(8,2));
insert into emp values (1, 'Ada', 10);
insert into emp values (2, 'Bo', 20);
create or replace procedure raise_pay(p_id in number, pct in out number, new_pay out number,
                                      note in varchar2 default 'raise') is
  factor number := 1 + pct / 100;
begin
  update emp set pay = pay * factor where id = p_id;
  select pay into new_pay from emp where id = p_id;
  pct := pct * 2;
end raise_pay;
/
"""
CONFIG = {"procedures": {"FIXED_P": {"args": [["A", "in"]]}}}
NUMBER, TEXT = (6, 22), (1, 40)


class RoutineCase(DictionaryCase):
    config = CONFIG

    def setUp(self):
        super().setUp()
        self.start_seeded(SEED)
        self.c = self.session()
        self.cur = self.c.open_cursor()

    def sql(self, text, c=None):
        """Execute a statement; (error, flags) of the reply."""
        reply = (c or self.c).execute(self.cur if c is None else c.open_cursor(), text)
        return reply.error, reply.flags

    def block(self, text, binds=(), values=(), c=None):
        c = c or self.c
        return c.plsql(c.open_cursor() if c is not self.c else self.cur, text, binds, values)

    def status(self, name):
        return self.rows(self.c, "select status from user_objects where object_name = '%s'" % name)


class CallTest(RoutineCase):
    def test_procedure_from_the_seed_and_functions(self):
        reply, outs = self.block("begin raise_pay(:id, :pct, :pay); end;", [NUMBER, NUMBER, NUMBER],
                                 [2, 10, None])
        self.assertEqual((reply.error, reply.directions), (0, [0x20, 0x30, 0x10]))
        self.assertEqual((st.number_value(outs[1][0]), st.number_value(outs[2][0])), ("20", "22"))
        self.assertEqual(self.rows(self.c, "select pay from emp where id = 2"), [("22",)])
        self.assertEqual(self.sql("create function twice(n in number) return number is begin "
                                  "return n * 2; end;"), (0, (0, 0)))
        self.assertEqual(self.sql("create or replace function label(n number, tag varchar2 := 'no') "
                                  "return varchar2 as r varchar2(30); begin r := tag; return r; end;"),
                         (0, (0, 0)))
        reply, outs = self.block("declare v number; begin v := twice(:a); :r := v + 1; end;",
                                 [NUMBER, NUMBER], [21, None])
        self.assertEqual((reply.error, st.number_value(outs[1][0])), (0, "43"))
        self.assertEqual(self.sql("create or replace function label(n number, tag varchar2 := 'no') "
                                  "return varchar2 is begin return tag || '-' || n; end;"), (0, (0, 0)))
        reply, outs = self.block("begin :r := label(:a); end;", [TEXT, NUMBER], [None, 7])
        self.assertEqual(outs[0], (b"no-7", 0))
        # The routine of the config, and the created ones, in the dictionary.
        self.assertEqual(self.rows(self.c, "select object_name, argument_name, position, in_out, data_type "
                                           "from user_arguments where object_name in ('RAISE_PAY', "
                                           "'TWICE') order by object_name, position"),
                         [("RAISE_PAY", "P_ID", "1", "IN", "NUMBER"),
                          ("RAISE_PAY", "PCT", "2", "IN/OUT", "NUMBER"),
                          ("RAISE_PAY", "NEW_PAY", "3", "OUT", "NUMBER"),
                          ("RAISE_PAY", "NOTE", "4", "IN", "VARCHAR2"), ("TWICE", None, "0", "OUT", "NUMBER"),
                          ("TWICE", "N", "1", "IN", "NUMBER")])
        self.assertEqual(self.rows(self.c, "select object_name, object_type, status from user_objects "
                                           "where object_type in ('PROCEDURE', 'FUNCTION') order by 1"),
                         [("FIXED_P", "PROCEDURE", "VALID"), ("LABEL", "FUNCTION", "VALID"),
                          ("RAISE_PAY", "PROCEDURE", "VALID"), ("TWICE", "FUNCTION", "VALID")])

    def test_names_in_the_sql_of_a_body(self):
        # A parameter named like a column stands for itself where no column of that name is in
        # scope (the VALUES of an INSERT); elsewhere the column wins, as Oracle resolves it.
        self.sql("create procedure add_emp(id number, name varchar2) is begin insert into emp (id, name) "
                 "values (id, name); update emp set name = name || '!' where id = id; end;")
        self.assertEqual(self.block("begin add_emp(3, 'Cy'); end;")[0].error, 0)
        self.assertEqual(self.rows(self.c, "select id, name from emp order by id"),
                         [("1", "Ada!"), ("2", "Bo!"), ("3", "Cy!")])

    def test_replace_and_drop(self):
        self.sql("create procedure p is begin null; end;")
        for text, error in (("create procedure p is begin null; end;", 955),
                            ("create or replace function p return number is begin return 1; end;", 955),
                            ("create procedure emp is begin null; end;", 955),
                            ("create procedure", 4050), ("drop function p", 4043),
                            ("drop procedure fixed_p", 1031)):
            with self.subTest(text=text):
                self.assertEqual(self.sql(text)[0], error)
        self.assertEqual(self.sql("create or replace procedure p(a out number) is begin a := 5; end;"),
                         (0, (0, 0)))
        reply, outs = self.block("begin p(:a); end;", [NUMBER], [None])
        self.assertEqual(st.number_value(outs[0][0]), "5")
        self.assertEqual(self.sql("drop procedure p"), (0, (0, 0)))
        self.assertEqual((self.sql("drop procedure p")[0], self.status("P")), (4043, []))
        reply, _ = self.block("begin p(:a); end;", [NUMBER], [None])
        self.assertIn(b"PLS-00201: identifier 'P' must be declared", reply.text)

    def test_rights(self):
        self.sql("create procedure add_emp(n number) is begin insert into emp (id) values (n); end;")
        hr = self.session("HR")
        reply, _ = self.block("begin scott.add_emp(5); end;", c=hr)
        self.assertIn(b"PLS-00201: identifier 'ADD_EMP' must be declared", reply.text)
        self.assertEqual(self.rows(hr, "select count(*) from all_objects where object_name = 'ADD_EMP'"),
                         [("0",)])
        self.sql("grant execute on add_emp to hr")
        # The call runs with the owner's names and rights: HR may not read EMP itself.
        self.assertEqual(self.block("begin scott.add_emp(5); end;", c=hr)[0].error, 0)
        hr.simple_call(14)
        self.assertEqual(self.sql("select * from scott.emp", hr)[0], 942)
        self.assertEqual(self.rows(self.c, "select count(*) from emp where id = 5"), [("1",)])
        self.assertEqual(self.rows(hr, "select object_type from all_objects where object_name = "
                                       "'ADD_EMP'"), [("PROCEDURE",)])
        self.assertEqual(self.sql("drop procedure scott.add_emp", hr)[0], 1031)


class ErrorTest(RoutineCase):
    def test_compile_errors_store_the_routine_invalid(self):
        for name, body in (("NO_SUCH_CALL", "begin nothing(1); end;"), ("SIZED", "begin null; end;"),
                           ("OPEN_IF", "begin if 1 = 1 then null; end;"),
                           ("BIND", "begin insert into emp (id) values (:x); end;"),
                           ("NO_INTO", "begin select 1 from dual; end;")):
            with self.subTest(name=name):
                head = "%s(a varchar2(5))" % name if name == "SIZED" else name
                # Created all the same, with the status of ORA-24344.
                self.assertEqual(self.sql("create procedure %s is %s" % (head, body)), (0, (24, 33)))
                self.assertEqual(self.status(name), [("INVALID",)])
                reply, _ = self.block("begin %s; end;" % name.lower())
                self.assertIn(b"PLS-00905: object SCOTT.%s is invalid" % name.encode(), reply.text)
        self.assertIn("PROCEDURE SCOTT.NO_SUCH_CALL stored with errors: ORA-06550", self.sim.log())
        self.assertEqual(self.rows(self.c, "select count(*) from user_arguments where object_name = "
                                           "'OPEN_IF'"), [("0",)])

    def test_run_time_errors(self):
        self.sql("create function no_return return number is begin null; end;")
        self.sql("create procedure forever is begin forever; end;")
        self.sql("create procedure two_into(n out number) is begin select id, pay into n from emp "
                 "where id = 1; end;")
        cases = [("begin :r := no_return; end;", [NUMBER], 6503),
                 ("begin forever; end;", [], 36),
                 ("begin select name into :r from emp where id > 5; end;", [TEXT], 1403),
                 ("begin select name into :r from emp; end;", [TEXT], 1422),
                 ("begin two_into(:r); end;", [NUMBER], 6550)]
        for text, binds, error in cases:
            with self.subTest(text=text):
                reply, _ = self.block(text, binds, [None] * len(binds))
                self.assertEqual(reply.error, error, reply.text)
                self.assertEqual(self.sql("select 1 from dual"), (0, (0, 0)))
        self.assertNotIn("INTERNAL ERROR", self.sim.log())
