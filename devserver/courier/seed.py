"""Demonstration data: the site, two accounts, express kinds, destinations with the
kinds that serve them, prices, remote areas, and for each account shipment records
(with goods, pieces, pictures and checkpoint scans), pre-entries and settlement
records spread over the last weeks, so that every query page shows something.
The generator is seeded, so two runs on the same day give the same data; some
pre-entries carry a customs declaration's several goods and piece lines, made from
the running number alone.
"""
import base64
import datetime
import os
import random

from . import seed_data as sd
from . import checkpoints, pictures, templates

SITE = "halbo"

# account, password, client number, member type, pictures flag, numbering flag,
# waybill code, credit line, station and the default checkpoint texts
ACCOUNTS = [
    dict(account="demo", password="demo123", icid=1001, member_type=0, flag_pictures=1, flag_numbering=1,
         waybill_code="K1", credit=5000.0, station="HGH01", next_station="SHA02",
         location="杭州转运中心", information="快件已到达[地点]，下一站[下一站]",
         location_en="Hangzhou Hub", information_en="Arrived at [地点], next station [下一站]"),
    dict(account="direct", password="direct123", icid=1002, member_type=1, flag_pictures=0, flag_numbering=0,
         waybill_code="", credit=20000.0, station="SHA02", next_station="",
         location="上海浦东营业部", information="快件已由%s签收",
         location_en="Shanghai Pudong Branch", information_en="Signed by %s"),
]

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"
GIVEN = ["伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超",
         "秀兰", "霞", "平", "刚", "桂英", "建华", "文", "华", "红", "志强", "晓东", "海燕", "玉兰", "建国", "子涵", "浩然"]
COMPANIES = ["华东电子有限公司", "新世纪贸易公司", "恒达服饰有限公司", "瑞丰食品厂", "宏图科技股份有限公司",
             "东方文具用品店", "金桥进出口公司", "蓝天户外用品", "百川五金制品厂", "明珠化妆品商行", ""]
STREETS = ["中山路", "解放路", "人民路", "建设路", "文三路", "延安路", "和平街", "学院路", "滨江大道", "体育场路"]
FOREIGN_NAMES = ["John Smith", "Emma Brown", "Hans Müller", "Marie Dubois", "Kenji Tanaka", "Olga Ivanova",
                 "Carlos García", "Anna Rossi", "Liam O'Brien", "Sofia Andersson"]
FOREIGN_STREETS = ["Main Street", "High Street", "Rue de la Paix", "Bahnhofstraße", "Via Roma", "Queen Street"]
GOODS = [("服装", 25.0), ("书籍", 12.5), ("手机配件", 38.0), ("茶叶", 60.0), ("玩具", 19.9), ("化妆品", 88.0),
         ("电子元件", 5.5), ("文件资料", 0.0), ("鞋子", 120.0), ("丝绸围巾", 45.0)]
# What a customs declaration says of each kind of goods: its English name (the
# line's alias), tariff code and duty rate.
DECLARED = {"服装": ("CLOTHING", "6109100000", 0.13), "书籍": ("BOOKS", "4901990000", 0.0),
            "手机配件": ("PHONE PARTS", "8517799000", 0.13), "茶叶": ("TEA", "0902301000", 0.09),
            "玩具": ("TOYS", "9503008900", 0.13), "化妆品": ("COSMETICS", "3304990000", 0.13),
            "电子元件": ("ELECTRONIC PARTS", "8541100000", 0.13), "鞋子": ("SHOES", "6403990000", 0.13),
            "丝绸围巾": ("SILK SCARVES", "6214100000", 0.09)}
PACKS = ["纸箱", "文件袋", "木箱", "防水袋", "泡沫箱"]
DEPARTS = ["销售部", "市场部", "财务部", "仓储部", ""]
MARKS = ["加急", "易碎", "", "", "大客户", ""]
HANDLERS = ["周会计", "吴出纳", "郑经理"]
KOREAN_NAME = "김민준"


def foreign_text(text):
    """A text outside GBK as the client keeps it: BEL and the Base64 of its UTF-8."""
    return "\x07" + base64.b64encode(text.encode("utf-8")).decode("ascii")


def _dt(d, h=0, m=0, s=0):
    return "%04d-%02d-%02d %02d:%02d:%02d.000" % (d.year, d.month, d.day, h, m, s)


