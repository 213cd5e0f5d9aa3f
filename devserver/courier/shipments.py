"""Pre-entries and shipment records written by the client: the three upload
procedures (operation 0), the deletion of pre-entries (10), the fetch of one
pre-entry (11) and waybill numbers drawn from the server (12).

Result numbers of an upload: the new record's number (above 0) on success; -1 the
call text is not in the expected form; -2 the waybill number is already taken;
-3 a value fails its check; -4 the pre-entry was already processed (modify).
"""
import datetime

from . import sqltext
from .db import GOODS_LINE_COLUMNS, PIECE_LINE_COLUMNS, names
from .envelope import tagged_record
from .textcodec import to_bytes

BAD_CALL, DUPLICATE, CHECK, PROCESSED = -1, -2, -3, -4

# Parameters 1-64 of the add calls: (column, form). Forms: i integer, f number,
# s text, d date text "Y.MM.DD". Parameter 54 is the transfer number, kept as cno on
# pre-entries and as cserviceno on shipment records.
HEAD_PARAMS = [
    ("icid", "i"), ("nitemtype", "i"), ("nlanguage", "i"), ("ddate", "d"), ("npayway", "i"),
    ("cfixed", "s"), ("czefkind", "s"), ("caddrfrom", "s"), ("cdes", "s"), ("cnum", "s"),
    ("fweight", "f"), ("famount", "f"), ("csender", "s"), ("creceiver", "s"), ("cphone", "s"),
    ("crunit", "s"), ("crpost", "s"), ("craddr", "s"), ("crcountry", "s"), ("crcity", "s"),
    ("crprovince", "s"), ("cmemo", "s"), ("clwh", "s"), ("fweightb", "f"), ("cgoods", "s"),
    ("iquantity", "i"), ("igprice", "i"), ("cpack", "s"), ("ctransnote", "s"), ("idvalue", "i"),
    ("iivalue", "i"), ("cmoney", "s"), ("csunit", "s"), ("csaddr", "s"), ("csphone", "s"),
    ("cspost", "s"), ("cscountry", "s"), ("csprovince", "s"), ("cscity", "s"), ("cmark", "s"),
    ("cpaydir", "s"), ("corigin", "s"), ("iitem", "i"), ("cextra", "s"), ("fcollect", "f"),
    ("fsettle", "f"), ("cssms", "s"), ("fgoodst", "f"), ("fgoodsc", "f"), ("cdepart", "s"),
    ("csemail", "s"), ("cremail", "s"), ("crsms", "s"), ("cno", "s"), ("crno", "s"),
    ("ccno", "s"), ("creserve", "s"), ("ireserve", "i"), ("cspare", "s"), ("cby1", "s"),
    ("cby2", "s"), ("cby3", "s"), ("cby4", "s"), ("cby5", "s"),
]
TAIL_PARAMS = [("cgoodsa", "s"), ("cgcodea", "s"), ("cgcodeb", "s"), ("cgcodec", "s"),
               ("fgcustom", "f"), ("fgcrate", "f")]
assert len(HEAD_PARAMS) == 64

PRE_ADD = "cp_rec_pre_input_add_ec_exx"
REC_ADD = "cp_client_rec_add_ec_exx"
PRE_MOD = "cp_rec_pre_input_mod_ec_exx"

GOODS_NAMES = names(GOODS_LINE_COLUMNS)
PIECE_NAMES = names(PIECE_LINE_COLUMNS)
TEXT_LIMIT = 1024    # no field of the client's records is longer; a longer value is not a shipment


