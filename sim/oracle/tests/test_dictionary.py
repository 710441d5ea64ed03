"""The data dictionary views against a scripted schema: columns, types, scopes and rights."""

import os
import tempfile

from tests import oracle_statements as st
from tests.simfixture import SimTestCase

SEED = """
create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14) not null,
                   loc char(13) unique);
create table emp (empno integer primary key, ename varchar2(10), sal number(7,2) default 0,
                  hired date default sysdate, deptno number(2) constraint fk_dept references dept
                  on delete cascade, ratio float, notes clob, photo blob,
                  constraint ck_sal check (sal >= 0));
create table "Mixed" ("Id" number(5));
create index emp_name on emp (ename desc, sal);
create view emp_v (no, name, pay) as select empno, ename, sal * 12 from emp;
comment on table emp is 'Employees';
comment on column emp.sal is 'Monthly pay';
create synonym workers for emp;
create public synonym staff for emp;
create table system.help (topic varchar2(50) not null, seq number, info varchar2(80));
create public synonym help for system.help;
grant select on emp to hr;
grant update (sal, ename) on emp to hr with grant option;
insert into dept values (10, 'ACCOUNTING', 'NEW YORK');
insert into emp (empno, ename, sal, deptno) values (7839, 'KING', 5000, 10);
"""
USERS = [{"name": "SCOTT", "password": "TIGER"}, {"name": "HR", "password": "Secret8!"},
         {"name": "SYSTEM", "password": "MANAGER"}]
LOGONS = {"SCOTT": b"tiger", "HR": b"Secret8!", "SYSTEM": b"manager"}
TEXT = (1, 4000, 31, 1)


class DictionaryCase(SimTestCase):
    config = {}

    def start_seeded(self, seed=SEED):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        path = os.path.join(self.tmp.name, "seed.sql")
        with open(path, "w") as f:
            f.write(seed)
        self.sim = self.start(dict({"users": USERS}, **self.config), args=["--seed", path])
        return self.sim

    def session(self, user="SCOTT"):
        c = st.StatementClient(self.sim.port)
        self.addCleanup(c.close)
        return c.logged_on(self.sim.port, user.encode(), LOGONS[user])

    def run_sql(self, c, text):
        """Execute a statement; returns the error number (0 on success)."""
        cur = c.open_cursor()
        reply = c.execute(cur, text)
        c.close_cursor(cur)
        return reply.error

    def rows(self, c, text):
        """All rows of a query as text (None for NULL); fails on an error."""
        cur = c.open_cursor()
        reply = c.execute(cur, text)
        self.assertEqual(reply.error, 0, (text, reply.text))
        width = len(c.describe(cur))
        out = []
        while True:
            got = c.fetch(cur, [TEXT] * width, 100)
            out += [tuple(None if ind == -1 else v.decode("latin-1") for v, ind in r) for r in got.rows]
            if got.error:
                self.assertEqual(got.error, 1403)
                break
        c.close_cursor(cur)
        return out

    def names(self, c, view):
        return [col[0] for col in c.describe(text=("select * from " + view).encode())]


