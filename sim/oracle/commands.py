"""Transaction control and table locks: what COMMIT, ROLLBACK, SAVEPOINT and LOCK TABLE do.

`prepare(tokens, ctx)` reads one of them (its tokens, white space included)
and returns the action that `SessionDb.execute` runs: `action(sdb)`.

- COMMIT [WORK] [COMMENT 'text'] commits; ROLLBACK [WORK] rolls back; both
  forget the savepoints;
- SAVEPOINT name marks a point of the transaction (a name used again moves
  to the new point); ROLLBACK [WORK] TO [SAVEPOINT] name undoes what came
  after it and keeps it (ORA-01086 for a name not marked since the
  transaction began);
- LOCK TABLE [owner.]name [, ...] IN mode MODE [NOWAIT | WAIT n]: each table
  must exist and be visible to the user (ORA-00942), the mode be one of
  Oracle's (ORA-01737). It begins a transaction, as a DML statement does,
  and takes no lock of its own: SQLite locks the database at the first write.
"""

from ddl import Parser
from errors import OraError

LOCK_MODES = (("ROW", "SHARE"), ("ROW", "EXCLUSIVE"), ("SHARE", "UPDATE"), ("SHARE",),
              ("SHARE", "ROW", "EXCLUSIVE"), ("EXCLUSIVE",))
MODES_TEXT = "ORA-01737: valid modes: [ROW] SHARE, [[SHARE] ROW] EXCLUSIVE, SHARE UPDATE"


def prepare(tokens, ctx):
    p = Parser(tokens)
    verb = p.take().upper
    if verb == "COMMIT":
        p.accept("WORK")
        if p.accept("COMMENT"):
            if p.take().kind != "string":
                raise OraError(1780, text="ORA-01780: string literal required")
        p.end()
        return lambda sdb: sdb.commit()
    if verb == "ROLLBACK":
        p.accept("WORK")
        if not p.accept("TO"):
            p.end()
            return lambda sdb: sdb.rollback()
        p.accept("SAVEPOINT")
        name = p.name()
        p.end()
        return lambda sdb: sdb.rollback_to(name)
    if verb == "SAVEPOINT":
        name = p.name()
        p.end()
        return lambda sdb: sdb.savepoint(name)
    return _lock(p, ctx)


def _lock(p, ctx):
    p.take("TABLE")
    refs = []
    while True:
        owner, name = p.qualified()
        refs.append((owner, name))
        if not p.accept(","):
            break
    p.take("IN")
    words = []
    while p.word() not in ("MODE", None):
        words.append(p.take().upper)
    if tuple(words) not in LOCK_MODES:
        raise OraError(1737, text=MODES_TEXT)
    p.take("MODE")
    if p.accept("WAIT"):
        if p.take().kind != "number":
            raise OraError(933, text="ORA-00933: SQL command not properly ended")
    else:
        p.accept("NOWAIT")
    p.end()
    cat = ctx.catalog
    for owner, name in refs if cat is not None else ():
        ref = cat.find(owner, name) if owner else (cat.find(cat.schema, name) or cat.find("PUBLIC", name))
        base = cat.follow(ref) if ref is not None else None
        if base is None or base.type not in ("TABLE", "VIEW") or not cat.visible(base):
            raise OraError(942)
    return lambda sdb: sdb.begin_transaction()
