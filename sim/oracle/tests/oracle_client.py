"""A minimal Oracle protocol client for the simulator's tests.

Written from the client's side of the wire contract and sharing no encoding
code with the simulator: it builds the requests byte by byte as the client
does and decodes replies on its own. Its DES comes from the openssl command
(legacy provider) when that is available, so a fault in the simulator's DES
cannot cancel itself out; otherwise it falls back to the simulator's DES,
which has its own known-answer tests.
"""

import shutil
import socket
import struct
import subprocess

TIMEOUT = 10.0
DESCRIPTOR = ("(DESCRIPTION=(CONNECT_DATA=(SID=%s)(CID=(PROGRAM=%s)(HOST=%s)(USER=%s)))"
              "(ADDRESS_LIST=(ADDRESS=(PROTOCOL=TCP)(HOST=%s)(PORT=%s))))")
FIRST_PASS_KEY = bytes.fromhex("0123456789ABCDEF")


# DES for the client side.

def _openssl_works():
    if not shutil.which("openssl"):
        return False
    try:
        return _openssl_cbc(bytes(8), bytes(8)) == bytes.fromhex("8ca64de9c1b123a7")
    except (OSError, subprocess.SubprocessError):
        return False


def _openssl_cbc(key, data, decrypt=False):
    cmd = ["openssl", "enc", "-des-cbc", "-K", key.hex(), "-iv", "00" * 8, "-nopad",
           "-provider", "legacy", "-provider", "default"]
    if decrypt:
        cmd.append("-d")
    out = subprocess.run(cmd, input=data, capture_output=True, timeout=TIMEOUT, check=True)
    return out.stdout


if _openssl_works():
    DES_SOURCE = "openssl"

    def cbc_encrypt(key, data):
        return _openssl_cbc(key, data) if data else b""

    def des_decrypt_block(key, block):
        return _openssl_cbc(key, block, decrypt=True)
else:
    import des as _des
    DES_SOURCE = "simulator des.py"

    def cbc_encrypt(key, data):
        return _des.cbc_encrypt(key, data)

    def des_decrypt_block(key, block):
        return _des.decrypt_block(key, block)


# The client's password computation.

HIGH_CODES = {200: 318, 201: 319, 202: 320, 203: 321, 204: 332, 205: 333, 206: 334, 207: 336,
              208: 316, 209: 349, 210: 353, 211: 354, 212: 355, 213: 356, 214: 357, 215: 226,
              216: 361, 217: 373, 218: 374, 219: 375, 220: 377, 221: 384, 222: 372, 223: 492,
              224: 400, 225: 401, 226: 402, 227: 403, 228: 404, 229: 406, 230: 409, 231: 414,
              232: 418, 233: 419, 234: 420, 235: 421, 236: 432, 237: 433, 238: 434, 239: 436,
              240: 416, 241: 449, 242: 453, 243: 454, 244: 455, 245: 456, 246: 457, 247: 227,
              248: 461, 249: 473, 250: 474, 251: 475, 252: 477, 253: 484, 254: 472, 255: 486}


def client_hash_input(user, password):
    codes = []
    for b in user + password:
        if ord("a") <= b <= ord("z"):
            b -= 32
        codes.append(HIGH_CODES.get(b, b) if b >= 200 else b)
    data = b"".join(struct.pack(">H", c) for c in codes)
    return data + bytes((8 - len(data) % 8) % 8)


def client_password_hash(user, password, key=FIRST_PASS_KEY):
    data = client_hash_input(user, password)
    first = cbc_encrypt(key, data)[-8:]
    return cbc_encrypt(first, data)[-8:]


def client_encrypted_password(user, password, key_text, key=FIRST_PASS_KEY):
    """The hex text a client sends in logon step 2."""
    session_key = des_decrypt_block(client_password_hash(user, password, key), bytes.fromhex(key_text.decode()))
    pad = (8 - len(password) % 8) % 8
    cipher = cbc_encrypt(session_key, password + bytes(pad))
    return cipher.hex().upper().encode() + b"0123456789ABCDEF"[pad:pad + 1]


# Encodings, as the client writes them.

def var(value, signed=False):
    magnitude = abs(value)
    n = 0 if magnitude == 0 else (magnitude.bit_length() + 7) // 8
    return bytes((n | (0x80 if signed and value < 0 else 0),)) + magnitude.to_bytes(n, "big")


def ptr(value):
    return bytes((1 if value else 0,)) + var(value, True)


def logon_call(function, user, password_text=b"", machine=b"testhost", os_user=b"tester"):
    key = 1 if function == 82 else 0
    out = bytes((3, function, 0))
    out += ptr(len(user)) + ptr(len(password_text)) + var(0, True) * 3 + b"\0"
    out += ptr(7) + ptr(len(machine)) + ptr(len(os_user)) + var(4096, True) + ptr(0) + ptr(16)
    out += var(0, True) + var(0, True) + ptr(0) + bytes((key,)) + var(16, True) + bytes((key,))
    return out + user + password_text + b"unknown" + machine + os_user + b"JDBC Thin Client"


PROTOCOL_REQUEST = b"\x01\x05\x04\x03\x02\x01\x00Java_TTC-8.0.0\x00"


def datatype_request(charset_id):
    import negotiation  # the 673-byte table is a constant of the contract, not logic
    cs = struct.pack("<H", charset_id)
    return b"\x02" + cs + cs + b"\x00" + negotiation.DATATYPE_TABLE


