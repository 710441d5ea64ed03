"""The dictionary queries the Oracle driver sends, as it writes them, and the procedures they find."""

from tests import oracle_statements as st
from tests.test_dictionary import DictionaryCase, SEED

ROUTINES = {
    "GET_EMPS": {"args": [["P_DEPT", "in", "NUMBER"], ["C1", "out", "REF CURSOR"]],
                 "cursors": {"C1": "select empno, ename from emp where deptno = :P_DEPT order by empno"}},
    "EMP_PKG.PAY": [{"args": [["P_ID", "in", "INTEGER"]], "return_type": "NUMBER(7,2)",
                     "returns": "select sal from emp where empno = :P_ID"},
                    {"args": [["P_NAME", "in", "VARCHAR2(10)"], ["P_PAY", "in out", "NUMBER"]],
                     "out": {"P_PAY": "select sal + :P_PAY from emp where ename = :P_NAME"}}],
    "EMP_PKG.RESET": {"statements": ["update emp set sal = 0"]},
    "SYSTEM.PURGE": {"args": [["P_DAYS", "in", "BINARY_INTEGER"], ["P_DONE", "out", "BOOLEAN"]]},
}
PROCEDURE_SEED = SEED + """
create public synonym get_emps for get_emps;
create synonym pay_pkg for emp_pkg;
create synonym pay for emp_pkg.pay;
grant select any table to hr;
"""


def sorted_rows(rows):
    return sorted(rows, key=lambda r: tuple("" if v is None else v for v in r))


