"""Reading the database text that arrives inside transaction envelopes.

The client sends text of the courier database's own language: procedure calls,
a DELETE statement, insert statements for goods and piece lines, and the tails of
queries from their FROM clause on. None of it is handed to SQLite as it came.
Each kind of text is parsed here against the one shape the client builds; the
parsed values are checked against the known tables and columns, and the callers
build their own statements with parameters from the result. Anything else --
another statement, a ";", a comment, a quote out of place, an unknown column --
is refused with SqlTextError.
"""
import datetime
import re

PREFIX = "orvik.dbo."


class SqlTextError(Exception):
    pass


class Token:
    __slots__ = ("kind", "value")

    def __init__(self, kind, value):
        self.kind = kind      # "str", "num", "id", "op", "ph" (the #1234567# record-id mark)
        self.value = value

    def __repr__(self):
        return "%s:%r" % (self.kind, self.value)


_NUM = re.compile(r"-?\d+(?:\.\d+)?")
_ID = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*")
_PH = re.compile(r"#\d+#")
_OPS = ("<>", "<=", ">=", "=", "<", ">", "(", ")", ",", "{", "}", "?", "*")


def tokenize(text):
    """Split text into tokens; characters outside the expected alphabet are refused,
    which keeps out ";" and both comment forms ("--" is not a number, "/" is unknown)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in " \t\r\n":
            i += 1
            continue
        if c == "'":
            j = i + 1
            parts = []
            while True:
                k = text.find("'", j)
                if k < 0:
                    raise SqlTextError("unterminated text literal")
                parts.append(text[j:k])
                if k + 1 < n and text[k + 1] == "'":
                    parts.append("'")
                    j = k + 2
                    continue
                i = k + 1
                break
            out.append(Token("str", "".join(parts)))
            continue
        m = _NUM.match(text, i)
        if m:
            end = m.end()
            if end < n and (text[end].isalpha() or text[end] == "_"):
                raise SqlTextError("malformed number")
            out.append(Token("num", m.group()))
            i = end
            continue
        m = _PH.match(text, i)
        if m:
            out.append(Token("ph", m.group()))
            i = m.end()
            continue
        m = _ID.match(text, i)
        if m:
            out.append(Token("id", m.group()))
            i = m.end()
            continue
        for op in _OPS:
            if text.startswith(op, i):
                out.append(Token("op", op))
                i += len(op)
                break
        else:
            raise SqlTextError("unexpected character %r" % c)
    return out


class _Parser:
    def __init__(self, text):
        self.toks = tokenize(text)
        self.pos = 0

    def peek(self):
        return self.toks[self.pos] if self.pos < len(self.toks) else None

    def take(self):
        t = self.peek()
        if t is None:
            raise SqlTextError("text ends early")
        self.pos += 1
        return t

    def is_word(self, word):
        t = self.peek()
        return t is not None and t.kind == "id" and t.value.upper() == word

    def is_op(self, op):
        t = self.peek()
        return t is not None and t.kind == "op" and t.value == op

    def word(self, word):
        if not self.is_word(word):
            raise SqlTextError("expected %s" % word)
        self.pos += 1

    def op(self, op):
        if not self.is_op(op):
            raise SqlTextError("expected %r" % op)
        self.pos += 1

    def ident(self):
        t = self.take()
        if t.kind != "id":
            raise SqlTextError("expected a name")
        return t.value

    def table(self):
        name = self.ident()
        if not name.lower().startswith(PREFIX):
            raise SqlTextError("table outside the courier database")
        rest = name[len(PREFIX):]
        if "." in rest:
            raise SqlTextError("malformed table name")
        return rest.lower()

    def int_value(self):
        t = self.take()
        if t.kind != "num" or "." in t.value:
            raise SqlTextError("expected a whole number")
        return int(t.value)

    def end(self):
        if self.peek() is not None:
            raise SqlTextError("text after the end of the statement")


# --------------------------------------------------------------------------
# Procedure calls: {?=CALL orvik.dbo.NAME(arg, ...)}

class Arg:
    __slots__ = ("kind", "value")

    def __init__(self, kind, value):
        self.kind = kind    # "str", "num", "?"
        self.value = value

    def __repr__(self):
        return "%s:%r" % (self.kind, self.value)


def parse_call(text):
    """Return (procedure name without prefix, [Arg]) of a call in the client's form."""
    p = _Parser(text)
    p.op("{")
    p.op("?")
    p.op("=")
    p.word("CALL")
    name = p.ident()
    if not name.lower().startswith(PREFIX) or "." in name[len(PREFIX):]:
        raise SqlTextError("procedure outside the courier database")
    p.op("(")
    args = []
    if not p.is_op(")"):
        while True:
            t = p.take()
            if t.kind == "str":
                args.append(Arg("str", t.value))
            elif t.kind == "num":
                args.append(Arg("num", t.value))
            elif t.kind == "op" and t.value == "?":
                args.append(Arg("?", None))
            else:
                raise SqlTextError("unexpected argument")
            if p.is_op(","):
                p.pos += 1
                continue
            break
    p.op(")")
    p.op("}")
    p.end()
    return name[len(PREFIX):].lower(), args


