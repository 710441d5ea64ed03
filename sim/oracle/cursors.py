"""Server cursors of one session: numbering, state and the result of the last execution.

Cursor numbers start at 1; a closed number is handed out again, lowest
first, as the server reuses its cursor slots. A cursor is parsed (it has a
text and its translation), executed (a query has its rows, read in full when
it runs, which gives Oracle's read consistency at execute time), and fetched
from a position. A REF CURSOR returned by a procedure is a cursor of the same
table, executed at once, or left unopened (ORA-24338 on describe and fetch).
"""

from errors import OraError
from sqlxlate import HIDDEN_ROWID


class Cursor:
    def __init__(self, number):
        self.number = number
        self.text = None
        self.translated = None
        self.plsql_block = None
        self.columns = None
        self.result = None
        self.position = 0
        self.unopened_ref = False
        self.split = None          # a scenario's split policy for this statement's replies
        self.bind_metas = None     # the binds the last execution defined, for a re-execute

    @property
    def text_str(self):
        return self.text.decode("latin-1") if self.text is not None else ""

    def parse(self, text, translated=None, block=None):
        self.text = text
        self.translated = translated
        self.plsql_block = block
        self.columns = None
        self.bind_metas = None
        self.reset_result()

    def reset_result(self):
        self.result = None
        self.position = 0

    def set_result(self, result):
        self.result = result
        self.position = 0
        self.columns = None

    @property
    def hidden_rowid_index(self):
        if self.result is None or not self.result.names:
            return None
        names = self.result.names
        return names.index(HIDDEN_ROWID) if names[-1:] == [HIDDEN_ROWID] else None


class CursorTable:
    def __init__(self):
        self.cursors = {}

    def open(self):
        number = 1
        while number in self.cursors:
            number += 1
        if number > 0x7FFF:
            raise OraError(1000, text="ORA-01000: maximum open cursors exceeded")
        self.cursors[number] = Cursor(number)
        return self.cursors[number]

    def get(self, number):
        cursor = self.cursors.get(number)
        if cursor is None:
            raise OraError(1001)
        return cursor

    def close(self, number):
        self.get(number)
        del self.cursors[number]
