"""PL/SQL blocks with in, out and in/out binds, REF CURSORs, and the dbms_lob calls."""

from tests import oracle_statements as st
from tests.test_statements import StatementCase

PROCEDURES = {
    "RAISE_PAY": {"args": [["P_ID", "in"], ["P_PCT", "in out"], ["P_NEW", "out"]],
                  "statements": ["update emp set salary = salary * (1 + :P_PCT / 100) where id = :P_ID"],
                  "out": {"P_NEW": "select salary from emp where id = :P_ID",
                          "P_PCT": "select :P_PCT * 2 from dual"}},
    "NAME_OF": {"args": [["P_ID", "in"]], "returns": "select name from emp where id = :P_ID"},
    "EMPS": {"args": [["P_MIN", "in"], ["C1", "out"]],
             "cursors": {"C1": "select id, name from emp where id >= :P_MIN order by id"}},
    "NOT_OPENED": {"args": [["C1", "out"]], "cursors": {"C1": None}},
    "PCT_OF": {"args": [["P_ID", "in"], ["P_PCT", "in"]], "defaults": {"P_PCT": "5"},
               "returns": "select :P_PCT || '/' || :P_ID from dual"},
}
CHUNK = 32512


class PlsqlTest(StatementCase):
    config = {"procedures": PROCEDURES, "bfiles": {"DOCS/readme.txt": "hello file"}}

    def test_in_out_and_in_out_binds(self):
        sim = self.start_seeded()
        c = self.session(sim)
        cur = c.open_cursor()
        binds = [(3, 4), (6, 22), (6, 22)]
        reply, outs = c.plsql(cur, "BEGIN raise_pay(:V1, :V2, :V3); END;", binds, [1, 10, None])
        self.assertEqual(reply.directions, [0x20, 0x30, 0x10])
        self.assertEqual((reply.error, reply.count, reply.codes), (0, 1, [7, 8, 4]))
        self.assertEqual(st.number_value(outs[1][0]), "20")
        self.assertEqual(st.number_value(outs[2][0]), "1100.55")
        # A function with named arguments; an out bind used twice is one position.
        reply, outs = c.plsql(cur, "begin :RV1 := scott.name_of(p_id=>:V1); end;",
                              [(1, 20), (3, 4)], [None, 2])
        self.assertEqual((reply.directions, outs[0]), ([0x10, 0x20], (b"Bob", 0)))
        # An out-value longer than its bind's maximum length does not fit: ORA-06502.
        reply, _ = c.plsql(cur, "begin :RV1 := scott.name_of(p_id=>:V1); end;",
                           [(1, 2), (3, 4)], [None, 2])
        self.assertEqual(reply.error, 6502)
        self.assertIn(b"character string buffer too small", reply.text)
        reply, outs = c.plsql(cur, "begin :RV1 := scott.name_of(p_id=>:V1); end;",
                              [(1, 3), (3, 4)], [None, 2])
        self.assertEqual((reply.error, outs[0]), (0, (b"Bob", 0)))
        reply, _ = c.plsql(cur, "begin null; end;")
        self.assertEqual((reply.error, reply.codes), (0, [8, 4]))

    def test_defaults_and_quoted_argument_names(self):
        sim = self.start_seeded()
        c = self.session(sim)
        cur = c.open_cursor()
        # An argument left out takes its default; a quoted name is exact.
        for text in ("begin :RV1 := pct_of(:V1); end;", 'begin :RV1 := pct_of("P_ID"=>:V1); end;'):
            with self.subTest(text=text):
                reply, outs = c.plsql(cur, text, [(1, 20), (3, 4)], [None, 2])
                self.assertEqual((reply.error, outs[0]), (0, (b"5/2", 0)))
        reply, outs = c.plsql(cur, 'begin :RV1 := pct_of(:V1, "P_PCT"=>:V2); end;',
                              [(1, 20), (3, 4), (3, 4)], [None, 2, 7])
        self.assertEqual((reply.error, outs[0]), (0, (b"7/2", 0)))
        # Without a default, or under a name of the wrong case, an argument is missing.
        for text in ("begin :RV1 := pct_of(P_PCT=>:V1); end;", 'begin :RV1 := pct_of("p_id"=>:V1); end;'):
            with self.subTest(text=text):
                reply, _ = c.plsql(cur, text, [(1, 20), (3, 4)], [None, 2])
                self.assertEqual(reply.error, 6550)
                self.assertIn(b"PLS-00306", reply.text)

    def test_compile_errors(self):
        sim = self.start_seeded()
        c = self.session(sim)
        cur = c.open_cursor()
        cases = [("BEGIN name_of(:V1); END;", [(3, 4)], b"PLS-00221: 'NAME_OF' is not a procedure"),
                 ("BEGIN :RV1 := raise_pay(:V1, :V2, :V3); END;", [(3, 4)] * 4,
                  b"PLS-00222: no function with name 'RAISE_PAY'"),
                 ("BEGIN nothing(:V1); END;", [(3, 4)], b"PLS-00201: identifier 'NOTHING'"),
                 ("BEGIN :RV1 := name_of(:V1, :V2); END;", [(3, 4)] * 3, b"PLS-00306"),
                 ("BEGIN name_of(:V1) END;", [(3, 4)], b"PLS-00103")]
        for text, binds, detail in cases:
            with self.subTest(text=text):
                reply, _ = c.plsql(cur, text, binds, [1] * len(binds))
                self.assertEqual(reply.error, 6550)
                self.assertTrue(reply.text.startswith(b"ORA-06550: line 1, column "), reply.text)
                self.assertIn(detail, reply.text)
        reply, _ = c.plsql(cur, "BEGIN raise_pay(:V1, :V2, :V3); END;", [(3, 4)] * 2, [1, 1])
        self.assertEqual(reply.error, 1008)

    def test_ref_cursor(self):
        sim = self.start_seeded()
        c = self.session(sim)
        cur = c.open_cursor()
        reply, outs = c.plsql(cur, "BEGIN emps(:V1, :C1); END;", [(3, 4), (116, 1)], [2, None])
        self.assertEqual(reply.directions, [0x20, 0x10])
        ref = outs[1][0]
        self.assertNotIn(ref, (0, cur))
        self.assertEqual([col[0] for col in c.describe(ref)], ["ID", "NAME"])
        rows = c.fetch(ref, [(3, 4), (1, 10, 31, 1)], 10)
        self.assertEqual([r[1][0] for r in rows.rows], [b"Bob", b"Cy"])
        self.assertEqual((rows.error, rows.count), (1403, 2))
        _, outs = c.plsql(cur, "BEGIN not_opened(:C1); END;", [(102, 1)], [None])
        self.assertEqual(c.describe(outs[0][0])[0], 24338)


