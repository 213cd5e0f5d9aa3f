"""Queries the client sends as the tail of a statement: shipment records (1), their
tracking columns (13), one record as a tagged record (2, 7), pre-entries (8),
settlement records (6), and the settlement summary (5).

Every tail is parsed (sqltext) into conditions on the known columns of the one
table its operation reads; the statement run is built here with parameters and
always carries the logged-in client's icid, whatever the tail says. A tail that
does not parse is refused with -108.
"""
from . import sqltext
from .db import DATE_COLUMNS, QUERY_COLUMNS
from .envelope import list_reply, result, tagged_record
from .shipments import SHIPMENT_TAGS, _d, _t, goods_detail, tag_values, weight_detail

BAD_QUERY = -108


def _n(fmt):
    return lambda v: fmt % (v or 0)


def _s(v):
    return "" if v is None else v


# Fields of a shipment record in the record list (operation 1), in the client's order.
RECORD_LIST = [
    ("a.irid", _n("%d")), ("a.ddate", _d), ("a.cnum", _s), ("a.nitemtype", _n("%d")), ("a.iitem", _n("%d")),
    ("a.fweight", _n("%.3f")), ("a.famount", _n("%.2f")), ("a.cdes", _s), ("a.czefkind", _s),
    ("a.npayway", _n("%d")), ("a.ifid", _n("%d")), ("a.csender", _s), ("a.cdepart", _s), ("a.creceiver", _s),
    ("a.cmark", _s), ("a.cgoods", _s), ("a.nstate", _n("%d")), ("a.csign", _s), ("a.dadate", _t),
    ("a.cserviceno", _s), ("a.crno", _s), ("a.ccno", _s), ("a.caddrfrom", _s), ("a.cphone", _s),
    ("a.fgoodst", _n("%.2f")), ("a.fgoodsc", _n("%.2f")), ("PICTURE", _n("%d")), ("a.cpaydir", _s),
    ("a.crunit", _s), ("a.craddr", _s), ("a.crpost", _s), ("a.cmemo", _s), ("a.iquantity", _n("%d")),
    ("a.igprice", lambda v: "%.2f" % ((v or 0) / 100.0)), ("a.cmoney", _s), ("a.cpack", _s),
    ("a.ctransnote", _s), ("a.ireserve", _n("%d")), ("a.creserve", _s), ("a.dsysdate", _t),
    ("a.cby1", _s), ("a.cby2", _s), ("a.cby3", _s), ("a.cby4", _s), ("a.cby5", _s),
    ("a.crcountry", _s), ("a.crprovince", _s), ("a.crcity", _s),
]

PRE_ENTRY_LIST = [
    ("a.iid", _n("%d")), ("a.ddate", _d), ("a.cnum", _s), ("a.nitemtype", _n("%d")), ("a.iitem", _n("%d")),
    ("a.fweight", _n("%.3f")), ("a.cdes", _s), ("a.czefkind", _s), ("a.npayway", _n("%d")),
    ("a.csender", _s), ("a.creceiver", _s), ("a.cphone", _s), ("a.cgoods", _s), ("a.dsysdate", _t),
    ("a.cmark", _s), ("a.cmemo", _s), ("a.cno", _s), ("a.crno", _s), ("a.ccno", _s), ("a.creserve", _s),
    ("a.craddr", _s), ("a.crpost", _s), ("a.ctransnote", _s), ("a.cpack", _s), ("a.cdepart", _s),
    ("a.crcountry", _s), ("a.crprovince", _s), ("a.crcity", _s), ("a.crunit", _s),
]

FEE_LIST = [
    ("a.ifid", _n("%d")), ("a.dpdate", _d), ("a.cinvoice", _s), ("a.ntype", _n("%d")), ("a.ffee", _n("%.2f")),
    ("a.fbill", _n("%.2f")), ("a.cmoney", _s), ("a.fsource", _n("%.2f")), ("a.cmname", _s), ("a.cinput", _s),
    ("a.cmemo", _s),
]

TRACK_LIST = [("a.irid", _n("%d")), ("a.dtrackdate", _t), ("a.ctrackplace", _s), ("a.ctrackinfo", _s)]


def _page(courier, session, env, table, conditions, joined, fields, order, page_size, last_field_open=False,
          paged=True):
    if env.id < 1:
        return result(-104)
    where, params = sqltext.where_sql(conditions, DATE_COLUMNS)
    frm = "FROM %s a" % table
    if joined:
        frm += " LEFT OUTER JOIN %s b ON a.irid=b.irid AND b.icid=a.icid" % joined
    where = "a.icid=?" + (" AND (%s)" % where if where else "")
    params = [session.icid] + params
    exprs = []
    for expr, _ in fields:
        if expr == "PICTURE":
            expr = "b.ipicsize" if joined else "0"
        exprs.append(expr)
    with courier.db.reader() as con:
        total = con.execute("SELECT COUNT(*) %s WHERE %s" % (frm, where), params).fetchone()[0]
        rows = con.execute("SELECT %s %s WHERE %s ORDER BY %s LIMIT ? OFFSET ?" % (
            ",".join(exprs), frm, where, order),
            params + [page_size, (env.id - 1) * page_size if paged else 0]).fetchall()
    records = [[fmt(row[i]) for i, (_, fmt) in enumerate(fields)] for row in rows]
    return list_reply(total, env.id, records, last_field_open)


def _tail(env, table, join=None):
    join_with = None
    if join:
        join_with = (join, QUERY_COLUMNS[join], "irid")
    tail = sqltext.parse_tail(env.data, table, QUERY_COLUMNS[table], join_with)
    # Dates that are not dates are refused here rather than compared as text.
    sqltext.where_sql(tail.conditions, DATE_COLUMNS)
    return tail


