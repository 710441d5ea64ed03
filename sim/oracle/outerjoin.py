"""Oracle's outer-join marker (+) as the LEFT JOIN that SQLite takes.

`rewrite(text)` returns the text with every query block whose WHERE clause
marks columns with (+) rewritten, before the translator sees it:

    SELECT ... FROM a, b, c WHERE a.x = b.y (+) AND b.z (+) = 5 AND a.k = c.k
    SELECT ... FROM a, c LEFT JOIN b ON (a.x = b.y) AND (b.z = 5) WHERE a.k = c.k

Each top-level condition of the WHERE clause (conditions in parentheses that
hold a marker are opened up) that marks columns of one table moves, without
its markers, into the ON clause of that table, which joins the FROM list as a
LEFT JOIN after the tables that are not outer-joined, and after the outer
tables its conditions name. The other conditions stay in the WHERE clause,
which disappears when none is left. A query block is a SELECT with its own
FROM and WHERE at one parenthesis depth; blocks in subqueries are rewritten
the same way.

As in Oracle: a condition may mark columns of one table only (ORA-01468), a
marked condition may not stand in an OR (ORA-01719), two tables cannot be
outer-joined to each other (ORA-01416), and the marker does not mix with
ANSI joins (ORA-25156). The simulator also needs every marked column
qualified by its table or alias (else ORA-00933 with a note). Because the
outer tables come last, SELECT * lists their columns after the others.
A marker outside a query block is left for the translator, which refuses it.
"""

import sqlxlate
from errors import OraError
from tabledef import token_name

SET_OPERATORS = {"UNION", "MINUS", "INTERSECT"}
WHERE_ENDS = {"GROUP", "ORDER", "HAVING", "CONNECT", "START", "FOR"} | SET_OPERATORS
JOINS = {"JOIN"}


def tokenize(text):
    return sqlxlate.tokenize(text)


def rewrite(text):
    """`text` with its (+) joins as LEFT JOINs; the text itself when it has no marker."""
    tokens = tokenize(text)
    if not _markers(tokens, 0, len(tokens)):
        return text
    # One block at a time, the last block with markers first, until none is left.
    for _ in range(len(tokens)):
        block = _last_marked_block(tokens)
        if block is None:
            break
        tokens = _rewrite_block(tokens, *block)
    return "".join(t.text for t in tokens)


def _sig(tokens, i, step=1):
    """Index of the next significant token from i (inclusive) in direction step, or None."""
    while 0 <= i < len(tokens):
        if tokens[i].kind not in ("ws", "comment"):
            return i
        i += step
    return None


def _is_marker(tokens, i):
    """True when the "(" at i opens "(+)" (blanks allowed inside)."""
    if tokens[i].text != "(":
        return False
    a = _sig(tokens, i + 1)
    b = _sig(tokens, a + 1) if a is not None else None
    return a is not None and b is not None and tokens[a].text == "+" and tokens[b].text == ")"


def _marker_end(tokens, i):
    return _sig(tokens, _sig(tokens, i + 1) + 1)


def _markers(tokens, start, end):
    return [i for i in range(start, end) if _is_marker(tokens, i)]


def _matching(tokens, i):
    """Index of the ")" that closes the "(" at i (the last token when it is not closed)."""
    depth = 0
    for j in range(i, len(tokens)):
        depth += {"(": 1, ")": -1}.get(tokens[j].text, 0)
        if depth == 0:
            return j
    return len(tokens) - 1