# --------------------------------------------------------------------------
# Goods and piece lines: INSERT INTO orvik.dbo.T(cols) select v,... union all select v,...

def parse_line_insert(text, table, columns, record_mark=None):
    """Parse the insert statement of one shipment's lines.

    table: the only table accepted; columns: the columns that table may receive.
    record_mark: None to accept the "#1234567#" mark for the new record's id (it is
    returned as the string "#"), or an int that a literal record number must equal
    (the modify call names the pre-entry it replaces).
    Returns (column names, list of value lists). An empty text gives no lines."""
    if text.strip() == "":
        return [], []
    p = _Parser(text)
    p.word("INSERT")
    p.word("INTO")
    if p.table() != table:
        raise SqlTextError("lines for another table")
    p.op("(")
    cols = []
    while True:
        c = p.ident().lower()
        if c not in columns or c in cols:
            raise SqlTextError("unknown or repeated column %s" % c)
        cols.append(c)
        if p.is_op(","):
            p.pos += 1
            continue
        break
    p.op(")")
    rows = []
    while True:
        p.word("SELECT")
        row = []
        while True:
            t = p.take()
            if t.kind == "str":
                row.append(t.value)
            elif t.kind == "num":
                row.append(float(t.value) if "." in t.value else int(t.value))
            elif t.kind == "ph":
                if record_mark is not None:
                    raise SqlTextError("record mark where a number is expected")
                row.append("#")
            else:
                raise SqlTextError("unexpected value")
            if p.is_op(","):
                p.pos += 1
                continue
            break
        if len(row) != len(cols):
            raise SqlTextError("value count differs from column count")
        rows.append(row)
        if p.is_word("UNION"):
            p.pos += 1
            p.word("ALL")
            continue
        break
    p.end()
    return cols, rows


# --------------------------------------------------------------------------
# DELETE orvik.dbo.rec_pre_input WHERE iid=N  /  ... WHERE iid IN(N,...)

def parse_delete(text, table, key):
    p = _Parser(text)
    p.word("DELETE")
    if p.is_word("FROM"):
        p.pos += 1
    if p.table() != table:
        raise SqlTextError("delete on another table")
    p.word("WHERE")
    if p.ident().lower() != key:
        raise SqlTextError("delete by another column")
    ids = []
    if p.is_op("="):
        p.pos += 1
        ids.append(p.int_value())
    else:
        p.word("IN")
        p.op("(")
        while True:
            ids.append(p.int_value())
            if p.is_op(","):
                p.pos += 1
                continue
            break
        p.op(")")
    p.end()
    return ids


# --------------------------------------------------------------------------
# Query tails: FROM orvik.dbo.T [a] [LEFT OUTER JOIN orvik.dbo.P b ON(a.k=b.k)] WHERE cond AND ...

class Condition:
    __slots__ = ("alias", "column", "op", "values")

    def __init__(self, alias, column, op, values):
        self.alias, self.column, self.op, self.values = alias, column, op, values

    def __repr__(self):
        return "%s.%s %s %r" % (self.alias, self.column, self.op, self.values)


class Tail:
    def __init__(self, table, joined, conditions):
        self.table = table
        self.joined = joined        # name of the joined table or None
        self.conditions = conditions


_CMP = ("=", "<>", "<", ">", "<=", ">=")


def _literal(p):
    t = p.take()
    if t.kind == "str":
        return t.value
    if t.kind == "num":
        return float(t.value) if "." in t.value else int(t.value)
    raise SqlTextError("expected a value")


def _conditions(p, resolve):
    conds = []
    while True:
        alias, column = resolve(p.ident())
        t = p.peek()
        if t is not None and t.kind == "op" and t.value in _CMP:
            p.pos += 1
            conds.append(Condition(alias, column, t.value, [_literal(p)]))
        elif p.is_word("BETWEEN"):
            p.pos += 1
            low = _literal(p)
            p.word("AND")
            conds.append(Condition(alias, column, "BETWEEN", [low, _literal(p)]))
        elif p.is_word("IN"):
            p.pos += 1
            p.op("(")
            vals = [_literal(p)]
            while p.is_op(","):
                p.pos += 1
                vals.append(_literal(p))
            p.op(")")
            conds.append(Condition(alias, column, "IN", vals))
        elif p.is_word("LIKE"):
            p.pos += 1
            t = p.take()
            if t.kind != "str":
                raise SqlTextError("LIKE needs a text")
            conds.append(Condition(alias, column, "LIKE", [t.value]))
        else:
            raise SqlTextError("expected a comparison")
        if p.is_word("AND"):
            p.pos += 1
            continue
        break
    return conds