def seed(db, site=SITE, passwords=None, templates_dir=None, today=None):
    """Fill the demonstration data when the site is not in the database yet, and store
    the sample print templates (templates_dir, default devserver/templates) every time,
    so that a database made before a change of the samples serves the current ones.
    Returns whether the site was new."""
    new = _seed_site(db, site, passwords or {}, today or datetime.date.today())
    templates.remove(db, site, templates.RETIRED)
    folder = templates.SAMPLES if templates_dir is None else templates_dir
    if os.path.isdir(folder):
        templates.import_folder(db, site, folder)
    return new


def _seed_site(db, site, passwords, today):
    with db.writer() as con:
        if con.execute("SELECT 1 FROM sites WHERE site=?", (site,)).fetchone():
            return False
        con.execute("INSERT INTO sites (site, volumetric_letter) VALUES (?, 'D')", (site,))
        for a in ACCOUNTS:
            row = dict(a, site=site, password=passwords.get(a["account"], a["password"]))
            cols = list(row)
            con.execute("INSERT INTO accounts (%s) VALUES (%s)" % (",".join(cols), ",".join("?" * len(cols))),
                        [row[c] for c in cols])
        _base_data(con)
        for a in ACCOUNTS:
            _account_data(con, a, random.Random("%s-%s" % (a["account"], today.isoformat())), today)
        checkpoints.seed_demo_waybills(con, ACCOUNTS[0]["icid"], today)
        # Last, so that every row before keeps its number.
        _text_records(con, ACCOUNTS[0], today)
    return True


def _base_data(con):
    for seq, (code, name, _) in enumerate(sd.EXPRESS_KINDS, 1):
        con.execute("INSERT INTO express_kinds (code, name, seq) VALUES (?,?,?)", (code, name, seq))
    dests = []   # (region, zone, code, key, postal, cn, en)
    zone_of = {}
    for cn, en, code, postal, zone in sd.PROVINCES:
        zone_of[cn] = zone
        dests.append((0, zone, code, en.upper().replace(" ", ""), postal, cn, en))
    for prov, city, en, code, postal in sd.CITIES:
        dests.append((0, zone_of[prov], code, prov, postal, prov + city, en))
    for cn, en, code, postal in sd.CHINESE_AREAS:
        dests.append((1, 6, code, en.upper().replace(" ", ""), postal, cn, en))
    for iso, cn, en, zone, ccn, cen, ccode, cpostal in sd.COUNTRIES:
        dests.append((2, zone, iso, iso, "", cn, en))
        dests.append((2, zone, ccode, iso, cpostal, cn + ccn, cen))
    for i, d in enumerate(dests, 1):
        con.execute("INSERT INTO destinations (id, region, zone, code, second_key, postal, name_cn, name_en)"
                    " VALUES (?,?,?,?,?,?,?,?)", (i,) + d)
    for code, _, zones in sd.EXPRESS_KINDS:
        for i, d in enumerate(dests, 1):
            if d[1] in zones:
                con.execute("INSERT INTO kind_serves (kind_code, dest_id) VALUES (?,?)", (code, i))
    for code, (first_g, first, step_g, step, doc, fuel, days) in sd.PRICE_RULES.items():
        for zone, price in first.items():
            if price:
                con.execute("INSERT INTO price_rules VALUES (?,?,?,?,?,?,?,?,?,?)",
                            (code, zone, first_g, price, step_g, step[zone], doc, fuel, days[zone][0], days[zone][1]))
    for r in sd.REMOTE_AREAS:
        con.execute("INSERT INTO remote_area (country, postal, country_name, city, area) VALUES (?,?,?,?,?)", r)


def _person(rng):
    return rng.choice(SURNAMES) + rng.choice(GIVEN)


