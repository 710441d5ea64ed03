"""TTC primitive codec and the shared reply messages."""

import unittest

import replies
import ttc
from tests.oracle_client import Cursor, read_status

H = bytes.fromhex

# (encoder, decoder name, value, wire bytes)
CANONICAL = [
    (ttc.enc_ub2, "ub2", 0, "00"),
    (ttc.enc_ub2, "ub2", 255, "01 FF"),
    (ttc.enc_ub2, "ub2", 300, "02 01 2C"),
    (ttc.enc_sb2, "sb2", -1, "81 01"),
    (ttc.enc_sb2, "sb2", -5, "81 05"),
    (ttc.enc_ub4, "ub4", 0, "00"),
    (ttc.enc_ub4, "ub4", 16777216, "04 01 00 00 00"),
    (ttc.enc_sb4, "sb4", -256, "82 01 00"),
    (ttc.enc_sb4, "sb4", 4096, "02 10 00"),
    (ttc.enc_pointer, "pointer", 7, "01 01 07"),
    (ttc.enc_pointer, "pointer", 0, "00 00"),
]

# (decoder name, wire bytes, what the error names)
REJECTED = [
    ("ub2", "03 01 02 03", "out of range"),
    ("ub2", "81 05", "out of range"),        # unsigned forms have no sign bit
    ("ub4", "05 00 00 00 00 01", "out of range"),
    ("ub2", "02 00 05", "non-canonical"),    # 5 needs one byte
    ("sb4", "80", "negative zero"),
    ("sb4", "02 01", "needs 2 bytes"),       # truncated
    ("pointer", "01 00", "does not match"),  # present but zero
    ("pointer", "00 01 07", "does not match"),
    ("pointer", "02 01 07", "presence byte"),
]


class PrimitiveTest(unittest.TestCase):
    def test_canonical_encodings_round_trip(self):
        for encode, name, value, wire in CANONICAL:
            with self.subTest(name=name, value=value):
                self.assertEqual(encode(value), H(wire))
                reader = ttc.Reader(H(wire))
                self.assertEqual(getattr(reader, name)(), value)
                reader.expect_end()

    def test_malformed_encodings_are_rejected(self):
        for name, wire, why in REJECTED:
            with self.subTest(name=name, wire=wire):
                with self.assertRaisesRegex(ttc.ProtocolError, why):
                    getattr(ttc.Reader(H(wire)), name)()

    def test_trailing_bytes_are_rejected(self):
        reader = ttc.Reader(H("00 07"))
        reader.ub2()
        with self.assertRaisesRegex(ttc.ProtocolError, "1 unexpected trailing"):
            reader.expect_end()

    def test_clr_never_uses_254_as_a_chunk_length(self):
        for size in (0, 1, 253, 254, 506, 507, 1000):
            with self.subTest(size=size):
                data = bytes(range(256)) * 4
                data = data[:size]
                wire = ttc.enc_clr(data)
                self.assertEqual(Cursor(wire).clr(), data)
                if size > 253:
                    self.assertEqual(wire[0], 254)
                    at = 1
                    while wire[at]:
                        self.assertLessEqual(wire[at], 253)
                        at += 1 + wire[at]
                    self.assertEqual(at, len(wire) - 1)


class StatusMessageTest(unittest.TestCase):
    def test_error_text_carries_one_trailing_byte(self):
        wire = replies.error_message((1017, "ORA-01017: invalid username/password; logon denied"))
        c = Cursor(wire)
        self.assertEqual(c.byte(), 4)
        _, error, flag_a, flag_b, record, text = read_status(c)
        self.assertEqual(c.pos, len(wire))  # 22 fields and the text, nothing more
        self.assertEqual(error, 1017)
        # The client keeps the text without its last byte.
        self.assertEqual(text[:-1], b"ORA-01017: invalid username/password; logon denied")
        self.assertEqual((flag_a, flag_b, record), (0, 0, (0, 0, 0, 0, 0)))

    def test_plain_status_has_no_text(self):
        wire = replies.status_message(value1=3, out_record=(1, 2, 3, 70000, 5))
        c = Cursor(wire)
        c.byte()
        self.assertEqual(read_status(c), (3, 0, 0, 0, (1, 2, 3, 70000, 5), b""))
        self.assertEqual(c.pos, len(wire))

    def test_long_error_text_uses_chunks(self):
        text = "ORA-20000: " + "x" * 600
        c = Cursor(replies.error_message((20000, text)))
        c.byte()
        self.assertEqual(read_status(c)[5], text.encode() + b"\n")


if __name__ == "__main__":
    unittest.main()
