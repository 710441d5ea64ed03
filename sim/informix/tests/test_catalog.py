"""The system catalog: DDL reflected in its tables, constraints enforced, and the driver's catalog queries."""

from tests.sqlfixture import LocalDb, LocalDbCase
import sqldb  # noqa: E402  (on the path through the fixture)

FIXTURE = [
    "create table customer (id serial primary key, name varchar(40) not null, city char(20) default 'Paris',"
    " born date default today, score decimal(8,2) default -1.5, note varchar(10) default user)",
    "create table orders (ono integer, cid integer references customer (id) on delete cascade,"
    " total money(10,2) check (total >= 0) constraint c_total, primary key (ono) constraint pk_orders)",
    "create unique cluster index ix_name on customer (name desc, city)",
    "create synonym cust for customer",
    "create view big (cid, total) as select cid, total from orders where total > 100",
    "create procedure addone(a int, b char(10) default 'x') returning decimal(8,2); return a + 1;"
    " end procedure",
]


def table_id(db, name):
    return db.rows("select tabid from systables where tabname = '%s'" % name)[0][0]


class DdlTest(LocalDbCase):
    schema = FIXTURE

    def test_column_types_are_encoded(self):
        cases = [  # type text, coltype (0x100 NOT NULL), collength, extended_id
            ("CHAR(10)", 0, 10, 0), ("VARCHAR(20)", 13, 20, 0), ("VARCHAR(20,5)", 13, 5 * 256 + 20, 0),
            ("NCHAR(5)", 15, 5, 0), ("NVARCHAR(8)", 16, 8, 0), ("SMALLINT", 1, 2, 0),
            ("INTEGER NOT NULL", 0x102, 4, 0), ("SERIAL", 6, 4, 0), ("INT8", 17, 10, 0), ("SERIAL8", 18, 10, 0),
            ("FLOAT", 3, 8, 0), ("SMALLFLOAT", 4, 4, 0), ("DECIMAL(8,2)", 5, 0x0802, 0), ("DECIMAL(16)", 5, 4351, 0),
            ("MONEY", 8, 16 * 256 + 2, 0), ("DATE", 7, 4, 0), ("DATETIME YEAR TO SECOND", 10, 3594, 0),
            ("DATETIME YEAR TO DAY", 10, 2052, 0), ("DATETIME HOUR TO FRACTION(5)", 10, 2927, 0),
            ("INTERVAL DAY(3) TO SECOND", 14, 9 * 256 + 0x4A, 0), ("INTERVAL YEAR(9) TO MONTH", 14, 2818, 0),
            ("BYTE", 11, 56, 0), ("TEXT", 12, 56, 0), ("LVARCHAR(100)", 40, 100, 1), ("BOOLEAN", 41, 1, 5),
            ("BLOB", 41, 72, 10), ("CLOB", 41, 72, 11),
        ]
        columns = ", ".join("c%d %s" % (i, t) for i, (t, _, _, _) in enumerate(cases))
        self.db.run("create table types (%s)" % columns)
        rows = self.db.rows("select colno, coltype, collength, extended_id from syscolumns c, systables t"
                            " where c.tabid = t.tabid and tabname = 'types' order by colno")
        self.assertEqual([r[1:] for r in rows], [[c, length, x] for _, c, length, x in cases])
        (ncols,), = self.db.rows("select ncols from systables where tabname = 'types'")
        self.assertEqual(ncols, len(cases))

    def test_defaults_constraints_indexes_and_references(self):
        customer, orders = table_id(self.db, "customer"), table_id(self.db, "orders")
        self.assertEqual((customer, orders), (100, 101))
        self.assertEqual(self.db.rows("select colno, type, default from sysdefaults where tabid = %d order by 1"
                                      % customer),
                         [[3, "L", "Paris"], [4, "T", None], [5, "L", "4 -1.5"], [6, "U", None]])
        self.assertEqual(self.db.rows("select constrname, constrtype, idxname from sysconstraints"
                                      " where tabid = %d order by constrid" % orders),
                         [["r101_4", "R", " 101_4"], ["c_total", "C", None], ["pk_orders", "P", " 101_6"],
                          ["n101_7", "N", None]])
        pk, = self.db.rows("select constrid, idxname from sysconstraints where tabid = %d and constrtype = 'P'"
                           % customer)
        self.assertEqual(self.db.rows("select constrid, primary, ptabid, updrule, delrule from sysreferences"),
                         [[4, pk[0], customer, "R", "C"]])
        self.assertEqual(self.db.rows("select idxname, idxtype, clustered, part1, part2, part3 from sysindexes"
                                      " where tabid = %d order by idxname" % customer),
                         [[pk[1], "U", " ", 1, 0, 0], ["ix_name", "U", "C", -2, 3, 0]])
        self.assertEqual(self.db.rows("select checktext from syschecks"), [["total >= 0"]])
        # NOT NULL as constraints of their own, and the primary key's column NOT NULL
        self.assertEqual(self.db.rows("select constrtype from sysconstraints where tabid = %d order by constrid"
                                      % customer), [["P"], ["N"], ["N"]])
        self.assertEqual(self.db.rows("select coltype from syscolumns where tabid = %d and colno <= 2 order by colno"
                                      % customer), [[0x106], [0x10D]])

    def test_defaults_fill_missing_columns(self):
        self.db.run("insert into customer (id, name) values (0, 'ann')")
        self.db.run("insert into customer (name, city) values ('bo', 'Rome')")
        rows = self.db.rows("select id, name, city, born = today, score, note from customer order by id")
        self.assertEqual(rows, [[1, "ann", "Paris", 1, -1.5, "tester"], [2, "bo", "Rome", 1, -1.5, "tester"]])

    def test_constraints_are_enforced(self):
        self.db.run("insert into customer (name) values ('ann')")
        self.db.run("insert into orders values (1, 1, 10)")
        cases = [  # statement, SQLCODE, ISAM code, message parameter
            ("insert into orders values (2, 9, 10)", -691, -111, b"tester.r101_4"),
            ("insert into orders values (1, 1, 10)", -268, 0, b"tester.pk_orders"),
            ("insert into customer (name, city) values ('bo', 'Rome')", None, 0, b""),
            ("insert into customer (name, city) values ('bo', 'Rome')", -239, -100, b""),
            ("insert into customer (city) values ('x')", -391, 0, b"customer.name"),
            ("insert into orders values (3, 1, -1)", -530, 0, b"tester.c_total"),
            ("update orders set cid = 7", -691, -111, b"tester.r101_4"),
        ]
        for sql, sqlcode, isam, text in cases:
            with self.subTest(sql=sql):
                if sqlcode is None:
                    self.db.run(sql)
                    continue
                exc = self.db.error(sql)
                self.assertEqual((exc.sqlcode, exc.isam, exc.text), (sqlcode, isam, text))
        self.assertEqual(self.db.rows("select ono, cid from orders"), [[1, 1]])
        # ON DELETE CASCADE takes the orders with their customer
        self.assertEqual(self.db.run("delete from customer where id = 1").count, 1)
        self.assertEqual(self.db.rows("select count(*) from orders"), [[0]])

    def test_a_referenced_key_without_cascade_stays(self):
        db = self.db
        db.run("create table parent (k integer unique)")
        db.run("create table child (k integer, foreign key (k) references parent (k))")
        db.run("insert into parent values (1)")
        db.run("insert into child values (1)")
        exc = db.error("delete from parent")
        self.assertEqual(exc.sqlcode, -692)
        self.assertEqual(db.rows("select k from parent"), [[1]])
        self.assertEqual(db.error("create table c2 (k integer references parent)").sqlcode, -297)

    def test_views_synonyms_and_drops(self):
        db = self.db
        db.run("insert into customer (name) values ('ann')")
        db.run("insert into orders values (7, 1, 150)")
        self.assertEqual(db.rows("select * from big"), [[1, 150]])
        self.assertEqual(db.describe("select * from big"), [("cid", 2, 4), ("total", 8, 10 * 256 + 2)])
        self.assertEqual(db.rows("select name from cust"), [["ann"]])
        syn = table_id(db, "cust")
        self.assertEqual(db.rows("select tabtype from systables where tabid = %d" % syn), [["S"]])
        self.assertEqual(db.rows("select owner, tabname, btabid from syssyntable where tabid = %d" % syn),
                         [["tester", "customer", 100]])
        db.run("drop index ix_name")
        self.assertEqual(db.rows("select count(*) from sysindexes where idxname = 'ix_name'"), [[0]])
        self.assertEqual(db.error("drop index ix_name").sqlcode, -319)
        db.run("drop table customer")
        for table in ("syscolumns", "sysdefaults", "sysindexes", "sysconstraints", "systabauth"):
            with self.subTest(table=table):
                self.assertEqual(db.rows("select count(*) from %s where tabid = 100" % table), [[0]])
        self.assertEqual(db.rows("select count(*) from systables where tabname in ('customer', 'cust')"), [[0]])
        self.assertEqual(db.rows("select count(*) from sysreferences"), [[0]])
        self.assertEqual(db.rows("select constrtype from sysconstraints where tabid = 101 order by 1"),
                         [["C"], ["N"], ["P"]])
        self.assertEqual(db.error("select * from customer").sqlcode, -206)

    def test_names_in_use_and_unknown(self):
        cases = [("create table customer (a int)", -310), ("create synonym orders for customer", -310),
                 ("create index ix_name on orders (ono)", -316), ("drop table nosuch", -206),
                 ("drop view customer", -206), ("create index i2 on nosuch (a)", -206),
                 ("create procedure addone() end procedure", -673), ("drop procedure nosuch", -674)]
        for sql, sqlcode in cases:
            with self.subTest(sql=sql):
                self.assertEqual(self.db.error(sql).sqlcode, sqlcode)

    def test_ddl_in_a_rolled_back_transaction_leaves_nothing(self):
        s = self.db.session
        s.begin()
        self.db.run("create table gone (a int)")
        self.assertEqual(self.db.rows("select count(*) from systables where tabname = 'gone'"), [[1]])
        s.rollback()
        self.assertEqual(self.db.rows("select count(*) from systables where tabname = 'gone'"), [[0]])
        self.assertEqual(self.db.error("select * from gone").sqlcode, -206)