def _shipment(con, rng, a, day, serial):
    """Field values of one plausible shipment of this account."""
    dest = rng.choice(con.execute("SELECT * FROM destinations WHERE id IN (SELECT dest_id FROM kind_serves)"
                                  " ORDER BY id").fetchall())
    kinds = [r["kind_code"] for r in con.execute("SELECT kind_code FROM kind_serves WHERE dest_id=?", (dest["id"],))]
    kind = rng.choice(kinds)
    foreign = dest["region"] == 2
    goods, unit = rng.choice(GOODS)
    item = 0 if goods == "文件资料" else rng.choice((1, 1, 1, 2))
    qty = rng.randint(1, 5)
    weight = round(rng.uniform(0.2, 12.0) if item else rng.uniform(0.1, 0.5), 3)
    payway = rng.choice((0, 0, 1, 2))
    amount = round(8 + weight * rng.uniform(2, 9) * (6 if foreign else 1), 2)
    if foreign:
        receiver = rng.choice(FOREIGN_NAMES + [KOREAN_NAME])
        if receiver == KOREAN_NAME:
            receiver = foreign_text(receiver)
        address = "%d %s, %s" % (rng.randint(1, 300), rng.choice(FOREIGN_STREETS), dest["name_en"])
        country, city, province = dest["name_en"], dest["name_en"], ""
        phone = "+%d %d" % (rng.randint(1, 99), rng.randint(10000000, 99999999))
    else:
        receiver = _person(rng)
        address = "%s%s%d号" % (dest["name_cn"], rng.choice(STREETS), rng.randint(1, 999))
        country, city, province = "中国", dest["name_cn"], ""
        phone = "1%d%08d" % (rng.choice((3, 5, 8)), rng.randint(0, 99999999))
    num = "%s%s%06d" % (day.strftime("%y%m%d"), a["waybill_code"] or "DX", serial)
    return dict(
        icid=a["icid"], ddate=_dt(day), dsysdate=_dt(day, rng.randint(8, 18), rng.randint(0, 59), rng.randint(0, 59)),
        nitemtype=item, nlanguage=dest["region"], npayway=payway, cfixed="*A\x07B\x07C\x07D\x07", czefkind=kind,
        caddrfrom="浙江杭州", cdes=dest["name_cn"], cnum=num, fweight=weight, famount=amount,
        csender=_person(rng), creceiver=receiver, cphone=phone, crunit=rng.choice(COMPANIES), crpost=dest["postal"],
        craddr=address, crcountry=country, crcity=city, crprovince=province,
        cmemo=rng.choice(["", "请工作日派送", "到付请先联系收件人\r\n谢谢"]), clwh="D", fweightb=weight,
        cgoods=goods, iquantity=qty, igprice=int(unit * 100), cpack=rng.choice(PACKS), ctransnote="",
        idvalue=int(unit * qty * 100), iivalue=0, cmoney="CNY" if not foreign else rng.choice(("USD", "EUR", "JPY")),
        csunit=a["location"], csaddr="浙江杭州文三路%d号" % rng.randint(1, 500), csphone="0571-8%07d" % rng.randint(0, 9999999),
        cspost="310000", cscountry="中国", csprovince="浙江", cscity="杭州", cmark=rng.choice(MARKS),
        cpaydir="CC" if payway == 2 else "PP", corigin="CN", iitem=rng.randint(1, 3),
        fcollect=amount if payway == 2 else 0, fsettle=round(amount * 0.8, 2) if payway == 2 else 0,
        fgoodst=round(unit * qty, 2) if payway == 2 else 0, fgoodsc=0, cdepart=rng.choice(DEPARTS),
        crno="REF%05d" % rng.randint(0, 99999) if rng.random() < 0.4 else "", ccno="", cinput=a["account"],
        fgcustom=0, fgcrate=0,
    ), goods, unit, qty


def _insert(con, table, values):
    cols = list(values)
    return con.execute("INSERT INTO %s (%s) VALUES (%s)" % (table, ",".join(cols), ",".join("?" * len(cols))),
                       [values[c] for c in cols]).lastrowid


def _lines(con, rng, owner_table, owner_col, owner, goods, unit, qty, pieces):
    goods_table = "client_rec_goods" if owner_col == "irid" else "rec_pre_input_goods"
    piece_table = "client_rec_weight_detail" if owner_col == "irid" else "rec_pre_input_item"
    _insert(con, goods_table, {owner_col: owner, "wpos": 0, "cgoods": goods, "iquantity": qty, "fprice": unit})
    if rng.random() < 0.4:
        g2, u2 = rng.choice(GOODS)
        _insert(con, goods_table, {owner_col: owner, "wpos": 1, "cgoods": g2, "iquantity": 1, "fprice": u2})
    for i in range(pieces):
        _insert(con, piece_table, {owner_col: owner, "wpos": i if owner_col == "iid" else 0,
                                   "ilong": rng.randint(10, 60), "iwidth": rng.randint(10, 40),
                                   "iheight": rng.randint(5, 30), "iweight": rng.randint(200, 8000),
                                   "npercent": rng.choice((0, 50, 100)), "cgoods": goods, "iquantity": 1,
                                   "iprice": int(unit * 100)})


