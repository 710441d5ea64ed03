"""Type texts, the describe message, the client's tuple layout and tuple values."""

import unittest

from tests import simfixture  # noqa: F401
from tests.ifx_client import Client, Layout
import coltypes  # noqa: E402
import statements  # noqa: E402
from values import LargeValues, TupleEncoder  # noqa: E402


def columns(*specs):
    return [coltypes.column_from_spec({"name": "c%d" % i, "type": t}) for i, t in enumerate(specs)]


def described(cols):
    """The describe as the client reads it back."""
    data = coltypes.describe_message(cols, 1, 5, 2)
    reader = Client.reading(data)
    assert reader.short() == 8
    d = reader.describe()
    assert not reader.buf, "bytes after the describe"
    return d


class TypeTextTest(unittest.TestCase):
    def test_codes_and_encoded_lengths(self):
        cases = [  # the lengths of DECIMAL, DATETIME and INTERVAL as the driver's tables give them
            ("INTEGER NOT NULL", 0x102, 4, 0), ("VARCHAR(20)", 13, 20, 0), ("NCHAR(5)", 15, 5, 0),
            ("DECIMAL(5,2)", 5, 0x0502, 0), ("DECIMAL(16)", 5, 4351, 0), ("SMALLFLOAT", 4, 4, 0),
            ("MONEY", 8, 16 * 256 + 2, 0), ("DATETIME YEAR TO SECOND", 10, 3594, 0),
            ("DATETIME YEAR TO DAY", 10, 2052, 0), ("DATETIME HOUR TO SECOND", 10, 1642, 0),
            ("DATETIME HOUR TO FRACTION(5)", 10, 2927, 0), ("DATETIME YEAR TO FRACTION(5)", 10, 4879, 0),
            ("DATETIME YEAR TO HOUR", 10, 2566, 0), ("DATETIME YEAR TO MINUTE", 10, 3080, 0),
            ("INTERVAL YEAR(9) TO YEAR", 14, 2304, 0), ("INTERVAL DAY(9) TO FRACTION(5)", 14, 5199, 0),
            ("INTERVAL HOUR(9) TO MINUTE", 14, 2920, 0), ("INTERVAL MINUTE(9) TO FRACTION(5)", 14, 4239, 0),
            ("INT8", 17, 10, 0), ("SERIAL8", 18, 10, 0), ("BYTE", 11, 56, 0), ("TEXT", 12, 56, 0),
            ("LVARCHAR(100)", 40, 100, 1), ("BOOLEAN", 41, 1, 5), ("BLOB", 41, 72, 10), ("CLOB", 41, 72, 11),
        ]
        for text, code, length, xid in cases:
            with self.subTest(text=text):
                c = columns(text)[0]
                self.assertEqual((c.code, c.length, c.xid), (code, length, xid))

    def test_refused_texts(self):
        for text in ("VARCHAR", "VARCHAR(256)", "DECIMAL(33)", "DATETIME DAY TO YEAR", "INTEGER(4)",
                     "DATETIME YEAR(4) TO DAY", "GEOMETRY"):
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    columns(text)


