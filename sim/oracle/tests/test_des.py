"""DES and DES-CBC against published known-answer vectors (FIPS 46/81, NIST SP 800-17)."""

import unittest


import des

H = bytes.fromhex

# (key, plaintext, ciphertext)
ECB_VECTORS = [
    # FIPS 46 worked example.
    ("133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"),
    # SP 800-17 variable plaintext (key of odd-parity zeros).
    ("0101010101010101", "8000000000000000", "95F8A5E5DD31D900"),
    ("0101010101010101", "4000000000000000", "DD7F121CA5015619"),
    ("0101010101010101", "2000000000000000", "2E8653104F3834EA"),
    ("0101010101010101", "0000000000000001", "166B40B44ABA4BD6"),
    # SP 800-17 variable key.
    ("8001010101010101", "0000000000000000", "95A8D72813DAA94D"),
    ("4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"),
    # SP 800-17 substitution-table test.
    ("7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"),
    ("0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"),
    ("1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"),
    # The publicly documented first-pass key of the password hash.
    ("0123456789ABCDEF", "0000000000000000", "D5D44FF720683D0D"),
]


class DesTest(unittest.TestCase):
    def test_block_vectors_both_ways(self):
        for key, plain, cipher in ECB_VECTORS:
            with self.subTest(key=key, plain=plain):
                self.assertEqual(des.encrypt_block(H(key), H(plain)), H(cipher))
                self.assertEqual(des.decrypt_block(H(key), H(cipher)), H(plain))

    def test_parity_bits_are_ignored(self):
        key = H("133457799BBCDFF1")
        flipped = bytes(b ^ 1 for b in key)
        self.assertEqual(des.encrypt_block(flipped, H("0123456789ABCDEF")), H("85E813540F0AB405"))

    def test_cbc_fips81_example(self):
        key, iv = H("0123456789ABCDEF"), H("1234567890ABCDEF")
        plain = b"Now is the time for all "
        cipher = H("E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6")
        self.assertEqual(des.cbc_encrypt(key, plain, iv), cipher)
        self.assertEqual(des.cbc_decrypt(key, cipher, iv), plain)

    def test_cbc_rejects_partial_blocks_and_bad_keys(self):
        for call in (lambda: des.cbc_encrypt(bytes(8), b"123"),
                     lambda: des.cbc_decrypt(bytes(8), bytes(12)),
                     lambda: des.encrypt_block(bytes(7), bytes(8))):
            with self.assertRaises(ValueError):
                call()

    def test_cbc_of_nothing_is_nothing(self):
        self.assertEqual(des.cbc_encrypt(bytes(8), b""), b"")


if __name__ == "__main__":
    unittest.main()
