"""Column descriptions of a query and the describe calls 98 and 43.

The type of a column comes from SQLite's declared type, which the translator
keeps as the Oracle type (a temporary view carries it through for plain
column references). An expression has no declared type; it is described by
its value in the first row: a number as NUMBER (no precision, scale -127), a
stored date text as DATE, bytes as RAW(2000), anything else (and no row) as
VARCHAR2(4000). A name that the select list repeats is described each time
as it is. The ROWID pseudo-column is ROWID (type 11, 18 bytes), not
nullable; every other column is described as nullable, because SQLite views
do not carry NOT NULL.

Describe call 98 (servers 8.0 on): 7, sb2 cursor (0 with a text), pointer
text length, ub4 2, 1, 1, text. Reply: message 8, ub2 count, the column
records (see `column_record`), then a status message 4. Call 43 (older
servers, the banner's version below 8.0): cursor, fixed fields; reply 8, ub2
0, ub2 count, short column records, the name block (names ended by '"'), 9.
"""

import re

import values
from binds import BFILE, BLOB, CHAR, CLOB, DATE, LONG, LONG_RAW, NUMBER, RAW, ROWID, VARCHAR2
from errors import OraError
from replies import MSG_RETURN, status_message
from sqlxlate import HIDDEN_ROWID
from ttc import ProtocolError, enc_sb2, enc_sb4, enc_ub1, enc_ub2, enc_ub4

FN_DESCRIBE, FN_DESCRIBE_OLD = 98, 43
SCALE_NONE = -127
TEXT_DESCRIBED = {VARCHAR2, CHAR, LONG, CLOB}
DECL = re.compile(r"^\s*([A-Z0-9_ ]+?)\s*(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?\s*$")


class Column:
    def __init__(self, name, otype, max_length, precision=0, scale=0, nullable=1, source=None):
        self.name = name
        self.type = otype
        self.max_length = max_length
        self.precision = precision
        self.scale = scale
        self.nullable = nullable
        self.source = source   # (table, column) of a plain column reference

    def __repr__(self):
        return "%s %d(%d,%d,%d)" % (self.name, self.type, self.max_length, self.precision, self.scale)


def from_declared(declared):
    """(type, max length, precision, scale) of a declared column type, or None."""
    m = DECL.match(declared.upper()) if declared else None
    if not m:
        return None
    name, length, scale = m.group(1), m.group(2), m.group(3)
    length = int(length) if length else None
    if name in ("VARCHAR2", "VARCHAR", "NVARCHAR2"):
        return VARCHAR2, length or 1, 0, 0
    if name in ("CHAR", "NCHAR"):
        return CHAR, length or 1, 0, 0
    if name in ("NUMBER", "DECIMAL", "NUMERIC"):
        if length is None:
            return NUMBER, 22, 0, SCALE_NONE
        return NUMBER, 22, length, int(scale or 0)
    if name in ("INTEGER", "INT", "SMALLINT"):
        return NUMBER, 22, 38, 0
    if name == "FLOAT":
        return NUMBER, 22, 126, SCALE_NONE
    if name == "DATE":
        return DATE, 7, 0, 0
    if name == "RAW":
        return RAW, length or 1, 0, 0
    if name == "LONG VARCHAR":
        return LONG, 0, 0, 0
    if name == "LONG RAW":
        return LONG_RAW, 0, 0, 0
    if name in ("CLOB", "BLOB", "BFILE"):
        return {"CLOB": CLOB, "BLOB": BLOB, "BFILE": BFILE}[name], 86, 0, 0
    return None


def oracle_name(name):
    """The name Oracle gives an expression column, from the translated text."""
    name = name.replace("SIM_SYSDATE()", "SYSDATE").replace("SIM_USER()", "USER")
    name = re.sub(r"SIM_ROWID\(((?:\w+\.)?)rowid, \d+\)", lambda m: m.group(1) + "ROWID", name)
    previous = None
    while previous != name:
        previous = name
        name = re.sub(r"IFNULL\(([^()]*(?:\([^()]*\))?[^()]*),''\)", r"\1", name)
    name = re.sub(r"\s+(?=(?:[^']*'[^']*')*[^']*$)", "", name)
    return name[:30] if len(name) > 30 else name


