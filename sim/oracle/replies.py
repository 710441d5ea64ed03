"""TTC reply messages that every exchange shares: error/status (4), end of call (9).

The error or status message carries 22 fields before its text. The simulator
sends 0 in every field it has no value for; the first field (a count of rows,
for statements) and the out record (fields 13-17, a row address) are filled
by callers that have them.
"""

from ttc import enc_clr, enc_sb2, enc_ub1, enc_ub2, enc_ub4

MSG_PROTOCOL, MSG_DATATYPES, MSG_FUNCTION, MSG_STATUS = 1, 2, 3, 4
MSG_ROW_HEADER, MSG_ROW_DATA, MSG_RETURN, MSG_END_OF_CALL, MSG_OUT_BINDS = 6, 7, 8, 9, 11

# Server errors the session layer sends: number and text.
ERR_LOGON_DENIED = (1017, "ORA-01017: invalid username/password; logon denied")
ERR_CANCELLED = (1013, "ORA-01013: user requested cancel of current operation")
ERR_NO_DATA = (1403, "ORA-01403: no data found")
ERR_PASSWORD_EXPIRES = (28002, "ORA-28002: the password will expire within %d days")

# The client drops the last byte of every error text; real servers end their
# texts with a line feed, so that is the byte given away.
TEXT_TRAILER = b"\n"


def status_message(value1=0, out_record=(0, 0, 0, 0, 0), error=0, text=b"", flag_a=0, flag_b=0):
    """Message 4: status when `error` is 0, else the error and its text."""
    v1, v2, v3, v4, v5 = out_record
    body = bytearray((MSG_STATUS,))
    body += enc_ub4(value1) + enc_ub2(error) + enc_ub2(0) + enc_ub2(0)
    body += enc_sb2(0) + enc_sb2(0) + enc_ub1(flag_a) + enc_ub1(0)
    body += enc_sb2(0) + enc_sb2(0) + enc_ub1(0) + enc_ub1(flag_b)
    body += enc_ub4(v1) + enc_ub2(v2) + enc_ub1(v3) + enc_ub4(v4) + enc_ub2(v5)
    body += enc_ub4(0) + enc_ub1(0) + enc_ub1(0) + enc_ub2(0) + enc_ub4(0)
    if error:
        body += enc_clr(text + TEXT_TRAILER)
    return bytes(body)


def error_message(error):
    """Message 4 for an (number, text) pair such as `ERR_LOGON_DENIED`."""
    number, text = error
    return status_message(error=number, text=text.encode("latin-1"))


def end_of_call():
    """Message 9; the client never reads past its code, so it has no body."""
    return bytes((MSG_END_OF_CALL,))