class Refusal(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


def now_text():
    return datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S.000")


def _value(arg, form):
    if form == "s":
        if arg.kind != "str":
            raise Refusal(BAD_CALL)
        if len(arg.value) > TEXT_LIMIT:
            raise Refusal(CHECK)
        return arg.value
    if arg.kind != "num":
        raise Refusal(BAD_CALL)
    if form == "i":
        if "." in arg.value:
            raise Refusal(BAD_CALL)
        return int(arg.value)
    if form == "f":
        return float(arg.value)
    raise AssertionError(form)


def _date(arg):
    if arg.kind != "str":
        raise Refusal(BAD_CALL)
    try:
        return sqltext.canonical_datetime(arg.value)
    except sqltext.SqlTextError:
        raise Refusal(CHECK)


def _read_params(args, forms):
    out = {}
    for arg, (col, form) in zip(args, forms):
        out[col] = _date(arg) if form == "d" else _value(arg, form)
    return out


def _lines(text, table, owner, columns, record_mark):
    """Parsed line statement as a list of column dicts without the owner column."""
    try:
        cols, rows = sqltext.parse_line_insert(text, table, columns | {owner}, record_mark)
    except sqltext.SqlTextError:
        # A statement escaped once more than needed (its quotes doubled twice) is
        # read with one level of doubling undone; it must then parse all the same.
        try:
            cols, rows = sqltext.parse_line_insert(text.replace("''", "'"), table, columns | {owner}, record_mark)
        except sqltext.SqlTextError:
            raise Refusal(BAD_CALL)
    if rows and owner not in cols:
        raise Refusal(BAD_CALL)
    out = []
    for row in rows:
        line = dict(zip(cols, row))
        mark = line.pop(owner)
        if record_mark is None and mark != "#":
            raise Refusal(BAD_CALL)
        if record_mark is not None and mark != record_mark:
            raise Refusal(CHECK)
        for col, value in line.items():
            is_text = col.startswith("c")
            if is_text != isinstance(value, str):
                raise Refusal(BAD_CALL)
            if is_text and len(value) > TEXT_LIMIT:
                raise Refusal(CHECK)
        out.append(line)
    return out


def _check(con, session, rec, exclude_iid=0):
    if rec["icid"] != session.icid:
        raise Refusal(CHECK)
    for col in ("nitemtype", "nlanguage", "npayway"):
        if not 0 <= rec[col] <= 2:
            raise Refusal(CHECK)
    if not rec["cdes"].strip() or rec["iitem"] < 1 or rec["fweight"] < 0:
        raise Refusal(CHECK)
    num = rec["cnum"]
    if not 1 <= len(num) <= 30 or "XXXXX" in num.upper():
        raise Refusal(CHECK)
    if con.execute("SELECT 1 FROM express_kinds WHERE code=?", (rec["czefkind"],)).fetchone() is None:
        raise Refusal(CHECK)
    # Waybill numbers are unique across the network: checkpoints and tracking find
    # shipments by them.
    if con.execute("SELECT 1 FROM client_rec WHERE cnum=?", (num,)).fetchone() or \
            con.execute("SELECT 1 FROM rec_pre_input WHERE cnum=? AND iid<>?", (num, exclude_iid)).fetchone():
        raise Refusal(DUPLICATE)


def _insert(con, table, values):
    cols = list(values)
    cur = con.execute("INSERT INTO %s (%s) VALUES (%s)" % (table, ",".join(cols), ",".join("?" * len(cols))),
                      [values[c] for c in cols])
    return cur.lastrowid


def _insert_lines(con, table, owner_col, owner, lines):
    for line in lines:
        values = dict(line)
        values[owner_col] = owner
        _insert(con, table, values)


def upload(courier, session, env):
    """Operation 0: one of the three procedures, by name."""
    try:
        proc, args = sqltext.parse_call(env.data)
    except sqltext.SqlTextError:
        return BAD_CALL
    try:
        with courier.db.writer() as con:
            if proc == PRE_ADD:
                if session.member_type == 1:
                    return -18
                return _add_pre_entry(con, session, env, args)
            if proc == REC_ADD:
                if session.member_type != 1:
                    return -18
                return _add_record(con, session, args)
            if proc == PRE_MOD:
                return _modify_pre_entry(con, session, env, args)
            return BAD_CALL
    except Refusal as r:
        return r.code


def _add_pre_entry(con, session, env, args):
    if len(args) != 72:
        raise Refusal(BAD_CALL)
    rec = _read_params(args[:64], HEAD_PARAMS)
    rec.update(_read_params(args[66:], TAIL_PARAMS))
    goods = _lines(_text(args[64]), "rec_pre_input_goods", "iid", GOODS_NAMES, None)
    pieces = _lines(_text(args[65]), "rec_pre_input_item", "iid", PIECE_NAMES, None)
    _check(con, session, rec)
    rec.update(icid=session.icid, irid=0, ilocal=env.id, dsysdate=now_text(), cinput=session.account)
    iid = _insert(con, "rec_pre_input", rec)
    _insert_lines(con, "rec_pre_input_goods", "iid", iid, goods)
    _insert_lines(con, "rec_pre_input_item", "iid", iid, pieces)
    return iid


def _add_record(con, session, args):
    if len(args) != 77:
        raise Refusal(BAD_CALL)
    rec = _read_params(args[:64], HEAD_PARAMS)
    rec["cserviceno"] = rec.pop("cno")
    for arg in args[66:70]:
        _value(arg, "i")
    _value(args[70], "s")
    rec.update(_read_params(args[71:], TAIL_PARAMS))
    pieces = _lines(_text(args[64]), "client_rec_weight_detail", "irid", PIECE_NAMES, None)
    goods = _lines(_text(args[65]), "client_rec_goods", "irid", GOODS_NAMES, None)
    _check(con, session, rec)
    rec.update(icid=session.icid, nstate=0, dsysdate=now_text(), cinput=session.account, abase=rec["famount"])
    irid = _insert(con, "client_rec", rec)
    _insert_lines(con, "client_rec_goods", "irid", irid, goods)
    _insert_lines(con, "client_rec_weight_detail", "irid", irid, pieces)
    return irid


def _modify_pre_entry(con, session, env, args):
    if len(args) != 73:
        raise Refusal(BAD_CALL)
    iid = _value(args[0], "i")
    if iid != env.id:
        raise Refusal(CHECK)
    rec = _read_params(args[1:65], HEAD_PARAMS)
    rec.update(_read_params(args[67:], TAIL_PARAMS))
    goods = _lines(_text(args[65]), "rec_pre_input_goods", "iid", GOODS_NAMES, iid)
    pieces = _lines(_text(args[66]), "rec_pre_input_item", "iid", PIECE_NAMES, iid)
    row = con.execute("SELECT irid FROM rec_pre_input WHERE iid=? AND icid=?", (iid, session.icid)).fetchone()
    if row is None:
        raise Refusal(BAD_CALL)
    if row["irid"] > 0:
        raise Refusal(PROCESSED)
    _check(con, session, rec, exclude_iid=iid)
    cols = list(rec)
    con.execute("UPDATE rec_pre_input SET %s WHERE iid=? AND icid=?" % ",".join("%s=?" % c for c in cols),
                [rec[c] for c in cols] + [iid, session.icid])
    con.execute("DELETE FROM rec_pre_input_goods WHERE iid=?", (iid,))
    con.execute("DELETE FROM rec_pre_input_item WHERE iid=?", (iid,))
    _insert_lines(con, "rec_pre_input_goods", "iid", iid, goods)
    _insert_lines(con, "rec_pre_input_item", "iid", iid, pieces)
    return iid


def _text(arg):
    if arg.kind != "str":
        raise Refusal(BAD_CALL)
    return arg.value


def delete(courier, session, env):
    """Operation 10: DELETE orvik.dbo.rec_pre_input WHERE iid=N or iid IN(...).
    Only the client's own pre-entries that are not processed yet are deleted. The
    reply is the number deleted; when none was: -4 if one of them was processed,
    else -1 (no such pre-entry of this client)."""
    try:
        ids = sqltext.parse_delete(env.data, "rec_pre_input", "iid")
    except sqltext.SqlTextError:
        return -108
    if len(ids) > 1000:
        return -108
    deleted = processed = 0
    with courier.db.writer() as con:
        for iid in set(ids):
            row = con.execute("SELECT irid FROM rec_pre_input WHERE iid=? AND icid=?", (iid, session.icid)).fetchone()
            if row is None:
                continue
            if row["irid"] > 0:
                processed += 1
                continue
            con.execute("DELETE FROM rec_pre_input_goods WHERE iid=?", (iid,))
            con.execute("DELETE FROM rec_pre_input_item WHERE iid=?", (iid,))
            con.execute("DELETE FROM rec_pre_input WHERE iid=? AND icid=?", (iid, session.icid))
            deleted += 1
    if deleted:
        return deleted
    return PROCESSED if processed else BAD_CALL


# ---------------------------------------------------------------------------
# Operation 11: fetch one pre-entry with its lines

def _d(value):
    return (value or "")[:10]


def _t(value):
    return (value or "")[:19]


def _tabs(value):
    return str(value if value is not None else "").replace("\t", " ").replace("\r", " ").replace("\n", " ")


def goods_detail(lines):
    """quantity, price, unit, description, duty, rate, position, alias, code A, B, C."""
    return "".join("%d\t%.2f\t%s\t%s\t%.2f\t%.4f\t%d\t%s\t%s\t%s\t%s\n" % (
        g["iquantity"], g["fprice"], _tabs(g["cunit"]), _tabs(g["cgoods"]), g["fgcustom"], g["fgcrate"],
        g["wpos"], _tabs(g["cgoodsa"]), _tabs(g["cgcodea"]), _tabs(g["cgcodeb"]), _tabs(g["cgcodec"]))
        for g in lines)


def weight_detail(lines):
    """length, width, height, grams, percent, quantity, price, position, description,
    duty, rate, piece number, alias, code A, B, C."""
    return "".join("%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%.2f\t%.4f\t%s\t%s\t%s\t%s\t%s\n" % (
        p["ilong"], p["iwidth"], p["iheight"], p["iweight"], p["npercent"], p["iquantity"], p["iprice"],
        p["wpos"], _tabs(p["cgoods"]), p["fgcustom"], p["fgcrate"], _tabs(p["cno"]), _tabs(p["cgoodsa"]),
        _tabs(p["cgcodea"]), _tabs(p["cgcodeb"]), _tabs(p["cgcodec"])) for p in lines)


SHIPMENT_TAGS = [
    # (tag, column, format)
    ("DATE", "ddate", _d), ("ITEMTYPE", "nitemtype", "%d"), ("LANGUAGE", "nlanguage", "%d"),
    ("PAYWAY", "npayway", "%d"), ("ZEFKIND", "czefkind", None), ("ADDRFROM", "caddrfrom", None),
    ("DES", "cdes", None), ("NUM", "cnum", None), ("WEIGHT", "fweight", "%.3f"), ("WEIGHTB", "fweightb", "%.3f"),
    ("AMOUNT", "famount", "%.2f"), ("SNAME", "csender", None), ("SUNIT", "csunit", None),
    ("SADDR", "csaddr", None), ("SPHONE", "csphone", None), ("SPOST", "cspost", None),
    ("SCOUNTRY", "cscountry", None), ("SPROVINCE", "csprovince", None), ("SCITY", "cscity", None),
    ("SEMAIL", "csemail", None), ("SSMS", "cssms", None), ("RNAME", "creceiver", None),
    ("RUNIT", "crunit", None), ("RADDR", "craddr", None), ("RPHONE", "cphone", None),
    ("RPOST", "crpost", None), ("RCOUNTRY", "crcountry", None), ("RPROVINCE", "crprovince", None),
    ("RCITY", "crcity", None), ("REMAIL", "cremail", None), ("RSMS", "crsms", None),
    ("MEMO", "cmemo", None), ("LWH", "clwh", None), ("GOODS", "cgoods", None),
    ("QUANTITY", "iquantity", "%d"), ("GPRICE", "igprice", "%d"), ("PACK", "cpack", None),
    ("TRANSNOTE", "ctransnote", None), ("DVALUE", "idvalue", "%d"), ("IVALUE", "iivalue", "%d"),
    ("MONEY", "cmoney", None), ("MARK", "cmark", None), ("PAYDIR", "cpaydir", None),
    ("ORIGIN", "corigin", None), ("ITEM", "iitem", "%d"), ("GOODST", "fgoodst", "%.2f"),
    ("GOODSC", "fgoodsc", "%.2f"), ("DEPART", "cdepart", None), ("RNO", "crno", None),
    ("CNO", "ccno", None), ("CRESERVE", "creserve", None), ("IRESERVE", "ireserve", "%d"),
    ("BY1", "cby1", None), ("BY2", "cby2", None), ("BY3", "cby3", None), ("BY4", "cby4", None),
    ("BY5", "cby5", None), ("GOODSA", "cgoodsa", None), ("GCODEA", "cgcodea", None),
    ("GCODEB", "cgcodeb", None), ("GCODEC", "cgcodec", None), ("GCUSTOM", "fgcustom", "%.2f"),
    ("GCRATE", "fgcrate", "%.4f"), ("SYSDATE", "dsysdate", _t), ("INPUT", "cinput", None),
]


def tag_values(row, tags):
    out = []
    for tag, col, fmt in tags:
        v = row[col]
        if fmt is None:
            out.append((tag, v if v is not None else ""))
        elif callable(fmt):
            out.append((tag, fmt(v)))
        else:
            out.append((tag, fmt % (v or 0)))
    return out


def fetch(courier, session, env):
    """The pre-entry's number, LF, then its fields as a tagged record. -1 when this
    client has no such pre-entry, -4 when it was processed into a shipment record."""
    if env.data.strip() != "..":
        return -108
    with courier.db.reader() as con:
        row = con.execute("SELECT * FROM rec_pre_input WHERE iid=? AND icid=?", (env.id, session.icid)).fetchone()
        if row is None:
            return BAD_CALL
        if row["irid"] > 0:
            return PROCESSED
        goods = con.execute("SELECT * FROM rec_pre_input_goods WHERE iid=? ORDER BY wpos, id", (env.id,)).fetchall()
        pieces = con.execute("SELECT * FROM rec_pre_input_item WHERE iid=? ORDER BY wpos, id", (env.id,)).fetchall()
    fields = [("IID", "%d" % row["iid"]), ("NO", row["cno"])] + tag_values(row, SHIPMENT_TAGS)
    fields += [("GOODSITEM_DETAIL", goods_detail(goods)), ("WEIGHT_DETAIL", weight_detail(pieces))]
    return tagged_record(row["iid"], fields)


# ---------------------------------------------------------------------------
# Operation 12: a waybill number from the server

def next_number(courier, session, env):
    """"1" LF number, for accounts that may draw numbers; the number is the account's
    waybill code (or "OV") and nine digits of its own counter, never one in use."""
    if env.data.strip() != "99*":
        return -108
    if not session.flag_numbering:
        return -18
    prefix = session.waybill_code or "OV"
    with courier.db.writer() as con:
        row = con.execute("SELECT next FROM waybill_counter WHERE icid=?", (session.icid,)).fetchone()
        n = row["next"] if row else 1
        while True:
            number = "%s%09d" % (prefix, n)
            n += 1
            if not con.execute("SELECT 1 FROM client_rec WHERE cnum=? UNION ALL "
                               "SELECT 1 FROM rec_pre_input WHERE cnum=?", (number, number)).fetchone():
                break
        con.execute("INSERT OR REPLACE INTO waybill_counter (icid, next) VALUES (?, ?)", (session.icid, n))
    return to_bytes("1\n" + number)
