"""Base data (ECGetSysData), print templates (ECGetSysModel), the remote-area search
page, the public price page, the tracking page and the picture page."""
import base64
import html
import html.parser
import logging
import os
import re
import struct
import unittest
import zlib

from support import ServerCase, gbk, get, post

MODEL = "/cgi-bin/REriv.dll?ECGetSysModel"
SAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "templates")


def sections(text):
    """The three sections of the base data text, found the way the client finds them."""
    out, pos = {}, 0
    for begin, end in (("\nEMB\n", "\nEME\n"), ("\nGPB\n", "\nGPE\n"), ("\nEPB\n", "\nEPE\n")):
        start = text.index(begin, pos) + len(begin)
        stop = text.index(end, start)
        out[begin.strip()] = text[start:stop + 1]     # each line keeps its line feed
        pos = stop + len(end) - 1
    return out


class BaseData(ServerCase):
    def test_reply_holds_kinds_destinations_and_served_lists(self):
        reply = get(self.port, b"/cgi-bin/REriv.dll?ECGetSysData&w=halbo")
        body = reply.body
        self.assertEqual((body[:1], body[-1:], body.count(b"\x07")), (b"C", b"\x07", 1))
        self.assertFalse(set(body[1:-1]) & (set(range(32)) - {9, 10}), "control characters besides TAB and LF")
        text = body[1:-1].decode("gbk")
        self.assertEqual(text[1], "D")
        sec = sections(text)
        kinds = [line.split("\t") for line in sec["EMB"].split("\n")[:-1]]
        self.assertEqual(len(kinds), 10)
        self.assertEqual(kinds[0], ["E01", "标准快递"])
        self.assertTrue(all(len(gbk(code)) <= 15 and len(gbk(name)) <= 31 for code, name in kinds))
        dests = {}
        for line in sec["GPB"].split("\n")[:-1]:
            numbers, *texts = line.split("\t")
            self.assertEqual(len(texts), 5, line)
            self.assertRegex(numbers, r"^\d \d$")
            dests[texts[3]] = (int(line[0]), int(line[2]), texts)
            limits = (7, 15, 11, 31, 63)     # bytes the client's destination fields hold
            self.assertTrue(all(len(gbk(t)) <= n for t, n in zip(texts, limits)), line)
        self.assertGreater(len(dests), 250)
        self.assertEqual(dests["浙江杭州"], (0, 1, ["HGH", "浙江", "310000", "浙江杭州", "Hangzhou"]))
        self.assertEqual(dests["日本"][:2], (2, 7))
        self.assertEqual(dests["香港"][2][0], "HK")
        for name in ("辽宁鞍山", "四川眉山", "浙江龙泉", "西藏普兰"):
            self.assertIn(name, dests)
        served = sec["EPB"].split("\n")[:-1]
        pairs = dict(zip(served[::2], served[1::2]))
        self.assertEqual(set(pairs), {k[0] for k in kinds})
        for code, names in pairs.items():
            self.assertTrue(set(names.split("\t")) <= set(dests), code)
        self.assertIn("浙江杭州", pairs["E04"].split("\t"))
        self.assertNotIn("北京", pairs["E04"].split("\t"))

    def test_unknown_site_gets_no_data(self):
        self.assertFalse(get(self.port, b"/cgi-bin/REriv.dll?ECGetSysData&w=other").body.startswith(b"C"))


class Templates(ServerCase):
    def test_list_then_each_template_as_the_sample_files_hold_it(self):
        listing = post(self.port, MODEL, b"w=halbo")
        self.assertTrue(listing.body.startswith(b"+7\n"), listing.body[:20])
        lines = listing.text.split("\n")
        self.assertEqual(lines[-1], "")
        names = lines[1:-1]
        self.assertEqual(sorted(names), sorted(["0默认形式发票", "0多件形式发票", "1默认面单", "1国际面单", "1全字段面单",
                                                "2默认标签", "2A4十签"]))
        prefixes = {"0": "IVC_", "1": "TAB_", "2": "LBL_"}
        for entry in names:
            with self.subTest(entry):
                reply = post(self.port, MODEL, b"w=halbo&cmodel=" + gbk(entry[1:]))
                m = re.match(rb"\+0\n(\d+)\n(\d+)\n", reply.body)
                t, x = int(m.group(1)), int(m.group(2))
                rest = reply.body[m.end():]
                self.assertEqual(len(rest), t + 1 + x)
                base = os.path.join(SAMPLES, prefixes[entry[0]] + entry[1:])
                with open(base + ".txt", "rb") as f:
                    self.assertEqual(rest[:t + 1], f.read())      # GBK, as the client keeps it
                with open(base + ".xls", "rb") as f:
                    self.assertEqual(rest[t + 1:], f.read())
        self.assertFalse(post(self.port, MODEL, gbk("w=halbo&cmodel=没有")).body.startswith(b"+"))
        self.assertFalse(post(self.port, MODEL, gbk("w=halbo&cmodel=标准面单")).body.startswith(b"+"))
        self.assertFalse(post(self.port, MODEL, b"w=other").body.startswith(b"+"))


