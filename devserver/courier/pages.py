"""HTML pages: the carrier's remote-area search result, the public price page and the
tracking page. UTF-8 like the carrier's site; the price and tracking pages are only
opened in a browser.
"""
import html
import re

from . import basedata

_REF = re.compile(r"&amp;#(\d{2,7});")


def _scan_text(text):
    """Checkpoint texts keep characters outside GBK as decimal references; those
    stay references, everything else is escaped."""
    return _REF.sub(r"&#\1;", html.escape(text or ""))

_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%s</title></head>
<body>
%s
</body></html>
"""


def remote_area(con, country, postal, city):
    """Result page of the remote-area search form. Matching entries (postal codes that
    begin with the typed code, or all of the country's entries for the typed city)
    fill a table whose heading row ends with "Postal Code" and whose rows hold
    country, city, area and postal code; without any, the page says the place "is not
    a remote area"."""
    country = (country or "").strip().upper()
    postal = (postal or "").strip()
    city = (city or "").strip()
    rows = []
    if country and (postal or city):
        sql = "SELECT * FROM remote_area WHERE country=?"
        args = [country]
        if postal:
            sql += " AND substr(postal, 1, ?) = ?"
            args += [len(postal), postal]
        if city:
            sql += " AND city = ? COLLATE NOCASE"
            args.append(city)
        rows = con.execute(sql + " ORDER BY postal, id", args).fetchall()
    crumbs = "<p>Country/Territory: %s &nbsp; Postal code: %s &nbsp; City: %s</p>" % (
        html.escape(country), html.escape(postal), html.escape(city))
    if not rows:
        body = ("<h2>Remote area search</h2>%s<p class=\"result\">The location you entered "
                "is not a remote area.</p>" % crumbs)
        return _PAGE % ("Remote Area Search", body)
    cells = "".join(
        "<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>\n" % tuple(
            html.escape(r[c]) for c in ("country_name", "city", "area", "postal"))
        for r in rows)
    body = ("<h2>Remote area search</h2>%s<p>The location you entered is a remote area; "
            "a surcharge applies.</p>\n<table class=\"results\" border=\"1\">\n"
            "<tr><th>Country/Territory</th><th>City</th><th>Suburb/Area</th><th>Postal Code</th></tr>\n"
            "%s</table>\n<p>%d entries.</p>" % (crumbs, cells, len(rows)))
    return _PAGE % ("Remote Area Search", body)


ITEM_NAMES = ("文件", "包裹", "防水袋")


def price_page(con, destination, item_type, grams):
    title = "澜川速运 - 价格查询"
    dest = basedata.find_destination(con, destination) if destination else None
    head = "<h2>%s</h2>" % title
    if dest is None:
        return _PAGE % (title, head + "<p>目的地 “%s” 不在服务范围内，或未填写目的地。</p>" % html.escape(destination or ""))
    item = ITEM_NAMES[item_type] if 0 <= item_type < 3 else str(item_type)
    rows = []
    kinds = {k["code"]: k["name"] for k in con.execute("SELECT code, name FROM express_kinds")}
    for p in basedata.quote(con, dest, item_type, grams):
        days = "预计 %d - %d 天" % (p.min_days, p.max_days) if p.min_days or p.max_days else ""
        rows.append("<tr><td>%s</td><td align=\"right\">%.2f</td><td>%s</td></tr>" % (
            html.escape(kinds.get(p.kind_code, p.kind_code)), p.amount, days))
    info = "<p>目的地：%s (%s) &nbsp; 类型：%s &nbsp; 重量：%.3f 公斤</p>" % (
        html.escape(dest["name_cn"]), html.escape(dest["name_en"]), item, grams / 1000.0)
    if not rows:
        return _PAGE % (title, head + info + "<p>没有可用的快递类别。</p>")
    table = "<table border=\"1\"><tr><th>快递类别</th><th>运费(元)</th><th>时效</th></tr>%s</table>" % "".join(rows)
    return _PAGE % (title, head + info + table)


KIND_NAMES = ("到站", "出站", "派送", "签收", "异常")
STATE_NAMES = ("未发", "已发", "转运", "送达", "超时", "扣关", "错误", "丢失", "退件", "异常", "销毁")


def tracking_page(con, number):
    """Events of one waybill number: time, place, information, with its state and, once
    delivered, the signer; no other names, no addresses."""
    title = "澜川速运 - 快件跟踪"
    number = (number or "").strip()
    rec = con.execute("SELECT irid, cnum, cdes, nstate, csign FROM client_rec WHERE cnum=? OR cserviceno=? "
                      "ORDER BY irid DESC LIMIT 1", (number, number)).fetchone() if number else None
    if rec is None:
        return _PAGE % (title, "<h2>%s</h2><p>没有查到运单号 %s 的信息。</p>" % (title, html.escape(number)))
    events = con.execute("SELECT dbiz, nkind, cplace, cinfo, cplace_en, cinfo_en FROM check_scan WHERE irid=? "
                         "ORDER BY dbiz, isid", (rec["irid"],)).fetchall()
    rows = "".join("<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>" % (
        html.escape((e["dbiz"] or "")[:16]), KIND_NAMES[e["nkind"]] if 0 <= e["nkind"] < 5 else "",
        _scan_text(e["cplace"] or e["cplace_en"]), _scan_text(e["cinfo"] or e["cinfo_en"])) for e in events)
    state = rec["nstate"] or 0
    body = "<h2>%s</h2><p>运单号：%s &nbsp; 目的地：%s &nbsp; 状态：%s</p>" % (
        title, html.escape(rec["cnum"]), html.escape(rec["cdes"] or ""),
        STATE_NAMES[state] if 0 <= state < len(STATE_NAMES) else "")
    if state == 3 and rec["csign"]:
        body += "<p>签收人：%s</p>" % _scan_text(rec["csign"])
    body += "<table border=\"1\"><tr><th>时间</th><th>操作</th><th>地点</th><th>信息</th></tr>%s</table>" % rows
    return _PAGE % (title, body)
