"""Password verifier and the two-step logon exchange, server side.

The verifier of a user is the password hash: the user name and password are
turned into 16-bit codes (a-z upper-cased, bytes 200-255 mapped through the
character table, big-endian), zero-padded to whole DES blocks, encrypted in
CBC mode under the first-pass key, and encrypted again under the last cipher
block of that pass; the last block of the second pass is the hash.

Logon step 1 sends a random session key encrypted (one block) under the
verifier. In step 2 the client returns its password, zero-padded and
DES-CBC encrypted under the session key, as upper-case hex followed by one
digit giving the number of pad bytes. `recover_password` undoes that and
`LogonCheck.matches` compares the hash of the result with the verifier, so
the check ignores the case of a-z just as the hash does.

Passwords pass through here only as `bytes`; nothing here logs them.
"""

import os

import des
from ttc import ProtocolError

DEFAULT_HASH_KEY = bytes.fromhex("0123456789ABCDEF")

# Codes of the bytes 200-255 in the hash input; every byte below 200 is its
# own code.
_HIGH_CODES = (
    318, 319, 320, 321, 332, 333, 334, 336, 316, 349, 353, 354, 355, 356, 357, 226,
    361, 373, 374, 375, 377, 384, 372, 492, 400, 401, 402, 403, 404, 406, 409, 414,
    418, 419, 420, 421, 432, 433, 434, 436, 416, 449, 453, 454, 455, 456, 457, 227,
    461, 473, 474, 475, 477, 484, 472, 486,
)
assert len(_HIGH_CODES) == 56

_HEX_DIGITS = "0123456789ABCDEF"


def hash_input(user, password):
    """The zero-padded block string that both hash passes encrypt."""
    out = bytearray()
    for b in bytes(user) + bytes(password):
        if 0x61 <= b <= 0x7A:
            b -= 32
        code = b if b < 200 else _HIGH_CODES[b - 200]
        out += code.to_bytes(2, "big")
    out += bytes(-len(out) % 8)
    return bytes(out)


def password_hash(user, password, hash_key=DEFAULT_HASH_KEY):
    """The 8-byte verifier of a user name and password (both `bytes`)."""
    data = hash_input(user, password)
    if not data:
        raise ValueError("user name and password are both empty")
    first = des.cbc_encrypt(hash_key, data)[-8:]
    return des.cbc_encrypt(first, data)[-8:]


def new_session_key():
    return os.urandom(8)


def session_key_text(verifier, session_key):
    """The 16 hex characters of the step-1 reply: the key encrypted under the verifier."""
    return des.encrypt_block(verifier, session_key).hex().upper().encode("ascii")


def recover_password(session_key, text):
    """The password bytes from a step-2 text, or None when they do not decrypt cleanly.

    Raises `ProtocolError` when the text itself is malformed (not hex, not
    whole blocks, a pad digit out of range): that is a client fault. A text
    that is well formed but decrypts to bad padding is what a wrong password
    produces, so it yields None.
    """
    text = bytes(text).decode("latin-1")
    if not text:
        raise ProtocolError("encrypted password text is empty")
    digits, pad_digit = text[:-1], text[-1]
    if any(c not in _HEX_DIGITS for c in text):
        raise ProtocolError("encrypted password text holds a character that is not an upper-case hex digit")
    if len(digits) % 16:
        raise ProtocolError("encrypted password has %d hex digits, not whole 8-byte blocks" % len(digits))
    pad = _HEX_DIGITS.index(pad_digit)
    if pad > 7 or (not digits and pad):
        raise ProtocolError("pad digit %s out of range" % pad_digit)
    plain = des.cbc_decrypt(session_key, bytes.fromhex(digits))
    if pad and plain[-pad:] != bytes(pad):
        return None
    password = plain[:len(plain) - pad]
    if 0 in password:
        return None
    return password


class LogonCheck:
    """The verifier of one user and the session key of one logon attempt."""

    def __init__(self, verifier):
        self.verifier = verifier
        self.session_key = new_session_key()

    def step1_text(self):
        return session_key_text(self.verifier, self.session_key)

    def matches(self, user, text, hash_key):
        password = recover_password(self.session_key, text)
        return password is not None and password_hash(user, password, hash_key) == self.verifier
