"""Reply messages, and the SQLCODEs the simulator produces itself.

Every reply holds exactly the codes the client reads: an error reply is code
13 alone (no 12 follows it), because the client stops reading after its text.
"""

from wire import Writer

# SQLCODEs of the simulator's own refusals, with the text (the message parameter) it sends.
NO_ROWS = 100
SYNTAX = -201
HOST_VARIABLES = -254
NOT_IN_TRANSACTION = -255
NO_TRANSACTIONS = -256
DATABASE_NOT_FOUND = -329
NO_DATABASE = -349
CURSOR_NOT_OPEN = -400
NOT_A_CURSOR = -404
NOT_PREPARED = -410
ALREADY_IN_TRANSACTION = -535
SERVER_NAME = -761
LOGIN_REFUSED = -951
NOT_IMPLEMENTED = -999

# Codes the client reads in a special way; scripts and faults may not use them.
RESERVED_CODES = (0, -937)

# XA results (X/Open).
XA_OK, XAER_RMERR, XAER_INVAL, XAER_PROTO = 0, -3, -5, -6

# Events of the transaction-state message (99): event, new level, old level.
EVENT_BEGIN, EVENT_COMMIT, EVENT_ROLLBACK = 1, 2, 3


def error(sqlcode, isam=0, position=0, text=b""):
    """Code 13: short SQLCODE, short ISAM code, short error position, the text and a pad."""
    w = Writer().short(13).short(sqlcode).short(isam).short(position)
    return w.padded_string(text).getvalue()


def done(rows, warnings=0):
    """Code 15: short warnings, int rows processed, two ints 0."""
    return Writer().short(15).short(warnings).int(rows).int(0).int(0).getvalue()


def cost(rows, estimated):
    """Code 55: int estimated rows, int estimated cost."""
    return Writer().short(55).int(rows).int(estimated).getvalue()


def transaction(event, new_level, old_level):
    """Code 99: short event, short transaction level after it, short level before it."""
    return Writer().short(99).short(event).short(new_level).short(old_level).getvalue()


def tuple_(number, data):
    """Code 14: short row number (1-based), int length, the tuple and a pad."""
    return Writer().short(14).short(number & 0xFFFF).int(len(data)).padded(data).getvalue()


def position(number):
    """Code 25: int row number of a scroll fetch."""
    return Writer().short(25).int(number).getvalue()


def xa_result(result):
    """Code 73: short XA result (no 12 follows: the client reads nothing more)."""
    return Writer().short(73).short(result).getvalue()


END = Writer().short(12).getvalue()
