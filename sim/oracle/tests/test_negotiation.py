"""The data-type table the simulator insists on has the structure the client's table has."""

import unittest

import negotiation


class DatatypeTableTest(unittest.TestCase):
    def test_structure(self):
        table = negotiation.DATATYPE_TABLE
        entries, at = [], 0
        while table[at]:
            size = 2 if table[at + 1] == 0 else 4
            entries.append((at, table[at:at + size]))
            at += size
        self.assertEqual((len(entries), at + 1, len(table)), (182, 673, 673))
        odd = [(offset, e) for offset, e in entries if len(e) == 4 and e[3] != 0]
        self.assertEqual(odd, [(530, bytes.fromhex("27 78 01 5D"))])
        self.assertEqual(table[:8], bytes.fromhex("01 01 01 00 02 02 0A 00"))
        self.assertEqual(table[656:], bytes.fromhex("0A 00 9B 01 01 00 9C 0C 0A 00 AC 02 0A 00 AE 00 00"))


if __name__ == "__main__":
    unittest.main()