class TableCatalogTest(DictionaryCase):
    def test_table_catalog_queries(self):
        self.start_seeded()
        c, dba = self.session(), self.session("SYSTEM")
        cases = [
            # SQLTables: TABLE, VIEW and SYNONYM of SCOTT; SYSTEM TABLE alone; with remarks.
            (c, "select owner,table_name,table_type,NULL from sys.all_catalog where table_type in"
                "('~','TABLE','VIEW')and owner not in('SYS','SYSTEM')and owner like'SCOTT'escape'\\' "
                "union all select a.owner,a.synonym_name,'SYNONYM',NULL from sys.all_synonyms a, "
                "sys.all_tables b where a.table_owner=b.owner and a.table_name=b.table_name and "
                "a.owner not in('SYS','SYSTEM')and a.table_owner not in('SYS','SYSTEM')and a.owner "
                "like'SCOTT'escape'\\'",
             [("SCOTT", "DEPT", "TABLE", None), ("SCOTT", "EMP", "TABLE", None),
              ("SCOTT", "EMP_V", "VIEW", None), ("SCOTT", "Mixed", "TABLE", None),
              ("SCOTT", "WORKERS", "SYNONYM", None)]),
            (c, "select owner,table_name,table_type,NULL from sys.all_catalog where table_type in"
                "('~','TABLE')and owner in('SYS','SYSTEM')", [("SYS", "DUAL", "TABLE", None)]),
            (dba, "select owner,table_name,table_type,NULL from sys.dba_catalog where table_type in"
                  "('~','TABLE')and owner in('SYS','SYSTEM')",
             [("SYS", "DUAL", "TABLE", None), ("SYSTEM", "HELP", "TABLE", None)]),
            (c, "select owner,table_name,table_type,comments from sys.all_tab_comments where "
                "table_type in('~','TABLE','VIEW')and owner not in('SYS','SYSTEM')and table_name "
                "like'EMP%'escape'\\'",
             [("SCOTT", "EMP", "TABLE", "Employees"), ("SCOTT", "EMP_V", "VIEW", None)]),
            (c, "select username from sys.all_users where username<>'_NEXT_USER'",
             [("HR",), ("SCOTT",), ("SYS",), ("SYSTEM",), ("OPS$TESTER",)]),
            (dba, "select distinct owner from sys.dba_catalog", [("PUBLIC",), ("SCOTT",), ("SYS",),
                                                                 ("SYSTEM",)]),
            # SQLColumns, plain and with remarks and defaults.
            (c, "select a.owner,a.table_name,a.column_name,data_type,data_length,data_precision,"
                "data_scale,nullable,NULL,NULL,column_id from sys.all_tab_columns a where 1=1 and "
                "a.owner like'SCOTT'escape'\\'and a.table_name like'DEPT'escape'\\'order by 1,2,"
                "column_id",
             [("SCOTT", "DEPT", "DEPTNO", "NUMBER", "22", "2", "0", "N", None, None, "1"),
              ("SCOTT", "DEPT", "DNAME", "VARCHAR2", "14", None, None, "N", None, None, "2"),
              ("SCOTT", "DEPT", "LOC", "CHAR", "13", None, None, "Y", None, None, "3")]),
            (c, "select a.owner,a.table_name,a.column_name,data_type,data_length,data_precision,"
                "data_scale,nullable,comments,data_default,column_id from sys.all_tab_columns a,"
                "sys.all_col_comments b where a.owner=b.owner and a.table_name=b.table_name and "
                "a.column_name=b.column_name and a.owner like'SCOTT'escape'\\'and a.table_name "
                "like'EMP'escape'\\'and a.column_name like'%A%'escape'\\'order by 1,2,column_id",
             [("SCOTT", "EMP", "ENAME", "VARCHAR2", "10", None, None, "Y", None, None, "2"),
              ("SCOTT", "EMP", "SAL", "NUMBER", "22", "7", "2", "Y", "Monthly pay", "0", "3"),
              ("SCOTT", "EMP", "RATIO", "FLOAT", "22", "126", None, "Y", None, None, "6")]),
            # SQLStatistics, SQLPrimaryKeys, SQLForeignKeys.
            (c, "select a.table_owner,a.table_name,uniqueness,a.owner,a.index_name,3,column_position,"
                "column_name from sys.all_indexes a,sys.all_ind_columns b where a.owner=index_owner and "
                "a.index_name=b.index_name and a.table_owner=USER and a.table_name='EMP'union all "
                "select c.owner,c.table_name,NULL,NULL,NULL,0,0,NULL from sys.all_tables c where "
                "c.owner=USER and c.table_name='EMP'",
             [("SCOTT", "EMP", None, None, None, "0", "0", None),
              ("SCOTT", "EMP", "NONUNIQUE", "SCOTT", "EMP_NAME", "3", "1", "ENAME"),
              ("SCOTT", "EMP", "NONUNIQUE", "SCOTT", "EMP_NAME", "3", "2", "SAL"),
              ("SCOTT", "EMP", "UNIQUE", "SCOTT", "SYS_C000003", "3", "1", "EMPNO")]),
            (c, "select a.owner,a.table_name,b.column_name,b.position,a.constraint_name from "
                "sys.all_constraints a,sys.all_cons_columns b where a.owner=b.owner and "
                "a.constraint_name=b.constraint_name and a.constraint_type='P'and a.owner='SCOTT'and "
                "a.table_name='DEPT'", [("SCOTT", "DEPT", "DEPTNO", "1", "PK_DEPT")]),
            (c, "select a.owner,a.table_name,b.column_name,c.owner,c.table_name,d.column_name,b.position,"
                "c.delete_rule,c.constraint_name,a.constraint_name from sys.all_constraints a,"
                "sys.all_cons_columns b,sys.all_constraints c,sys.all_cons_columns d where "
                "a.owner=b.owner and a.constraint_name=b.constraint_name and c.owner=d.owner and "
                "c.constraint_name=d.constraint_name and a.constraint_type='P'and c.constraint_type='R'"
                "and a.constraint_name=c.r_constraint_name and a.owner=c.r_owner and "
                "b.position=d.position and a.owner=USER and a.table_name='DEPT'",
             [("SCOTT", "DEPT", "DEPTNO", "SCOTT", "EMP", "DEPTNO", "1", "CASCADE", "FK_DEPT",
               "PK_DEPT")]),
            (c, "select distinct db_link from sys.all_db_links where owner in('PUBLIC',user) union "
                "select '' from dual", [(None,)]),
        ]
        for session, text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(sorted_rows(self.rows(session, text)), sorted_rows(expected))
        # SQLSpecialColumns and the DBA probe are parsed and described only.
        for session, text, error in ((c, 'SELECT ROWID FROM "SCOTT"."EMP"', 0),
                                     (c, 'SELECT ROWID FROM "SCOTT"."NOPE"', 942),
                                     (c, 'SELECT ROWID FROM "EMP"@"FAR"', 2019),
                                     (c, "select 1 from sys.dba_catalog", 942),
                                     (dba, "select 1 from sys.dba_catalog", 0)):
            with self.subTest(text=text):
                cur = session.open_cursor()
                self.assertEqual(session.execute(cur, text, mode=16).error, error)
        self.assertEqual(c.describe(text=b'SELECT ROWID FROM "SCOTT"."EMP"')[0][:3], ("ROWID", 11, 18))

    def test_privilege_queries(self):
        self.start_seeded()
        dba, c = self.session("SYSTEM"), self.session()
        self.assertEqual(self.run_sql(dba, "grant select any table to hr"), 0)
        # SQLTablePrivileges with the DBA views: system privileges, the DBA role, owners, grants.
        like = " and table_name like'EMP'escape'\\' and owner like'SCOTT'escape'\\'"
        parts = ["select owner,table_name,'SYS',grantee,'%s',admin_option from sys.dba_catalog a, "
                 "sys.dba_sys_privs b where owner not in('SYS','SYSTEM') and owner = grantee and "
                 "privilege = '%s'%s UNION " % (word, test, like)
                 for word, test in (("SELECT", "EXP_FULL_DATABASE"), ("DELETE", "DELETE ANY TABLE"),
                                    ("INSERT", "INSERT ANY TABLE"), ("SELECT", "SELECT ANY TABLE"),
                                    ("UPDATE", "UPDATE ANY TABLE"))]
        parts.append("select owner,table_name,'SYS',grantee,'ALL','YES' from sys.dba_catalog a, "
                     "sys.dba_role_privs b where owner not in('SYS','SYSTEM') and granted_role = 'DBA'"
                     "%s UNION " % like)
        parts.append("select owner,table_name,'SYS',owner,'ALL','YES' from sys.dba_catalog where owner "
                     "not in('SYS','SYSTEM')%s UNION " % like)
        parts.append("select owner,table_name,grantor,grantee,privilege,grantable from sys.dba_tab_privs "
                     "where table_name like 'EMP'escape'\\' and owner like'SCOTT'escape'\\'")
        self.assertEqual(self.rows(dba, "".join(parts)), [
            ("SCOTT", "EMP", "SYS", "SCOTT", "ALL", "YES"), ("SCOTT", "EMP", "SYS", "SYS", "ALL", "YES"),
            ("SCOTT", "EMP", "SYS", "SYSTEM", "ALL", "YES"),
            ("SCOTT", "EMP", "SYSTEM", "HR", "SELECT", "NO")])
        # SQLColumnPrivileges with the ALL views, for the logon user's table.
        column = " and column_name like'S%'escape'\\'"
        text = ("select owner,table_name,column_name,'SYS',owner,'ALL','YES' from sys.all_tab_columns "
                "where owner not in('SYS','SYSTEM') and table_name ='EMP' and owner ='SCOTT'%s UNION "
                "select table_schema,table_name,column_name,grantor,grantee,privilege,grantable from "
                "sys.all_col_privs where table_name ='EMP' and table_schema ='SCOTT'%s" % (column, column))
        self.assertEqual(self.rows(c, text), [("SCOTT", "EMP", "SAL", "SYS", "SCOTT", "ALL", "YES"),
                                              ("SCOTT", "EMP", "SAL", "SYSTEM", "HR", "UPDATE", "YES")])