def _account_data(con, a, rng, today):
    serial = 0
    # Settlement records first: shipment records verified by a charge point to it.
    charges = []
    for back in range(70, -1, -7):
        day = today - datetime.timedelta(days=back)
        total = round(rng.uniform(300, 2500), 2)
        charges.append(_insert(con, "client_fee", dict(
            icid=a["icid"], dpdate=_dt(day, 10), cinvoice="INV%s%04d" % (day.strftime("%Y%m%d"), rng.randint(0, 9999)),
            ntype=0, ffee=total, fbill=round(total * 1.05, 2), cmoney="CNY", fsource=total,
            cmname=rng.choice(HANDLERS), cinput=a["account"], cmemo="%s 月结核收" % day.strftime("%m月%d日"))))
        if back % 14 == 0:
            paid = round(total * rng.uniform(0.8, 1.2), 2)
            _insert(con, "client_fee", dict(
                icid=a["icid"], dpdate=_dt(day, 15), cinvoice="PAY%s" % day.strftime("%Y%m%d"), ntype=1, ffee=paid,
                fbill=0, cmoney="USD" if rng.random() < 0.2 else "CNY", fsource=paid, cmname=rng.choice(HANDLERS),
                cinput=a["account"], cmemo="银行转账"))
    with_pictures = a["flag_pictures"]
    for back in range(75, -1, -1):
        day = today - datetime.timedelta(days=back)
        for _ in range(rng.choice((0, 1, 1, 2, 3))):
            serial += 1
            rec, goods, unit, qty = _shipment(con, rng, a, day, serial)
            age = back
            state = 0 if age < 1 else rng.choice((1, 2, 3, 3, 3)) if age < 10 else rng.choice((3, 3, 3, 3, 4, 8, 9))
            rec.update(nstate=state, abase=round(rec["famount"] * 0.85, 2), aaddon=round(rec["famount"] * 0.15, 2),
                       ifid=rng.choice(charges[:-1]) if age > 10 and rng.random() < 0.7 else 0,
                       cserviceno="%s%08d" % (rng.choice(("JD", "SF", "")), rng.randint(0, 99999999))
                       if rec["nlanguage"] == 2 else "")
            _transfer_numbers(rec, "cserviceno", day, serial)
            irid = _insert(con, "client_rec", rec)
            _lines(con, rng, "client_rec", "irid", irid, goods, unit, qty, min(rec["iitem"], 2))
            _scans(con, rng, a, irid, rec, day, state)
            if with_pictures and state == 3 and rng.random() < 0.5:
                # The same draws as ever (the rest of the data depends on them) shade the picture.
                noise = bytes(rng.randrange(256) for _ in range(rng.randint(120, 400)))
                pic = pictures.waybill_picture(rec["cnum"], noise)
                _insert(con, "client_rec_pic", dict(irid=irid, icid=a["icid"], ipicsize=len(pic), bpic=pic))
            if a["member_type"] == 0 and age < 30 and rng.random() < 0.25:
                # a pre-entry this record was made from
                pre = dict(rec)
                for k in ("nstate", "abase", "aaddon", "ifid", "cserviceno"):
                    pre.pop(k)
                pre.update(irid=irid, ilocal=serial, cno=rec["cserviceno"])
                _insert(con, "rec_pre_input", pre)
    if a["member_type"] == 0:
        replaced = []   # (iid, declared lines) of the pre-entries whose lines are replaced
        for back in range(12, -1, -1):
            day = today - datetime.timedelta(days=back)
            for _ in range(rng.choice((1, 2, 2))):
                serial += 1
                rec, goods, unit, qty = _shipment(con, rng, a, day, serial)
                rec.update(irid=0, ilocal=serial, cno="")
                _transfer_numbers(rec, "cno", day, serial)
                pieces = min(rec["iitem"], 2)
                declared = _declared_lines(rec, day, serial)
                iid = _insert(con, "rec_pre_input", rec)
                # The usual lines draw from the generator even where the declared ones replace them.
                _lines(con, rng, "rec_pre_input", "iid", iid, goods, unit, qty, pieces)
                if declared:
                    replaced.append((iid, declared))
        # Written last, so that every other line keeps its id.
        for iid, (goods_lines, piece_lines) in replaced:
            con.execute("DELETE FROM rec_pre_input_goods WHERE iid=?", (iid,))
            con.execute("DELETE FROM rec_pre_input_item WHERE iid=?", (iid,))
            for line in goods_lines:
                _insert(con, "rec_pre_input_goods", dict(line, iid=iid))
            for line in piece_lines:
                _insert(con, "rec_pre_input_item", dict(line, iid=iid))


