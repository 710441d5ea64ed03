"""Bind-block values and the TEXT/BYTE section, from byte vectors written by hand."""

import decimal
import unittest

from tests import simfixture  # noqa: F401
import binds  # noqa: E402
from wire import BytesSource, ProtocolError, Reader  # noqa: E402


def block(hexdata, float_order="big"):
    src = BytesSource(bytes.fromhex(hexdata))
    r = Reader(src)
    params = binds.parse_bind_block(r, float_order)
    if any(p.wants_pieces for p in params):
        assert r.short() == 41
        binds.parse_textbyte_section(r, params)
    if src.pending():
        raise AssertionError("%d bytes left" % src.pending())
    return params


def one(hexdata, float_order="big"):
    return block("0001" + hexdata, float_order)[0]


class ValueFormTest(unittest.TestCase):
    def test_values_and_their_log_text(self):
        cases = [
            ("0000 0000 0000 0003 616263 00", b"abc", "CHAR 'abc'"),
            ("000d 0000 0000 0002 6927", b"i'", "VARCHAR 'i'''"),
            ("0001 0000 0500 fffb", -5, "SMALLINT -5"),
            ("0002 0000 0a00 00000101", 257, "INTEGER 257"),
            ("0007 0000 0a00 00008ead", 36525, "DATE 36525 (2000-01-01)"),
            # BIGINT -5: magnitude 5 (low word first) with sign -1.
            ("0011 0000 1300 ffff 00000005 00000000", -5, "INT8 -5"),
            ("0011 0000 1300 0001 00000000 00000001", 2 ** 32, "INT8 4294967296"),
            ("0003 0000 0000 3ff8000000000000", 1.5, "FLOAT 1.5"),
            ("0004 0000 0000 3fc00000", 1.5, "SMALLFLOAT 1.5"),
            # DECIMAL 123.45: precision 5, scale 2, length 4, C2 01 17 2D.
            ("0005 0000 0502 0004 c201172d", decimal.Decimal("123.45"), "DECIMAL 123.45"),
            ("0005 0000 0502 0004 3d624c37", decimal.Decimal("-123.45"), "DECIMAL -123.45"),
            # 12300: exponent 3, digits 01 23: five digits written out, none after the point.
            ("0008 0000 0500 0003 c3 0117 00", decimal.Decimal("12300"), "MONEY 12300"),
            # 0.0012: exponent -1, digit 12: four digits after the point.
            ("0005 0000 0404 0002 bf0c", decimal.Decimal("0.0012"), "DECIMAL 0.0012"),
            ("002b 0008 696e666f726d6978 0008 6c76617263686172 0000 0000 00000003 616263 00", b"abc",
             "LVARCHAR 'abc'"),
            ("002b 0000 0000 0002 6869", b"hi", "LVARCHAR 'hi'"),
            ("002d 0008 696e666f726d6978 0007 626f6f6c65616e 00 0000 0000 00000001 01 00", 1, "BOOLEAN 1"),
        ]
        for hexdata, value, text in cases:
            with self.subTest(text=text):
                p = one(hexdata)
                self.assertEqual((p.value, p.describe()), (value, text))

    def test_float_byte_order(self):
        self.assertEqual(one("0003 0000 0000 000000000000f83f", "little").value, 1.5)
        self.assertEqual(one("0004 0000 0000 0000c03f", "little").value, 1.5)

    def test_nulls(self):
        params = block("0003 0001 ffff 0000 002d 0008 696e666f726d6978 0007 626f6f6c65616e 00 ffff 0000"
                       "000c ffff 0000")
        self.assertEqual([p.describe() for p in params], ["NULL SMALLINT", "NULL BOOLEAN", "NULL TEXT"])

    def test_refused_forms(self):
        cases = [
            ("0001 0000 0500 8000", "must travel as NULL"),  # SMALLINT -32768
            ("0002 0000 0a00 80000000", "must travel as NULL"),
            ("0002 0000 0500 00000001", "precision short"),
            ("0002 0001 0a00 00000001", "indicator 1"),
            ("0002 ffff 0a00", "short after a NULL indicator"),
            ("0011 0000 1300 0000 00000005 00000000", "INT8 sign 0"),
            ("0005 0000 0602 0004 c201172d", "precision 6 scale 2"),
            # The form that counts only significant digits: a negative scale, a scale above the
            # precision.
            ("0008 0000 03fe 0003 c3 0117 00", "precision 3 scale -2"),
            ("0005 0000 0204 0002 bf0c", "precision 2 scale 4"),
            ("0005 0000 0502 0003 c20117 01", "pad byte"),
            ("002d 0008 696e666f726d6978 0007 626f6f6c65616e 00 0000 0000 00000001 02 00", "BOOLEAN"),
            ("002c 0008 696e666f726d6978 0007 626f6f6c65616e 00 0000", "cannot name"),
            ("0009 0000 0000", "no bind form"),
            ("000b 0000 0000" + "01" + "00" * 55, "56 zero bytes"),
        ]
        for hexdata, reason in cases:
            with self.subTest(reason=reason):
                with self.assertRaises(ProtocolError) as cm:
                    one(hexdata)
                self.assertIn(reason, str(cm.exception))