class ProcedureTest(DictionaryCase):
    config = {"procedures": ROUTINES}

    def test_procedure_catalog_queries(self):
        self.start_seeded(PROCEDURE_SEED)
        c = self.session()
        pred = " and %s like'SCOTT'escape'\\'"
        procedures = (
            "select a.owner, a.object_name, INSTR(a.object_type, 'PROC'), '1' from sys.all_objects a "
            "where a.object_type IN ('FUNCTION','PROCEDURE') and a.status = 'VALID'" + pred % "a.owner"
            + " union all select c.owner, c.synonym_name, INSTR(a.object_type, 'PROC'), '1' from "
            "sys.all_objects a, sys.all_synonyms c where c.table_owner = a.owner and c.table_name = "
            "a.object_name and a.object_type IN ('FUNCTION','PROCEDURE') and a.status = 'VALID'"
            + pred % "c.owner" + " union all select distinct b.owner, CONCAT(b.package_name, '.' || "
            "b.object_name), min(b.position), max(b.overload) from sys.all_arguments b where "
            "b.package_name IS NOT NULL" + pred % "b.owner" + " group by b.owner, "
            "CONCAT(b.package_name, '.' || b.object_name) union all select distinct c.owner, "
            "CONCAT(c.synonym_name, '.' || b.object_name), min(b.position), max(b.overload) from "
            "sys.all_arguments b, sys.all_synonyms c where c.table_owner = b.owner and c.table_name = "
            "b.package_name and b.package_name IS NOT NULL" + pred % "c.owner" + " group by c.owner, "
            "CONCAT(c.synonym_name, '.' || b.object_name) union all select distinct c.owner, "
            "c.synonym_name, min(b.position), max(b.overload) from sys.all_arguments b, "
            "sys.all_synonyms c where c.owner = b.owner and c.table_owner=b.package_name and "
            "c.table_name=b.object_name" + pred % "c.owner" + " group by c.owner, c.synonym_name")
        self.assertEqual(sorted_rows(self.rows(c, procedures)), [
            ("SCOTT", "EMP_PKG.PAY", "0", "2"), ("SCOTT", "EMP_PKG.RESET", "1", None),
            ("SCOTT", "GET_EMPS", "1", "1"), ("SCOTT", "PAY", "0", "2"),
            ("SCOTT", "PAY_PKG.PAY", "0", "2"), ("SCOTT", "PAY_PKG.RESET", "1", None)])
        ppred = " and %s like'SCOTT'escape'\\' and %s like'%%'escape'\\'"
        columns = (
            "select distinct a.owner,a.object_name,a.object_type from sys.all_objects a where "
            "a.object_type in('FUNCTION','PACKAGE','PROCEDURE')" + ppred % ("a.owner", "a.object_name")
            + " union all select distinct c.owner,c.synonym_name,'SYNONYM' from sys.all_objects a, "
            "sys.all_synonyms c where c.table_owner=a.owner and c.table_name=a.object_name and "
            "a.object_type in('FUNCTION','PACKAGE','PROCEDURE') and c.owner not like 'PUBLIC'"
            + ppred % ("c.owner", "c.synonym_name") + " union all select distinct c.owner,"
            "c.synonym_name,'SYNONYM' from sys.all_arguments b, sys.all_synonyms c where "
            "c.table_owner=b.package_name and c.table_name=b.object_name and c.owner not like 'PUBLIC'"
            + ppred % ("c.owner", "c.synonym_name"))
        self.assertEqual(sorted_rows(self.rows(c, columns)), [
            ("SCOTT", "EMP_PKG", "PACKAGE"), ("SCOTT", "GET_EMPS", "PROCEDURE"),
            ("SCOTT", "PAY", "SYNONYM"), ("SCOTT", "PAY_PKG", "SYNONYM")])
        # The procedure lookup: the object, a public synonym, the arguments and the members.
        found = self.rows(c, "SELECT OWNER, OBJECT_NAME, OBJECT_ID, OBJECT_TYPE FROM SYS.ALL_OBJECTS "
                             "WHERE STATUS = 'VALID' AND OBJECT_TYPE IN ('FUNCTION','PACKAGE','PROCEDURE',"
                             "'SYNONYM') AND OWNER Like 'SCOTT'escape'\\' AND OBJECT_NAME Like "
                             "'EMP_PKG'escape'\\'")
        self.assertEqual([r[:2] + r[3:] for r in found], [("SCOTT", "EMP_PKG", "PACKAGE")])
        package_id = found[0][2]
        self.assertEqual(self.rows(c, "SELECT TABLE_OWNER, TABLE_NAME FROM SYS.ALL_SYNONYMS WHERE OWNER "
                                      "Like 'PUBLIC'escape'\\' AND SYNONYM_NAME Like 'GET_EMPS'escape'\\'"),
                         [("SCOTT", "GET_EMPS")])
        where = " FROM SYS.ALL_ARGUMENTS WHERE DATA_LEVEL=0 AND OBJECT_ID=%s AND OBJECT_NAME='PAY'" % \
            package_id
        self.assertEqual(self.rows(c, "SELECT COUNT (*)" + where), [("4",)])
        self.assertEqual(self.rows(c, "SELECT OVERLOAD,POSITION,DATA_LEVEL,ARGUMENT_NAME,DATA_TYPE,"
                                      "DEFAULT_LENGTH,IN_OUT,DATA_LENGTH,DATA_PRECISION,DATA_SCALE,RADIX,"
                                      "LENGTH(ARGUMENT_NAME)" + where + " ORDER BY POSITION, OVERLOAD"), [
            ("1", "0", "0", None, "NUMBER", None, "OUT", "22", "7", "2", "10", None),
            ("1", "1", "0", "P_ID", "NUMBER", None, "IN", "22", "38", "0", "10", "4"),
            ("2", "1", "0", "P_NAME", "VARCHAR2", None, "IN", "10", None, None, None, "6"),
            ("2", "2", "0", "P_PAY", "NUMBER", None, "IN/OUT", "22", None, None, "10", "5")])
        self.assertEqual(sorted_rows(self.rows(c, "SELECT DISTINCT OBJECT_NAME FROM SYS.ALL_ARGUMENTS "
                                                  "WHERE OBJECT_ID=" + package_id)), [("PAY",), ("RESET",)])
        self.assertEqual(self.rows(c, "select object_name, package_name, overload, argument_name, position, "
                                      "sequence, data_type, in_out, pls_type from all_arguments where "
                                      "object_name in ('GET_EMPS', 'RESET') order by 1, 6"), [
            ("GET_EMPS", None, None, "P_DEPT", "1", "1", "NUMBER", "IN", "NUMBER"),
            ("GET_EMPS", None, None, "C1", "2", "2", "REF CURSOR", "OUT", None),
            ("RESET", "EMP_PKG", None, None, "1", "0", None, "IN", None)])
        # SYSTEM's routine is not SCOTT's to see; SYSTEM sees it.
        self.assertEqual(self.rows(c, "select count(*) from all_arguments where owner = 'SYSTEM'"), [("0",)])
        self.assertEqual(self.rows(self.session("SYSTEM"), "select data_type, pls_type, radix from "
                                                            "dba_arguments where object_name = 'PURGE' "
                                                            "order by position"),
                         [("BINARY_INTEGER", "BINARY_INTEGER", "10"), ("PL/SQL BOOLEAN", "BOOLEAN", None)])

    def test_calls_choose_overloads_through_names_and_rights(self):
        self.start_seeded(PROCEDURE_SEED)
        c, hr = self.session(), self.session("HR")
        cur = c.open_cursor()
        number = [(6, 22)]
        for text in ("BEGIN :RV1 := emp_pkg.pay(:V1); END;",
                     "begin :r := scott.emp_pkg.pay(p_id => :id); end;"):
            with self.subTest(text=text):
                reply, outs = c.plsql(cur, text, number + [(3, 4)], [None, 7839])
                self.assertEqual((reply.error, st.number_value(outs[0][0])), (0, "5000"))
        for text in ("BEGIN emp_pkg.pay(:V1, :V2); END;", "BEGIN pay_pkg.pay(:V1, :V2); END;"):
            with self.subTest(text=text):
                reply, outs = c.plsql(cur, text, [(1, 10)] + number, ["KING", 1])
                self.assertEqual((reply.directions, st.number_value(outs[1][0])), ([0x20, 0x30], "5001"))
        for text, detail in (("BEGIN emp_pkg.pay(:V1, :V2, :V3); END;", b"PLS-00306"),
                             ("BEGIN emp_pkg.pay(:V1); END;", b"PLS-00221"),
                             ("BEGIN emp_pkg.nothing; END;", b"PLS-00201: identifier 'EMP_PKG.NOTHING'"),
                             ("BEGIN emp_pkg; END;", b"PLS-00201"),
                             ("BEGIN system.purge(1, :V1); END;", b"PLS-00201")):
            with self.subTest(text=text):
                reply, _ = c.plsql(cur, text, [(6, 22)] * text.count(":V"), [1] * text.count(":V"))
                self.assertEqual(reply.error, 6550)
                self.assertIn(detail, reply.text)
        # HR reaches GET_EMPS through its public synonym once it may execute it; the cursor's
        # query runs with SCOTT's names (HR has no EMP of its own).
        hr_cur = hr.open_cursor()
        call = "BEGIN get_emps(:V1, :C1); END;"
        reply, _ = hr.plsql(hr_cur, call, [(6, 22), (116, 1)], [10, None])
        self.assertIn(b"PLS-00201: identifier 'GET_EMPS'", reply.text)
        self.assertEqual(self.run_sql(c, "grant execute on get_emps to hr"), 0)
        self.assertEqual(self.rows(hr, "select object_name, object_type from all_objects where owner = "
                                       "'SCOTT' and object_type = 'PROCEDURE'"), [("GET_EMPS", "PROCEDURE")])
        reply, outs = hr.plsql(hr_cur, call, [(6, 22), (116, 1)], [10, None])
        rows = hr.fetch(outs[1][0], [(3, 4), (1, 10, 31, 1)], 10)
        self.assertEqual([r[1][0] for r in rows.rows], [b"KING"])
        self.assertEqual(self.run_sql(c, "grant select on get_emps to hr"), 990)
        reply, _ = c.plsql(cur, "BEGIN emp_pkg.reset; END;")
        self.assertEqual(reply.error, 0)
        self.assertEqual(self.rows(c, "select sal from emp"), [("0",)])