def _declared_lines(rec, day, serial):
    """For every fifth waiting pre-entry, from the running number alone (the random
    sequence stays as it was): the goods and piece lines of a customs declaration,
    three or four goods lines with alias, codes, duty and rate, four or three pieces
    (piece i carries goods line i's goods), and the shipment made to match them (a
    parcel with a customs number, its pieces, weight and declared value). None for the
    others."""
    if serial % 5 != 0:
        return None
    kinds = list(DECLARED)
    goods_lines = []
    for k in range(3 + serial % 2):
        name = kinds[(serial // 5 + 2 * k) % len(kinds)]
        alias, code, rate = DECLARED[name]
        price = dict(GOODS)[name]
        quantity = 1 + (serial + k) % 4
        goods_lines.append(dict(wpos=k, cgoods=name, cunit="件", iquantity=quantity, fprice=price,
                                cgoodsa=alias, cgcodea=code, cgcodeb="CIQ%s%02d" % (code[:4], k + 1),
                                cgcodec="G%05d-%d" % (serial, k + 1),
                                fgcustom=round(price * quantity * rate, 2), fgcrate=rate))
    piece_lines = []
    for i in range(4 - serial % 2):
        g = goods_lines[i % len(goods_lines)]
        grams = 500 + 250 * ((serial + 3 * i) % 9)
        piece_lines.append(dict(wpos=i, ilong=20 + 5 * i, iwidth=15 + 2 * i, iheight=10 + i, iweight=grams,
                                npercent=100, cno="%s-%d" % (rec["cnum"], i + 1), cgoods=g["cgoods"],
                                iquantity=1, iprice=int(round(g["fprice"] * 100)), cgoodsa=g["cgoodsa"],
                                cgcodea=g["cgcodea"], cgcodeb=g["cgcodeb"], cgcodec=g["cgcodec"],
                                fgcustom=round(g["fprice"] * g["fgcrate"], 2), fgcrate=g["fgcrate"]))
    first = goods_lines[0]
    weight = sum(p["iweight"] for p in piece_lines) / 1000.0
    value = sum(g["iquantity"] * g["fprice"] for g in goods_lines)
    rec.update(nitemtype=rec["nitemtype"] or 1, cgoods=first["cgoods"], iquantity=first["iquantity"],
               igprice=int(round(first["fprice"] * 100)), iitem=len(piece_lines), fweight=weight, fweightb=weight,
               idvalue=int(round(value * 100)))
    if not rec["ccno"]:
        rec["ccno"] = "BG%s%05d" % (day.strftime("%y%m%d"), serial)
    return goods_lines, piece_lines


def _transfer_numbers(rec, transfer_column, day, serial):
    """Transfer and customs numbers for some shipments, from the running number
    alone (the random sequence, and so the rest of the data, stays as it was):
    every fourth without one gets a transfer number, every third a customs number."""
    if not rec[transfer_column] and serial % 4 == 0:
        rec[transfer_column] = "ZD%s%05d" % (day.strftime("%y%m%d"), serial)
    if serial % 3 == 0:
        rec["ccno"] = "BG%s%05d" % (day.strftime("%y%m%d"), serial)


def _scans(con, rng, a, irid, rec, day, state):
    """Checkpoint scans that lead to the record's state, with the last one as its
    tracking columns."""
    if state == 0:
        return
    events = [(1, "杭州转运中心", "快件已发出", "Hangzhou Hub", "Departed")]
    if state >= 2:
        events.append((0, rec["cdes"] + "分拨中心", "快件已到达", "Destination hub", "Arrived"))
    if state == 3:
        events.append((3, rec["cdes"], "快件已签收，签收人：%s" % rec["creceiver"][:4], "Destination", "Delivered"))
    elif state >= 4:
        events.append((4, rec["cdes"], "快件异常", "Destination", "Exception"))
    last = None
    for i, (kind, place, info, place_en, info_en) in enumerate(events):
        t = datetime.datetime.combine(day, datetime.time(9)) + datetime.timedelta(hours=20 * i + rng.randint(0, 5))
        when = t.strftime("%Y-%m-%d %H:%M:%S.000")
        signer = _person(rng) if kind == 3 else ""
        con.execute("INSERT INTO check_scan (icid, irid, cnum, clanguage, cstation, cnext, nkind, dbiz, ctyped,"
                    " cplace, cinfo, cplace_en, cinfo_en, csigner, nflight, nstate, dsysdate)"
                    " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    (a["icid"], irid, rec["cnum"], "cn+en", a["station"], "", kind, when, when[:16], place, info,
                     place_en, info_en, signer, 1, state if kind == 4 else 0, when))
        last = (when, place, info, signer)
    sets = {"dtrackdate": last[0], "ctrackplace": last[1], "ctrackinfo": last[2], "dsenddate": _dt(day, 9)}
    if state == 3:
        sets.update(dadate=last[0], csign=last[3])
    con.execute("UPDATE client_rec SET %s WHERE irid=?" % ",".join("%s=?" % c for c in sets),
                list(sets.values()) + [irid])


# ---------------------------------------------------------------------------
# Records whose texts test how the client and the pages show them

TEXT_WAYBILLS = ("CKTEXT0001", "CKTEXT0002")


def _text_records(con, a, today):
    """Two delivered shipment records of `a`, made without the random sequence:
    CKTEXT0001 whose texts (recipient, company, address, goods, remarks, label,
    sender, signer) carry & < > and both quotes, and CKTEXT0002 for Seoul whose
    recipient, address, country, province and city are outside GBK (the client's
    foreign-text form) and whose signer is written with character references, as
    checkpoint texts keep such characters."""
    records = [
        dict(cnum=TEXT_WAYBILLS[0], day=today - datetime.timedelta(days=2), cdes="上海", czefkind="E01",
             nlanguage=0, creceiver="O'Brien & <Sons> \"Ltd\"", crunit="\"Smith & Wesson\" <b>Ltd</b>",
             craddr="上海市中山路\"1\"号 <script>alert('x')</script> & 后门", crcountry="中国", crprovince="上海",
             crcity="上海", cgoods="螺丝 & 螺母 <M6> \"精品\" 'A'", cmemo="请勿<i>折叠</i> & \"小心\"\r\n'fragile'",
             cmark="<b>加急</b>", csender="\"老王\" & <小李>", csign="<b>O'Neil</b> & \"李四\"", cmoney="CNY",
             cphone="13800000001", crpost="200000"),
        dict(cnum=TEXT_WAYBILLS[1], day=today - datetime.timedelta(days=1), cdes="韩国首尔", czefkind="E05",
             nlanguage=2, creceiver=foreign_text(KOREAN_NAME), crunit="Kim's \"Trading\" & Co.",
             craddr=foreign_text("서울특별시 강남구 테헤란로 152"), crcountry=foreign_text("대한민국"),
             crprovince=foreign_text("서울특별시"), crcity=foreign_text("서울"), cgoods="丝绸围巾",
             cmemo="", cmark="", csender="张三", csign="&#44608;&#48124;&#51456;", cmoney="USD",
             cphone="+82 1012345678", crpost="04524"),
    ]
    for n, r in enumerate(records, 1):
        day = r.pop("day")
        signer = r.pop("csign")
        rec = dict(r, icid=a["icid"], ddate=_dt(day), dsysdate=_dt(day, 9, 30), nitemtype=1, npayway=0,
                   cfixed="*A\x07B\x07C\x07D\x07", caddrfrom="浙江杭州", fweight=1.5 * n, famount=20.0 * n,
                   clwh="D", fweightb=1.5 * n, iquantity=n, igprice=4500, cpack="纸箱", idvalue=4500 * n,
                   csunit=a["location"], csaddr="浙江杭州文三路1号", csphone="0571-88880000", cspost="310000",
                   cscountry="中国", csprovince="浙江", cscity="杭州", cpaydir="PP", corigin="CN", iitem=1,
                   cdepart="销售部", cinput=a["account"], nstate=3, abase=17.0 * n, aaddon=3.0 * n,
                   dsenddate=_dt(day, 9), dadate=_dt(day, 16), csign=signer, dtrackdate=_dt(day, 16),
                   ctrackplace=r["cdes"], ctrackinfo="快件已签收，签收人：%s" % signer)
        irid = _insert(con, "client_rec", rec)
        _insert(con, "client_rec_goods", dict(irid=irid, wpos=0, cgoods=r["cgoods"], iquantity=n, fprice=45.0))
        _insert(con, "client_rec_weight_detail", dict(irid=irid, wpos=0, ilong=30, iwidth=20, iheight=10,
                                                      iweight=int(1500 * n), npercent=100, cgoods=r["cgoods"],
                                                      iquantity=1, iprice=4500))
        for hour, kind, place, info in ((9, 1, "杭州转运中心", "快件已发出"), (12, 0, r["cdes"] + "分拨中心", "快件已到达"),
                                        (16, 3, r["cdes"], rec["ctrackinfo"])):
            when = _dt(day, hour)
            con.execute("INSERT INTO check_scan (icid, irid, cnum, clanguage, cstation, nkind, dbiz, ctyped, cplace,"
                        " cinfo, csigner, nflight, dsysdate) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                        (a["icid"], irid, rec["cnum"], "cn", a["station"], kind, when, when[:16], place, info,
                         signer if kind == 3 else "", 1, when))
        pic = pictures.waybill_picture(rec["cnum"], bytes((i * 37 + n) % 256 for i in range(160)))
        _insert(con, "client_rec_pic", dict(irid=irid, icid=a["icid"], ipicsize=len(pic), bpic=pic))