class DescribeTest(unittest.TestCase):
    def test_message_bytes(self):
        cols = [coltypes.column_from_spec({"name": n, "type": t}) for n, t in (("a", "INTEGER"),
                                                                              ("b", "VARCHAR(10)"))]
        data = coltypes.describe_message(cols, 1, 5, 2)
        self.assertEqual(data.hex(), (
            "0008 0001 0005 00000002 000f 0002 0004"
            "0000 00000000 0002 00000000 0000 0000 0001 0004 00000000 00000004"
            "0002 00000004 000d 00000000 0000 0000 0002 000b 00000000 0000000a"
            "61006200").replace(" ", ""))
        self.assertEqual(coltypes.describe_message([], 5, 3, 1).hex(), "0008000500030000000100000000" "0000")

    def test_extended_types_carry_owner_and_name(self):
        d = described(columns("LVARCHAR(100)", "BOOLEAN", "BLOB"))
        self.assertEqual([(c["code"], c["xid"], c["owner"], c["xname"]) for c in d["columns"]],
                         [(40, 1, b"informix", b"lvarchar"), (41, 5, b"informix", b"boolean"),
                          (41, 10, b"informix", b"blob")])
        self.assertEqual([c["name"] for c in d["columns"]], [b"c0", b"c1", b"c2"])

    def test_client_layout(self):
        cases = [  # columns, tuple size, rows per fetch
            (("CHAR(4984)",), 5000, 1),
            (("CHAR(84)",), 100, 40),
            (("INTEGER", "VARCHAR(10)"), 4 + 10 + 16, 136),
            (("DECIMAL(18,2)",), 10 + 16, 157),
            # A DECIMAL wider than ten bytes ends the tuple with its own width.
            (("DECIMAL(32,2)",), 17 + 16, 124),
            # extras: lvarchar 2054, a smart large object 1, a boolean 4
            (("LVARCHAR(100)", "BLOB", "BOOLEAN", "INTEGER"), 4 + 2059 + 188 + 16, 1),
            # A boolean is type 45 in the client's copy: six bytes when it ends the tuple, plus
            # its own extra 4.
            (("BOOLEAN",), 6 + 4 + 16, 157),
            (("INTEGER", "BOOLEAN"), 6 + 4 + 4 + 16, 136),
            (("BOOLEAN", "INTEGER"), 4 + 4 + 6 + 16, 136),
            (("INTEGER", "BOOLEAN", "CHAR(3)"), 3 + 4 + 10 + 16, 124),
            ({"code": 40, "length": 1, "xid": 5, "owner": "informix", "xname": "boolean"}, 6 + 4 + 16, 157),
            # A distinct type over boolean keeps its own extended id: no rename, no extra.
            ({"code": 0x829, "length": 1, "xid": 2001, "owner": "tester", "xname": "flag", "source": 5},
             1 + 16, 240),
        ]
        for specs, size, rows in cases:
            if isinstance(specs, dict):
                specs = [coltypes.column_from_spec(dict(specs, name="c0"))]
            else:
                specs = columns(*specs)
            with self.subTest(columns=specs):
                layout = coltypes.ClientLayout(specs)
                self.assertEqual((layout.tuple_size, layout.rows_per_fetch), (size, rows))
                client = Layout(described(specs)["columns"])
                self.assertEqual((client.tuple_size, client.fetch_size, client.scroll_size),
                                 (size, layout.fetch_size, layout.scroll_size))


class OutputTypeTest(unittest.TestCase):
    def test_entries_by_column(self):
        distinct_blob = coltypes.column_from_spec({"name": "d", "code": 0x829, "length": 72, "xid": 2001,
                                                   "owner": "tester", "xname": "myblob", "source": 10})
        cols = columns("LVARCHAR(100)", "BOOLEAN", "CLOB", "INTEGER NOT NULL") + [distinct_blob]
        fetch = [(0, None, None, 2048), (45, b"informix", b"boolean", 1), (44, b"informix", b"clob", 72),
                 (0x102, None, None, 4), (44, b"tester", b"myblob", 72)]
        scroll = [(40, None, None, 100)] + fetch[1:]
        self.assertEqual(statements.expected_output_types(cols, True), fetch)
        self.assertEqual(statements.expected_output_types(cols, False), scroll)
        self.assertEqual(distinct_blob.kind, "locator")