def _resolver(tables, alias_of):
    """Name resolution for columns: "x.col" with a declared alias, or a bare column of
    the main table. tables maps an alias ("a", "b") to (table, allowed columns)."""
    def resolve(name):
        parts = name.split(".")
        if len(parts) == 1:
            alias, col = "a", parts[0].lower()
        elif len(parts) == 2 and parts[0].lower() in alias_of:
            alias, col = alias_of[parts[0].lower()], parts[1].lower()
        else:
            raise SqlTextError("unknown name %s" % name)
        if col not in tables[alias][1]:
            raise SqlTextError("unknown column %s" % name)
        return alias, col
    return resolve


def parse_tail(text, table, columns, join=None):
    """Parse a query tail on `table` (columns: its allowed column names).

    join: None, or (joined table, its columns, key column) for the one outer join the
    client may ask for. Returns a Tail whose conditions name the main table as alias
    "a" and the joined one as "b"."""
    p = _Parser(text)
    p.word("FROM")
    if p.table() != table:
        raise SqlTextError("query on another table")
    alias_of = {table: "a"}
    if p.peek() is not None and p.peek().kind == "id" and p.peek().value.upper() not in ("WHERE", "LEFT"):
        alias_of[p.ident().lower()] = "a"
    tables = {"a": (table, columns)}
    joined = None
    if p.is_word("LEFT"):
        if join is None:
            raise SqlTextError("join not allowed here")
        jtable, jcolumns, key = join
        p.pos += 1
        if p.is_word("OUTER"):
            p.pos += 1
        p.word("JOIN")
        if p.table() != jtable:
            raise SqlTextError("join with another table")
        jalias = p.ident().lower()
        if jalias in alias_of or jalias == "where":
            raise SqlTextError("bad join alias")
        alias_of[jtable] = "b"
        alias_of[jalias] = "b"
        tables["b"] = (jtable, jcolumns)
        p.word("ON")
        p.op("(")
        left = _resolver(tables, alias_of)(p.ident())
        p.op("=")
        right = _resolver(tables, alias_of)(p.ident())
        p.op(")")
        if {left, right} != {("a", key), ("b", key)}:
            raise SqlTextError("join on other columns")
        joined = jtable
    p.word("WHERE")
    conds = _conditions(p, _resolver(tables, alias_of))
    p.end()
    return Tail(table, joined, conds)


def parse_condition_list(text, table, columns):
    """Parse a bare condition list such as "a.irid IN(1,2,3)" on `table` (alias "a")."""
    p = _Parser(text)
    conds = _conditions(p, _resolver({"a": (table, columns)}, {"a": "a", table: "a"}))
    p.end()
    return conds


# --------------------------------------------------------------------------
# Dates

_DATE = re.compile(r"^\s*(\d{4})[.\-/](\d{1,2})[.\-/](\d{1,2})"
                   r"(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$")


def canonical_datetime(text):
    """The date texts of the query forms ("2025.01.05 0:0:0.0", "2025.02.04 23:59:59.998",
    "2025.02.04 08:30:00") as the sortable text in which dates are stored:
    "YYYY-MM-DD HH:MM:SS.fff". Anything that is not a calendar date is refused."""
    m = _DATE.match(text)
    if not m:
        raise SqlTextError("not a date: %r" % text)
    y, mo, d, hh, mi, ss, frac = m.groups()
    try:
        dt = datetime.datetime(int(y), int(mo), int(d), int(hh or 0), int(mi or 0), int(ss or 0))
    except ValueError:
        raise SqlTextError("not a calendar date: %r" % text)
    ms = int((frac or "0").ljust(3, "0"))
    return dt.strftime("%Y-%m-%d %H:%M:%S") + ".%03d" % ms


def where_sql(conditions, date_columns, alias_names=None):
    """SQL and parameters for parsed conditions; values are always parameters, dates
    compared as canonical date texts (so "2025.01.05" < "2025.01.31" by the calendar)."""
    alias_names = alias_names or {"a": "a", "b": "b"}
    parts, params = [], []
    for c in conditions:
        ref = "%s.%s" % (alias_names[c.alias], c.column)
        vals = c.values
        if c.column in date_columns and c.op != "LIKE":
            vals = [canonical_datetime(str(v)) for v in vals]
        if c.op == "BETWEEN":
            parts.append("%s BETWEEN ? AND ?" % ref)
        elif c.op == "IN":
            parts.append("%s IN (%s)" % (ref, ",".join("?" * len(vals))))
        elif c.op == "LIKE":
            parts.append("%s LIKE ?" % ref)
        else:
            parts.append("%s %s ?" % (ref, c.op))
        params.extend(vals)
    return " AND ".join(parts), params