# ---------------------------------------------------------------------------
# Volume on demand: settlement records and waiting pre-entries for the paging of
# the query pages

def _gbk_or_foreign(text):
    """A recipient text as the client stores it: GBK when GBK holds it, else the
    foreign-text form."""
    try:
        text.encode("gbk")
        return text
    except UnicodeEncodeError:
        return foreign_text(text)


CURRENCIES = [("CNY", 1.0), ("USD", 7.1), ("EUR", 7.8), ("JPY", 0.048), ("HKD", 0.91)]
FOREIGN_PLACES = [("대한민국", "경기도", "수원시"), ("ประเทศไทย", "กรุงเทพมหานคร", "บางรัก"),
                  ("Việt Nam", "Hà Nội", "Hoàn Kiếm")]
FOREIGN_SCRIPT_NAMES = [KOREAN_NAME, "สมชาย ใจดี", "Nguyễn Văn An", "محمد علي"]


def _fee_memo(k):
    kind = k % 6
    if kind == 0:
        return "客户\"华东电子\" & 分公司\r\n%d月对账" % (1 + k % 12)
    if kind == 1:
        return "O'Neil's payment <ref %05d>" % k
    if kind == 3:
        line = "运费、燃油附加费及报关费合计，含\"偏远地区\"附加费 & 'VIP'折扣；"
        return "第%d期对账说明：\r\n" % k + "\r\n".join([line] * (4 + k % 5))
    if kind == 4:
        return "银行转账\n单号 'TT-%05d'" % k
    return "" if k % 2 else "现金 & 支票"


