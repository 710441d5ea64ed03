"""XA branches: start, end, prepare, commit, rollback and recover, with X/Open results.

A branch is kept by the run, by database and XID, and has a connection of
its own: while a session is associated with it (from xa_start to xa_end) the
session's SQL runs there, so that its work belongs to the branch and not to
the session. States: active (associated), suspended (TMSUSPEND), idle
(ended with TMSUCCESS), rollback-only (ended with TMFAIL), prepared.

Every branch request needs the session's xa_open (XAER_PROTO otherwise) and
its rmid (XAER_INVAL otherwise; recover carries none); an unknown XID is XAER_NOTA, flags the
request does not take XAER_INVAL, a request in the wrong state XAER_PROTO.
- start: TMNOFLAGS makes a branch (XAER_DUPID if the XID is in use); TMJOIN
  takes an idle branch again (XA_RBROLLBACK for a rollback-only one);
  TMRESUME a branch this session suspended. A session already associated is
  XAER_PROTO; one with local work open (BEGIN WORK, or uncommitted work on an
  ANSI database) is XAER_OUTSIDE. TMNOWAIT may be added.
- end: the session's associated branch; TMSUCCESS, TMFAIL (answered
  XA_RBROLLBACK) or TMSUSPEND [| TMMIGRATE].
- prepare: an idle branch; XA_RDONLY and the branch committed when it
  changed nothing, else XA_OK and prepared; a rollback-only branch is rolled
  back (XA_RBROLLBACK).
- commit: TMONEPHASE commits an idle branch; without it, a prepared one.
  TMNOWAIT may be added.
- rollback (and forget, which the client sends as rollback): any branch that
  no session is associated with.
- recover: the number of prepared branches of the database, counted from
  the scan position (TMSTARTRSCAN starts at the first, TMENDRSCAN ends the
  scan; without an open scan and without TMSTARTRSCAN XAER_INVAL); only the
  count travels (the reply is 73 and the short), the XIDs are logged.
Any session of the database may prepare, commit, roll back or recover a
branch that no session is associated with. When a session ends, the
branches it started and did not prepare are rolled back; prepared ones stay.
"""

import sqlite3
import threading

import replies

TMNOFLAGS = 0
TMENDRSCAN = 0x00800000
TMSTARTRSCAN = 0x01000000
TMSUSPEND = 0x02000000
TMSUCCESS = 0x04000000
TMRESUME = 0x08000000
TMFAIL = 0x20000000
TMONEPHASE = 0x40000000
TMJOIN = 0x00200000
TMMIGRATE = 0x00100000
TMNOWAIT = 0x10000000


class Branch:
    def __init__(self, key, conn, owner):
        self.key, self.conn, self.owner = key, conn, owner
        self.state = "active"
        self.changes = conn.total_changes

    def label(self):
        format_id, gtrid, bqual = self.key[1]
        return "XID %d/%s/%s" % (format_id, gtrid.hex(), bqual.hex())

    def finish(self, commit):
        try:
            self.conn.execute("COMMIT" if commit else "ROLLBACK")
        finally:
            self.conn.close()


class Branches:
    """The run's branches."""

    def __init__(self):
        self.lock = threading.Lock()
        self.by_key = {}
        self.order = []

    def find(self, key):
        with self.lock:
            return self.by_key.get(key)

    def add(self, branch):
        with self.lock:
            self.by_key[branch.key] = branch
            self.order.append(branch)

    def forget(self, branch):
        with self.lock:
            self.by_key.pop(branch.key, None)
            if branch in self.order:
                self.order.remove(branch)

    def prepared(self, database):
        with self.lock:
            return [b for b in self.order if b.key[0] == database and b.state == "prepared"]

    def of(self, owner):
        with self.lock:
            return [b for b in self.order if b.owner is owner]