class RightsTest(LocalDbCase):
    schema = ["create table t (a int, b int)", "create procedure p() end procedure"]

    def rights(self):
        return self.db.rows("select grantee, tabauth from systabauth where tabid = 100 order by 1")

    def test_default_rights_and_grants(self):
        self.assertEqual(self.rights(), [["public", "su-idx--"]])
        self.db.run("grant select, update (b), references (a) on t to bob with grant option")
        # "s u * i d x a r": column rights show as '*'; capitals are grantable
        self.assertEqual(self.rights(), [["bob", "S-*-----"], ["public", "su-idx--"]])
        self.assertEqual(self.db.rows("select colno, colauth from syscolauth where grantee = 'bob' order by 1"),
                         [[1, "--R"], [2, "-U-"]])
        self.db.run("revoke update on t from bob")
        self.assertEqual(self.rights(), [["bob", "S-*-----"], ["public", "su-idx--"]])
        self.assertEqual(self.db.rows("select colno, colauth from syscolauth where grantee = 'bob'"), [[1, "--R"]])
        self.db.run("revoke select, references on t from bob")
        self.db.run("grant all on t to carl")
        self.db.run("revoke insert, delete on t from public")
        self.assertEqual(self.rights(), [["carl", "su-idxar"], ["public", "su---x--"]])
        self.db.run("grant connect to bob")
        self.db.run("grant execute on p to bob")
        self.assertEqual(self.db.rows("select grantee, procauth from sysprocauth order by 1"),
                         [["bob", "e"], ["public", "e"]])
        self.db.run("revoke execute on p from public")
        self.assertEqual(self.db.rows("select grantee from sysprocauth"), [["bob"]])

    def test_an_ansi_database_grants_nothing_by_default(self):
        db = LocalDb("ansi")
        self.addCleanup(db.close)
        db.run("create table t (a int)")
        db.run("create synonym s for t")
        db.run("create procedure p() end procedure")
        self.assertEqual(db.rows("select count(*) from systabauth where tabid >= 100"), [[0]])
        self.assertEqual(db.rows("select count(*) from sysprocauth"), [[0]])
        self.assertEqual(db.rows("select tabtype from systables where tabname = 's'"), [["P"]])