class RemoteArea(ServerCase):
    def search(self, country, postal, city=""):
        body = ("searchCriteria=searchCriteria&VTI-GROUP=0&selectedCtry=%s&VTI-GROUP=3&inputPostalCode=%s"
                "&VTI-GROUP=2&inputCity=%s" % (country, postal, city)).encode()
        return post(self.port, "/jsp/SearchServlet?fromFilter=true&DPEECTR=N&cntry_cd=VN&isoCountryCode=EN", body,
                    version="1.1", extra="Accept-Encoding: gzip, deflate\r\n")

    def rows(self, page):
        """Rows after the heading that ends with "Postal Code", as the client reads them."""
        start = page.lower().index(">postal code<")
        table = page[start:page.lower().index("</table", start)]
        return [[html.unescape(re.sub(r"<[^>]+>", "", c)).strip() for c in re.findall(r"<td[^>]*>(.*?)</td", row)]
                for row in table.split("</tr>")[1:] if "<td" in row]

    def test_remote_postal_codes_fill_the_table(self):
        page = self.search("AU", "087").body.decode("utf-8")
        self.assertEqual(self.rows(page), [["Australia", "Alice Springs", "Remote Area", "0870"],
                                           ["Australia", "Alice Springs", "Remote Area", "0872"]])
        page = self.search("FR", "97400").body.decode("utf-8")
        self.assertEqual(self.rows(page)[0][2], "Réunion")

    def test_other_places_are_not_remote(self):
        for country, postal in (("AU", "2000"), ("XX", "0870"), ("AU", "")):
            with self.subTest(country=country, postal=postal):
                self.assertIn("is not a remote area", self.search(country, postal).body.decode("utf-8"))


class BrowserPages(ServerCase):
    def test_price_page_lists_the_kinds_for_a_destination(self):
        page = get(self.port, b"/cgi-bin/REriv.dll?ZefPriceQuery&w=halbo&itype=1&fweight=2.000&cdes="
                   + gbk("北京")).body.decode("utf-8")
        self.assertIn("标准快递", page)
        self.assertIn("21.00", page)
        escaped = get(self.port, b"/cgi-bin/REriv.dll?ZefPriceQuery&w=halbo&itype=1&fweight=1&cdes=%E5%8C%97%E4%BA%AC")
        self.assertIn("标准快递", escaped.body.decode("utf-8"))
        self.assertIn("不在服务范围", get(self.port, b"/cgi-bin/REriv.dll?ZefPriceQuery&w=halbo&itype=1&fweight=1&cdes="
                                     + gbk("<b>火星</b>")).body.decode("utf-8"))

    def test_tracking_page_shows_the_events(self):
        row = self.sql("SELECT cnum, creceiver FROM client_rec WHERE nstate=3 AND icid=1001 LIMIT 1")[0]
        page = get(self.port, b"/cgi-bin/REriv.dll?OrvikTrack&cno=" + row["cnum"].encode()).body.decode("utf-8")
        self.assertIn("快件已发出", page)
        self.assertNotIn("<script", page)



class PageText(html.parser.HTMLParser):
    """Tags and text of a page as a browser's parser sees them."""

    def __init__(self, page):
        super().__init__(convert_charrefs=True)
        self.tags, self.texts, self.images = [], [], []
        self.feed(page)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "img":
            self.images.append(dict(attrs).get("src", ""))

    def handle_data(self, data):
        self.texts.append(data)

    @property
    def text(self):
        return "".join(self.texts)


PAGE_TAGS = {"html", "head", "meta", "title", "body", "h2", "p", "table", "tr", "th", "td"}


class MarkupRecords(ServerCase):
    """The seeded records whose texts carry markup characters and foreign text."""

    def test_planted_records_hold_their_texts(self):
        rows = {r["cnum"]: r for r in self.sql("SELECT * FROM client_rec WHERE icid=1001 AND cnum LIKE 'CKTEXT%'")}
        self.assertEqual(sorted(rows), ["CKTEXT0001", "CKTEXT0002"])
        marked = rows["CKTEXT0001"]
        for col in ("creceiver", "crunit", "craddr", "cgoods", "cmemo", "csign"):
            with self.subTest(col):
                value = marked[col]
                self.assertTrue(set("&<>") <= set(value) and ('"' in value or "'" in value), value)

        def decoded(value):
            self.assertEqual(value[:1], "\x07")
            return base64.b64decode(value[1:]).decode("utf-8")
        foreign = rows["CKTEXT0002"]
        self.assertEqual([decoded(foreign[c]) for c in ("crcountry", "crprovince", "crcity")],
                         ["대한민국", "서울특별시", "서울"])

    def test_tracking_page_shows_the_texts_as_text(self):
        cases = [("CKTEXT0001", ["<b>O'Neil</b> & \"李四\"", "上海"]),
                 ("CKTEXT0002", ["김민준", "韩国首尔"])]
        for number, shown in cases:
            with self.subTest(number):
                reply = get(self.port, b"/cgi-bin/REriv.dll?OrvikTrack&cno=" + number.encode())
                self.assertEqual(reply.status, 200)
                page = PageText(reply.body.decode("utf-8"))
                self.assertLessEqual(set(page.tags), PAGE_TAGS)
                for value in shown + [number, "送达", "快件已发出"]:
                    self.assertIn(value, page.text)


