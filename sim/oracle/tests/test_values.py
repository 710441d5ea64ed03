"""NUMBER, DATE and text codecs, date formats and the SQL translator, against hand-computed values."""

import datetime
import decimal
import re
import unittest

import datefmt
import sqlxlate
import values
from errors import OraError
from ttc import ProtocolError

# (value, NUMBER bytes), computed by hand from the base-100 layout.
NUMBERS = [
    (0, "80"), (123, "C2 02 18"), ("123.45", "C2 02 18 2E"), ("0.5", "C0 33"), ("0.05", "C0 06"),
    (-1, "3E 64 66"), (100, "C2 02"), (2147483647, "C5 16 30 31 25 30"),
    (-2147483648, "3A 50 36 35 41 35 66"), ("-123.45", "3D 64 4E 38 66"), ("1e-130", "80 02"),
    (1.5, "C1 02 33"), ("12345678901234567890123456789012345678", None),
]


class NumberTest(unittest.TestCase):
    def test_encode_and_decode(self):
        for value, expected in NUMBERS:
            with self.subTest(value=value):
                data = values.number_encode(value)
                if expected is not None:
                    self.assertEqual(data.hex(" ").upper(), expected)
                self.assertEqual(values.number_decode(data), decimal.Decimal(str(value)))

    def test_edges(self):
        self.assertEqual(values.number_encode("1e-131"), b"\x80")      # below the range: zero
        self.assertEqual(len(values.number_encode(-10 ** 37 - 1)), 21)  # 20 digits: no terminator
        with self.assertRaises(values.ValueError_) as ctx:
            values.number_encode("1e126")
        self.assertEqual(ctx.exception.number, 1426)
        for bad in ("3E 64", "C2 00", "FF 65", "00", ""):    # terminator, digit range, infinities
            with self.subTest(bad=bad), self.assertRaises(ProtocolError):
                values.number_decode(bytes.fromhex(bad))

    def test_text_forms(self):
        for value, text in ((decimal.Decimal("0.5"), ".5"), (-0.5, "-.5"), (100, "100"),
                            ("123.4500", "123.45"), (0, "0"), (1e20, "100000000000000000000")):
            with self.subTest(value=value):
                self.assertEqual(values.number_text(value), text)
        with self.assertRaises(values.ValueError_):
            values.to_decimal("12a")


class TextTest(unittest.TestCase):
    def test_character_sets(self):
        # (charset id, text, bytes): UTF8 writes a character beyond U+FFFF as two three-byte
        # surrogates, AL32UTF8 as four bytes.
        cases = [(871, "a\U0001F600\u00e9", "61 ED A0 BD ED B8 80 C3 A9"),
                 (873, "a\U0001F600\u00e9", "61 F0 9F 98 80 C3 A9"),
                 (31, "a\u00e9", "61 E9"),
                 # WE8MSWIN1252: the euro and the five free bytes as the C1 controls of their value.
                 (178, "\u20ac\u00e9\u0081\u009d\u0178", "80 E9 81 9D 9F"),
                 (1, "az", "61 7A")]
        for charset, text, data in cases:
            with self.subTest(charset=charset):
                codec = values.charset_codec(charset)
                self.assertEqual(values.text_encode(text, codec).hex(" ").upper(), data)
                self.assertEqual(values.text_decode(bytes.fromhex(data), codec), text)
        # A character the set lacks is sent as "?"; a byte that is no character reads as U+FFFD.
        for charset, text, data in ((31, "a\u263a", "61 3F"), (178, "\u0080", "3F"),
                                    (1, "\u00e9", "3F")):
            with self.subTest(charset=charset, text=text):
                codec = values.charset_codec(charset)
                self.assertEqual(values.text_encode(text, codec).hex(" ").upper(), data)
        self.assertEqual(values.text_decode(b"a\xe9", values.charset_codec(1)), "a\ufffd")
        utf8 = values.charset_codec(871)
        for bad, text in (("ED A0 BD 62", "\ufffdb"), ("FF 61", "\ufffda")):
            with self.subTest(bad=bad):
                self.assertEqual(values.text_decode(bytes.fromhex(bad), utf8), text)


