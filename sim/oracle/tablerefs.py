"""Where a query or DML statement names tables: the spans the translator resolves.

`table_refs(tokens)` walks the tokens of one statement (white space
included) and returns a `TableRef` for every table position: each item of a
FROM list (in the statement and in its subqueries, not in function calls such
as EXTRACT(... FROM ...)), the table after JOIN, and the target of INSERT
INTO, UPDATE and DELETE [FROM]. A position holds "[owner.]name[@link]" and an
optional alias; inline views "( ... )" and the names of a WITH clause are not
tables.
"""

from tabledef import token_name

FOLLOWERS = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "MINUS", "INTERSECT", "CONNECT", "START",
             "FOR", "SET", "VALUES", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL",
             "ON", "USING", "SELECT", "WITH", "PARTITION", "SAMPLE", "RETURNING", "AS"}


class TableRef:
    """One table position: token indexes of the name (and, for a DML target, the alias)."""

    def __init__(self, start, end, owner, name, written, link, alias, privilege, dml):
        self.start = start          # first token of the name
        self.end = end              # last token replaced (the alias too for a DML target)
        self.owner = owner
        self.name = name
        self.written = written      # the name's own token text, as upper-cased or quoted
        self.link = link
        self.alias = alias          # alias text or None
        self.privilege = privilege  # SELECT, INSERT, UPDATE or DELETE
        self.dml = dml              # the target of INSERT, UPDATE or DELETE


def table_refs(tokens):
    sig = [i for i, t in enumerate(tokens) if t.kind not in ("ws", "comment")]

    def at(k):
        return tokens[sig[k]] if 0 <= k < len(sig) else None

    def word(k):
        t = at(k)
        return t.upper if t is not None and t.kind == "ident" else None

    refs = []
    names_of_with = _with_names(at)

    def item(k, privilege, dml):
        """Record the table at sig index k; returns the index after the item."""
        t = at(k)
        if t is None or t.kind not in ("ident", "qident"):
            return k
        start, owner, name_token = k, None, t
        k += 1
        if at(k) is not None and at(k).text == "." and at(k + 1) is not None \
                and at(k + 1).kind in ("ident", "qident"):
            owner, name_token = token_name(t), at(k + 1)
            k += 2
        link = None
        if at(k) is not None and at(k).text == "@":
            parts = []
            k += 1
            while at(k) is not None and at(k).kind in ("ident", "qident"):
                parts.append(token_name(at(k)))
                k += 1
                if at(k) is None or at(k).text != ".":
                    break
                k += 1
            link = ".".join(parts) or "?"
        end = k - 1
        alias = None
        if word(k) == "AS" and at(k + 1) is not None and at(k + 1).kind in ("ident", "qident"):
            alias, k = at(k + 1).text, k + 2
        elif at(k) is not None and at(k).kind in ("ident", "qident") and word(k) not in FOLLOWERS:
            alias, k = at(k).text, k + 1
        name = token_name(name_token)
        if owner is None and link is None and name in names_of_with:
            return k
        written = name_token.text if name_token.kind == "qident" else name_token.upper
        refs.append(TableRef(sig[start], sig[k - 1] if dml and alias else sig[end], owner, name,
                             written, link, alias, privilege, dml))
        return k

    first = word(0)
    stack = []            # per open parenthesis: does it hold a subquery?
    for k in range(len(sig)):
        t = at(k)
        if t.text == "(":
            stack.append(word(k + 1) in ("SELECT", "WITH"))
            continue
        if t.text == ")":
            if stack:
                stack.pop()
            continue
        if t.kind != "ident" or (stack and not stack[-1]) or (k and at(k - 1).text == "."):
            continue
        w = t.upper
        if k == 0 and w == "UPDATE":
            item(1, "UPDATE", True)
        elif k == 0 and w == "DELETE" and word(1) != "FROM":
            item(1, "DELETE", True)
        elif k == 1 and w == "FROM" and first == "DELETE":
            item(2, "DELETE", True)
        elif k == 1 and w == "INTO" and first == "INSERT":
            item(2, "INSERT", True)
        elif w == "FROM":
            j = k + 1
            while True:
                j = _skip_group(at, j, True) if _is(at(j), "(") else item(j, "SELECT", False)
                if not _is(at(j), ","):
                    break
                j += 1
        elif w == "JOIN":
            item(k + 1, "SELECT", False)
    return refs


def _is(token, text):
    return token is not None and token.text == text


def _skip_group(at, k, alias):
    """Index after the parenthesised group at k (and after its alias when `alias`)."""
    depth = 0
    while at(k) is not None:
        depth += {"(": 1, ")": -1}.get(at(k).text, 0)
        k += 1
        if depth == 0:
            break
    t = at(k)
    if alias and t is not None and t.kind in ("ident", "qident") and t.upper not in FOLLOWERS:
        k += 1
    return k


def _with_names(at):
    """The query names that a leading WITH clause defines."""
    names = set()
    if at(0) is None or at(0).upper != "WITH":
        return names
    k = 1
    while at(k) is not None and at(k).kind in ("ident", "qident"):
        names.add(token_name(at(k)))
        if at(k + 1) is None or at(k + 1).upper != "AS" or not _is(at(k + 2), "("):
            break
        k = _skip_group(at, k + 2, False)
        if not _is(at(k), ","):
            break
        k += 1
    return names
