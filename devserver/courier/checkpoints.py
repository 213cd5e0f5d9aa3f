"""Checkpoint scans (operation 4) and prices (operations 3 and 9).

A scan call reads
  {?=CALL orvik.dbo.cp_check_detail_<variant>_ec(?, ... 14 marks ..., 0, 'waybill',
   'station', 'next', kind, 'business time', 'time as typed', <2 or 4 place and
   information texts>, '*A..', 'signer', flight position, exception state)}
Results: 5 the scan was stored; -1 a call not in that form or with values out of
range; -2 no shipment record of this client has the waybill number; -3 the shipment
was delivered already.
"""
from . import basedata, sqltext
from .shipments import now_text
from .textcodec import to_bytes

VARIANTS = {
    "cp_check_detail_scan_add_ec": ("cn",),
    "cp_check_detail_en_scan_add_ec": ("en",),
    "cp_check_detail_scan_all_ec": ("cn", "en"),
}

# Shipment states: 0 not sent, 1 sent, 2 in transit, 3 delivered, 4-10 exceptions.
SENT, IN_TRANSIT, DELIVERED, OTHER_EXCEPTION = 1, 2, 3, 9
ACCEPTED = 5

# Waybill numbers of the demonstration account in each state, to scan on the
# checkpoint page: the delivered one is refused with -3, a number not here
# (nor among the seeded records) with -2, the others are accepted.
DEMO_WAYBILLS = [("CKDEMO0000", 0), ("CKDEMO0001", SENT), ("CKDEMO0002", IN_TRANSIT), ("CKDEMO0003", DELIVERED),
                 ("CKDEMO0004", 4), ("CKDEMO0005", OTHER_EXCEPTION)]


def seed_demo_waybills(con, icid, day):
    """The shipment records behind DEMO_WAYBILLS, dated `day` (a date)."""
    for number, state in DEMO_WAYBILLS:
        con.execute("INSERT INTO client_rec (icid, ddate, cnum, cdes, czefkind, iitem, nstate)"
                    " VALUES (?,?,?,?,?,?,?)", (icid, day.strftime("%Y-%m-%d 00:00:00.000"), number, "北京", "E01", 1,
                                                state))


def scan(courier, session, env):
    try:
        proc, args = sqltext.parse_call(env.data)
    except sqltext.SqlTextError:
        return -1
    if proc not in VARIANTS:
        return -1
    langs = VARIANTS[proc]
    if len(args) != 14 + 1 + 6 + 2 * len(langs) + 4:
        return -1
    if any(a.kind != "?" for a in args[:14]) or args[14].kind != "num":
        return -1
    rest = args[15:]
    forms = "sssnss" + "ss" * len(langs) + "ssnn"
    for arg, form in zip(rest, forms):
        if arg.kind != ("str" if form == "s" else "num") or (form == "n" and "." in arg.value):
            return -1
    number, station, next_station, kind, biz, typed = (a.value for a in rest[:6])
    texts = {}
    pos = 6
    for lang in langs:
        texts[lang] = (rest[pos].value, rest[pos + 1].value)
        pos += 2
    fixed, signer, flight, state = (a.value for a in rest[pos:pos + 4])
    kind, flight, state = int(kind), int(flight), int(state)
    if not 0 <= kind <= 4 or not (state == 0 or 4 <= state <= 10) or not 0 <= flight <= 255:
        return -1
    if not 1 <= len(number) <= 30:
        return -1
    try:
        biz = sqltext.canonical_datetime(biz)
    except sqltext.SqlTextError:
        return -1
    place, info = texts.get("cn") or texts.get("en")
    place_en, info_en = texts.get("en", ("", ""))
    with courier.db.writer() as con:
        row = con.execute("SELECT irid, nstate FROM client_rec WHERE icid=? AND (cnum=? OR cserviceno=?) "
                          "ORDER BY irid DESC LIMIT 1", (session.icid, number, number)).fetchone()
        if row is None:
            return -2
        if row["nstate"] == DELIVERED:
            return -3
        cur = con.execute(
            "INSERT INTO check_scan (icid, irid, cnum, clanguage, cstation, cnext, nkind, dbiz, ctyped, cplace,"
            " cinfo, cplace_en, cinfo_en, cfixed, csigner, nflight, nstate, dsysdate)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            (session.icid, row["irid"], number, "+".join(langs), station, next_station, kind, biz, typed,
             texts.get("cn", ("", ""))[0], texts.get("cn", ("", ""))[1], place_en, info_en, fixed, signer,
             flight, state, now_text()))
        sets = {"dtrackdate": biz, "ctrackplace": place, "ctrackinfo": info}
        if kind == 1 and row["nstate"] == 0:
            sets.update(nstate=SENT, dsenddate=biz)
        elif kind in (0, 1, 2):
            sets["nstate"] = IN_TRANSIT
        elif kind == 3:
            sets.update(nstate=DELIVERED, dadate=biz, csign=signer)
        else:
            sets["nstate"] = state or OTHER_EXCEPTION
        cols = list(sets)
        con.execute("UPDATE client_rec SET %s WHERE irid=? AND icid=?" % ",".join("%s=?" % c for c in cols),
                    [sets[c] for c in cols] + [row["irid"], session.icid])
        return ACCEPTED if cur.lastrowid else -1


def _question(env, lines):
    parts = env.data.split("\n")
    if len(parts) < lines + 1 or any(not p.strip() for p in parts[:lines]):
        return None
    return [p.strip() for p in parts[:lines]]


def price(courier, session, env):
    """Operation 3: DATA destination LF kind code LF. The price with two decimals,
    then a line naming its parts (shown by the entry panel); 0 when the kind does not
    serve the destination."""
    q = _question(env, 2)
    if q is None or not 0 <= env.id <= 255:
        return b"-108"
    if env.number < 1:
        return b"-105"
    with courier.db.reader() as con:
        dest = basedata.find_destination(con, q[0])
        p = basedata.price(con, q[1], dest, env.id, env.number)
    if p is None:
        return b"0\n"
    text = "%.2f\n基本运费 %.2f<BR>燃油附加 %.2f<BR>计费重量 %.3f公斤\r\n" % (p.amount, p.base, p.fuel, env.number / 1000.0)
    return to_bytes(text)


def quotation(courier, session, env):
    """Operation 9: DATA destination LF. Count LF, then per kind: code TAB price TAB
    zone TAB shortest days TAB longest days LF."""
    q = _question(env, 1)
    if q is None or not 0 <= env.id <= 255:
        return b"-108"
    if env.number < 1:
        return b"-105"
    with courier.db.reader() as con:
        dest = basedata.find_destination(con, q[0])
        prices = basedata.quote(con, dest, env.id, env.number) if dest else []
    lines = "".join("%s\t%.2f\t%d\t%d\t%d\n" % (p.kind_code, p.amount, p.zone, p.min_days, p.max_days)
                    for p in prices)
    return to_bytes("%d\n%s" % (len(prices), lines))
