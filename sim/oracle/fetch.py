"""Fetch replies: row headers, row data per define, and the cumulative row count.

A fetch of n rows on an executed query answers with a row header (message
6: ub1 0, ub2 column count, ub2 0, ub2 rows in this reply, ub2 0), then one
row-data message 7 per row (one value per define, see `rowvalues`), with a
further row header before every `HEADER_EVERY`-th row, then a status message
4 (no message 8) whose first value is the number of rows fetched from the
cursor so far. When the reply holds fewer rows than asked, the cursor is at
its end and the status carries ORA-01403. A fetch on a cursor already at its
end is a message 4 with ORA-01403 alone. A truncated value makes the status
ORA-01406 (unless it is 1403). A value that cannot be converted ends the
reply before its row with that error; the next fetch meets it again.

More defines than select-list columns is ORA-01007; fewer are allowed (the
rest of the row is not sent).
"""

import rowvalues
import values
from errors import OraError
from replies import MSG_ROW_DATA, MSG_ROW_HEADER, status_message
from ttc import enc_ub1, enc_ub2

HEADER_EVERY = 25


def row_header(columns, rows):
    return (bytes((MSG_ROW_HEADER,)) + enc_ub1(0) + enc_ub2(columns) + enc_ub2(0) + enc_ub2(rows)
            + enc_ub2(0))


def fetch_reply(cursor, q, ctx):
    """The reply bytes of a fetch on `cursor`; advances its position."""
    if cursor.unopened_ref:
        raise OraError(24338)
    if cursor.result is None or cursor.result.rows is None:
        raise OraError(1002)
    columns = cursor.columns
    if len(q.metas) > len(columns):
        raise OraError(1007)
    rows = cursor.result.rows
    if cursor.position >= len(rows):
        return status_message(cursor.position, error=1403, text=b"ORA-01403: no data found")
    hidden = cursor.hidden_rowid_index
    batch = rows[cursor.position:cursor.position + q.count]
    body = bytearray(row_header(len(q.metas), len(batch)))
    truncated = False
    failure = None
    for n, row in enumerate(batch):
        if n and n % HEADER_EVERY == 0:
            body += row_header(len(q.metas), len(batch) - n)
        rowid = row[hidden] if hidden is not None else None
        try:
            encoded = []
            for meta, column, value in zip(q.metas, columns, row):
                data, cut = rowvalues.encode(value, column, meta, ctx, rowid)
                truncated |= cut
                encoded.append(data)
        except OraError as exc:
            failure = exc
            break
        body.append(MSG_ROW_DATA)
        body += b"".join(encoded)
        cursor.position += 1
    if failure is not None:
        return bytes(body) + status_message(cursor.position, error=failure.number,
                                            text=values.text_encode(failure.text, ctx.codec))
    if len(batch) < q.count:
        return bytes(body) + status_message(cursor.position, error=1403,
                                            text=b"ORA-01403: no data found")
    if truncated:
        return bytes(body) + status_message(cursor.position, error=1406,
                                            text=b"ORA-01406: fetched column value was truncated")
    return bytes(body) + status_message(cursor.position)
