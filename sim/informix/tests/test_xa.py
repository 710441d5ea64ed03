"""XA branches: every transition with its X/Open result, and the session's SQL bound to its branch."""

from tests import ifx_client as ic
from tests.sqlfixture import WireCase

TMJOIN, TMSUSPEND, TMSUCCESS, TMRESUME = 0x00200000, 0x02000000, 0x04000000, 0x08000000
TMFAIL, TMONEPHASE, TMNOWAIT = 0x20000000, 0x40000000, 0x10000000
TMSTARTRSCAN, TMENDRSCAN, TMMIGRATE = 0x01000000, 0x00800000, 0x00100000
XA_OK, XA_RDONLY, XA_RBROLLBACK = 0, 3, 100
RMERR, NOTA, INVAL, PROTO, DUPID, OUTSIDE = -3, -4, -5, -6, -8, -9
BEGIN, COMMIT = ic.s16(35) + ic.s16(12), ic.s16(19) + ic.s16(12)


class XaTest(WireCase):
    def setUp(self):
        super().setUp()
        self.sim = self.start(databases=[{"name": "stores", "mode": "logged", "seed": ["create table t (a int)"]},
                                         {"name": "plain", "mode": "unlogged"}])

    def xa_session(self, rmid=1):
        c = self.client(self.sim)
        self.assertEqual(c.login(database=None)["status"], 0)
        self.assertEqual(c.request(ic.xa_open(b"stores", rmid)), [(73, 0)])
        return c

    def xa(self, c, kind, gtrid, flags=0, rmid=1):
        reply = c.request(ic.xa(kind, gtrid, rmid, flags))
        self.assertEqual(len(reply), 1)
        self.assertEqual(reply[0][0], 73)
        return reply[0][1]

    def rows(self, c):
        return self.query(c, b"select a from t order by a")[1]

    def test_every_transition_and_its_result(self):
        c = self.xa_session()
        steps = [  # request, XID, flags, expected result
            ("start", b"g1", TMSUCCESS, INVAL), ("start", b"g1", 0, XA_OK),
            ("start", b"g2", 0, PROTO),                      # already associated
            ("end", b"g1", TMJOIN, INVAL), ("end", b"gx", TMSUCCESS, NOTA),
            ("prepare", b"g1", 0, PROTO),                    # still active
            ("rollback", b"g1", 0, PROTO),
            ("end", b"g1", TMSUCCESS, XA_OK), ("end", b"g1", TMSUCCESS, PROTO),
            ("start", b"g1", 0, DUPID), ("start", b"g1", TMJOIN | TMNOWAIT, XA_OK),
            ("end", b"g1", TMSUSPEND | TMMIGRATE, XA_OK), ("start", b"g1", TMJOIN, PROTO),
            ("start", b"g1", TMRESUME, XA_OK), ("end", b"g1", TMFAIL, XA_RBROLLBACK),
            ("start", b"g1", TMJOIN, XA_RBROLLBACK), ("commit", b"g1", TMONEPHASE, XA_RBROLLBACK),
            ("commit", b"g1", TMONEPHASE, NOTA),             # forgotten
            ("start", b"g3", 0, XA_OK), ("end", b"g3", TMSUCCESS, XA_OK),
            ("prepare", b"g3", TMJOIN, INVAL), ("commit", b"g3", TMJOIN, INVAL), ("rollback", b"g3", 1, INVAL),
            ("commit", b"g3", 0, PROTO),                     # two-phase commit of a branch not prepared
            ("prepare", b"g3", 0, XA_RDONLY), ("commit", b"g3", 0, NOTA),
            ("start", b"g4", 0, XA_OK), ("end", b"g4", TMFAIL, XA_RBROLLBACK), ("prepare", b"g4", 0, XA_RBROLLBACK),
            ("rollback", b"g4", 0, NOTA),
            ("start", b"g5", 0, XA_OK), ("end", b"g5", TMSUCCESS, XA_OK), ("rollback", b"g5", 0, XA_OK),
            ("start", b"g6", 0, XA_OK), ("end", b"g6", TMSUSPEND, XA_OK), ("rollback", b"g6", 0, XA_OK),
        ]
        for i, (kind, gtrid, flags, expected) in enumerate(steps):
            with self.subTest(step=i, kind=kind, gtrid=gtrid):
                self.assertEqual(self.xa(c, kind, gtrid, flags), expected)
        self.assertEqual(self.xa(c, "start", b"g7", 0, rmid=2), INVAL)
        self.assertIn("xa_start XID 1/6731/ flags 0x0: 0", self.sim.log())

    def test_work_belongs_to_the_branch(self):
        c, other = self.xa_session(), self.logged_on(self.sim)
        for gtrid, finish in ((b"one", "onephase"), (b"two", "twophase"), (b"three", "rollback")):
            with self.subTest(finish=finish):
                self.assertEqual(self.xa(c, "start", gtrid), XA_OK)
                self.assertEqual(self.execute(c, b"insert into t values (%d)" % len(gtrid)), [(15, (0, 1, 0, 0))])
                # The session has no local transaction while its work is the branch's.
                self.assertEqual(c.request(BEGIN), [(13, (-535, 0, 0, b""))])
                self.assertEqual(c.request(COMMIT), [(13, (-255, 0, 0, b""))])
                self.assertEqual(self.xa(c, "end", gtrid, TMSUCCESS), XA_OK)
                before = self.rows(other)
                if finish == "onephase":
                    self.assertEqual(self.xa(c, "commit", gtrid, TMONEPHASE), XA_OK)
                elif finish == "twophase":
                    self.assertEqual(self.xa(c, "prepare", gtrid), XA_OK)
                    self.assertEqual(self.rows(other), before)
                    self.assertEqual(self.xa(c, "commit", gtrid, TMONEPHASE), PROTO)
                    self.assertEqual(self.xa(c, "commit", gtrid), XA_OK)
                else:
                    self.assertEqual(self.xa(c, "rollback", gtrid), XA_OK)
        self.assertEqual(self.rows(other), [[3], [3]])
        # Outside a branch the session's SQL is its own again.
        self.execute(c, b"insert into t values (9)")
        self.assertEqual(self.rows(other), [[3], [3], [9]])

    def test_local_work_keeps_a_branch_out(self):
        c = self.xa_session()
        self.assertEqual(ic.codes(c.request(BEGIN)), [99])
        self.assertEqual(self.xa(c, "start", b"g"), OUTSIDE)
        self.assertEqual(ic.codes(c.request(COMMIT)), [99])
        self.assertEqual(self.xa(c, "start", b"g"), XA_OK)
        close = ic.s16(66) + ic.padded(b"DB=stores;") + ic.s16(0) + ic.s16(1) + ic.s32(0) + ic.s16(12)
        self.assertEqual(c.request(close), [(73, PROTO)])

    def test_prepared_branches_outlive_their_session_and_are_recovered(self):
        lost = self.xa_session()
        self.xa(lost, "start", b"lost")
        self.execute(lost, b"insert into t values (4)")
        self.xa(lost, "end", b"lost", TMSUCCESS)
        lost.close()
        self.sim.wait_log("XID 1/6c6f7374/ rolled back: its session ended")
        first = self.xa_session()
        self.xa(first, "start", b"p1")
        self.execute(first, b"insert into t values (2)")
        self.xa(first, "end", b"p1", TMSUCCESS)
        self.assertEqual(self.xa(first, "prepare", b"p1"), XA_OK)
        first.close()
        # A prepared branch keeps its changes, and SQLite's one write lock, until it ends.
        other = self.logged_on(self.sim)
        self.assertEqual(self.execute(other, b"insert into t values (5)"), [(13, (-271, -107, 0, b""))])
        second = self.xa_session(rmid=4)
        steps = [(0, 1, INVAL), (TMSTARTRSCAN | 1, 1, INVAL), (TMSTARTRSCAN, 1, 1), (0, 5, 0), (TMENDRSCAN, 5, 0),
                 (TMSTARTRSCAN | TMENDRSCAN, 5, 1)]
        for flags, count, expected in steps:
            with self.subTest(flags=hex(flags), count=count):
                self.assertEqual(second.request(ic.xa_recover(count, flags, rmid=4)), [(73, expected)])
        self.assertEqual(self.xa(second, "commit", b"p1", rmid=4), XA_OK)
        self.assertEqual(self.rows(other), [[2]])
        self.assertEqual(second.request(ic.xa_recover(5, TMSTARTRSCAN | TMENDRSCAN, rmid=4)), [(73, 0)])
        self.assertIn("xa_recover: XID 1/7031/", self.sim.log())