class ViewTest(DictionaryCase):
    def test_objects_tables_views_and_columns(self):
        self.start_seeded()
        c = self.session()
        self.assertEqual(self.rows(c, "select object_name, object_type, status from all_objects "
                                      "where owner = 'SCOTT' order by 1, 2"), [
            ("DEPT", "TABLE", "VALID"), ("EMP", "TABLE", "VALID"), ("EMP_NAME", "INDEX", "VALID"),
            ("EMP_V", "VIEW", "VALID"), ("Mixed", "TABLE", "VALID"), ("PK_DEPT", "INDEX", "VALID"),
            ("SYS_C000002", "INDEX", "VALID"), ("SYS_C000003", "INDEX", "VALID"),
            ("WORKERS", "SYNONYM", "VALID")])
        # The table's object number is the one of its ROWIDs and of an INSERT's row address.
        cur = c.open_cursor()
        reply = c.execute(cur, "insert into emp (empno) values (1)")
        (oid,), = self.rows(c, "select object_id from user_objects where object_name = 'EMP'")
        self.assertEqual(int(oid), reply.record[0])
        self.assertEqual(self.rows(c, "select owner, table_name, tablespace_name from all_tables "
                                      "where owner <> 'SYS' order by 2"),
                         [("SCOTT", "DEPT", "USERS"), ("SCOTT", "EMP", "USERS"),
                          ("SCOTT", "Mixed", "USERS")])            # SYSTEM.HELP is not visible
        self.assertEqual(self.rows(c, "select view_name, text_length, text from user_views"),
                         [("EMP_V", "38", "select empno, ename, sal * 12 from emp")])
        self.assertEqual(self.rows(c, "select column_name, data_type, data_length, data_precision, "
                                      "data_scale, nullable, column_id, data_default "
                                      "from all_tab_columns where table_name = 'EMP' order by column_id"), [
            ("EMPNO", "NUMBER", "22", None, "0", "N", "1", None),
            ("ENAME", "VARCHAR2", "10", None, None, "Y", "2", None),
            ("SAL", "NUMBER", "22", "7", "2", "Y", "3", "0"),
            ("HIRED", "DATE", "7", None, None, "Y", "4", "SYSDATE"),
            ("DEPTNO", "NUMBER", "22", "2", "0", "Y", "5", None),
            ("RATIO", "FLOAT", "22", "126", None, "Y", "6", None),
            ("NOTES", "CLOB", "4000", None, None, "Y", "7", None),
            ("PHOTO", "BLOB", "4000", None, None, "Y", "8", None)])
        self.assertEqual(self.rows(c, "select table_name, column_name, data_type, data_length, "
                                      "data_precision, data_scale, character_set_name "
                                      "from user_tab_columns where table_name in ('EMP_V', 'DEPT') "
                                      "order by 1, column_id"), [
            ("DEPT", "DEPTNO", "NUMBER", "22", "2", "0", None),
            ("DEPT", "DNAME", "VARCHAR2", "14", None, None, "CHAR_CS"),
            ("DEPT", "LOC", "CHAR", "13", None, None, "CHAR_CS"),
            ("EMP_V", "NO", "NUMBER", "22", None, "0", None),
            ("EMP_V", "NAME", "VARCHAR2", "10", None, None, "CHAR_CS"),
            ("EMP_V", "PAY", "NUMBER", "22", None, None, None)])
        self.assertEqual(self.rows(c, "select table_name, table_type, comments from user_tab_comments "
                                      "order by 1"),
                         [("DEPT", "TABLE", None), ("EMP", "TABLE", "Employees"), ("EMP_V", "VIEW", None),
                          ("Mixed", "TABLE", None)])
        self.assertEqual(self.rows(c, "select table_name, column_name, comments from all_col_comments "
                                      "where owner = 'SCOTT' and comments is not null"),
                         [("EMP", "SAL", "Monthly pay")])
        self.assertEqual(self.rows(c, "select table_name, table_type from user_catalog order by 1"),
                         [("DEPT", "TABLE"), ("EMP", "TABLE"), ("EMP_V", "VIEW"), ("Mixed", "TABLE"),
                          ("WORKERS", "SYNONYM")])
        # DUAL and the dictionary are SYS's; their public synonyms make them visible.
        self.assertEqual(self.rows(c, "select owner, object_type from all_objects where object_name = "
                                      "'ALL_TABLES' order by 1"), [("PUBLIC", "SYNONYM"), ("SYS", "VIEW")])
        self.assertEqual(self.rows(c, "select owner, table_name from all_tables where owner = 'SYS'"),
                         [("SYS", "DUAL")])

    def test_column_names_and_types(self):
        self.start_seeded()
        c = self.session("SYSTEM")
        # Oracle's columns, in order (from Oracle's reference of its dictionary views).
        expected = {
            "all_objects": ["OWNER", "OBJECT_NAME", "SUBOBJECT_NAME", "OBJECT_ID", "DATA_OBJECT_ID",
                            "OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "TIMESTAMP", "STATUS",
                            "TEMPORARY", "GENERATED", "SECONDARY"],
            "user_objects": ["OBJECT_NAME", "SUBOBJECT_NAME", "OBJECT_ID", "DATA_OBJECT_ID",
                             "OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "TIMESTAMP", "STATUS",
                             "TEMPORARY", "GENERATED", "SECONDARY"],
            "all_synonyms": ["OWNER", "SYNONYM_NAME", "TABLE_OWNER", "TABLE_NAME", "DB_LINK"],
            "user_synonyms": ["SYNONYM_NAME", "TABLE_OWNER", "TABLE_NAME", "DB_LINK"],
            "all_catalog": ["OWNER", "TABLE_NAME", "TABLE_TYPE"],
            "all_tab_comments": ["OWNER", "TABLE_NAME", "TABLE_TYPE", "COMMENTS"],
            "all_col_comments": ["OWNER", "TABLE_NAME", "COLUMN_NAME", "COMMENTS"],
            "all_cons_columns": ["OWNER", "CONSTRAINT_NAME", "TABLE_NAME", "COLUMN_NAME", "POSITION"],
            "user_cons_columns": ["OWNER", "CONSTRAINT_NAME", "TABLE_NAME", "COLUMN_NAME", "POSITION"],
            "all_ind_columns": ["INDEX_OWNER", "INDEX_NAME", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME",
                                "COLUMN_POSITION", "COLUMN_LENGTH", "DESCEND"],
            "user_ind_columns": ["INDEX_NAME", "TABLE_NAME", "COLUMN_NAME", "COLUMN_POSITION",
                                 "COLUMN_LENGTH", "DESCEND"],
            "all_tab_privs": ["GRANTOR", "GRANTEE", "TABLE_SCHEMA", "TABLE_NAME", "PRIVILEGE",
                              "GRANTABLE"],
            "dba_tab_privs": ["GRANTEE", "OWNER", "TABLE_NAME", "GRANTOR", "PRIVILEGE", "GRANTABLE"],
            "user_tab_privs": ["GRANTEE", "OWNER", "TABLE_NAME", "GRANTOR", "PRIVILEGE", "GRANTABLE"],
            "all_col_privs": ["GRANTOR", "GRANTEE", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME",
                              "PRIVILEGE", "GRANTABLE"],
            "dba_col_privs": ["GRANTEE", "OWNER", "TABLE_NAME", "COLUMN_NAME", "GRANTOR", "PRIVILEGE",
                              "GRANTABLE"],
            "all_arguments": ["OWNER", "OBJECT_NAME", "PACKAGE_NAME", "OBJECT_ID", "OVERLOAD",
                              "ARGUMENT_NAME", "POSITION", "SEQUENCE", "DATA_LEVEL", "DATA_TYPE",
                              "DEFAULT_VALUE", "DEFAULT_LENGTH", "IN_OUT", "DATA_LENGTH",
                              "DATA_PRECISION", "DATA_SCALE", "RADIX", "CHARACTER_SET_NAME",
                              "TYPE_OWNER", "TYPE_NAME", "TYPE_SUBNAME", "TYPE_LINK", "PLS_TYPE"],
            "all_users": ["USERNAME", "USER_ID", "CREATED"],
            "dba_sys_privs": ["GRANTEE", "PRIVILEGE", "ADMIN_OPTION"],
            "user_sys_privs": ["USERNAME", "PRIVILEGE", "ADMIN_OPTION"],
            "dba_role_privs": ["GRANTEE", "GRANTED_ROLE", "ADMIN_OPTION", "DEFAULT_ROLE"],
            "user_role_privs": ["USERNAME", "GRANTED_ROLE", "ADMIN_OPTION", "DEFAULT_ROLE", "OS_GRANTED"],
            "all_db_links": ["OWNER", "DB_LINK", "USERNAME", "HOST", "CREATED"],
        }
        for view, columns in expected.items():
            with self.subTest(view=view):
                self.assertEqual(self.names(c, view), columns)
        prefixes = {
            "all_tab_columns": ["OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "DATA_TYPE_MOD",
                                "DATA_TYPE_OWNER", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE",
                                "NULLABLE", "COLUMN_ID", "DEFAULT_LENGTH", "DATA_DEFAULT"],
            "all_constraints": ["OWNER", "CONSTRAINT_NAME", "CONSTRAINT_TYPE", "TABLE_NAME",
                                "SEARCH_CONDITION", "R_OWNER", "R_CONSTRAINT_NAME", "DELETE_RULE",
                                "STATUS"],
            "all_indexes": ["OWNER", "INDEX_NAME", "INDEX_TYPE", "TABLE_OWNER", "TABLE_NAME",
                            "TABLE_TYPE", "UNIQUENESS"],
            "all_tables": ["OWNER", "TABLE_NAME", "TABLESPACE_NAME", "CLUSTER_NAME", "IOT_NAME"],
            "all_views": ["OWNER", "VIEW_NAME", "TEXT_LENGTH", "TEXT"],
        }
        for view, columns in prefixes.items():
            with self.subTest(view=view):
                self.assertEqual(self.names(c, view)[:len(columns)], columns)
        # Types as describe reports them: (name, type, length, precision, scale).
        described = {col[0]: col[1:5] for col in c.describe(text=b"select * from dba_tab_columns")}
        self.assertEqual(described["OWNER"], (1, 30, 0, 0))
        self.assertEqual(described["DATA_LENGTH"], (2, 22, 0, -127))
        self.assertEqual(described["DATA_DEFAULT"][0], 8)                   # LONG
        self.assertEqual(described["LAST_ANALYZED"][:2], (12, 7))           # DATE
        self.assertEqual(described["LOW_VALUE"][:2], (23, 32))              # RAW(32)
        described = {col[0]: col[1:3] for col in c.describe(text=b"select * from all_arguments")}
        self.assertEqual((described["OVERLOAD"], described["DEFAULT_VALUE"][0]), ((1, 40), 8))

    def test_every_view_in_its_three_scopes(self):
        self.start_seeded()
        scott, dba = self.session(), self.session("SYSTEM")
        families = ["OBJECTS", "TABLES", "VIEWS", "TAB_COLUMNS", "TAB_COMMENTS", "COL_COMMENTS", "CATALOG",
                    "SYNONYMS", "CONSTRAINTS", "CONS_COLUMNS", "INDEXES", "IND_COLUMNS", "TAB_PRIVS",
                    "COL_PRIVS", "ARGUMENTS"]
        keeps_owner = {"CONSTRAINTS", "CONS_COLUMNS"}            # Oracle's USER_ forms with OWNER
        own_columns = {"IND_COLUMNS", "TAB_PRIVS", "COL_PRIVS"}  # checked by name elsewhere
        for family in families:
            with self.subTest(family=family):
                names = {scope: self.names(dba, "%s_%s" % (scope, family))
                         for scope in ("DBA", "ALL", "USER")}
                if family not in own_columns:
                    self.assertEqual(names["DBA"], names["ALL"])
                    self.assertEqual(names["USER"], [n for n in names["ALL"]
                                                     if n != "OWNER" or family in keeps_owner])
                counts = {}
                for user, c in (("SCOTT", scott), ("SYSTEM", dba)):
                    for scope in ("ALL", "USER"):
                        (n,), = self.rows(c, "select count(*) from %s_%s" % (scope, family))
                        counts[user, scope] = int(n)
                (n,), = self.rows(dba, "select count(*) from dba_%s" % family)
                # What SCOTT owns is a part of what SCOTT sees; the DBA sees everything.
                self.assertLessEqual(counts["SCOTT", "USER"], counts["SCOTT", "ALL"])
                self.assertLessEqual(counts["SCOTT", "ALL"], int(n))
                self.assertEqual(counts["SYSTEM", "ALL"], int(n))
                if family not in ("TAB_PRIVS", "COL_PRIVS", "ARGUMENTS"):
                    self.assertGreater(counts["SCOTT", "USER"], 0)

    def test_constraints_indexes_and_synonyms(self):
        self.start_seeded()
        c = self.session()
        self.assertEqual(self.rows(c, "select constraint_name, constraint_type, table_name, "
                                      "search_condition, r_owner, r_constraint_name, delete_rule, generated "
                                      "from user_constraints order by 1"), [
            ("CK_SAL", "C", "EMP", "sal >= 0", None, None, None, "USER NAME"),
            ("FK_DEPT", "R", "EMP", None, "SCOTT", "PK_DEPT", "CASCADE", "USER NAME"),
            ("PK_DEPT", "P", "DEPT", None, None, None, None, "USER NAME"),
            ("SYS_C000001", "C", "DEPT", '"DNAME" IS NOT NULL', None, None, None, "GENERATED NAME"),
            ("SYS_C000002", "U", "DEPT", None, None, None, None, "GENERATED NAME"),
            ("SYS_C000003", "P", "EMP", None, None, None, None, "GENERATED NAME")])
        self.assertEqual(self.rows(c, "select constraint_name, table_name, column_name, position "
                                      "from all_cons_columns where owner = 'SCOTT' order by 1"), [
            ("CK_SAL", "EMP", "SAL", None), ("FK_DEPT", "EMP", "DEPTNO", "1"),
            ("PK_DEPT", "DEPT", "DEPTNO", "1"), ("SYS_C000001", "DEPT", "DNAME", None),
            ("SYS_C000002", "DEPT", "LOC", "1"), ("SYS_C000003", "EMP", "EMPNO", "1")])
        self.assertEqual(self.rows(c, "select owner, index_name, index_type, table_owner, table_name, "
                                      "uniqueness from all_indexes where table_owner = 'SCOTT' order by 2"), [
            ("SCOTT", "EMP_NAME", "NORMAL", "SCOTT", "EMP", "NONUNIQUE"),
            ("SCOTT", "PK_DEPT", "NORMAL", "SCOTT", "DEPT", "UNIQUE"),
            ("SCOTT", "SYS_C000002", "NORMAL", "SCOTT", "DEPT", "UNIQUE"),
            ("SCOTT", "SYS_C000003", "NORMAL", "SCOTT", "EMP", "UNIQUE")])
        self.assertEqual(self.rows(c, "select index_name, column_name, column_position, column_length, "
                                      "descend from user_ind_columns order by 1, 3"), [
            ("EMP_NAME", "ENAME", "1", "10", "DESC"), ("EMP_NAME", "SAL", "2", "22", "ASC"),
            ("PK_DEPT", "DEPTNO", "1", "22", "ASC"), ("SYS_C000002", "LOC", "1", "13", "ASC"),
            ("SYS_C000003", "EMPNO", "1", "22", "ASC")])
        self.assertEqual(self.rows(c, "select owner, synonym_name, table_owner, table_name, db_link "
                                      "from all_synonyms where synonym_name in ('WORKERS', 'STAFF', "
                                      "'HELP', 'DUAL') order by 2"), [
            ("PUBLIC", "DUAL", "SYS", "DUAL", None), ("PUBLIC", "HELP", "SYSTEM", "HELP", None),
            ("PUBLIC", "STAFF", "SCOTT", "EMP", None), ("SCOTT", "WORKERS", "SCOTT", "EMP", None)])
        self.assertEqual(self.rows(c, "select * from user_synonyms"), [("WORKERS", "SCOTT", "EMP", None)])
        self.assertEqual(self.rows(c, "select distinct db_link from sys.all_db_links where owner in"
                                      "('PUBLIC',user) union select '' from dual"), [(None,)])

    def test_grants_by_scope(self):
        self.start_seeded()
        hr = self.session("HR")
        self.assertEqual(self.rows(hr, "select grantor, grantee, table_schema, table_name, privilege, "
                                       "grantable from all_tab_privs"),
                         [("SYSTEM", "HR", "SCOTT", "EMP", "SELECT", "NO")])
        self.assertEqual(self.rows(hr, "select table_schema, table_name, column_name, privilege, grantable "
                                       "from all_col_privs order by 3"),
                         [("SCOTT", "EMP", "ENAME", "UPDATE", "YES"),
                          ("SCOTT", "EMP", "SAL", "UPDATE", "YES")])
        self.assertEqual(self.rows(hr, "select owner, table_name from user_tab_privs"), [("SCOTT", "EMP")])
        # HR sees the table granted to it, and the constraints and indexes on it, nothing else of SCOTT.
        self.assertEqual(self.rows(hr, "select owner, table_name from all_tables where owner <> 'SYS'"),
                         [("SCOTT", "EMP")])
        self.assertEqual(self.rows(hr, "select index_name from all_indexes where table_owner = 'SCOTT' "
                                       "order by 1"), [("EMP_NAME",), ("SYS_C000003",)])
        self.assertEqual(self.rows(hr, "select synonym_name from all_synonyms where table_owner = 'SCOTT' "
                                       "order by 1"), [("STAFF",), ("WORKERS",)])
        self.assertEqual(self.rows(hr, "select count(*) from user_objects"), [("0",)])
        dba = self.session("SYSTEM")
        self.assertEqual(self.rows(dba, "select grantee, owner, table_name, grantor, privilege from "
                                        "dba_tab_privs"), [("HR", "SCOTT", "EMP", "SYSTEM", "SELECT")])
        self.assertEqual(self.rows(dba, "select owner, object_type from dba_objects where object_name = "
                                        "'HELP' order by 1"), [("PUBLIC", "SYNONYM"), ("SYSTEM", "TABLE")])
        self.assertEqual(self.rows(dba, "select grantee, granted_role, admin_option from dba_role_privs "
                                        "order by 1"), [("SYS", "DBA", "YES"), ("SYSTEM", "DBA", "YES")])
        self.assertEqual(self.run_sql(dba, "grant select any table, exp_full_database to hr with admin "
                                           "option"), 0)
        self.assertEqual(self.rows(dba, "select * from dba_sys_privs"), [("HR", "SELECT ANY TABLE", "YES")])
        self.assertEqual(self.rows(hr, "select * from user_role_privs"),
                         [("HR", "EXP_FULL_DATABASE", "YES", "YES", "NO")])
        self.assertEqual(self.rows(hr, "select owner, table_name from all_tables where owner <> 'SYS' "
                                       "order by 2"),
                         [("SCOTT", "DEPT"), ("SCOTT", "EMP"), ("SYSTEM", "HELP"), ("SCOTT", "Mixed")])

    def test_permission_switch_on_dba_views(self):
        self.start_seeded()
        scott, dba = self.session(), self.session("SYSTEM")
        probe = "select 1 from sys.dba_catalog"
        cur = scott.open_cursor()
        self.assertEqual(scott.execute(cur, probe, mode=16).error, 942)          # describe-only probe
        self.assertEqual(scott.describe(text=b"select * from dba_objects")[0], 942)
        self.assertEqual(self.run_sql(scott, "select count(*) from dba_objects"), 942)
        self.assertEqual(dba.execute(dba.open_cursor(), probe, mode=16).error, 0)
        for grant, error in (("grant select_catalog_role to scott", 0),
                             ("revoke select_catalog_role from scott", 942),
                             ("grant dba to scott", 0), ("revoke dba from scott", 942)):
            with self.subTest(grant=grant):
                self.assertEqual(self.run_sql(dba, grant), 0)
                self.assertEqual(self.run_sql(scott, probe), error)
        self.assertEqual(self.run_sql(dba, "revoke select_catalog_role from scott"), 1951)
        self.assertEqual(self.run_sql(dba, "revoke dba from system"), 0)
        self.assertEqual(self.run_sql(dba, probe), 942)
        self.assertEqual(self.run_sql(dba, "grant dba to system"), 1031)          # no DBA left


