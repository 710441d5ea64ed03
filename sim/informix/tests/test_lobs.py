"""TEXT/BYTE values by descriptor, and smart large objects: routines, locators, reads and writes in pieces."""

import struct

from tests import ifx_client as ic
from tests.sqlfixture import WireCase
import lobs  # noqa: E402  (the simulator's path is set by the fixture)

SEED = ["create table docs (id int, txt text, raw byte, bl blob, cl clob)"]
CREATE_PARAMS = bytearray(596)
CREATE_PARAMS[0:4] = b"\xed\xfe\xda\xda"
CREATE_PARAMS[10] = CREATE_PARAMS[12] = CREATE_PARAMS[24] = 1
CREATE_PARAMS[20:22] = CREATE_PARAMS[32:34] = b"\xff\xff"
CREATE_PARAMS[36:40] = b"\xff" * 4
CREATE_PARAMS[572:580] = b"\xff" * 8
CREATE_PARAMS = bytes(CREATE_PARAMS)


def output_types(*entries):
    out = ic.s16(100) + ic.s16(1) + ic.s16(len(entries))
    for t, name, length in entries:
        out += ic.s16(t) + (ic.padded(b"informix") + ic.padded(name) if name else b"") + ic.s32(length)
    return out


class LobTest(WireCase):
    def setUp(self):
        super().setUp()
        self.sim = self.start(databases=[{"name": "stores", "mode": "logged", "seed": SEED}])
        self.c = self.logged_on(self.sim)

    def routine(self, signature):
        self.c.send(ic.routine_lookup(signature))
        self.assertEqual(self.c.short(), 101)
        return self.c.int()

    def call(self, signature, *args, create=False):
        self.c.send(ic.routine_call(self.routine(signature), *args))
        return ic.read_routine_reply(self.c, create)

    def read_blob(self, sid, descriptor):
        self.c.send(ic.statement(sid, ic.s16(38) + descriptor))
        return ic.read_blob_reply(self.c)

    def test_text_and_byte_values_by_descriptor(self):
        text, raw = bytes(range(65, 91)) * 115 + b"tail", bytes(range(256)) * 8  # 2994 bytes; 2048 bytes
        reply = self.execute(self.c, b"insert into docs (id, txt, raw) values (?, ?, ?)", ic.binds(
            ic.int_param(1), ic.text_param(12), ic.text_param(11)) + ic.textbyte_section(text, raw), 3)
        self.assertEqual(reply, [(15, (0, 1, 0, 0))])
        self.execute(self.c, b"insert into docs (id) values (2)")
        d, rows = self.query(self.c, b"select id, txt, raw from docs order by id")
        self.assertEqual([x["code"] for x in d["columns"]], [2, 12, 11])
        sid = self.prepared(self.c, b"select id from docs")["id"]
        (pieces, error) = self.read_blob(sid, rows[0][1])
        self.assertEqual(([len(p) for p in pieces], b"".join(pieces), error), ([1024, 1024, 946], text, None))
        pieces, _ = self.read_blob(sid, rows[0][2])
        self.assertEqual(([len(p) for p in pieces], b"".join(pieces)), ([1024, 1024], raw))
        self.assertEqual(struct.unpack(">H", rows[1][1][38:40])[0] & 1, 1)  # NULL
        self.assertEqual(self.read_blob(sid, rows[1][1]), ([], None))
        # The descriptor stays valid after the row changes; one the server never sent is refused.
        self.execute(self.c, b"delete from docs")
        self.assertEqual(b"".join(self.read_blob(sid, rows[0][1])[0]), text)
        forged = rows[0][1][:6] + struct.pack(">I", 10) + rows[0][1][10:]
        self.assertEqual(self.read_blob(sid, forged), (None, (-608, 0, 0, b"")))
        self.assertEqual(self.read_blob(999, rows[0][1]), (None, (-410, 0, 0, b"")))

    def test_smart_large_objects_written_and_read_in_pieces(self):
        data = bytes(i % 251 for i in range(40000))
        (locator, fd), error = self.call(lobs.CREATE, ic.routine_opaque(b"ifx_lo_spec", CREATE_PARAMS), ic.routine_int(8),
                                         ic.routine_opaque(b"blob", bytes(72)), create=True)
        self.assertIsNone(error)
        self.c.send(ic.lob_write(fd, data))
        self.assertEqual((self.c.short(), self.c.short(), self.c.int(), self.c.short()), (97, 0, 40000, 12))
        self.assertEqual(self.call(lobs.CLOSE, ic.routine_int(fd)), (0, None))
        self.assertEqual(self.execute(self.c, b"insert into docs (id, bl, cl) values (1, ?, ?)",
                                      ic.binds(ic.locator_param(locator), ic.locator_param(locator, b"clob")), 2),
                         [(15, (0, 1, 0, 0))])
        self.assertEqual(self.call(lobs.RELEASE, ic.routine_opaque(b"blob", locator)), (0, None))
        types = output_types((2, None, 4), (44, b"blob", 72), (44, b"clob", 72))
        d, rows = self.query(self.c, b"select id, bl, cl from docs", types=types)
        self.assertEqual([(x["code"], x["xid"]) for x in d["columns"]], [(2, 0), (41, 10), (41, 11)])
        fetched = rows[0][1]
        self.assertEqual(fetched[:2], b"\x00\x0a")  # the locator names a BLOB
        fd, _ = self.call(lobs.OPEN, ic.routine_opaque(b"blob", fetched), ic.routine_int(4))
        self.c.send(ic.lob_read(fd, 50000))
        (size, lengths, got), _ = ic.read_lob_reply(self.c)
        self.assertEqual((size, got), (40000, data))
        self.assertTrue(all(0 < n <= 1024 and n != 12 for n in lengths), lengths)
        self.c.send(ic.lob_read(fd, 100, offset=39990))
        self.assertEqual(ic.read_lob_reply(self.c), ((40000, [10], data[39990:]), None))
        self.c.send(ic.lob_read(fd, 100, offset=40000))
        self.assertEqual(ic.read_lob_reply(self.c), ((40000, [], b""), None))
        self.assertEqual(self.call(lobs.CLOSE, ic.routine_int(fd)), (0, None))
        self.c.send(ic.lob_read(fd, 10))
        self.assertEqual(ic.read_lob_reply(self.c), (None, (-9810, 0, 0, b"")))

    def test_pieces_never_take_the_length_of_the_end_code(self):
        cases = [(12, [11, 1]), (13, [13]), (1036, [1023, 13]), (2048, [1024, 1024]), (0, [])]
        for total, expected in cases:
            with self.subTest(total=total):
                self.assertEqual(lobs.pieces(total, 1024), expected)
        (locator, fd), _ = self.call(lobs.CREATE, ic.routine_opaque(b"ifx_lo_spec", CREATE_PARAMS), ic.routine_int(8),
                                     ic.routine_opaque(b"blob", bytes(72)), create=True)
        self.c.send(ic.lob_write(fd, b"twelve bytes"))
        self.c.take(10)
        self.c.send(ic.lob_read(fd, 100, offset=0))
        self.assertEqual(ic.read_lob_reply(self.c), ((12, [11, 1], b"twelve bytes"), None))

    def test_refusals(self):
        self.c.send(ic.routine_lookup(b"function informix.nosuch(integer)"))
        self.assertEqual((self.c.short(), self.c.error()[0]), (13, -674))
        self.c.send(ic.routine_call(77, ic.routine_int(1)))
        self.assertEqual(ic.read_routine_reply(self.c), (None, (-674, 0, 0, b"")))
        stale = struct.pack(">HIQ", 10, 4242, 3) + bytes(58)
        self.assertEqual(self.call(lobs.OPEN, ic.routine_opaque(b"blob", stale), ic.routine_int(4)),
                         (None, (-9810, 0, 0, b"")))
        (locator, _), _ = self.call(lobs.CREATE, ic.routine_opaque(b"ifx_lo_spec", CREATE_PARAMS), ic.routine_int(8),
                                    ic.routine_opaque(b"blob", bytes(72)), create=True)
        self.assertEqual(self.call(lobs.OPEN, ic.routine_opaque(b"blob", locator), ic.routine_int(3)),
                         (None, (-9810, 0, 0, b"")))
        self.c.send(ic.routine_call(self.routine(lobs.CLOSE), ic.routine_int(1), ic.routine_int(2)))
        self.violation(self.sim, self.c, "routine call of function informix.ifx_lo_close(integer) with arguments")

    def test_a_create_with_other_creation_parameters_is_a_violation(self):
        params = bytearray(CREATE_PARAMS)
        params[100] = 1
        self.c.send(ic.routine_call(self.routine(lobs.CREATE), ic.routine_opaque(b"ifx_lo_spec", bytes(params)),
                                    ic.routine_int(8), ic.routine_opaque(b"blob", bytes(72))))
        self.violation(self.sim, self.c, "ifx_lo_create with creation parameters")