class DateTest(unittest.TestCase):
    def test_bytes(self):
        d = datetime.datetime(2001, 2, 3, 4, 5, 6)
        self.assertEqual(values.date_encode(d), bytes((120, 101, 2, 3, 5, 6, 7)))
        self.assertEqual(values.date_decode(bytes((119, 199, 12, 31, 24, 60, 60))),
                         datetime.datetime(1999, 12, 31, 23, 59, 59))
        with self.assertRaises(ProtocolError):
            values.date_decode(bytes((120, 101, 13, 1, 1, 1, 1)))

    def test_formats(self):
        d = datetime.datetime(2001, 2, 3, 14, 5, 6)   # a Saturday
        cases = [("YYYY-MM-DD HH24:MI:SS", "2001-02-03 14:05:06"), ("FMDay", "Saturday"),
                 ("FMMonth", "February"), ("DD-MON-YY", "03-FEB-01"), ("D", "7"), ("DDD", "034"),
                 ("Q", "1"), ("WW", "05"), ("J", "2451944"), ("Day", "Saturday "), ("MM", "02")]
        for fmt, text in cases:
            with self.subTest(fmt=fmt):
                self.assertEqual(datefmt.to_char(d, fmt), text)
        self.assertEqual(datefmt.to_date("2001-02-03 14:05:06", "YYYY-MM-DD HH24:MI:SS"), d)
        self.assertEqual(datefmt.to_date("03-FEB-01", "DD-MON-YY"), datetime.datetime(2001, 2, 3))
        # A text that ends before its format leaves the rest at the defaults, as Oracle reads it.
        for text, fmt, value in (("2000-01-02", "YYYY-MM-DD HH24:MI:SS", datetime.datetime(2000, 1, 2)),
                                 ("2000-01-02 13", "YYYY-MM-DD HH24:MI:SS",
                                  datetime.datetime(2000, 1, 2, 13)),
                                 ("2001-02", "YYYY-MM-DD", datetime.datetime(2001, 2, 1))):
            with self.subTest(text=text, fmt=fmt):
                self.assertEqual(datefmt.to_date(text, fmt), value)
        for text, fmt, number in (("2001+02-03", "YYYY-MM-DD", 1861), ("2001-02-30", "YYYY-MM-DD", 1847),
                                  ("2001", "XX", 1821), ("2001-02-03 1", "YYYY-MM-DD", 1830)):
            with self.subTest(text=text), self.assertRaises(datefmt.FormatError) as ctx:
                datefmt.to_date(text, fmt)
            self.assertEqual(ctx.exception.number, number)