class LobTest(StatementCase):
    config = PlsqlTest.config

    def lob_call(self, c, text, binds, values):
        cur = c.open_cursor()
        reply, outs = c.plsql(cur, text, binds, values)
        c.close_cursor(cur)
        return reply, outs

    def test_clob_and_blob_round_trip(self):
        sim = self.start_seeded()
        c = self.session(sim)
        cur = c.open_cursor()
        c.execute(cur, "create table docs (id number primary key, body clob, pic blob)")
        reply = c.execute(cur, "insert into docs values (1, empty_clob(), :1)", [(113, 86)],
                          [[st.EMPTY_LOCATOR]])
        self.assertEqual(reply.error, 0)
        obj, file_no, _, block, row = reply.record
        text = ('SELECT "BODY","PIC" FROM docs WHERE ROWID = dbms_rowid.rowid_create (1,%d,%d,%d,%d) '
                'FOR UPDATE' % (obj, file_no, block, row))
        rows = self.query(c, text, [(112, 86, 31, 1), (113, 86)])
        clob, blob = rows.rows[0][0][0], rows.rows[0][1][0]
        self.assertEqual((len(clob), clob[:6]), (86, st.EMPTY_LOCATOR[:6]))
        data = bytes(range(256)) * 300                  # 76800 bytes: three write rounds
        write = "begin dbms_lob.write(:1,:2,:3,:4);end;"
        done = 0
        while done < len(data):
            piece = data[done:done + CHUNK]
            reply, outs = self.lob_call(c, write, [(113, 86), (3, 4), (3, 4), (23, len(piece))],
                                        [blob, len(piece), done + 1, piece])
            self.assertEqual((reply.error, reply.directions), (0, [0x30, 0x20, 0x20, 0x20]))
            done += len(piece)
        self.lob_call(c, write, [(112, 86), (3, 4), (3, 4), (1, 5)], [clob, 5, 1, "héllo"])
        reply, outs = self.lob_call(c, "begin :len := dbms_lob.getlength(:lob); end;",
                                    [(3, 4), (113, 86)], [None, blob])
        self.assertEqual(st.number_value(outs[0][0]), str(len(data)))
        read = "begin dbms_lob.read(:1,:2,:3,:4);end;"
        got, offset, rounds = b"", 1, []
        while True:
            reply, outs = self.lob_call(c, read, [(113, 86), (3, 4), (3, 4), (23, CHUNK)],
                                        [blob, CHUNK, offset, None])
            amount = int(st.number_value(outs[1][0]))
            rounds.append((reply.error, amount))
            got += outs[3][0]
            offset += amount
            if reply.error or amount < CHUNK:
                break
        self.assertEqual(rounds, [(0, CHUNK), (0, CHUNK), (0, len(data) - 2 * CHUNK)])
        self.assertEqual(got, data)
        reply, outs = self.lob_call(c, read, [(113, 86), (3, 4), (3, 4), (23, 10)],
                                    [blob, 10, len(data) + 1, None])
        self.assertEqual((reply.error, st.number_value(outs[1][0]), outs[3]), (1403, "0", (b"", -1)))
        # Reads guarded by the length: the one that starts past the end does not run (its
        # amount keeps its value, its buffer stays NULL) and the block ends without an error;
        # ELSIF and ELSE take the first branch whose condition holds, a NULL one never does; the
        # length, read in the conditions, goes in and out.
        guarded = ("begin :len := dbms_lob.getlength(:lob);"
                   " if :o1 <= :len then dbms_lob.read(:lob,:a1,:o1,:b1); end if;"
                   " if :o2 <= :len then dbms_lob.read(:lob,:a2,:o2,:b2);"
                   " elsif :o2 is null then :w := 1; elsif :o2 > :len + 100 then :w := 2;"
                   " else :w := 3; end if; end;")
        binds = [(3, 4), (113, 86), (3, 4), (3, 4), (23, 100), (3, 4), (3, 4), (23, 100), (3, 4)]
        for o2, which in ((len(data) + 1, "3"), (len(data) + 101, "2"), (None, "1")):
            with self.subTest(o2=o2):
                reply, outs = self.lob_call(c, guarded, binds,
                                            [None, blob, len(data) - 9, 100, None, o2, 100, None, None])
                self.assertEqual(reply.error, 0)
                self.assertEqual(reply.directions, [0x30, 0x20, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x10])
                self.assertEqual(st.number_value(outs[0][0]), str(len(data)))
                self.assertEqual((st.number_value(outs[3][0]), outs[4][0]), ("10", data[-10:]))
                self.assertEqual((st.number_value(outs[6][0]), outs[7]), ("100", (b"", -1)))
                self.assertEqual(st.number_value(outs[8][0]), which)
        self.assertEqual(c.simple_call(14), b"\x09")
        back = self.query(c, "select body, length(pic) from docs", [(1, 40, 31, 1), (3, 4)])
        self.assertEqual(back.rows[0][0][0], "héllo".encode("latin-1"))
        self.assertEqual(st.number_value(back.rows[0][1][0]), str(len(data)))

    def test_bfile_calls(self):
        sim = self.start_seeded()
        c = self.session(sim)
        rows = self.query(c, "select bfilename('DOCS', 'readme.txt'), bfilename('DOCS', 'nope') from dual",
                          [(114, 86), (114, 86)])
        there, missing = rows.rows[0][0][0], rows.rows[0][1][0]
        exists = "begin :rv := dbms_lob.fileexists(:lob); end;"
        for locator, flag in ((there, "1"), (missing, "0")):
            reply, outs = self.lob_call(c, exists, [(3, 4), (114, 86)], [None, locator])
            self.assertEqual(st.number_value(outs[0][0]), flag)
        read = "begin dbms_lob.read(:1,:2,:3,:4);end;"
        binds = [(114, 86), (3, 4), (3, 4), (23, 100)]
        self.assertEqual(self.lob_call(c, read, binds, [there, 100, 1, None])[0].error, 22289)
        reply, _ = self.lob_call(c, "begin dbms_lob.fileopen (:lob, 0); end;", [(114, 86)], [missing])
        self.assertEqual(reply.error, 22288)
        reply, outs = self.lob_call(c, "begin dbms_lob.fileopen (:lob, 0); end;", [(114, 86)], [there])
        self.assertEqual((reply.error, reply.directions, outs[0][0]), (0, [0x30], there))
        reply, outs = self.lob_call(c, read, binds, [there, 100, 1, None])
        self.assertEqual((st.number_value(outs[1][0]), outs[3][0]), ("10", b"hello file"))
        reply, _ = self.lob_call(c, "begin dbms_lob.fileclose (:lob); end;", [(114, 86)], [there])
        self.assertEqual(reply.error, 0)
        forged = there[:17] + b"\x09" + there[18:]
        reply, _ = self.lob_call(c, "begin :len := dbms_lob.getlength(:lob); end;",
                                 [(3, 4), (114, 86)], [None, forged])
        self.assertEqual(reply.error, 22275)
