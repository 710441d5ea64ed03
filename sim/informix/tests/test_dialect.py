"""The Informix dialect on SQLite: translations checked by the rows they give, the describes, and refusals."""

import datetime
import math
import re

from tests.sqlfixture import LocalDbCase

DAY_ZERO = datetime.date(1899, 12, 31)


def day(y, m, d):
    return (datetime.date(y, m, d) - DAY_ZERO).days


SCHEMA = [
    "create table t (a integer, b char(10), c varchar(20), d date, dt datetime year to second, f float,"
    " m decimal(8,2), flag boolean)",
    "insert into t values (1, 'abc', 'Hello', '02/03/2001', '2001-02-03 04:05:06', 2.5, 12.34, 't')",
    "insert into t values (2, 'a*c', 'hello%', '12/31/1999', '1999-12-31 23:59:59', -1.0, -5, 'f')",
    "insert into t (a) values (3)",
    "create table u (a integer, x char(5))",
    "insert into u values (1, 'one')",
    "insert into u values (5, 'five')",
]


class DialectTest(LocalDbCase):
    schema = SCHEMA

    def test_translations_by_their_rows(self):
        cases = [  # Informix text, the rows (storage values: DATE day numbers, DATETIME texts)
            ("select 1::smallfloat, '12'::integer, 7::char(3), '02/03/2001'::date from t where a = 1",
             [[1.0, 12, "7", day(2001, 2, 3)]]),
            ("select cast(m as integer), cast('2.5' as float) from t where a = 1", [[12, 2.5]]),
            # MATCHES: '*', '?', classes, '^', and '\' as the default escape; case-sensitive
            ("select a from t where b matches 'a*' order by 1", [[1], [2]]),
            ("select a from t where b matches 'a\\*c'", [[2]]),
            ("select a from t where b matches '[Aa]?c' order by 1", [[1], [2]]),
            ("select a from t where b matches '[^a]*'", []),
            ("select a from t where c matches 'h*'", [[2]]),
            ("select a from t where b not matches 'a?c' order by 1", []),
            # LIKE: case-sensitive, '\' as the default escape, ESCAPE 'c'
            ("select a from t where c like 'H%'", [[1]]),
            ("select a from t where c like 'hello\\%'", [[2]]),
            ("select a from t where c like 'hello!%' escape '!'", [[2]]),
            ("select a from t where b like 'a_c' order by 1", [[1], [2]]),
            # names with database, owner (quoted or not) and three-part column names
            ("select stores:informix.systables.tabname from stores:informix.systables where tabid = 1",
             [["systables"]]),
            ('select "informix".systables.tabid from "informix".systables where tabname = \'syscolumns\'',
             [[2]]),
            ("select tabid from informix.systables where informix.systables.tabname = 'sysindexes'", [[3]]),
            # old-style OUTER: conditions naming the OUTER table join it, filters on it too
            ("select t.a, u.x from t, outer u where t.a = u.a order by 1", [[1, "one"], [2, None], [3, None]]),
            ("select t.a, u.x from t , OUTER (u ) where t.a = u.a and u.x = 'five' order by 1",
             [[1, None], [2, None], [3, None]]),
            ("select t.a, u.x, w.x from t, outer (u, outer u w) where t.a = u.a and u.a = w.a and t.a < 3"
             " order by 1", [[1, "one", "one"], [2, None, None]]),
            # DATETIME and INTERVAL literals, UNITS, date arithmetic of the escapes
            ("select a from t where dt = DATETIME (2001-02-03 04:05:06.) YEAR TO SECOND", [[1]]),
            ("select dt + INTERVAL (1 01:00:00) DAY TO SECOND from t where a = 1", [["2001-02-04 05:05:06"]]),
            ("select DATETIME (2001-02-03 04:05:06.123) YEAR TO FRACTION(5), INTERVAL (5) YEAR(2) TO YEAR,"
             " INTERVAL (1-06) YEAR TO MONTH, INTERVAL (10) SECOND(2) TO SECOND,"
             " INTERVAL (1 02:03:04.5) DAY TO FRACTION(5) from t where a = 1",
             [["2001-02-03 04:05:06.12300", 60, 18, 10 * 100000, ((86400 + 7384) * 10 + 5) * 10000]]),
            ("select DATE(dt) + 5 UNITS DAY, DATE(dt) + 1 UNITS MONTH, DATE(dt) + 1 UNITS YEAR from t where a = 1",
             [["2001-02-08", "2001-03-03", "2002-02-03"]]),
            ("select TRUNC((DATE('03/05/2001')-DATE(d))/30), TRUNC((DATE('03/05/2002')-DATE(d))/365)"
             " from t where a = 1", [[1, 1]]),
            ("select dt - DATETIME (2001-02-01 04:05:06) YEAR TO SECOND from t where a = 1",
             [[2 * 86400 * 100000]]),
            ("select d + 1, d - DATE('02/01/2001') from t where a = 1", [[day(2001, 2, 4), 2]]),
            ("select WEEKDAY(d), (WEEKDAY(d)+1), DAY(d), MONTH(d), YEAR(d), DAY(dt) from t where a = 1",
             [[6, 7, 3, 2, 2001, 3]]),
            ("select MDY(2, 3, 2001) from t where a = 1", [[day(2001, 2, 3)]]),
            # functions of the native escapes
            ("select TRUNC(f), LOGN(1), LOG10(100), POW(2, 10), MOD(7, 3), ROUND(m, 1), SQRT(16), ABS(m),"
             " EXP(0), ACOS(1), ASIN(0), ATAN(0), ATAN2(0, 1), COS(0), SIN(0), TAN(0) from t where a = 2",
             [[-1, 0.0, 2.0, 1024.0, 1, -5.0, 4.0, 5, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0]]),
            ("select LENGTH(b), LENGTH('ab  '), LENGTH(c) from t where a = 1", [[3, 2, 5]]),
            ("select TRIM(LEADING FROM '  x '), TRIM(TRAILING FROM '  x '), TRIM(BOTH 'x' FROM 'xxaxx')"
             " from t where a = 1", [["x ", "  x", "a"]]),
            ("select USER, 'stores', ((b)||(c)), NVL(b, 'none') from t where a in (1, 3) order by a",
             [["tester", "stores", "abcHello", "abc"], ["tester", "stores", None, "none"]]),
            # texts meet DATE, BOOLEAN and numbers
            ("select a from t where d = '02/03/2001'", [[1]]),
            ("select a from t where d < '01/01/2000'", [[2]]),
            ("select a from t where d in ('02/03/2001', '12/31/1999') order by 1", [[1], [2]]),
            ("select a from t where d between '01/01/2000' and '12/31/2001'", [[1]]),
            ("select a from t where flag = 'T'", [[1]]),
            ("select a from t where flag = 'f'", [[2]]),
            ("select a from t where a = '2'", [[2]]),
            ("select a from t where b = 'abc       '", [[1]]),
            # FOR UPDATE, ROWID, division, ORDER BY names, UNIQUE, ANY, CASE, IS NULL
            ("select a from t where a = 1 for update", [[1]]),
            ("select rowid from t where rowid = '2'", [[2]]),
            ("SELECT a ,ROWID FROM t WHERE a < 3 ORDER BY a DESC", [[2, 2], [1, 1]]),
            ("select 7/2, a/2 from t where a = 1", [[3.5, 0.5]]),
            ("select a k from t order by k desc", [[3], [2], [1]]),
            ("select unique b from u, t where t.a < 3 order by 1", [["a*c"], ["abc"]]),
            ("select a from t where a = any (select a from u)", [[1]]),
            ("select a from t where a <> all (select a from u) order by 1", [[2], [3]]),
            ("select case when a = 1 then 'one' else 'other' end, case a when 2 then 'two' end from t"
             " where a < 3 order by a", [["one", None], ["other", "two"]]),
            ("select a from t where b is null", [[3]]),
            ("select (select max(x) from u where u.a = t.a) from t where a = 1", [["one"]]),
            ("select count(*), count(b), max(a), sum(m) from t", [[3, 2, 3, 7.34]]),
            ("select a, count(*) from t group by 1 having count(*) > 0 order by 1", [[1, 1], [2, 1], [3, 1]]),
            ("select a / 2 half, count(*) n from t group by half order by half", [[0.5, 1], [1.0, 1], [1.5, 1]]),
            ("select a from t where a = 1 union select a from u where a = 5 order by 1", [[1], [5]]),
        ]
        for sql, expected in cases:
            with self.subTest(sql=sql):
                rows = self.db.rows(sql)
                for got_row, want_row in zip(rows, expected):
                    for got, want in zip(got_row, want_row):
                        if isinstance(want, float):
                            self.assertAlmostEqual(got, want, places=6)
                        else:
                            self.assertEqual(got, want)
                self.assertEqual(len(rows), len(expected), rows)

    def test_time_functions_of_now(self):
        today = (datetime.date.today() - DAY_ZERO).days
        self.assertEqual(self.db.rows("select TODAY - d, TODAY from t where a = 1"),
                         [[today - day(2001, 2, 3), today]])
        (now, to_day, full), = self.db.rows("select CURRENT YEAR TO SECOND, CURRENT YEAR TO DAY, CURRENT"
                                            " from t where a = 1")
        self.assertRegex(now, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertRegex(full, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$")
        self.assertEqual(to_day, datetime.date.today().isoformat())
        self.assertAlmostEqual(self.db.rows("select (1/TAN(1)) from t where a = 1")[0][0], 1 / math.tan(1))

    def test_describes(self):
        cases = [  # the columns as a describe shows them: name, type code (0x100 NOT NULL), encoded length
            ("select a, b, c, d, dt, f, m, flag from t",
             [("a", 2, 4), ("b", 0, 10), ("c", 13, 20), ("d", 7, 4), ("dt", 10, 3594), ("f", 3, 8),
              ("m", 5, 0x0802), ("flag", 41, 1)]),
            ("select 1::smallfloat from informix.systables", [("(constant)", 4, 4)]),
            ("select count(*), max(a), sum(m), avg(a), min(d) from t",
             [("(count(*))", 2, 4), ("(max)", 2, 4), ("(sum)", 5, 32 * 256 + 2), ("(avg)", 5, 32 * 256 + 255),
              ("(min)", 7, 4)]),
            ("select TODAY, CURRENT, CURRENT YEAR TO DAY, USER, a + 1, 'x' from t",
             [("(expression)", 7, 4), ("(expression)", 10, 17 * 256 + 13), ("(expression)", 10, 2052),
              ("(expression)", 0, 32), ("(expression)", 2, 4), ("(constant)", 0, 1)]),
            ("select DATE(dt) + 5 UNITS DAY, dt + 1 UNITS DAY, dt - dt from t",
             [("(expression)", 10, 2052), ("(expression)", 10, 3594), ("(expression)", 14, 15 * 256 + 0x4A)]),
            ("select INTERVAL (5) YEAR(2) TO YEAR, INTERVAL (1 02:03) DAY TO MINUTE from t",
             [("(constant)", 14, 2 * 256), ("(constant)", 14, 6 * 256 + 0x48)]),
            ("select a x, b as y, rowid from t", [("x", 2, 4), ("y", 0, 10), ("rowid", 2, 4)]),
            ("select owner, tabname, tabtype, tabid from informix.systables",
             [("owner", 0, 32), ("tabname", 13, 128), ("tabtype", 0, 1), ("tabid", 6, 4)]),
            ("select x, ' ', '  stat_row', 0 from u union select b, c, c, a from t",
             [("x", 0, 5), ("(constant)", 0, 1), ("(constant)", 0, 10), ("(constant)", 2, 4)]),
        ]
        for sql, expected in cases:
            with self.subTest(sql=sql):
                self.assertEqual(self.db.describe(sql), expected)

    def test_refusals_with_their_positions(self):
        long_text = "x" * 257
        cases = [  # text, SQLCODE, error position (1-based), message parameter
            ("select a from t where b = 'abc", -282, 27, b""),
            ("select a from t where b = 'ab\ncd'", -282, 27, b""),
            ("select a from t where b = '%s'" % long_text, -280, 27, b""),
            ("select a from t where b = '%s'" % long_text[:-1], None, 0, b""),
            ("select nosuch from t", -217, 8, b"nosuch"),
            ("select a from nosuch", -206, 15, b"nosuch"),
            ("select a from t, u", -324, 8, b"a"),
            ("select a from t where", -201, 0, b""),
            ("select nofunc(a) from t", -674, 8, b"nofunc"),
            ("select a from other:t", -329, 15, b"other"),
            ("select a from t where d = '2001-02-03'", -1218, 27, b""),
            ("select a from t where dt = '2001-13-03 00:00:00'", -1263, 28, b""),
            ("select a from t where dt = '2001-02-03 x'", -1262, 28, b""),
            ("insert into t (a, b) values (1)", -236, 29, b""),
            ("insert into u values ('x', 1)", -1213, 23, b""),
            ("select a from t where b = 'x' $", -202, 31, b""),
            ("select a from t where 7/0 = a", -1202, 0, b""),
            ("drop table systables", -999, 0, b"system catalog"),
            ("grant dba", -201, 0, b""),
            ("load from 'x' insert into t", -999, 1, b"this statement"),
            ("selec a from t", -201, 1, b""),
            ("select \u00e9t\u00e9 from t", -217, 8, b"\xe9t\xe9"),
        ]
        for sql, sqlcode, position, text in cases:
            with self.subTest(sql=sql[:60]):
                if sqlcode is None:
                    self.assertEqual(self.db.rows(sql), [])
                    continue
                exc = self.db.error(sql)
                self.assertEqual((exc.sqlcode, exc.position, exc.text), (sqlcode, position, text))

    def test_markers_are_numbered_by_their_place_and_typed_by_what_they_meet(self):
        c = self.db.compile("select t.a from t, outer u where u.x = ? and t.a = u.a and t.d > ? and t.flag = ?")
        self.assertIn("LEFT JOIN", c.sql)
        self.assertEqual(re.findall(r"\?\d+", c.sql), ["?1", "?2", "?3"])
        self.assertEqual({n: (name, t.code) for n, (name, t) in c.marker_types.items()},
                         {1: ("x", 0), 2: ("d", 7), 3: ("flag", 41)})
        rows = self.db.rows("select t.a from t, outer u where u.x = ? and t.a = u.a and t.d > ? order by 1",
                            ["one", day(2000, 1, 1)])
        self.assertEqual(rows, [[1]])