def _settlement(k, a, today):
    """Settlement record k (0, 1, ...), made from k alone: every third a payment
    (清缴), the others charges (核收); five currencies; remarks with quotes, line
    breaks, and every sixth several hundred bytes long."""
    day = today - datetime.timedelta(days=1 + (k * 37) % 400)
    money, rate = CURRENCIES[k % len(CURRENCIES)]
    source = round(50 + (k * 7919) % 40000 / 10.0, 2)
    fee = round(source * rate, 2)
    payment = k % 3 == 2
    return dict(icid=a["icid"], dpdate=_dt(day, 8 + k % 10, k % 60), ntype=1 if payment else 0,
                cinvoice="%s%s%05d" % ("PAY" if payment else "INV", day.strftime("%y%m%d"), k),
                ffee=fee, fbill=0 if payment else round(fee * 1.05, 2), cmoney=money, fsource=source,
                cmname=HANDLERS[k % len(HANDLERS)], cinput=a["account"], cmemo=_fee_memo(k))


def _waiting(k, a, today, dests, served):
    """Waiting pre-entry k (irid 0), made from k alone, with its goods and piece lines."""
    dest = dests[(k * 7) % len(dests)]
    kinds = served[dest["id"]]
    kind = "X%02d" % (k % 100) if k % 17 == 5 else kinds[k % len(kinds)]
    foreign = dest["region"] == 2
    goods, unit = GOODS[k % len(GOODS)]
    item = 0 if goods == "文件资料" else 1 + (k % 7 == 3)
    day = today - datetime.timedelta(days=k % 30)
    weight = round(0.2 + (k * 131) % 1200 / 100.0, 3) if item else 0.3
    pieces = 1 + k % 3
    if foreign:
        receiver = FOREIGN_NAMES[k % len(FOREIGN_NAMES)]
        if k % 5 == 0:
            receiver = FOREIGN_SCRIPT_NAMES[k // 5 % len(FOREIGN_SCRIPT_NAMES)]
        address = "%d %s, %s" % (1 + k % 300, FOREIGN_STREETS[k % len(FOREIGN_STREETS)], dest["name_en"])
        country, province, city = dest["name_en"], "", dest["name_en"]
        phone = "+%d %08d" % (1 + k % 98, (k * 7919) % 100000000)
    else:
        receiver = SURNAMES[k % len(SURNAMES)] + GIVEN[k // 7 % len(GIVEN)]
        address = "%s%s%d号" % (dest["name_cn"], STREETS[k % len(STREETS)], 1 + k % 999)
        country, province, city = "中国", "", dest["name_cn"]
        phone = "13%09d" % ((k * 104729) % 1000000000)
    company = COMPANIES[k % len(COMPANIES)]
    if k % 9 == 4:
        country, province, city = FOREIGN_PLACES[k // 9 % len(FOREIGN_PLACES)]
    if k % 4 == 1:
        receiver, company = "O'Neil \"Jr.\"", "Tom \"Big\" & Co <HK>"
        address = "12 <b>Main</b> St & 'Rear' " + address
    rec = dict(
        icid=a["icid"], irid=0, ilocal=100000 + k, cno="", ddate=_dt(day),
        dsysdate=_dt(day, 8 + k % 11, k % 60, (k * 7) % 60), nitemtype=item, nlanguage=dest["region"],
        npayway=k % 3, cfixed="*A\x07B\x07C\x07D\x07", czefkind=kind, caddrfrom="浙江杭州", cdes=dest["name_cn"],
        cnum="%sK1%06d" % (day.strftime("%y%m%d"), 500000 + k), fweight=weight,
        famount=round(8 + weight * (30 if foreign else 5), 2), csender=SURNAMES[(k * 3) % len(SURNAMES)] + "先生",
        creceiver=_gbk_or_foreign(receiver), cphone=phone, crunit=_gbk_or_foreign(company),
        crpost=dest["postal"], craddr=_gbk_or_foreign(address), crcountry=_gbk_or_foreign(country),
        crprovince=_gbk_or_foreign(province), crcity=_gbk_or_foreign(city),
        cmemo=("请工作日派送 & \"勿压\"" if k % 6 == 2 else ""), clwh="D", fweightb=weight, cgoods=goods,
        iquantity=1 + k % 5, igprice=int(unit * 100), cpack=PACKS[k % len(PACKS)], ctransnote="",
        idvalue=int(unit * (1 + k % 5) * 100), cmoney="USD" if foreign else "CNY", csunit=a["location"],
        csaddr="浙江杭州文三路%d号" % (1 + k % 500), csphone="0571-8%07d" % (k * 31 % 10000000), cspost="310000",
        cscountry="中国", csprovince="浙江", cscity="杭州", cmark=MARKS[k % len(MARKS)],
        cpaydir="CC" if k % 3 == 2 else "PP", corigin="CN", iitem=pieces, cdepart=DEPARTS[k % len(DEPARTS)],
        cinput=a["account"])
    lines = [dict(wpos=0, cgoods=goods, iquantity=rec["iquantity"], fprice=unit)]
    piece_lines = [dict(wpos=i, ilong=20 + i, iwidth=15, iheight=10, iweight=int(weight * 1000 / pieces),
                        npercent=100, cgoods=goods, iquantity=1, iprice=int(unit * 100)) for i in range(pieces)]
    return rec, lines, piece_lines


def seed_extras(db, site=SITE, settlements=0, waiting=0, today=None, account=ACCOUNTS[0]["account"]):
    """Add settlement records (up to `settlements`) and waiting pre-entries (up to
    `waiting`) to the site's demonstration account. Row k is made from k alone; the
    numbers already added are kept in seed_batches, so a later start with the same
    numbers adds nothing, a larger number adds the rest, and rows deleted since are
    not made again. Returns (settlement records added, pre-entries added); (0, 0)
    without the account."""
    today = today or datetime.date.today()
    added = [0, 0]
    with db.writer() as con:
        a = con.execute("SELECT * FROM accounts WHERE site=? AND account=?", (site, account)).fetchone()
        if a is None:
            return tuple(added)
        done = {r["name"]: r["count"] for r in con.execute("SELECT name, count FROM seed_batches WHERE site=?",
                                                           (site,))}
        for k in range(done.get("settlements", 0), settlements):
            _insert(con, "client_fee", _settlement(k, a, today))
            added[0] += 1
        if waiting > done.get("waiting", 0):
            dests = con.execute("SELECT * FROM destinations WHERE id IN (SELECT dest_id FROM kind_serves)"
                                " ORDER BY id").fetchall()
            served = {}
            for r in con.execute("SELECT dest_id, kind_code FROM kind_serves ORDER BY dest_id, kind_code"):
                served.setdefault(r["dest_id"], []).append(r["kind_code"])
            for k in range(done.get("waiting", 0), waiting):
                rec, goods_lines, piece_lines = _waiting(k, a, today, dests, served)
                iid = _insert(con, "rec_pre_input", rec)
                for line in goods_lines:
                    _insert(con, "rec_pre_input_goods", dict(line, iid=iid))
                for line in piece_lines:
                    _insert(con, "rec_pre_input_item", dict(line, iid=iid))
                added[1] += 1
        for name, count in (("settlements", settlements), ("waiting", waiting)):
            if count > done.get(name, 0):
                con.execute("INSERT OR REPLACE INTO seed_batches (site, name, count) VALUES (?,?,?)",
                            (site, name, count))
    return tuple(added)