def _blocks(tokens):
    """(select, from, where, end) of every query block that has FROM and WHERE, by depth."""
    blocks = []
    depth = 0
    starts = {}         # per depth: the SELECT being read, its FROM and WHERE, or None
    for i, t in enumerate(tokens):
        if t.text == "(":
            depth += 1
            continue
        if t.text == ")":
            _close(starts, depth, i, blocks)
            depth -= 1
            continue
        if t.kind != "ident":
            continue
        word = t.upper
        if word == "SELECT":
            _close(starts, depth, i, blocks)
            starts[depth] = {"select": i, "from": None, "where": None}
        elif depth in starts and starts[depth] is not None:
            block = starts[depth]
            if word == "FROM" and block["from"] is None:
                block["from"] = i
            elif word == "WHERE" and block["from"] is not None and block["where"] is None:
                block["where"] = i
            elif word in SET_OPERATORS:
                _close(starts, depth, i, blocks)
    for depth in list(starts):
        _close(starts, depth, len(tokens), blocks)
    return blocks


def _close(starts, depth, end, blocks):
    block = starts.get(depth)
    if block is not None and block["where"] is not None:
        blocks.append((block["select"], block["from"], block["where"], end))
    starts[depth] = None


def _where_end(tokens, where, end):
    """Where the WHERE clause of a block ends: a clause keyword at its depth, or the block end."""
    depth = 0
    for i in range(where + 1, end):
        t = tokens[i]
        depth += {"(": 1, ")": -1}.get(t.text, 0)
        if depth == 0 and t.kind == "ident" and t.upper in WHERE_ENDS:
            return i
    return end


def _own_markers(tokens, where, where_end):
    """The markers of the WHERE clause outside its subqueries."""
    own = []
    i = where + 1
    while i < where_end:
        t = tokens[i]
        if t.text == "(":
            nxt = _sig(tokens, i + 1)
            if nxt is not None and tokens[nxt].kind == "ident" and tokens[nxt].upper == "SELECT":
                i = _matching(tokens, i) + 1
                continue
            if _is_marker(tokens, i):
                own.append(i)
        i += 1
    return own


def _last_marked_block(tokens):
    found = None
    for select, from_, where, end in _blocks(tokens):
        where_end = _where_end(tokens, where, end)
        if _own_markers(tokens, where, where_end):
            if found is None or select > found[0]:
                found = (select, from_, where, where_end)
    return found


def _split(tokens, is_separator):
    """The pieces of `tokens` between their top-level separators (the AND of a BETWEEN is none)."""
    pieces, current, depth, between = [], [], 0, False
    for t in tokens:
        depth += {"(": 1, ")": -1}.get(t.text, 0)
        if depth == 0 and t.kind == "ident" and t.upper == "BETWEEN":
            between = True
        elif depth == 0 and is_separator(t):
            if between and t.upper == "AND":
                between = False
            else:
                pieces.append(current)
                current = []
                continue
        current.append(t)
    pieces.append(current)
    return pieces


def _is_and(token):
    return token.kind == "ident" and token.upper == "AND"


def _is_comma(token):
    return token.text == ","


def _text(tokens):
    return "".join(t.text for t in tokens).strip()


def _conditions(tokens):
    """The top-level AND conditions; a parenthesised one that holds a marker is opened up."""
    out = []
    for piece in _split(tokens, _is_and):
        first, last = _sig(piece, 0), _sig(piece, len(piece) - 1, -1)
        if first is None:
            raise OraError(936, text="ORA-00936: missing expression")
        if piece[first].text == "(" and _matching(piece, first) == last and \
                not _is_marker(piece, first) and _markers(piece, first + 1, last):
            out.extend(_conditions(piece[first + 1:last]))
        else:
            out.append(piece)
    return out


def _item_label(item):
    """The name by which columns refer to a FROM item: its alias, else its table name."""
    sig = [t for t in item if t.kind not in ("ws", "comment")]
    if not sig:
        raise OraError(903, text="ORA-00903: invalid table name")
    if any(t.kind == "ident" and t.upper in JOINS for t in sig):
        raise OraError(25156, text="ORA-25156: old style outer join (+) cannot be used with ANSI joins")
    last = sig[-1]
    if last.kind in ("ident", "qident") and len(sig) >= 2 and sig[-2].text not in (".", "@"):
        return token_name(last)    # an alias
    if sig[0].text == "(":
        return None                # an inline view without alias
    names = [t for t in sig if t.kind in ("ident", "qident")]
    link = [k for k, t in enumerate(sig) if t.text == "@"]
    if link:
        names = [t for t in sig[:link[0]] if t.kind in ("ident", "qident")]
    return token_name(names[-1])