class XaCalls:
    """The branch requests of one session."""

    def __init__(self, session, branches):
        self.session = session
        self.branches = branches
        self.scan = None

    def _check(self, request):
        s = self.session
        if s.rmid is None or s.sql is None:
            return replies.XAER_PROTO
        if request.rmid != s.rmid:
            return replies.XAER_INVAL
        return None

    def _reply(self, name, request, result, branch=None):
        what = branch.label() if branch is not None else "XID %d/%s/%s" % (
            request.xid[0], request.xid[1].hex(), request.xid[2].hex())
        self.session.log("%s %s flags 0x%X: %d" % (name, what, request.flags, result))
        return replies.xa_result(result)

    def _key(self, request):
        return (self.session.database, request.xid)

    def start(self, request):
        s = self.session
        result = self._check(request)
        base = request.flags & ~TMNOWAIT
        branch = self.branches.find(self._key(request)) if result is None else None
        if result is None and base not in (TMNOFLAGS, TMJOIN, TMRESUME):
            result = replies.XAER_INVAL
        if result is None and s.sql.branch is not None:
            result = replies.XAER_PROTO
        if result is None and (s.in_transaction or (s.mode == "ansi" and s.dirty)):
            result = replies.XAER_OUTSIDE
        if result is None:
            if base == TMNOFLAGS:
                if branch is not None:
                    result = replies.XAER_DUPID
                else:
                    conn = s.sql.connect()
                    conn.execute("BEGIN")
                    branch = Branch(self._key(request), conn, s)
                    self.branches.add(branch)
            elif branch is None:
                result = replies.XAER_NOTA
            elif base == TMJOIN and branch.state == "rollback-only":
                result = replies.XA_RBROLLBACK
            elif (base == TMJOIN and branch.state != "idle") or (
                    base == TMRESUME and (branch.state != "suspended" or branch.owner is not s)):
                result = replies.XAER_PROTO
        if result is None:
            branch.state, branch.owner = "active", s
            s.sql.branch = branch
            result = replies.XA_OK
        return self._reply("xa_start", request, result, branch)

    def end(self, request):
        s = self.session
        result = self._check(request)
        branch = self.branches.find(self._key(request)) if result is None else None
        base = request.flags
        if result is None and base not in (TMSUCCESS, TMFAIL, TMSUSPEND, TMSUSPEND | TMMIGRATE):
            result = replies.XAER_INVAL
        if result is None and branch is None:
            result = replies.XAER_NOTA
        if result is None and s.sql.branch is not branch:
            result = replies.XAER_PROTO
        if result is None:
            s.sql.branch = None
            if base == TMFAIL:
                branch.state, result = "rollback-only", replies.XA_RBROLLBACK
            else:
                branch.state = "idle" if base == TMSUCCESS else "suspended"
                result = replies.XA_OK
        return self._reply("xa_end", request, result, branch)

    def _free(self, request, states):
        """(branch, result): the branch of the request when no session holds it and its state is one of
        `states`; else an XA error result."""
        result = self._check(request)
        if result is not None:
            return None, result
        branch = self.branches.find(self._key(request))
        if branch is None:
            return None, replies.XAER_NOTA
        if branch.state not in states:
            return branch, replies.XAER_PROTO
        return branch, None

    def _finish(self, branch, commit):
        self.branches.forget(branch)
        branch.finish(commit)

    def prepare(self, request):
        if request.flags != TMNOFLAGS:
            return self._reply("xa_prepare", request, replies.XAER_INVAL)
        branch, result = self._free(request, ("idle", "rollback-only"))
        if result is None:
            if branch.state == "rollback-only":
                self._finish(branch, False)
                result = replies.XA_RBROLLBACK
            elif branch.conn.total_changes == branch.changes:
                self._finish(branch, True)
                result = replies.XA_RDONLY
            else:
                branch.state, branch.owner = "prepared", None
                result = replies.XA_OK
        return self._reply("xa_prepare", request, result, branch)

    def commit(self, request):
        base = request.flags & ~TMNOWAIT
        if base not in (TMNOFLAGS, TMONEPHASE):
            return self._reply("xa_commit", request, replies.XAER_INVAL)
        one_phase = base == TMONEPHASE
        branch, result = self._free(request, ("idle", "rollback-only") if one_phase else ("prepared",))
        if result is None:
            if branch.state == "rollback-only":
                self._finish(branch, False)
                result = replies.XA_RBROLLBACK
            else:
                self._finish(branch, True)
                result = replies.XA_OK
        return self._reply("xa_commit", request, result, branch)

    def rollback(self, request):
        if request.flags != TMNOFLAGS:
            return self._reply("xa_rollback", request, replies.XAER_INVAL)
        branch, result = self._free(request, ("idle", "rollback-only", "suspended", "prepared"))
        if result is None:
            self._finish(branch, False)
            result = replies.XA_OK
        return self._reply("xa_rollback", request, result, branch)

    def recover(self, request):
        s = self.session
        result = replies.XAER_PROTO if s.rmid is None or s.sql is None else None  # 71 names no rmid
        flags = request.flags
        if result is None and flags & ~(TMSTARTRSCAN | TMENDRSCAN):
            result = replies.XAER_INVAL
        if result is None:
            if flags & TMSTARTRSCAN:
                self.scan = 0
            if self.scan is None:
                result = replies.XAER_INVAL
        if result is None:
            found = self.branches.prepared(s.database)[self.scan:]
            given = found[:request.count]
            self.scan += len(given)
            if flags & TMENDRSCAN:
                self.scan = None
            s.log("xa_recover: %s" % (", ".join(b.label() for b in given) or "no prepared branch"))
            result = len(given)
        s.log("xa_recover count %d flags 0x%X: %d" % (request.count, flags, result))
        return replies.xa_result(result)

    def session_ended(self):
        """Rolls back the branches the session holds that are not prepared."""
        s = self.session
        if s.sql is not None:
            s.sql.branch = None
        for branch in self.branches.of(s):
            if branch.state != "prepared":
                self.branches.forget(branch)
                try:
                    branch.finish(False)
                except sqlite3.Error:  # the connection may already be gone; the branch is forgotten anyway
                    pass
                s.log("%s rolled back: its session ended" % branch.label())
