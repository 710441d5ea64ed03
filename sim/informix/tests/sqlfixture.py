"""Helpers for tests of SQL on SQLite: a database used without the wire, and statement round trips."""

import os
import shutil
import tempfile
import unittest

from tests import simfixture  # noqa: F401  (puts the simulator on the path)
from tests import ifx_client as ic
from tests.simfixture import SimTestCase
import sqldb  # noqa: E402
import values  # noqa: E402
from replies import IfxError  # noqa: E402


class LocalDb:
    """One database and a session on it, without the wire: `run` takes Informix SQL."""

    def __init__(self, mode="logged", user="tester"):
        self.folder = tempfile.mkdtemp(prefix="ifxtest-")
        self.large = values.LargeValues()
        self.db = sqldb.Database(b"stores", mode, os.path.join(self.folder, "db.sqlite"), 0.2)
        self.session = sqldb.SqlSession(self.db, user.encode(), b"ol_sim", self.large)

    def close(self):
        self.session.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def compile(self, sql):
        return self.session.compile(sql.encode("latin-1"))

    def run(self, sql, params=()):
        return self.session.run(self.compile(sql), list(params))

    def rows(self, sql, params=()):
        return self.run(sql, params).rows

    def describe(self, sql):
        return [(c.name.decode(), c.code, c.length) for c in self.compile(sql).columns]

    def error(self, sql, params=()):
        """The IfxError that compiling or running `sql` raises."""
        try:
            self.run(sql, params)
        except IfxError as exc:
            return exc
        raise AssertionError("no error for %r" % sql)


class LocalDbCase(unittest.TestCase):
    mode = "logged"
    schema = []

    def setUp(self):
        self.db = LocalDb(self.mode)
        self.addCleanup(self.db.close)
        for sql in self.schema:
            self.db.run(sql)


class WireCase(SimTestCase):
    """Statement round trips as the protocol client makes them."""

    def prepared(self, c, sql, markers=0):
        reply = c.request(ic.prepare(sql, markers))
        self.assertEqual(ic.codes(reply), [8, 15, 55], reply)
        return reply[0][1]

    def query(self, c, sql, params=b"", markers=0, cursor=b"C1", types=b""):
        """(describe, decoded rows) of a query opened with `params` (a bind block) and fetched to its end."""
        d = self.prepared(c, sql, markers)
        layout = ic.Layout(d["columns"])
        self.assertEqual(c.request(ic.statement(d["id"], ic.cursor(cursor, hold=True), params, ic.OPEN)), [])
        rows = []
        while True:
            reply = c.request(ic.statement(d["id"], types, ic.fetch(layout.fetch_size)))
            self.assertNotIn(13, ic.codes(reply), reply)
            rows += [layout.decode(fields[1]) for code, fields in reply if code == 14]
            if 15 in ic.codes(reply):
                break
        self.assertEqual(c.request(ic.statement(d["id"], ic.CLOSE)), [])
        self.assertEqual(c.request(ic.statement(d["id"], ic.RELEASE)), [])
        return d, rows

    def execute(self, c, sql, params=b"", markers=0):
        """The reply of executing `sql` (prepared, executed and released)."""
        reply = c.request(ic.prepare(sql, markers))
        if ic.codes(reply) != [8, 15, 55]:
            return reply
        sid = reply[0][1]["id"]
        result = c.request(ic.statement(sid, params, ic.EXECUTE))
        self.assertEqual(c.request(ic.statement(sid, ic.RELEASE)), [])
        return result