def _qualifiers(condition, labels):
    """The FROM labels that qualify columns of the condition ("label.column")."""
    found = set()
    for k, t in enumerate(condition):
        if t.kind in ("ident", "qident"):
            nxt = _sig(condition, k + 1)
            if nxt is not None and condition[nxt].text == ".":
                name = token_name(t)
                if name in labels:
                    found.add(name)
    return found


def _marked_tables(condition, labels):
    """The labels of the marked columns of a condition, and the condition without markers."""
    marked, kept = set(), []
    k = 0
    while k < len(condition):
        if _is_marker(condition, k):
            column = _sig(condition, k - 1, -1)
            dot = _sig(condition, column - 1, -1) if column is not None and column > 0 else None
            if column is None or condition[column].kind not in ("ident", "qident") or \
                    dot is None or condition[dot].text != ".":
                raise OraError(933, text="ORA-00933: SQL command not properly ended "
                                         "(the simulator needs a table qualifier on each (+) column)")
            table = _sig(condition, dot - 1, -1)
            marked.add(token_name(condition[table]))
            k = _marker_end(condition, k) + 1
            continue
        kept.append(condition[k])
        k += 1
    unknown = marked - set(labels)
    if unknown:
        raise OraError(904, '"%s"' % sorted(unknown)[0])
    return marked, kept


def _rewrite_block(tokens, select, from_, where, where_end):
    items = _split(tokens[from_ + 1:where], _is_comma)
    labels = [_item_label(item) for item in items]
    conditions = _conditions(tokens[where + 1:where_end])
    joins = {}          # label -> [condition text]
    depends = {}        # label -> labels its conditions name
    remaining = []
    for condition in conditions:
        if not _markers(condition, 0, len(condition)):
            remaining.append(_text(condition))
            continue
        if _has_top_level(condition, ("OR", "IN")):
            raise OraError(1719, text="ORA-01719: outer join operator (+) not allowed in operand "
                                      "of OR or IN")
        marked, kept = _marked_tables(condition, labels)
        if len(marked) > 1:
            raise OraError(1468, text="ORA-01468: a predicate may reference only one outer-joined "
                                      "table")
        table = marked.pop()
        joins.setdefault(table, []).append(_text(kept))
        depends.setdefault(table, set()).update(_qualifiers(kept, labels) - {table})
    if len(items) == 1:
        # One table outer-joined to constants only: the conditions filter it, as in Oracle.
        remaining += [c for conditions_of in joins.values() for c in conditions_of]
        joins = {}
    inner = [(label, item) for label, item in zip(labels, items) if label not in joins]
    outer = [(label, item) for label, item in zip(labels, items) if label in joins]
    if not inner:
        raise OraError(1416, text="ORA-01416: two tables cannot be outer-joined to each other")
    placed = {label for label, _ in inner}
    pieces = [", ".join(_text(item) for _, item in inner)]
    while outer:
        ready = [(label, item) for label, item in outer if depends[label] <= placed]
        if not ready:
            raise OraError(1416, text="ORA-01416: two tables cannot be outer-joined to each other")
        label, item = ready[0]
        outer.remove((label, item))
        placed.add(label)
        pieces.append("LEFT JOIN %s ON %s" % (_text(item),
                                               " AND ".join("(%s)" % c for c in joins[label])))
    text = " " + " ".join(pieces) + " "
    if remaining:
        text += "WHERE " + " AND ".join(remaining) + " "
    return tokens[:from_ + 1] + tokenize(text) + tokens[where_end:]


def _has_top_level(condition, words):
    depth = 0
    for t in condition:
        depth += {"(": 1, ")": -1}.get(t.text, 0)
        if depth == 0 and t.kind == "ident" and t.upper in words:
            return True
    return False