class TranslatorTest(unittest.TestCase):
    ctx = sqlxlate.Context("SCOTT", ["SCOTT", "HR"], lambda table: {"EMP": 7, "T": 9}[table])

    def test_rewrites(self):
        cases = [
            ("select a from t where b = :v1 and c = :v1 and d = :2",
             "SELECT A FROM T WHERE B = ? AND C = ? AND D = ?", ["V1", "V1", "2"]),
            ("SELECT sysdate, user FROM dual", "SELECT SIM_SYSDATE(), SIM_USER() FROM DUAL", []),
            (" SELECT ROWIDTOCHAR(ROWID) FROM scott.emp e WHERE e.ROWID = :n1 FOR UPDATE NOWAIT",
             "SELECT ROWIDTOCHAR(SIM_ROWID(rowid, 7)) FROM EMP E WHERE SIM_ROWID(E.rowid, 7) = ?",
             ["N1"]),
            ("update t set a = '' where rowid = dbms_rowid.rowid_create (1,9,1,0,3)",
             "UPDATE T SET A = NULL WHERE SIM_ROWID(rowid, 9) = SIM_ROWID_CREATE (1,9,1,0,3)", []),
            ("select a || b || 'x' from t", "SELECT IFNULL(A,'') || IFNULL(IFNULL(B,''),'') || "
             "IFNULL('x','') FROM T", []),
            ('select "Mixed", f(a)||-1 from t', "SELECT \"Mixed\", IFNULL(F(A),'')||IFNULL(-1,'') FROM T",
             []),
            # Oracle sorts NULL as the largest value; an explicit NULLS stays.
            ("select a from t order by a, b desc, (a) nulls first",
             "SELECT A FROM T ORDER BY A NULLS LAST, B DESC NULLS FIRST, (A) NULLS FIRST", []),
            ("select count(*) over (order by a) from t group by a order by 1",
             "SELECT COUNT(*) OVER (ORDER BY A NULLS LAST) FROM T GROUP BY A ORDER BY 1 NULLS LAST", []),
            # Sums and differences are calls, their operands by Oracle's precedence; signs stay.
            ("select a + b * c - d, -1 + x, a*-b+c, (a+b)-(c-d) from t where x = -1",
             "SELECT SIM_MINUS(SIM_PLUS(A,B * C),D), SIM_PLUS(-1,X), SIM_PLUS(A*-B,C), "
             "SIM_MINUS((SIM_PLUS(A,B)),(SIM_MINUS(C,D))) FROM T WHERE X = -1", []),
            ("select case when a = 1 then 2 end - f(b, c) + s.t.u from t where d between a - 1 and :1",
             "SELECT SIM_PLUS(SIM_MINUS(CASE WHEN A = 1 THEN 2 END,F(B, C)),S.T.U) FROM T WHERE D "
             "BETWEEN SIM_MINUS(A,1) AND ?", ["1"]),
            ("select t.a from t, u where t.a = u.a (+) and u.b (+) = 5 and t.c = 1",
             "SELECT T.A FROM T LEFT JOIN U ON (T.A = U.A) AND (U.B  = 5) WHERE T.C = 1", []),
            # A DML target's alias gets the AS that SQLite needs.
            ("update t x set x.a = 1", "UPDATE T AS X SET X.A = 1", []),
            ("delete from hr.t x where x.a = 1", "DELETE FROM T AS X WHERE X.A = 1", []),
        ]
        for text, sql, names in cases:
            with self.subTest(text=text):
                tr = sqlxlate.translate(text, self.ctx)
                shown = re.sub(r"\s*, rowid AS SIM_HIDDEN_ROWID\s*", " ", tr.sql)
                self.assertEqual((shown, tr.binds), (sql, names))

    def test_resolved_names_keep_the_written_name(self):
        class Base:
            def __init__(self, name, dictionary=False):
                self.sqlite, self.dictionary = name, dictionary

        class Catalog:
            names = {(None, "STAFF"): "EMP", ("SYS", "ALL_USERS"): "ALL_USERS", ("HR", "T"): "T",
                     (None, "EMP"): "EMP", (None, "T"): "T"}

            def resolve(self, owner, name, privilege, link):
                self.seen.append((owner, name, privilege))
                return Base(self.names[(owner, name)], name.startswith("ALL_"))

        catalog = Catalog()
        ctx = sqlxlate.Context("SCOTT", ["SCOTT", "HR"], lambda table: {"EMP": 7, "T": 9}[table], catalog)
        cases = [
            ("select staff.name, rowid from staff", "SELECT STAFF.NAME, SIM_ROWID(rowid, 7) FROM EMP STAFF",
             [(None, "STAFF", "SELECT")], set()),
            ("insert into staff (a) select username from sys.all_users u, (select 1 from hr.t)",
             "INSERT INTO EMP AS STAFF (A) SELECT USERNAME FROM ALL_USERS U, (SELECT 1 FROM T)",
             [(None, "STAFF", "INSERT"), ("SYS", "ALL_USERS", "SELECT"), ("HR", "T", "SELECT")],
             {"ALL_USERS"}),
            ("delete staff where extract(year from d) = (select max(a) from t)",
             "DELETE EMP AS STAFF WHERE EXTRACT(YEAR FROM D) = (SELECT MAX(A) FROM T)",
             [(None, "STAFF", "DELETE"), (None, "T", "SELECT")], set()),
        ]
        for text, sql, seen, dictionary in cases:
            with self.subTest(text=text):
                catalog.seen = []
                tr = sqlxlate.translate(text, ctx, hidden_rowid=False)
                self.assertEqual((tr.sql, catalog.seen, tr.dictionary), (sql, seen, dictionary))
        self.assertEqual(sqlxlate.translate("update staff set a = 1", ctx).target, "EMP")

    def test_oracle_types_and_query_forms_pass(self):
        for text in ("create table x (a double precision, b long raw, c nchar(2), d integer, "
                     "e nvarchar2(3), f decimal(5,2), g char, h long, i raw(4), j varchar(2), "
                     "constraint pk primary key (a), unique (b))",
                     "create table x as select a from t", "select cast(a as varchar2(3)) from t",
                     "with q as (select a from t) select a from q union select a from t",
                     "select extract(year from a) from t"):
            with self.subTest(text=text):
                sqlxlate.translate(text, self.ctx)
        tr = sqlxlate.translate("select cast(a as date), cast(a as number) from t", self.ctx)
        self.assertIn("SELECT SIM_CAST_DATE(A), CAST(A AS NUMBER)", tr.sql)

    def test_create_table_checks(self):
        tr = sqlxlate.translate("create table t (a number(5,2), b varchar2(3) not null, c long, "
                                "d long raw, e date, primary key (b))", self.ctx)
        self.assertEqual(tr.kind, sqlxlate.DDL)
        for part in ("C LONG VARCHAR", "D LONG RAW", "SIM_1438_A CHECK (abs(A) < 1e3)",
                     "SIM_1401_B CHECK (length(B) <= 3)", "SIM_1722_A", "SIM_1861_E"):
            self.assertIn(part, tr.sql)
        tr = sqlxlate.translate("create table t (a date default sysdate not null, b number default -1, "
                                "c varchar2(3) default 'x''y', d number default (1 + 2))", self.ctx)
        for part in ("A DATE DEFAULT (SIM_SYSDATE()) NOT NULL", "B NUMBER DEFAULT -1,",
                     "C VARCHAR2(3) DEFAULT 'x''y',", "D NUMBER DEFAULT (1 + 2)"):
            self.assertIn(part, tr.sql)

    def test_refusals(self):
        for text, number in (("select u.a(+) from t, u", 933), ("frobnicate t", 900),
                             ("select rowid from t, emp", 918), ("select # from t", 911),
                             # A query block without FROM, where SQLite would take one.
                             ("select 1", 923), ("select a from t union select 1", 923),
                             ("select (select 1) from t", 923), ("insert into t select 1", 923),
                             ("select extract(year from a) x", 923),
                             # Column types that Oracle does not have, or without their length.
                             ("create table x (a bigint)", 902), ("create table x (a money)", 902),
                             ("create table x (a bytea, b number)", 902), ("create table x (a)", 902),
                             ("create table x (a double)", 902), ("create table x (a varchar)", 906),
                             ("create table x (a varchar2 not null)", 906), ("create table x (a raw)", 906),
                             ("select cast(a as bigint) from t", 902),
                             ("select cast(a as varchar2) from t", 906)):
            with self.subTest(text=text), self.assertRaises(OraError) as ctx:
                sqlxlate.translate(text, self.ctx)
            self.assertEqual(ctx.exception.number, number)


if __name__ == "__main__":
    unittest.main()