class PicturePage(ServerCase):
    PATH = "/cgi-bin/REriv.dll?OrvikTrackPicVip"

    def form(self, **fields):
        return post(self.port, self.PATH, "&".join("%s=%s" % kv for kv in fields.items()).encode("utf-8"),
                    extra="Content-Type: application/x-www-form-urlencoded\r\n")

    def picture_of(self, reply):
        self.assertEqual(reply.status, 200)
        page = PageText(reply.body.decode("utf-8"))
        if not page.images:
            return None
        kind, _, data = page.images[0].partition(";base64,")
        self.assertEqual(kind, "data:image/png")
        return base64.b64decode(data)

    def test_form_of_the_logged_in_client_gives_the_stored_picture(self):
        login = self.login("demo", "demo123")
        row = self.sql("SELECT irid, bpic, ipicsize FROM client_rec_pic WHERE icid=1001 ORDER BY irid LIMIT 1")[0]
        picture = self.picture_of(self.form(w="halbo", ac="demo", gr=-1, pr=login.rand, irid=row["irid"]))
        self.assertEqual(picture, bytes(row["bpic"]))
        self.assertEqual(row["ipicsize"], len(picture))
        # A real greyscale PNG whose data fills its rows.
        self.assertEqual(picture[:8], b"\x89PNG\r\n\x1a\n")
        width, height, depth, colour = struct.unpack(">IIBB", picture[16:26])
        idat = picture.index(b"IDAT")
        length = struct.unpack(">I", picture[idat - 4:idat])[0]
        self.assertEqual(len(zlib.decompress(picture[idat + 4:idat + 4 + length])), height * (width + 1))
        self.assertEqual((depth, colour), (8, 0))

    def test_everything_else_is_refused_without_a_trace_of_the_work_period(self):
        demo = self.login("demo", "demo123")
        own = self.sql("SELECT irid FROM client_rec_pic WHERE icid=1001 ORDER BY irid LIMIT 1")[0][0]
        bare = self.sql("SELECT irid FROM client_rec WHERE icid=1001 AND irid NOT IN"
                        " (SELECT irid FROM client_rec_pic) LIMIT 1")[0][0]
        other = self.add_account(pictures=1)
        other_login = self.login(other)
        self.sql("INSERT INTO client_rec (icid, cnum, ddate) VALUES (?, 'PICOTHER1', '2026-01-01 00:00:00.000')",
                 (other_login.icid,))
        foreign = self.sql("SELECT irid FROM client_rec WHERE cnum='PICOTHER1'")[0][0]
        self.sql("INSERT INTO client_rec_pic (irid, icid, ipicsize, bpic) VALUES (?,?,8,?)",
                 (foreign, other_login.icid, b"\x89PNG\r\n\x1a\n"))
        stale = max(r[0] for r in self.sql("SELECT rand FROM work_periods")) + 1
        good = dict(w="halbo", ac="demo", gr=-1, pr=demo.rand, irid=own)
        cases = [
            ("wrong work period", dict(good, pr=stale)),
            ("another client's record", dict(good, irid=foreign)),
            ("the other client's work period", dict(good, pr=other_login.rand)),
            ("a record without a picture", dict(good, irid=bare)),
            ("another site", dict(good, w="other")),
            ("unknown account", dict(good, ac="nobody")),
            ("no work period", {k: v for k, v in good.items() if k != "pr"}),
            ("no record number", {k: v for k, v in good.items() if k != "irid"}),
            ("no account", {k: v for k, v in good.items() if k != "ac"}),
            ("text for numbers", dict(good, pr="abc", irid="1 OR 1=1")),
            ("huge numbers", dict(good, pr="9" * 40, irid="-" + "9" * 40)),
            ("nothing", {}),
        ]
        with self.assertLogs("devserver", logging.INFO) as logged:
            for name, fields in cases:
                with self.subTest(name):
                    reply = self.form(**fields)
                    self.assertIsNone(self.picture_of(reply))
                    self.assertIn("请在客户端重新登录", reply.body.decode("utf-8"))
            self.assertIsNone(self.picture_of(get(self.port, self.PATH.encode())))
            # The other client sees its own picture; the demo's stays its own.
            self.assertEqual(self.picture_of(self.form(w="halbo", ac=other, pr=other_login.rand, irid=foreign)),
                             b"\x89PNG\r\n\x1a\n")
            self.assertIsNotNone(self.picture_of(self.form(**good)))
        log = "\n".join(logged.output)
        self.assertTrue(all(r.levelno == logging.INFO for r in logged.records), log)
        for secret in (demo.rand, other_login.rand, stale):
            self.assertNotIn(str(secret), log)


if __name__ == "__main__":
    unittest.main()
