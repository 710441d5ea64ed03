"""Large objects: the locator store and the dbms_lob calls.

A locator is 86 bytes: 00 54 00 00 00 18 (as in the client's empty
locator), "SIM", a kind byte (1 CLOB, 2 BLOB, 3 BFILE), an 8-byte entry
number, then zeros. The empty locator (the header and 80 zero bytes) stands
for an empty LOB. Any other locator the store did not hand out is ORA-22275.

An entry refers to a row's LOB column (table, column, SQLite rowid) when the
locator was fetched from a plain column of a one-table query, so reads and
writes act on the row inside the session's transaction; otherwise it holds
a copy of the value. A BFILE entry names "DIRECTORY/file"; its contents come
from the "bfiles" config.

dbms_lob semantics: offsets are 1-based; CLOB amounts count characters,
BLOB and BFILE amounts bytes. A read at an offset beyond the end returns
amount 0 and a NULL buffer, and the call ends with ORA-01403. A BFILE must be
opened (fileopen) by the session before it is read; fileopen of a file that
does not exist is ORA-22288; reading an unopened one ORA-22289.
"""

import threading

from binds import BFILE, BLOB, CLOB
from errors import OraError

HEADER = b"\x00\x54\x00\x00\x00\x18"
EMPTY = HEADER + bytes(80)
KINDS = {CLOB: 1, BLOB: 2, BFILE: 3}
TYPES = {v: k for k, v in KINDS.items()}


class Entry:
    def __init__(self, otype, row=None, value=None, bfile=None):
        self.type = otype
        self.row = row          # (table, column, rowid) or None
        self.value = value      # the copy when there is no row
        self.bfile = bfile      # "DIRECTORY/file" of a BFILE


class LobStore:
    """All locators of a run, shared by its sessions."""

    def __init__(self, bfiles):
        self.bfiles = bfiles
        self.entries = {}
        self.by_row = {}
        self.lock = threading.Lock()

    def _locator(self, number, otype):
        body = HEADER + b"SIM" + bytes((KINDS[otype],)) + number.to_bytes(8, "big")
        return body + bytes(86 - len(body))

    def issue(self, otype, row=None, value=None, bfile=None):
        with self.lock:
            key = (otype,) + row if row else None
            if key and key in self.by_row:
                return self._locator(self.by_row[key], otype)
            number = len(self.entries) + 1
            self.entries[number] = Entry(otype, row, value, bfile)
            if key:
                self.by_row[key] = number
            return self._locator(number, otype)

    def find(self, locator):
        """The entry of a locator, or None for the empty locator. Raises OraError(22275)."""
        if locator == EMPTY:
            return None
        if len(locator) != 86 or locator[:9] != HEADER + b"SIM" or locator[18:] != bytes(68):
            raise OraError(22275, text="ORA-22275: invalid LOB locator specified")
        number = int.from_bytes(locator[10:18], "big")
        with self.lock:
            entry = self.entries.get(number)
        if entry is None or KINDS[entry.type] != locator[9]:
            raise OraError(22275, text="ORA-22275: invalid LOB locator specified")
        return entry


class SessionLobs:
    """One session's view of the store: contents through its own transaction."""

    def __init__(self, store, sdb):
        self.store = store
        self.sdb = sdb
        self.open_files = set()

    def make_locator(self, value, column, otype, rowid):
        if otype == BFILE:
            return self.store.issue(BFILE, bfile=str(value))
        if column is not None and column.source and rowid is not None:
            return self.store.issue(otype, row=(column.source[0], column.source[1], rowid))
        return self.store.issue(otype, value=value)

    def content(self, locator, otype=None):
        """The whole value a locator stands for (text for CLOB, bytes otherwise)."""
        entry = self.store.find(locator)
        if entry is None:
            return "" if otype == CLOB else b""
        if entry.type == BFILE:
            if entry.bfile not in self.store.bfiles:
                raise OraError(22288)
            return self.store.bfiles[entry.bfile]
        value = self.sdb.read_column(*entry.row) if entry.row else entry.value
        if value is None:
            value = ""
        if entry.type == CLOB:
            return value if isinstance(value, str) else str(value)
        return value if isinstance(value, bytes) else str(value).encode("latin-1")

    def bind_value(self, locator, otype):
        """The SQL value of a LOB bind: its contents (BFILE: its name)."""
        entry = self.store.find(locator)
        if entry is not None and entry.type == BFILE:
            return entry.bfile
        return self.content(locator, otype)

    # dbms_lob.

    def _entry(self, locator):
        entry = self.store.find(locator)
        if entry is None:
            raise OraError(22275, text="ORA-22275: invalid LOB locator specified")
        return entry

    def file_exists(self, locator):
        entry = self._entry(locator)
        return 1 if entry.type == BFILE and entry.bfile in self.store.bfiles else 0

    def file_open(self, locator):
        entry = self._entry(locator)
        if entry.type != BFILE or entry.bfile not in self.store.bfiles:
            raise OraError(22288)
        self.open_files.add(entry.bfile)

    def file_close(self, locator):
        entry = self._entry(locator)
        self.open_files.discard(entry.bfile)

    def length(self, locator):
        return len(self.content(locator))

    def read(self, locator, amount, offset):
        """(units read, data) of dbms_lob.read; data None when nothing was read."""
        entry = self._entry(locator)
        if entry.type == BFILE and entry.bfile not in self.open_files:
            raise OraError(22289)
        if amount is None or offset is None or amount < 1 or offset < 1:
            raise OraError(21560, text="ORA-21560: argument is null, invalid, or out of range")
        value = self.content(locator)
        piece = value[offset - 1:offset - 1 + amount]
        return len(piece), (piece or None)

    def write(self, locator, amount, offset, data):
        entry = self._entry(locator)
        if entry.type == BFILE:
            raise OraError(22286, text="ORA-22286: insufficient privileges on file or directory"
                                       " to perform FILEWRITE operation")
        if amount is None or offset is None or amount < 1 or offset < 1 or data is None \
                or len(data) < amount:
            raise OraError(21560, text="ORA-21560: argument is null, invalid, or out of range")
        value = self.content(locator)
        data = data[:amount]
        pad = ("\0" if entry.type == CLOB else b"\0") * max(0, offset - 1 - len(value))
        new = value[:offset - 1] + pad + data + value[offset - 1 + len(data):]
        if entry.row:
            self.sdb.write_column(*entry.row, new)
        else:
            entry.value = new
        return amount