def _refusing_bad_text(fn):
    def run(courier, session, env):
        try:
            return fn(courier, session, env)
        except sqltext.SqlTextError:
            return result(BAD_QUERY)
    run.__name__ = fn.__name__
    return run


@_refusing_bad_text
def record_list(courier, session, env):
    tail = _tail(env, "client_rec", "client_rec_pic")
    return _page(courier, session, env, "client_rec", tail.conditions, tail.joined, RECORD_LIST,
                 "a.ddate DESC, a.irid DESC", courier.settings.record_page_size)


@_refusing_bad_text
def tracking_list(courier, session, env):
    conds = sqltext.parse_condition_list(env.data, "client_rec", QUERY_COLUMNS["client_rec"])
    sqltext.where_sql(conds, DATE_COLUMNS)
    # The record numbers named are those of the page on show; the ID is that page's
    # number, not a page of this answer.
    return _page(courier, session, env, "client_rec", conds, None, TRACK_LIST, "a.irid", 1000, paged=False)


@_refusing_bad_text
def pre_entry_list(courier, session, env):
    tail = _tail(env, "rec_pre_input")
    return _page(courier, session, env, "rec_pre_input", tail.conditions, None, PRE_ENTRY_LIST,
                 "a.dsysdate DESC, a.iid DESC", courier.settings.pre_entry_page_size)


@_refusing_bad_text
def fee_list(courier, session, env):
    tail = _tail(env, "client_fee")
    return _page(courier, session, env, "client_fee", tail.conditions, None, FEE_LIST,
                 "a.dpdate DESC, a.ifid DESC", courier.settings.fee_page_size, last_field_open=True)


RECORD_TAGS = [
    ("RID", "irid", "%d"), ("IID", "iid", "%d"), ("FID", "ifid", "%d"), ("STATE", "nstate", "%d"),
    ("BATCH", "ibatch", "%d"), ("FROM", "ifrom", "%d"), ("SPRICE", "fsprice", "%.2f"),
    ("ABASE", "abase", "%.2f"), ("AADDON", "aaddon", "%.2f"), ("ACUSTOM", "acustom", "%.2f"),
    ("AGET", "aget", "%.2f"), ("ACARRY", "acarry", "%.2f"), ("ASAFE", "asafe", "%.2f"),
    ("APACK", "apack", "%.2f"), ("AOTHER", "aother", "%.2f"), ("ACHECK", "acheck", "%.2f"),
    ("AREMOTE", "aremote", "%.2f"), ("ABY", "aby", "%.2f"), ("SENDDATE", "dsenddate", _t),
    ("ADATE", "dadate", _t), ("NO", "cserviceno", None), ("SIGN", "csign", None),
] + SHIPMENT_TAGS


def _record_reply(con, row):
    goods = con.execute("SELECT * FROM client_rec_goods WHERE irid=? ORDER BY wpos, id", (row["irid"],)).fetchall()
    pieces = con.execute("SELECT * FROM client_rec_weight_detail WHERE irid=? ORDER BY wpos, id",
                         (row["irid"],)).fetchall()
    fields = tag_values(row, RECORD_TAGS)
    fields += [("GOODSITEM_DETAIL", goods_detail(goods)), ("WEIGHT_DETAIL", weight_detail(pieces))]
    return tagged_record(row["irid"], fields)


def record_detail(courier, session, env):
    """Operation 2: the record with number ID, or 0 when this client has none such."""
    if env.data.strip() != ".":
        return result(BAD_QUERY)
    with courier.db.reader() as con:
        row = con.execute("SELECT * FROM client_rec WHERE irid=? AND icid=?", (env.id, session.icid)).fetchone()
        return _record_reply(con, row) if row else result(0)


@_refusing_bad_text
def record_print(courier, session, env):
    """Operation 7: the record a tail such as " FROM orvik.dbo.client_rec WHERE irid=N"
    selects (the first, when several match), or 0."""
    tail = _tail(env, "client_rec")
    where, params = sqltext.where_sql(tail.conditions, DATE_COLUMNS)
    with courier.db.reader() as con:
        row = con.execute("SELECT a.* FROM client_rec a WHERE a.icid=? AND (%s) ORDER BY a.irid LIMIT 1" % where,
                          [session.icid] + params).fetchone()
        return _record_reply(con, row) if row else result(0)


def summary(courier, session, env):
    """Operation 5: 1, then credit line A, balance B, 0, D, N, F, 0, each after a LF.
    B: payments (kind 1) less verified charges (kind 0); D and N: amount and count of
    sent shipment records not yet verified; F: amount of pre-entries not yet processed."""
    with courier.db.reader() as con:
        credit = con.execute("SELECT credit FROM accounts WHERE icid=?", (session.icid,)).fetchone()[0]
        fees = con.execute("SELECT COALESCE(SUM(CASE ntype WHEN 1 THEN ffee ELSE 0 END),0),"
                           " COALESCE(SUM(CASE ntype WHEN 0 THEN ffee ELSE 0 END),0)"
                           " FROM client_fee WHERE icid=?", (session.icid,)).fetchone()
        open_recs = con.execute("SELECT COALESCE(SUM(famount),0), COUNT(*) FROM client_rec"
                                " WHERE icid=? AND ifid=0 AND nstate>0", (session.icid,)).fetchone()
        waiting = con.execute("SELECT COALESCE(SUM(famount),0) FROM rec_pre_input WHERE icid=? AND irid=0",
                              (session.icid,)).fetchone()[0]
    text = "1\n%.2f\n%.2f\n0\n%.2f\n%d\n%.2f\n0\n" % (
        credit, fees[0] - fees[1], open_recs[0], open_recs[1], waiting)
    return text.encode("ascii")
