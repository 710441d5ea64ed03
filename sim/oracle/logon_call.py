"""Decoding of the logon calls 82 (step 1), 81 (step 2) and 58 (external).

All three share one layout: eighteen header fields, of which the pointers
give the lengths of the byte strings that follow (user name, encrypted
password, program "unknown", machine name, operating-system user, client
name "JDBC Thin Client"). Every fixed field is checked.
"""

from ttc import ProtocolError, Reader

FN_LOGON_KEY, FN_LOGON_PASSWORD, FN_LOGON_EXTERNAL = 82, 81, 58
PROGRAM = b"unknown"
CLIENT = b"JDBC Thin Client"


class LogonCall:
    def __init__(self, function, user, password_text, machine, os_user):
        self.function = function
        self.user = user
        self.password_text = password_text
        self.machine = machine
        self.os_user = os_user

    def describe(self):
        """Log line: never the password text, only its length."""
        user = self.user.decode("latin-1") if self.user else "(none)"
        extra = " password=<%d hex digits, hidden>" % len(self.password_text) if self.password_text else ""
        return "user=%s machine=%s os_user=%s%s" % (
            user, self.machine.decode("latin-1"), self.os_user.decode("latin-1"), extra)


def parse_logon_call(r: Reader, function):
    """Decode the fields after {3, function, 0}; the reader must end with the call."""
    key_step = 1 if function == FN_LOGON_KEY else 0
    user_len = r.pointer("user name length")
    pass_len = r.pointer("encrypted password length")
    for i in range(3):
        r.expect_value(r.sb4("field %d" % (3 + i)), 0, "field %d" % (3 + i))
    r.expect_value(r.ub1("field 6"), 0, "field 6")
    r.expect_value(r.pointer("program name length"), len(PROGRAM), "program name length")
    machine_len = r.pointer("machine name length")
    os_user_len = r.pointer("operating-system user length")
    r.expect_value(r.sb4("field 10"), 4096, "field 10")
    r.expect_value(r.pointer("field 11"), 0, "field 11")
    r.expect_value(r.pointer("client name length"), len(CLIENT), "client name length")
    r.expect_value(r.sb2("field 13"), 0, "field 13")
    r.expect_value(r.sb4("field 14"), 0, "field 14")
    r.expect_value(r.pointer("field 15"), 0, "field 15")
    r.expect_value(r.ub1("field 16"), key_step, "field 16")
    r.expect_value(r.sb4("field 17"), 16, "field 17")
    r.expect_value(r.ub1("field 18"), key_step, "field 18")
    for name, value in (("user name", user_len), ("machine name", machine_len),
                        ("operating-system user", os_user_len)):
        if value < 0:
            raise ProtocolError("negative %s length %d" % (name, value))
    if function == FN_LOGON_PASSWORD:
        if pass_len <= 0:
            raise ProtocolError("logon step 2 without an encrypted password")
    elif pass_len != 0:
        raise ProtocolError("function %d carries a password length %d" % (function, pass_len))
    if function != FN_LOGON_EXTERNAL and user_len == 0:
        raise ProtocolError("function %d without a user name" % function)
    user = r.raw(user_len, "user name")
    password_text = r.raw(pass_len, "encrypted password")
    r.expect(PROGRAM, "program name")
    machine = r.raw(machine_len, "machine name")
    os_user = r.raw(os_user_len, "operating-system user")
    r.expect(CLIENT, "client name")
    r.expect_end("logon call %d" % function)
    return LogonCall(function, user, password_text, machine, os_user)