class TupleValueTest(unittest.TestCase):
    def roundtrip(self, specs, row, order="big"):
        cols = columns(*specs)
        data = TupleEncoder(cols, coltypes.ClientLayout(cols), order, LargeValues()).row(row)
        return data, Layout(described(cols)["columns"]).decode(data, ">" if order == "big" else "<")

    def test_values_as_the_client_decodes_them(self):
        cases = [
            ("CHAR(3)", "ab", b"ab "), ("CHAR(3)", None, None), ("VARCHAR(5)", "abc", b"abc"),
            ("VARCHAR(5)", "", b""), ("VARCHAR(5)", None, None), ("SMALLINT", -5, -5), ("SMALLINT", None, None),
            ("INTEGER", 2 ** 31 - 1, 2 ** 31 - 1), ("INTEGER", None, None), ("DATE", "2000-01-01", 36525),
            ("INT8", -5, -5), ("INT8", 2 ** 40 + 3, 2 ** 40 + 3), ("INT8", None, None),
            ("FLOAT", 1.5, 1.5), ("FLOAT", None, None), ("SMALLFLOAT", 0.25, 0.25),
            ("DECIMAL(5,2)", "123.45", bytes.fromhex("c201172d") + bytes(6)),
            ("DECIMAL(5,2)", "-123.45", bytes.fromhex("3d624c37") + bytes(6)),
            ("DECIMAL(5,2)", "0", bytes.fromhex("c0") + bytes(9)), ("DECIMAL(5,2)", None, None),
            ("DATETIME YEAR TO SECOND", "2001-12-31 23:59:58", bytes.fromhex("c714010c1f173b3a") + bytes(4)),
            ("DATETIME HOUR TO FRACTION(5)", "23:59:58.5", bytes.fromhex("c3173b3a320000") + bytes(5)),
            ("DATETIME YEAR TO DAY", None, None),
            ("INTERVAL DAY(2) TO SECOND", "5 01:02:03", bytes.fromhex("c405010203") + bytes(7)),
            # A leading field wider than its place: more digits, the exponent byte raised as many.
            ("INTERVAL DAY(5) TO SECOND", "12345 01:02:03", bytes.fromhex("c601172d010203") + bytes(5)),
            ("INTERVAL YEAR(6) TO MONTH", "123456-07", bytes.fromhex("c80c223807") + bytes(7)),
            ("LVARCHAR(10)", "abc", b"abc"), ("LVARCHAR(10)", None, None),
            ("BOOLEAN", True, 1), ("BOOLEAN", False, 0), ("BOOLEAN", None, None), ("BLOB", None, None),
        ]
        for spec, value, expected in cases:
            with self.subTest(spec=spec, value=value):
                self.assertEqual(self.roundtrip([spec, "INTEGER"], [value, 7])[1], [expected, 7])
                self.assertEqual(self.roundtrip([spec], [value])[1], [expected])

    def test_float_order(self):
        data, got = self.roundtrip(["FLOAT"], [1.0], "little")
        self.assertEqual((data, got), (bytes.fromhex("000000000000f03f"), [1.0]))
        self.assertEqual(self.roundtrip(["SMALLFLOAT"], [1.0])[0], bytes.fromhex("3f800000"))

    def test_large_values_are_referred_to(self):
        data, got = self.roundtrip(["TEXT", "BLOB"], ["hello", "0102"])
        self.assertEqual(got[0][:10].hex(), "000c" "00000001" "00000005")
        self.assertEqual(got[0][38:40], b"\0\0")
        self.assertEqual(got[1][:14].hex(), "000a" "00000002" "0000000000000002")
        null = self.roundtrip(["TEXT"], [None])[1][0]
        self.assertEqual(null[38:40], b"\0\1")

    def test_last_column_read_stays_inside_the_tuple(self):
        # A NULL boolean is a byte shorter; the client then reads one more byte for the last column.
        data, got = self.roundtrip(["BOOLEAN", "DECIMAL(5,2)"], [None, "1.5"])
        self.assertEqual(len(data), 5 + 11)
        self.assertEqual(got, [None, bytes.fromhex("c10132") + bytes(8)])
        full, _ = self.roundtrip(["BOOLEAN", "DECIMAL(5,2)"], [True, "1.5"])
        self.assertEqual(len(full), 6 + 10)

    def test_refused_values(self):
        for spec, value in (("CHAR(2)", "abc"), ("VARCHAR(2)", "abc"), ("SMALLINT", 40000), ("DATE", "2001-13-01"),
                            ("DECIMAL(5,2)", "1" * 30), ("DATETIME YEAR TO DAY", "2001-12"),
                            ("BOOLEAN", 1), ("BLOB", "xyz"), ("CHAR(3)", "a\0")):
            with self.subTest(spec=spec, value=value):
                with self.assertRaises(ValueError):
                    self.roundtrip([spec], [value])


if __name__ == "__main__":
    unittest.main()
