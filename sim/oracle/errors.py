"""Server errors of the statement calls: Oracle numbers and their texts.

`OraError` carries one error to the reply writer. `ORA_TEXTS` holds the
default texts of the errors the simulator raises itself and of those a test
scenario may inject by number alone.
"""

ORA_TEXTS = {
    1: "ORA-00001: unique constraint (%s) violated",
    54: "ORA-00054: resource busy and acquire with NOWAIT specified",
    900: "ORA-00900: invalid SQL statement",
    904: "ORA-00904: %s: invalid identifier",
    907: "ORA-00907: missing right parenthesis",
    911: "ORA-00911: invalid character",
    933: "ORA-00933: SQL command not properly ended",
    942: "ORA-00942: table or view does not exist",
    955: "ORA-00955: name is already used by an existing object",
    1001: "ORA-01001: invalid cursor",
    1002: "ORA-01002: fetch out of sequence",
    1003: "ORA-01003: no statement parsed",
    1006: "ORA-01006: bind variable does not exist",
    1007: "ORA-01007: variable not in select list",
    1008: "ORA-01008: not all variables bound",
    1013: "ORA-01013: user requested cancel of current operation",
    1017: "ORA-01017: invalid username/password; logon denied",
    1400: "ORA-01400: cannot insert NULL into (%s)",
    1401: "ORA-01401: inserted value too large for column",
    1403: "ORA-01403: no data found",
    1406: "ORA-01406: fetched column value was truncated",
    1426: "ORA-01426: numeric overflow",
    1438: "ORA-01438: value larger than specified precision allows for this column",
    1465: "ORA-01465: invalid hex number",
    1722: "ORA-01722: invalid number",
    1821: "ORA-01821: date format not recognized",
    1830: "ORA-01830: date format picture ends before converting entire input string",
    1843: "ORA-01843: not a valid month",
    1847: "ORA-01847: day of month must be between 1 and last day of month",
    1858: "ORA-01858: a non-numeric character was found where a numeric was expected",
    1861: "ORA-01861: literal does not match format string",
    2031: "ORA-02031: no ROWID for fixed tables or for external-organized tables",
    2291: "ORA-02291: integrity constraint (%s) violated - parent key not found",
    3113: "ORA-03113: end-of-file on communication channel",
    4043: "ORA-04043: object %s does not exist",
    4068: "ORA-04068: existing state of packages has been discarded",
    6502: "ORA-06502: PL/SQL: numeric or value error",
    6550: "ORA-06550: line 1, column %d:\n%s",
    22288: "ORA-22288: file or LOB operation FILEOPEN failed\nNo such file or directory",
    22289: "ORA-22289: cannot perform FILEREAD operation on an unopened file or LOB",
    24338: "ORA-24338: statement handle not executed",
    24347: "ORA-24347: Warning of a NULL column in an aggregate function",
    28002: "ORA-28002: the password will expire within 7 days",
}


class OraError(Exception):
    """A server error reply: number and full text ("ORA-nnnnn: ...")."""

    def __init__(self, number, *args, text=None):
        if text is None:
            template = ORA_TEXTS.get(number, "ORA-%05d: error %d" % (number, number))
            try:
                text = template % args if "%" in template else template
            except TypeError:
                text = template.replace("%s", "?").replace("%d", "1")
        super().__init__(text)
        self.number = number
        self.text = text
        self.row_count = 0


def pls_error(code, name, column=7):
    """ORA-06550 with a PLS- message, as the server reports a failed block compilation."""
    texts = {
        201: "PLS-00201: identifier '%s' must be declared",
        221: "PLS-00221: '%s' is not a procedure or is undefined",
        222: "PLS-00222: no function with name '%s' exists in this scope",
        306: "PLS-00306: wrong number or types of arguments in call to '%s'",
        103: "PLS-00103: Encountered the symbol \"%s\"",
    }
    detail = texts[code] % name
    return OraError(6550, column, detail + "\nORA-06550: line 1, column %d:\nPL/SQL: Statement ignored"
                    % column)