CATALOG = "informix"


class DriverCatalogQueryTest(LocalDbCase):
    """The texts of the driver's catalog functions, run against the fixture."""

    schema = FIXTURE + ["grant select, update (name) on customer to bob"]

    def test_tables_and_schemas(self):
        rows = self.db.rows(
            "select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('T','V','S','P')"
            " and (owner = 'tester' or tabtype = 'S' or exists (select 1 from informix.systabauth where"
            " informix.systables.tabid=informix.systabauth.tabid and grantee in ('public','tester') and tabauth"
            " matches '[Ss]*')) and tabname like 'c%'")
        self.assertEqual(rows, [["tester", "customer", "T", 100], ["tester", "cust", "S", 102]])
        systems = self.db.rows("select owner,tabname,tabtype,tabid from informix.systables where tabtype in"
                               " ('T') and tabid < 99 and tabname like 'sys%' order by tabid")
        self.assertEqual([r[1] for r in systems][:3], ["systables", "syscolumns", "sysindexes"])
        self.assertEqual(self.db.rows("select distinct owner from informix.systables order by 1"),
                         [["informix"], ["tester"]])

    def test_columns_with_their_defaults(self):
        for prefix in ("", "stores:"):
            c = prefix + "informix."
            sql = ("Select owner,tabname,colname,coltype,collength,{c}syscolumns.colno,{c}syscolumns.tabid,"
                   "{c}sysdefaults.type,{c}sysdefaults.default, {c}syscolumns.extended_id, (select source from"
                   " {c}sysxtdtypes where {c}syscolumns.extended_id = {c}sysxtdtypes.extended_id) from"
                   " {c}syscolumns,{c}systables, OUTER {c}sysdefaults where {c}syscolumns.tabid={c}systables.tabid"
                   " and {c}sysdefaults.tabid={c}systables.tabid and {c}syscolumns.colno={c}sysdefaults.colno"
                   " and {c}systables.tabname like 'customer%' and colname like '%' order by 1, 2, 6").format(c=c)
            with self.subTest(prefix=prefix):
                rows = self.db.rows(sql)
                self.assertEqual([r[2:5] + r[7:9] for r in rows], [
                    ["id", 0x106, 4, None, None], ["name", 0x10D, 40, None, None], ["city", 0, 20, "L", "Paris"],
                    ["born", 7, 4, "T", None], ["score", 5, 0x0802, "L", "4 -1.5"], ["note", 13, 10, "U", None]])
                self.assertEqual({r[9] for r in rows} | {r[10] for r in rows}, {0, None})

    def test_statistics(self):
        columns = self.db.rows(
            "Select colname,coltype,collength,colno from informix.syscolumns A, informix.systables B where"
            " (A.tabid=B.tabid) and B.tabname='cust'and B.owner='tester' union Select colname,coltype,collength,"
            "colno from informix.syscolumns A, informix.systables B, informix.syssyntable C where (A.tabid ="
            " C.btabid AND B.tabid = C.tabid) and B.tabname='cust'and B.owner='tester' ORDER BY 4")
        self.assertEqual([r[0] for r in columns], ["id", "name", "city", "born", "score", "note"])
        parts = ",".join("part%d" % i for i in range(1, 17))
        zeros = ", ".join(["0"] * 16)
        rows = self.db.rows(
            "Select b.owner,b.tabname,idxtype,idxname,clustered,%s from informix.sysindexes a,"
            " informix.systables b where (a.tabid=b.tabid) and b.tabname='customer' and b.owner='tester'"
            " union Select owner,tabname,' ','  stat_row',' ', %s from informix.systables where"
            " tabname='customer' and owner='tester' order by 4" % (parts, zeros))
        self.assertEqual([r[2:7] for r in rows], [[" ", "  stat_row", " ", 0, 0], ["U", " 100_1", " ", 1, 0],
                                                  ["U", "ix_name", "C", -2, 3]])

    def test_special_columns_primary_and_foreign_keys(self):
        self.assertEqual(self.db.describe("SELECT ROWID FROM stores:\"tester\".customer"), [("rowid", 2, 4)])
        parts = ", ".join("part%d" % i for i in range(1, 17))
        matches = " OR ".join("colno = part%d" % i for i in range(1, 17))
        rows = self.db.rows(
            "select con.owner,tabname,colname,colno,constrname, %s FROM informix.systables t, informix.syscolumns"
            " c, informix.sysindexes i, informix.sysconstraints con WHERE t.tabid = i.tabid AND t.tabid ="
            " con.tabid AND t.tabid = c.tabid AND constrtype = 'P' AND con.idxname = i.idxname AND con.owner ="
            " i.owner AND (%s) AND t.tabname = 'orders'" % (parts, matches))
        self.assertEqual([r[:6] for r in rows], [["tester", "orders", "ono", 1, "pk_orders", 1]])
        pairs = " OR ".join("(cl2.colno = i2.part%d AND cl1.colno = i1.part%d)" % (i, i) for i in range(1, 9))
        i1 = ", ".join("i1.part%d" % i for i in range(1, 9))
        rows = self.db.rows(
            "SELECT t1.owner, t1.tabname, cl1.colname, t2.owner, t2.tabname, cl2.colname, sr1.updrule,"
            " sr1.delrule, sc2.constrname, sc1.constrname, sr1.constrid, sr1.primary, cl1.colno, " + i1 +
            " FROM informix.syscolumns cl1, informix.sysindexes i1, informix.systables t1, informix.sysconstraints"
            " sc1, informix.sysreferences sr1, informix.syscolumns cl2, informix.sysindexes i2, informix.systables"
            " t2, informix.sysconstraints sc2, informix.sysreferences sr2 WHERE cl2.tabid = i2.tabid AND"
            " cl2.tabid = t2.tabid AND (" + pairs + ") AND ((i2.idxname = sc2.idxname AND sc2.constrid ="
            " sr2.constrid AND sr2.ptabid = (SELECT st2.tabid FROM informix.systables st2 WHERE st2.tabname ="
            " 'customer') ) AND cl1.tabid = i1.tabid AND cl1.tabid = t1.tabid AND (i1.idxname = sc1.idxname AND"
            " sc1.constrid = sr1.primary AND sr1.ptabid = (SELECT st1.tabid FROM informix.systables st1 WHERE"
            " st1.tabname = 'customer'))) AND sr1.constrid = sr2.constrid  ORDER BY sr1.constrid, sr1.primary,"
            " cl1.colno")
        self.assertEqual([r[:10] for r in rows],
                         [["tester", "customer", "id", "tester", "orders", "cid", "R", "C", "r101_4", "u100_1"]])

    def test_procedures_and_their_text(self):
        rows = self.db.rows(
            "Select distinct owner, procname, numargs from informix.sysprocedures, informix.sysprocauth where"
            " ( informix.sysprocedures.procid = informix.sysprocauth.procid and grantee in ('public','tester'))"
            " and procname like 'add%' order by 1, 2")
        self.assertEqual(rows, [["tester", "addone", 2]])
        rows = self.db.rows(
            "select t1.procid,procname,owner,seqno,datakey,data from informix.sysprocedures t1,"
            "informix.sysprocbody t2 where t1.procid=t2.procid and t2.datakey='T' and procname like 'addone'"
            " order by procid,seqno")
        self.assertEqual(rows, [[1, "addone", "tester", 1, "T", FIXTURE[-1]]])

    def test_privileges(self):
        rows = self.db.rows(
            "select owner,tabname,grantor,grantee,tabauth from informix.systables t, informix.systabauth ta where"
            " t.tabid = ta.tabid  and t.tabname like 'customer%' UNION select DISTINCT owner,tabname,grantor,"
            "grantee, colauth || '-----' from informix.systables t, informix.syscolauth ca where t.tabid ="
            " ca.tabid  UNION select owner, tabname, owner, owner, 'SU-ID---' from informix.systables WHERE"
            " tabid != -1 AND tabname like 'customer%' order by 4, 5")
        self.assertEqual([r[3:] for r in rows], [["bob", "-u------"], ["bob", "s-*-----"],
                                                 ["public", "su-idx--"], ["tester", "SU-ID---"]])
        rows = self.db.rows(
            "select owner,tabname,colname,grantor,grantee,tabauth from informix.systables t, informix.syscolumns"
            " c, informix.systabauth ta where t.tabid = ta.tabid AND c.tabid = t.tabid  AND t.tabname ="
            " 'customer' AND c.colname LIKE 'na%' UNION select DISTINCT owner,tabname,colname,grantor, grantee,"
            " colauth || '-----' from informix.systables t, informix.syscolumns c, informix.syscolauth ca where"
            " t.tabid = ca.tabid AND t.tabid = c.tabid AND ca.colno = c.colno  AND t.tabname = 'customer' AND"
            " c.colname LIKE 'na%' UNION select owner,tabname,colname,owner,owner,'SU-ID---' from"
            " informix.systables t, informix.syscolumns c where t.tabid = c.tabid  AND t.tabname = 'customer'"
            " AND c.colname LIKE 'na%' order by 5, 6")
        self.assertEqual([r[2:] for r in rows], [["name", "tester", "bob", "-u------"],
                                                 ["name", "tester", "bob", "s-*-----"],
                                                 ["name", "tester", "public", "su-idx--"],
                                                 ["name", "tester", "tester", "SU-ID---"]])