def packet(ptype, body):
    return struct.pack(">HHBBH", 8 + len(body), 0, ptype, 0, 0) + body


def data_packet(payload, flags=0):
    return packet(6, struct.pack(">H", flags) + payload)


def connect_packet(port, sid="ORCL", program="app.exe", machine="TestHost", os_user="tester"):
    text = (DESCRIPTOR % (sid, program, machine, os_user, "127.0.0.1", port)).encode()
    body = struct.pack(">HHHHH", 308, 300, 0, 4086, 32767) + b"\x4f\x98\x00\x00\x00\x01"
    body += struct.pack(">HH", len(text), 34) + bytes(4) + b"\x04\x04" + text
    return packet(1, body)


class Cursor:
    """Reads the primitives of a reply message."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise AssertionError("reply ends early at %d (+%d of %d)" % (self.pos, n, len(self.data)))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def byte(self):
        return self.take(1)[0]

    def num(self, signed=False):
        n = self.byte()
        neg = signed and n & 0x80
        value = int.from_bytes(self.take(n & 0x7F if signed else n), "big")
        return -value if neg else value

    def clr(self):
        n = self.byte()
        if n != 254:
            return self.take(n)
        out = b""
        while True:
            n = self.byte()
            if n == 0:
                return out
            out += self.take(n)


def read_status(c):
    """The fields of a message 4 after its code: (value1, error, flag A, flag B, record, text)."""
    v1 = c.num()
    error = c.num()
    c.num(), c.num(), c.num(True), c.num(True)
    flag_a = c.byte()
    c.byte()
    c.num(True), c.num(True)
    c.byte()
    flag_b = c.byte()
    record = (c.num(), c.num(), c.byte(), c.num(), c.num())
    c.num(), c.byte(), c.byte(), c.num(), c.num()
    text = c.clr() if error else b""
    return v1, error, flag_a, flag_b, record, text


class Client:
    def __init__(self, port, host="127.0.0.1"):
        self.host = host
        self.sock = socket.create_connection((host, port), timeout=TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.packets = []  # every packet received, for tests of the framing

    def close(self):
        self.sock.close()

    def send(self, data):
        self.sock.sendall(data)

    def recv_exact(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise EOFError("server closed after %d of %d bytes" % (len(out), n))
            out += chunk
        return out

    def recv_packet(self):
        head = self.recv_exact(2)
        raw = head + self.recv_exact(struct.unpack(">H", head)[0] - 2)
        self.packets.append(raw)
        return raw

    def closed_by_server(self):
        """True when the server closes the socket without sending anything more."""
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True

    def recv_message(self):
        """The TTC bytes of one reply: DATA packets up to the one not flagged as continued."""
        out = b""
        while True:
            raw = self.recv_packet()
            if raw[4] != 6:
                raise AssertionError("expected DATA, got packet type %d" % raw[4])
            flags = struct.unpack(">H", raw[8:10])[0]
            if len(raw) <= 10:
                raise AssertionError("DATA packet without message bytes (flags %#x)" % flags)
            out += raw[10:]
            if not flags & 0x0020:
                return out

    def call(self, payload):
        self.send(data_packet(payload))
        return self.recv_message()

    def connect(self, port, redirect_expected=True, **names):
        """CONNECT, follow REDIRECT or RESEND, and return the ACCEPT packet."""
        self.connect_raw = connect_packet(port, **names)
        self.send(self.connect_raw)
        reply = self.recv_packet()
        if reply[4] == 5:
            length = struct.unpack(">H", reply[8:10])[0]
            text = reply[10:10 + length].decode()
            new_port = int(text.split("PORT=", 1)[1].split(")", 1)[0])
            self.sock.close()
            self.sock = socket.create_connection((self.host, new_port), timeout=TIMEOUT)
            self.send(self.connect_raw)
            reply = self.recv_packet()
        elif reply[4] == 11:
            self.send(self.connect_raw)
            reply = self.recv_packet()
        return reply

    def negotiate(self):
        """Protocol and data-type negotiation; returns (banner, charset id)."""
        reply = self.call(PROTOCOL_REQUEST)
        assert reply[0] == 1, reply[:1]
        block = reply[3:]
        banner, _, rest = block.partition(b"\0")
        charset = struct.unpack("<H", rest[:2])[0]
        reply = self.call(datatype_request(charset))
        assert reply[0] == 2
        return banner, charset

    def logon(self, user, password, key=FIRST_PASS_KEY, machine=b"testhost", os_user=b"tester"):
        """Two-step logon; returns the error number (0 on success) and text of the last message 4."""
        c = Cursor(self.call(logon_call(82, user, machine=machine, os_user=os_user)))
        code = c.byte()
        if code == 4:
            return read_status(c)[1:6:4]
        assert code == 8, code
        assert c.num() == 16
        key_text = c.take(16)
        assert c.byte() == 4
        assert read_status(c)[1] == 0
        text = client_encrypted_password(user, password, key_text, key)
        c = Cursor(self.call(logon_call(81, user, text, machine=machine, os_user=os_user)))
        assert c.byte() == 4
        status = read_status(c)
        return status[1], status[5]

    def simple_call(self, function):
        return self.call(bytes((3, function, 0)))

    def end(self):
        self.send(data_packet(b"", 0x0040))
        self.sock.close()