def columns_of(sdb, translated, first_row=None):
    """The `Column` list of a query (empty for other statements). Raises OraError."""
    info, peek = sdb.describe_sql(translated)
    row = first_row if first_row is not None else peek
    out = []
    seen = set()
    for i, (name, declared) in enumerate(info):
        if name == HIDDEN_ROWID:
            continue
        # The temporary view numbers a repeated name ("OWNER:1"); Oracle repeats it.
        m = re.match(r"^(.*):\d+$", name)
        if m and m.group(1) in seen:
            name = m.group(1)
        seen.add(name)
        described = from_declared(declared)
        if re.match(r"^SIM_ROWID\(", name) or name.upper() == "ROWID":
            out.append(Column(oracle_name(name), ROWID, 18, nullable=0))
            continue
        if described:
            otype, length, precision, scale = described
            source = (translated.table, name) if translated.table else None
            out.append(Column(name, otype, length, precision, scale, source=source))
            continue
        value = row[i] if row is not None else None
        if isinstance(value, (int, float)):
            out.append(Column(oracle_name(name), NUMBER, 22, 0, SCALE_NONE))
        elif isinstance(value, str) and values.DATE_PATTERN.match(value):
            out.append(Column(oracle_name(name), DATE, 7))
        elif isinstance(value, bytes):
            out.append(Column(oracle_name(name), RAW, 2000))
        else:
            out.append(Column(oracle_name(name), VARCHAR2, 4000))
    return out


def column_record(col, charset_id):
    text = col.type in TEXT_DESCRIBED
    name = values.text_encode(col.name, values.charset_codec(charset_id))
    return (enc_ub1(col.type) + enc_ub1(1) + enc_ub1(col.precision) + enc_sb2(col.scale)
            + enc_sb4(col.max_length) + enc_sb4(0) + enc_sb4(0) + enc_ub1(0) + enc_sb2(0)
            + enc_sb2(charset_id if text else 0) + enc_ub1(1 if text else 0)
            + enc_ub1(col.nullable) + enc_ub1(0) + enc_ub4(len(name)) + enc_ub1(len(name)) + name
            + enc_ub1(0) + enc_ub1(0))


def describe_reply(columns, charset_id):
    body = bytes((MSG_RETURN,)) + enc_ub2(len(columns))
    body += b"".join(column_record(c, charset_id) for c in columns)
    return body + status_message()


def old_describe_reply(columns):
    body = bytes((MSG_RETURN,)) + enc_ub2(0) + enc_ub2(len(columns))
    for c in columns:
        body += (enc_ub1(c.type) + enc_ub1(1) + enc_ub1(c.precision) + enc_sb2(c.scale)
                 + enc_sb4(c.max_length) + enc_sb4(0) + enc_sb4(0) + enc_ub1(c.nullable) + enc_ub1(0))
    names = b"".join(c.name.encode("latin-1", "replace") + b'"' for c in columns)
    return body + enc_sb2(len(names)) + names + b"\x09"


def parse_describe(function, r):
    """(cursor number, text or None) of a describe request."""
    if function == FN_DESCRIBE:
        r.expect(b"\x07", "describe field 1")
        cursor = r.sb2("describe cursor")
        length = r.pointer("describe text length")
        r.expect_value(r.ub4("describe field 4"), 2, "describe field 4")
        r.expect(b"\x01\x01", "describe fields 5 and 6")
        if length < 0 or (length == 0) == (cursor == 0):
            raise ProtocolError("describe with cursor %d and text length %d" % (cursor, length))
        text = r.raw(length, "describe text") if length else None
        r.expect_end("describe call")
        return cursor, text
    cursor = r.sb2("describe cursor")
    r.expect_value(r.sb2("describe field 2"), 1, "describe field 2")
    r.expect(b"\x01\x01", "describe fields 3 and 4")
    r.expect_value(r.sb2("describe field 5"), 32, "describe field 5")
    r.expect(b"\x01\x01", "describe fields 6 and 7")
    r.expect_value(r.sb2("describe field 8"), 960, "describe field 8")
    r.expect(b"\x01", "describe field 9")
    r.expect_end("describe call")
    if cursor <= 0:
        raise ProtocolError("describe of cursor %d" % cursor)
    return cursor, None


def server_version(banner):
    """Ten times major plus minor release of the protocol banner ("...-8.1.0" gives 81)."""
    m = re.search(rb"-(\d+)\.(\d+)", banner)
    return int(m.group(1)) * 10 + int(m.group(2)) if m else 81


def check_describable(cursor):
    if cursor.unopened_ref:
        raise OraError(24338)
    if cursor.translated is None:
        raise OraError(1003)
