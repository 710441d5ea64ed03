"""Password hash and logon: the test computes what a client sends, independently."""

import unittest

import config
import logon
from tests import oracle_client as oc
from tests.simfixture import SimTestCase
from ttc import ProtocolError


class HashTest(unittest.TestCase):
    def test_hash_input_layout(self):
        data = oc.client_hash_input(b"scott", b"tiger")
        self.assertEqual(len(data), 24)
        self.assertEqual(data, "SCOTTTIGER".encode("utf-16-be") + bytes(4))
        self.assertEqual(logon.hash_input(b"scott", b"tiger"), data)
        self.assertEqual(logon.hash_input(b"", bytes((233, 199))), bytes((1, 163, 0, 199)) + bytes(4))

    def test_server_verifier_matches_the_client_hash(self):
        cases = [(b"SCOTT", b"TIGER"), (b"scott", b"tiger"), (b"hr", b"Secret8!"),
                 (b"U", bytes((233, 200, 255, 65))), (b"LONGUSERNAME", b"a" * 30)]
        for user, password in cases:
            with self.subTest(user=user, password=password):
                self.assertEqual(logon.password_hash(user, password),
                                 oc.client_password_hash(user, password))
        self.assertEqual(logon.password_hash(b"scott", b"tiger"), logon.password_hash(b"SCOTT", b"TIGER"))

    def test_widely_published_verifiers(self):
        # Verifiers of well-known default accounts, as published for this hash.
        for user, password, verifier in ((b"SCOTT", b"TIGER", "F894844C34402B67"),
                                         (b"system", b"manager", "D4DF7931AB130E37")):
            with self.subTest(user=user):
                self.assertEqual(oc.client_password_hash(user, password).hex().upper(), verifier)
                self.assertEqual(logon.password_hash(user, password).hex().upper(), verifier)

    def test_first_pass_key_is_a_setting(self):
        other = bytes.fromhex("1122334455667788")
        self.assertEqual(logon.password_hash(b"A", b"B", other), oc.client_password_hash(b"A", b"B", other))
        self.assertNotEqual(logon.password_hash(b"A", b"B", other), logon.password_hash(b"A", b"B"))


class ExchangeTest(unittest.TestCase):
    def client_text(self, check, user, password):
        return oc.client_encrypted_password(user, password, check.step1_text())

    def test_password_texts(self):
        verifier = logon.password_hash(b"SCOTT", b"TIGER")
        check = logon.LogonCheck(verifier)
        for password, length, last, ok in ((b"tiger", 17, "3", True), (b"TIGER", 17, "3", True),
                                           (b"tigers", 17, "2", False), (b"12345678", 17, "0", False), (b"123456789", 33, "7", False)):
            with self.subTest(password=password):
                text = self.client_text(check, b"SCOTT", password)
                self.assertEqual((len(text), text[-1:].decode()), (length, last))
                self.assertEqual(check.matches(b"SCOTT", text, logon.DEFAULT_HASH_KEY), ok)

    def test_empty_password(self):
        check = logon.LogonCheck(logon.password_hash(b"NOPASS", b""))
        text = self.client_text(check, b"NOPASS", b"")
        self.assertEqual(text, b"0")
        self.assertTrue(check.matches(b"NOPASS", text, logon.DEFAULT_HASH_KEY))

    def test_malformed_texts_are_protocol_errors(self):
        key = bytes(8)
        for text in (b"", b"0123456789abcdef3", b"0123456789ABCDEF", b"0123456789ABCDEF8", b"3"):
            with self.subTest(text=text), self.assertRaises(ProtocolError):
                logon.recover_password(key, text)


class ServerLogonTest(SimTestCase):
    def session(self, sim):
        c = self.client(sim)
        c.connect(sim.port)
        c.negotiate()
        return c

    def test_logon_outcomes_on_one_connection(self):
        c = self.session(self.start())
        denied = (1017, b"ORA-01017: invalid username/password; logon denied\n")
        self.assertEqual(c.logon(b"nobody", b"x"), denied)       # refused at step 1
        self.assertEqual(c.logon(b"scott", b"lion"), denied)     # refused at step 2
        self.assertEqual(c.logon(b"Scott", b"Tiger"), (0, b""))  # the hash ignores a-z case

    def test_external_logon(self):
        sim = self.start()
        cases = [(b"ops$tester", b"someone", 0), (b"", b"ops$tester", 0), (b"SCOTT", b"ops$tester", 1017)]
        for user, os_user, error in cases:
            with self.subTest(user=user, os_user=os_user):
                c = self.client(sim)
                c.connect(sim.port, os_user=os_user.decode())
                c.negotiate()
                reply = oc.Cursor(c.call(oc.logon_call(58, user, os_user=os_user)))
                self.assertEqual(reply.byte(), 4)
                self.assertEqual(oc.read_status(reply)[1], error)
                c.close()

    def test_configured_first_pass_key(self):
        key = bytes.fromhex("0011223344556677")
        sim = self.start({"hash_key": key.hex()})
        c = self.session(sim)
        self.assertEqual(c.logon(b"SCOTT", b"TIGER")[0], 1017)
        self.assertEqual(c.logon(b"SCOTT", b"TIGER", key=key), (0, b""))

    def test_verifier_in_place_of_a_password(self):
        verifier = oc.client_password_hash(b"APP", b"pw")
        c = self.session(self.start({"users": [{"name": "APP", "verifier": verifier.hex()}]}))
        self.assertEqual(c.logon(b"app", b"PW"), (0, b""))

    def test_password_expiry_warning(self):
        users = [{"name": "SCOTT", "password": "TIGER", "password_expires_days": 5},
                 {"name": "HR", "password": "Secret8!"}]
        sim = self.start({"users": users})
        c = self.session(sim)
        self.assertEqual(c.logon(b"scott", b"lion")[0], 1017)             # a wrong password stays wrong
        self.assertEqual(c.logon(b"scott", b"tiger"),
                         (28002, b"ORA-28002: the password will expire within 5 days\n"))
        reply = oc.Cursor(c.call(bytes((3, 2, 0, 1, 0))))                 # logged on: a cursor opens
        self.assertEqual((reply.byte(), reply.num(True), reply.byte()), (8, 1, 9))
        self.assertIn("logged on as SCOTT with warning 28002", sim.log())
        other = self.session(sim)
        self.assertEqual(other.logon(b"hr", b"Secret8!"), (0, b""))
        with self.assertRaises(ValueError):
            config.Config({"users": [{"name": "A", "password": "B", "password_expires_days": -1}]})

    def test_password_never_reaches_the_log(self):
        sim = self.start()
        c = self.session(sim)
        c.logon(b"scott", b"wrongpass")
        c.logon(b"scott", b"tiger")
        log = sim.wait_log("logged on").lower()
        self.assertIn("hidden", log)
        for secret in ("tiger", "wrongpass"):
            self.assertNotIn(secret, log)


if __name__ == "__main__":
    unittest.main()