class TimeValueTest(unittest.TestCase):
    def test_datetime_and_interval(self):
        cases = [
            # YEAR TO SECOND 2001-12-31 23:59:58: q 0x0E0A, short 8, C7 14 01 0C 1F 17 3B 3A.
            ("000a 0000 0e0a 0008 c714010c1f173b3a", "DATETIME 0x0E0A 2001-12-31 23:59:58"),
            # YEAR TO FRACTION(5) with 0.5 s: 10 digits ending 50 00 00, then the zero byte.
            ("000a 0000 130f 000b c714010c1f173b3a320000 00", "DATETIME 0x130F 2001-12-31 23:59:58.50000"),
            # 0.05 s travels as the pairs 05 00 00.
            ("000a 0000 130f 000b c714010c1f173b3a050000 00", "DATETIME 0x130F 2001-12-31 23:59:58.05000"),
            # A fraction of 0 ends the digits at SECOND: 7 digits.
            ("000a 0000 130f 0008 c714010c1f173b3a", "DATETIME 0x130F 2001-12-31 23:59:58.00000"),
            # HOUR TO SECOND: 3 digits, length 4.
            ("000a 0000 066a 0004 c3173b3a", "DATETIME 0x066A 23:59:58"),
            # HOUR TO FRACTION(3) 13:05:07.5: the fraction's three digits take two pairs, 50 00.
            ("000a 0000 096d 0006 c30d0507 3200", "DATETIME 0x096D 13:05:07.500"),
            # YEAR TO YEAR: the year's two digits.
            ("000a 0000 0400 0003 c71407 00", "DATETIME 0x0400 2007"),
            # INTERVAL DAY TO SECOND 5 01:02:03 (length 5, odd: one more byte).
            ("000e 0000 084a 0005 c405010203 00", "INTERVAL 0x084A 05 01:02:03"),
            # DAY(5) TO SECOND 12345 01:02:03: the leading field takes three digits 01 23 45,
            # the exponent byte two more than DAY's.
            ("000e 0000 0b4a 0007 c601172d010203 00", "INTERVAL 0x0B4A 12345 01:02:03"),
            # YEAR(6) TO MONTH 123456-07: the year's place has two digits, this value three.
            ("000e 0000 0802 0005 c8 0c2238 07 00", "INTERVAL 0x0802 123456-07"),
        ]
        for hexdata, text in cases:
            with self.subTest(text=text):
                self.assertEqual(one(hexdata).describe(), text)

    def test_the_length_short_counts_the_bytes(self):
        # YEAR TO DAY: 4 digits and length 5; the value needs its even-making byte before the next field.
        self.assertEqual(block("0002 000a 0000 0804 0005 c714010c1f 00 0002 0000 0a00 00000001")[1].value, 1)
        with self.assertRaises(ProtocolError):
            block("0002 000a 0000 0804 0005 c714010c1f 0002 0000 0a00 00000001")
        cases = [
            ("000a 0000 0e0a 0008 c614010c1f173b3a", "first byte 198"),
            # Only an INTERVAL's leading field may be wide, and its digits must match.
            ("000a 0000 084a 0006 c501010203 00", "first byte 197"),
            ("000e 0000 084a 0005 c505010203 00", "4 digits"),
            ("000a 0000 0e0a 0006 c714010c1f17", "5 digits"),
            # Six digits for HOUR TO FRACTION(3), as a count by the digit-count table would give.
            ("000a 0000 096d 0007 c30d0507320000 00", "6 digits"),
            ("000a 0000 0e20 0006 c714010c1f17", "not a valid field pair"),
        ]
        for hexdata, reason in cases:
            with self.subTest(reason=reason):
                with self.assertRaises(ProtocolError) as cm:
                    one(hexdata)
                self.assertIn(reason, str(cm.exception))