class RightsTest(DictionaryCase):
    def test_name_resolution_and_rights(self):
        self.start_seeded()
        sessions = {u: self.session(u) for u in ("SCOTT", "HR", "SYSTEM")}
        cases = [
            ("SCOTT", "select ename from emp", 0),
            ("SCOTT", 'select ename from "SCOTT"."EMP"', 0),
            ("SCOTT", "select ename from workers w where w.empno = 7839", 0),
            ("SCOTT", 'select "Id" from "Mixed"', 0),
            ("SCOTT", "select * from mixed", 942),
            ("SCOTT", "select * from help", 942),               # public synonym of an invisible table
            ("SCOTT", "select * from system.help", 942),
            ("SCOTT", "select * from emp@remote", 2019),
            ("HR", "select * from emp", 942),                   # no EMP in HR's schema
            ("HR", "select ename from scott.emp", 0),
            ("HR", "select staff.ename from staff", 0),
            ("HR", "select ename from scott.workers", 0),
            ("HR", "select * from scott.dept", 942),
            ("HR", "insert into scott.emp (empno) values (1)", 1031),
            ("HR", "update scott.emp e set sal = 1 where e.empno = 7839", 0),   # column privilege
            ("HR", "delete from staff", 1031),
            ("HR", "create table emp (a number)", 955),         # one name space for all schemas
            ("HR", "create table scott.x (a number)", 1031),
            ("HR", "drop table scott.emp", 1031),
            ("HR", "grant select on scott.emp to scott", 1031),
            ("SCOTT", "drop table system.help", 942),
            ("SCOTT", "grant select on system.help to hr", 942),
            ("SCOTT", "create public synonym x for emp", 1031),
            ("SCOTT", "grant select any table to hr", 1031),
            ("SCOTT", "grant select on emp to nobody", 1917),
            ("SCOTT", "create table nobody.t (a number)", 1918),
            ("SCOTT", "delete from all_tables", 1031),
            ("SYSTEM", "select count(*) from scott.emp", 0),
            ("SYSTEM", "select * from help", 0),
            ("SCOTT", "create synonym loop1 for loop2", 0),
            ("SCOTT", "create synonym loop2 for loop1", 0),
            ("SCOTT", "select * from loop1", 1775),
            ("SCOTT", "create synonym gone for nothing", 0),
            ("SCOTT", "select * from gone", 980),
            ("SCOTT", "create synonym gone for dept", 955),
            ("SCOTT", "create or replace synonym gone for dept", 0),
            ("SCOTT", "select count(*) from gone", 0),
        ]
        for user, text, error in cases:
            with self.subTest(user=user, text=text):
                self.assertEqual(self.run_sql(sessions[user], text), error)
        self.assertEqual(self.rows(sessions["SCOTT"], "select sal from emp where empno = 7839"), [("1",)])

    def test_current_schema_and_ddl_keep_the_catalog(self):
        self.start_seeded()
        c, dba = self.session(), self.session("SYSTEM")
        self.assertEqual(self.run_sql(dba, "alter session set current_schema = scott"), 0)
        self.assertEqual(self.rows(dba, "select count(*) from emp"), [("1",)])
        self.assertEqual(self.run_sql(dba, "create table notes (id number(3) primary key)"), 0)
        self.assertEqual(self.rows(c, "select owner from all_tables where table_name = 'NOTES'"),
                         [("SCOTT",)])
        self.assertEqual(self.run_sql(dba, "alter session set current_schema = nobody"), 1435)
        steps = [
            "alter table notes add (body varchar2(5) not null, at date)",
            "alter table notes add flag char(1)",
            "comment on column notes.body is 'Text'",
            "grant select on notes to hr",
            "create index notes_at on notes (at)",
            "create or replace view notes_v as select id from notes",
            "create or replace view notes_v as select id, body from notes",
        ]
        for text in steps:
            with self.subTest(text=text):
                self.assertEqual(self.run_sql(c, text), 0)
        self.assertEqual(self.rows(c, "select column_name, data_type, data_length, nullable from "
                                      "user_tab_columns where table_name = 'NOTES' order by column_id"),
                         [("ID", "NUMBER", "22", "N"), ("BODY", "VARCHAR2", "5", "N"),
                          ("AT", "DATE", "7", "Y"), ("FLAG", "CHAR", "1", "Y")])
        self.assertEqual(self.run_sql(c, "insert into notes (id, body) values (1, 'toolong')"), 1401)
        self.assertEqual(self.rows(c, "select text from user_views where view_name = 'NOTES_V'"),
                         [("select id, body from notes",)])
        self.assertEqual(self.run_sql(c, "drop index sys_c000005"), 2429)      # the primary key's
        self.assertEqual(self.run_sql(c, "drop index nothing"), 1418)
        self.assertEqual(self.run_sql(c, "alter table notes add constraint u unique (body)"), 900)
        self.assertEqual(self.run_sql(c, "drop view notes_v"), 0)
        self.assertEqual(self.run_sql(c, "drop table notes cascade constraints"), 0)
        for view in ("user_objects where object_name like 'NOTES%'", "user_constraints where "
                     "table_name = 'NOTES'", "user_indexes where table_name = 'NOTES'",
                     "all_col_comments where table_name = 'NOTES'", "user_tab_privs where "
                     "table_name = 'NOTES'", "user_ind_columns where table_name = 'NOTES'"):
            with self.subTest(view=view):
                self.assertEqual(self.rows(c, "select count(*) from " + view), [("0",)])
        self.assertEqual(self.run_sql(c, "drop synonym workers"), 0)
        self.assertEqual(self.run_sql(c, "drop synonym workers"), 1434)
        self.assertEqual(self.run_sql(dba, "drop public synonym staff"), 0)
        self.assertEqual(self.run_sql(dba, "drop public synonym dual"), 1031)
        self.assertEqual(self.run_sql(c, "revoke select on emp from hr"), 1927)   # SYSTEM granted it
        self.assertEqual(self.run_sql(dba, "revoke select on scott.emp from hr"), 0)
        hr = self.session("HR")
        self.assertEqual(self.run_sql(hr, "select * from scott.emp"), 1031)    # UPDATE is left
        self.assertEqual(self.run_sql(c, "revoke update on emp from hr"), 1927)
        self.assertEqual(self.run_sql(dba, "revoke update on scott.emp from hr"), 0)
        self.assertEqual(self.run_sql(hr, "select * from scott.emp"), 942)