PARTS16 = ",".join("part%d" % i for i in range(1, 17))
PAIRS16 = " OR ".join("(cl2.colno = i2.part%d AND cl1.colno = i1.part%d)" % (i, i) for i in range(1, 17))


class DriverCatalogOwnersTest(LocalDbCase):
    """The driver's texts over two owners, every kind of default and an ANSI database."""

    schema = FIXTURE + ["create table kinds (a datetime year to second default current year to second,"
                        " b int default null, c char(18) default dbservername, h blob)"]

    def setUp(self):
        super().setUp()
        other = sqldb.SqlSession(self.db.db, b"ann", b"ol_sim", self.db.large)
        self.addCleanup(other.close)
        for sql in ("create table annt (k int primary key, v int)", "create index ix_v on annt (v desc)",
                    "grant select on annt to tester"):
            other.run(other.compile(sql.encode()), [])

    def test_statistics_without_an_owner_find_another_owners_table(self):
        rows = self.db.rows(
            "Select b.owner,b.tabname,idxtype,idxname,clustered,%s from informix.sysindexes a, informix.systables"
            " b where (a.tabid=b.tabid) and b.tabname='annt' union Select owner,tabname,' ','  stat_row',' ', %s"
            " from informix.systables where tabname='annt' union Select b.owner,b.tabname,idxtype,idxname,"
            "clustered,%s from informix.sysindexes a, informix.systables b, informix.syssyntable c where"
            " (a.tabid = c.btabid AND b.tabid = c.tabid) and b.tabname='annt'"
            % (PARTS16, ", ".join(["0"] * 16), PARTS16))
        self.assertEqual(sorted(r[:6] for r in rows), [["ann", "annt", " ", "  stat_row", " ", 0],
                                                        ["ann", "annt", "D", "ix_v", " ", -2],
                                                        ["ann", "annt", "U", " 105_8", " ", 1]])

    def test_defaults_of_every_kind_and_a_blob(self):
        rows = self.db.rows(
            "Select owner,tabname,colname,coltype,collength,informix.syscolumns.colno,informix.syscolumns.tabid,"
            "informix.sysdefaults.type,informix.sysdefaults.default, informix.syscolumns.extended_id, (select"
            " source from informix.sysxtdtypes where informix.syscolumns.extended_id ="
            " informix.sysxtdtypes.extended_id) from informix.syscolumns,informix.systables,OUTER"
            " informix.sysdefaults where informix.syscolumns.tabid=informix.systables.tabid and"
            " informix.sysdefaults.tabid=informix.systables.tabid and"
            " informix.syscolumns.colno=informix.sysdefaults.colno and informix.systables.tabname like 'kinds%'"
            " order by 1, 2, 6")
        self.assertEqual([r[2:5] + r[7:10] for r in rows],
                         [["a", 10, 3594, "C", None, 0], ["b", 2, 4, "N", None, 0], ["c", 0, 18, "S", None, 0],
                          ["h", 41, 72, None, None, 10]])

    def test_foreign_keys_by_the_foreign_key_table(self):
        rows = self.db.rows(
            "SELECT t1.owner, t1.tabname, cl1.colname, t2.owner, t2.tabname, cl2.colname, r1.updrule, r1.delrule,"
            " sc2.constrname, sc1.constrname, r1.constrid, r1.primary, cl1.colno, "
            + ", ".join("i1.part%d" % i for i in range(1, 17)) +
            " FROM informix.sysreferences r1, informix.sysconstraints c1, informix.systables t1,"
            " informix.sysconstraints sc1, informix.sysindexes i1, informix.syscolumns cl1, informix.sysreferences"
            " r2, informix.sysconstraints c2, informix.systables t2, informix.sysconstraints sc2,"
            " informix.sysindexes i2, informix.syscolumns cl2 WHERE i1.idxname = sc1.idxname AND (" + PAIRS16 +
            ") AND cl1.tabid = t1.tabid AND r1.constrid = c1.constrid AND (t1.tabid = r1.ptabid) AND"
            " (sc1.constrid = r1.constrid OR sc1.constrid = r1.primary) AND (t1.tabid = sc1.tabid) AND c1.tabid ="
            " (SELECT st1.tabid FROM informix.systables st1 WHERE st1.tabname = 'orders') AND i2.idxname ="
            " sc2.idxname AND cl2.tabid = t2.tabid AND r2.constrid = c2.constrid AND (t2.tabname = 'orders') AND"
            " (sc2.constrid = r2.constrid OR sc2.constrid = r2.primary) AND (t2.tabid = sc2.tabid) AND c2.tabid ="
            " (SELECT st2.tabid FROM informix.systables st2 WHERE st2.tabname = 'orders') AND c1.constrid ="
            " c2.constrid AND t2.owner LIKE 'tes%' ORDER BY r1.constrid, r1.primary, cl1.colno")
        self.assertEqual([r[:14] for r in rows], [["tester", "customer", "id", "tester", "orders", "cid", "R", "C",
                                                   "r101_4", "u100_1", 4, 1, 1, 1]])

    def test_grants_to_the_user_show_another_owners_table(self):
        rows = self.db.rows(
            "select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('T','V','S','P') and"
            " (owner = 'tester' or tabtype = 'S' or exists (select 1 from informix.systabauth where"
            " informix.systables.tabid=informix.systabauth.tabid and grantee in ('public','tester') and tabauth"
            " matches '[Ss]*')) and tabname like 'annt%'")
        self.assertEqual(rows, [["ann", "annt", "T", 105]])

    def test_ansi_procedures_of_the_user_without_grants(self):
        db = LocalDb("ansi")
        self.addCleanup(db.close)
        db.run(FIXTURE[-1])
        rows = db.rows(
            "Select distinct owner, procname, numargs from informix.sysprocedures, informix.sysprocauth where"
            " ( informix.sysprocedures.procid = informix.sysprocauth.procid and grantee in ('public','tester') or"
            " owner like 'tester') and owner like 'tes%' and procname like 'add%' Union Select distinct owner,"
            " procname, numargs from informix.sysprocedures where (owner like 'tester' or owner like 'tes%' and"
            " procname like 'add%') order by 1, 2")
        self.assertEqual(rows, [["tester", "addone", 2]])