class TextByteSectionTest(unittest.TestCase):
    @staticmethod
    def pieces(*sizes, fill="61"):
        return "".join("0027 %04x" % n + fill * n + ("00" if n % 2 else "") for n in sizes)

    def test_value_in_pieces_of_1024(self):
        # TEXT of 3000 bytes: 1024, 1024, 952, then 39 0; a NULL BYTE in front has no pieces.
        params = block("0002 000b ffff 0000 000c 0000 0000" + "00" * 56 +
                       "0029 0001" + self.pieces(1024, 1024, 952) + "0027 0000")
        self.assertEqual((params[0].describe(), params[1].describe()), ("NULL BYTE", "TEXT 3000 bytes"))
        self.assertEqual(params[1].data, b"a" * 3000)
        odd = block("0001 000b 0000 0000" + "00" * 56 + "0029 0001" + self.pieces(3) + "0027 0000")
        self.assertEqual(odd[0].data, b"aaa")

    def test_a_piece_of_length_0_ends_the_value(self):
        # 1024 bytes end after their one piece; an empty piece before the end mark is not taken.
        self.assertEqual(len(block("0001 000c 0000 0000" + "00" * 56 + "0029 0001" + self.pieces(1024) +
                                   "0027 0000")[0].data), 1024)
        self.assertEqual(block("0001 000c 0000 0000" + "00" * 56 + "0029 0001 0027 0000")[0].data, b"")
        src = BytesSource(bytes.fromhex("0001 000c 0000 0000" + "00" * 56 + "0029 0001" + self.pieces(1024) +
                                        "0027 0000 0027 0000 0007 000c"))
        r = Reader(src)
        params = binds.parse_bind_block(r, "big")
        self.assertEqual(r.short(), 41)
        binds.parse_textbyte_section(r, params)
        self.assertEqual(r.short(), 39)  # the request parser then meets 39 where 6 or 7 must come

    def test_section_must_match_the_block(self):
        cases = [
            ("0001 000c 0000 0000" + "00" * 56 + "0029 0002" + self.pieces(3) + "0027 0000", "announces 2 values"),
            ("0001 000c 0000 0000" + "00" * 56 + "0029 0001" + self.pieces(1025) + "0027 0000", "1025 bytes"),
            ("0001 000c 0000 0000" + "00" * 56 + "0029 0001" + self.pieces(10, 10) + "0027 0000",
             "after a piece shorter"),
        ]
        for hexdata, reason in cases:
            with self.subTest(reason=reason):
                with self.assertRaises(ProtocolError) as cm:
                    block(hexdata)
                self.assertIn(reason, str(cm.exception))


if __name__ == "__main__":
    unittest.main()
