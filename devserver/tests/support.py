"""What the tests share: a server on a free loopback port with a temporary database,
and a small client that speaks to it the way the Orvik client does (raw sockets,
GBK, envelopes, calls written with the client's formats)."""
import base64
import datetime
import hashlib
import os
import shutil
import socket
import sqlite3
import sys
import tempfile
import threading
import time
import unittest
import zlib

# The server's package lives beside this folder.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from courier import seed as seeding  # noqa: E402
from courier.httpd import Server, Switches  # noqa: E402
from courier.service import Courier, Settings  # noqa: E402

BEL, ACK = "\x07", "\x06"
SITE = seeding.SITE
TRANS = "/cgi-bin/REriv.dll?ECTrans"
WER = {0: 1, 1: 5, 2: 2, 3: 1, 4: 1, 5: 1, 6: 1, 7: 2, 8: 4, 9: 1, 10: 1, 11: 2, 12: 1, 13: 1}


def gbk(text):
    return text.encode("gbk")


class Reply:
    def __init__(self, raw):
        self.raw = raw
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        self.status_line = lines[0]
        self.status = int(lines[0].split()[1]) if len(lines[0].split()) > 1 else 0
        self.headers = {}
        for line in lines[1:]:
            k, _, v = line.partition(":")
            self.headers[k.strip().lower()] = v.strip()

    @property
    def text(self):
        return self.body.decode("gbk")

    @property
    def lead(self):
        """The leading decimal number, read like the client's atoi."""
        digits = ""
        for i, c in enumerate(self.text):
            if c.isdigit() or (i == 0 and c == "-"):
                digits += c
            else:
                break
        return int(digits) if digits not in ("", "-") else 0


def exchange(port, request, timeout=30):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(request)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        return data
    finally:
        s.close()


def post(port, path, body, version="1.0", extra=""):
    head = ("POST %s HTTP/%s\r\nAccept: */*\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n"
            "Content-Type: text/xml; charset=gbk\r\n%sConnection: close\r\n\r\n" % (path, version, len(body), extra))
    return Reply(exchange(port, head.encode("latin-1") + body))


def get(port, target, version="1.0", extra=""):
    """target: bytes path and query, sent as they are (GBK, not URL-escaped)."""
    return Reply(exchange(port, b"GET " + target + b" HTTP/" + version.encode() + b"\r\nHost: 127.0.0.1\r\n"
                          + extra.encode() + b"\r\n"))


def digest(t, word, password):
    return hashlib.md5(gbk("%d%s%s" % (t, word, password))).hexdigest()


class Login:
    def __init__(self, account, body):
        self.account = account
        first = body.split("\n")[0]
        nums = first[2:].split("\t")[0].split(",")
        self.icid, self.rand, self.member_type = int(nums[0]), int(nums[1]), int(nums[2])
        flags = first.split("\t")[1] if "\t" in first else ""
        self.pictures, self.numbering = flags[:1] == "1", flags[1:2] == "1"
        self.code = flags[3:] if flags[2:3] == "N" else ""
        self.lines = body.split("\n")[1:7]


def envelope(login, op, id_, number, data, wer=None, site=SITE, lcid=2052, tail="\a</DATA>\n"):
    return gbk("<WER>%d</WER><WCID>%s</WCID><AC>%s</AC><OP>%d</OP><ID>%d</ID><NUMBER>%d</NUMBER>"
               "<LCID>%d</LCID><RAND>%d</RAND><DATA>" % (WER[op] if wer is None else wer, site, login.account, op,
                                                         id_, number, lcid, login.rand)) \
        + (gbk(data) if isinstance(data, str) else data) + gbk(tail)


# ---------------------------------------------------------------------------
# Lists and tagged records, read as the client reads them

def parse_list(text):
    """(total, page, records as lists of fields). Fields are the texts between line
    feeds of a record; a last text without its line feed counts as a field too."""
    head, _, rest = text.partition(BEL)
    total_s, _, page_s = head.partition("\n")
    records = []
    for rec in rest.split(BEL)[:-1]:
        fields = rec.split("\n")
        if fields and fields[-1] == "":
            fields.pop()
        records.append(fields)
    return int(total_s), int(page_s or 0), records


def tag(text, name):
    marker = "%s<%s>" % (BEL, name)
    start = text.find(marker)
    if start < 0:
        return None
    start += len(marker)
    return text[start:text.find("</%s>%s" % (name, BEL), start)]


# ---------------------------------------------------------------------------
# Upload calls, written with the client's parameter formats

def esc(text):
    """The client's escape of a text parameter: leading BEL as ACK, quotes doubled."""
    if text.startswith(BEL):
        text = ACK + text[1:]
    return text.replace("'", "''")


def encode_foreign(text):
    return BEL + base64.b64encode(text.encode("utf-8")).decode("ascii")


SHIPMENT = dict(
    nitemtype=1, nlanguage=0, ddate=(2025, 3, 7), npayway=1, kind="E01", caddrfrom="浙江杭州", cdes="北京",
    cnum="CF500123K1", fweight=1.5, famount=12.5, csname="张三", crname="李四", crphone="13800138000",
    crunit="北京某公司", crpost="100000", craddr="北京市朝阳区建国路1号", crcountry="中国", crcity="北京",
    crprovince="", cmemo="", clwh="D", fweighed=1.5, cgoods="书籍", iquantity=2, igprice=1000, cpack="纸箱",
    ctransnote="", idvalue=2000, iivalue=0, cmoney="CNY", csunit="", csaddr="杭州文三路1号", csphone="0571-88888888",
    cspost="310000", cscountry="中国", csprovince="浙江", cscity="杭州", cmark="", cpaydir="PP", corigin="CN", iitem=1,
    fsettle=0.0, cssms="", fgoodst=0.0, fgoodsc=0.0, cdepart="销售部", csemail="", cremail="", crsms="", cno="",
    crno="", ccno="", creserve="", ireserve=0, cby1="", cby2="", cby3="", cby4="", cby5="", cgoodsa="", cgcodea="",
    cgcodeb="", cgcodec="", fgcustom=0.0, fgcrate=0.0)


def _q(text):
    return "'" + esc(text) + "'"


def _head_params(s, icid, modify=False):
    collect = s["npayway"] == 2
    p = ["%d" % icid, "%d" % s["nitemtype"], "%d" % s["nlanguage"], _q("%d.%02d.%02d" % s["ddate"]),
         "%d" % s["npayway"], _q("*A\aB\aC\aD\a"), _q(s["kind"]), _q(s["caddrfrom"]), _q(s["cdes"]),
         _q(s["cnum"]), "%.3f" % s["fweight"], "%.2f" % s["famount"]]
    p += [_q(s[k]) for k in ("csname", "crname", "crphone", "crunit", "crpost", "craddr", "crcountry", "crcity",
                             "crprovince", "cmemo", "clwh")]
    p += ["%.3f" % s["fweighed"], _q(s["cgoods"]), "%d" % s["iquantity"], "%d" % s["igprice"], _q(s["cpack"]),
          _q(s["ctransnote"]), "%d" % s["idvalue"], "%d" % s["iivalue"], _q(s["cmoney"])]
    p += [_q(s[k]) for k in ("csunit", "csaddr", "csphone", "cspost", "cscountry", "csprovince", "cscity", "cmark",
                             "cpaydir", "corigin")]
    p += ["%d" % s["iitem"], "''", "%.2f" % s["famount"] if collect else "0",
          "%.2f" % s["fsettle"] if collect else "0", _q(s["cssms"]), "%.2f" % s["fgoodst"], "%.2f" % s["fgoodsc"]]
    p += [_q(s[k]) for k in ("cdepart", "csemail", "cremail", "crsms")]
    p.append(_q(s["cno"] if (modify or s["cno"]) else s["cnum"]))
    p += [_q(s["crno"]), _q(s["ccno"]), _q(s["creserve"]), "%d" % s["ireserve"], "''"]
    p += [_q(s["cby%d" % i]) for i in range(1, 6)]
    assert len(p) == 64
    return p


def _tail_params(s):
    return [_q(s["cgoodsa"]), _q(s["cgcodea"]), _q(s["cgcodeb"]), _q(s["cgcodec"]),
            "%.2f" % s["fgcustom"], "%.4f" % s["fgcrate"]]


def _bq(text):
    return text.replace("'", "`")


def goods_statement(goods, table="rec_pre_input_goods", owner="iid", mark="#1234567#"):
    """goods: (description, quantity, price, alias, code A, B, C, duty, rate)."""
    out = ""
    for i, (d, q, pr, a, ca, cb, cc, duty, rate) in enumerate(goods):
        values = "%d,%s,''%s'','''',%d,%.2f,''%s'',''%s'',''%s'',''%s'',%.2f,%.4f " % (
            i, mark, _bq(d), q, pr, _bq(a), _bq(ca), _bq(cb), _bq(cc), duty, rate)
        if i == 0:
            out = ("INSERT INTO orvik.dbo.%s(wpos,%s,cgoods,cunit,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,cgcodec,"
                   "fgcustom,fgcrate) select " % (table, owner)) + values
        else:
            out += " union all select " + values
    return out


def pieces_statement(pieces, mark="#1234567#", member1=False):
    """pieces: (length, width, height, grams, percent, description, quantity, price)."""
    out = ""
    for i, (l_, w, h, g, pc, d, q, pr) in enumerate(pieces):
        if member1:
            values = "%s,%d,%d,%d,%d,%d,'''',0,0,0,0,''%s'',%d,%d,'''','''',''%s'',''%s'',''%s'',''%s'',%.2f,%.4f" % (
                mark, l_, w, h, g, pc, _bq(d), q, pr, "", "", "", "", 0, 0)
            first = ("INSERT INTO orvik.dbo.client_rec_weight_detail(irid,ilong,iwidth,iheight,iweight,npercent,cno,"
                     "famount,fcost,ibag,wpos,cgoods,iquantity,iprice,crno,cnum,cgoodsa,cgcodea,cgcodeb,cgcodec,"
                     "fgcustom,fgcrate) select ")
        else:
            values = "%s,%d,%d,%d,%d,%d,'''',0,0,0,%d,''%s'',%d,%d,'''',''%s'',''%s'',''%s'',''%s'',%.2f,%.4f" % (
                mark, l_, w, h, g, pc, i, _bq(d), q, pr, "", "", "", "", 0, 0)
            first = ("INSERT INTO orvik.dbo.rec_pre_input_item(iid,ilong,iwidth,iheight,iweight,npercent,cno,famount,"
                     "fcost,ibag,wpos,cgoods,iquantity,iprice,crno,cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate)"
                     " select ")
        out = first + values if i == 0 else out + " union all select " + values
    return out


def add_call(shipment, icid, member_type=0, goods=(), pieces=()):
    s = dict(SHIPMENT, **shipment)
    p = _head_params(s, icid)
    if member_type == 1:
        proc = "cp_client_rec_add_ec_exx"
        p += ["'%s'" % pieces_statement(pieces, member1=True),
              "'%s'" % goods_statement(goods, "client_rec_goods", "irid"), "0", "0", "0", "0", "''"]
    else:
        proc = "cp_rec_pre_input_add_ec_exx"
        # The line statements carry their quotes doubled already; they are not escaped again.
        p += ["'%s'" % goods_statement(goods), "'%s'" % pieces_statement(pieces)]
    p += _tail_params(s)
    return "{?=CALL orvik.dbo.%s(%s)}" % (proc, ",".join(p))


def modify_call(iid, shipment, icid, goods=(), pieces=()):
    s = dict(SHIPMENT, **shipment)
    p = ["%d" % iid] + _head_params(s, icid, modify=True)
    p += ["'%s'" % goods_statement(goods, mark="%d" % iid), "'%s'" % pieces_statement(pieces, mark="%d" % iid)]
    p += _tail_params(s)
    return "{?=CALL orvik.dbo.cp_rec_pre_input_mod_ec_exx(%s)}" % ",".join(p)


def scan_call(number, kind, when, variant="cn", station="HGH01", next_station="", place="杭州", info="到达",
              place_en="Hangzhou", info_en="Arrived", signer="", flight=1, state=0, typed=None):
    proc = {"cn": "scan_add", "en": "en_scan_add", "all": "scan_all"}[variant]
    out = "{?=CALL orvik.dbo.cp_check_detail_%s_ec(?,?,?,?,?,?,?,?,?,?,?,?,?,?," % proc + "0" + ",'"
    out += esc(number) + "','" + esc(station) + "','" + esc(next_station) + "',"
    out += "%d,'" % kind + esc(when) + "','" + esc(typed or when) + "','"
    if variant in ("cn", "all"):
        out += esc(place) + "','" + esc(info) + "','"
    if variant in ("en", "all"):
        out += esc(place_en) + "','" + esc(info_en) + "','"
    out += "*A\aB\aC\aD\a','" + esc(signer) + "'," + "%d,%d" % (flight, state) + ")}"
    return out


# ---------------------------------------------------------------------------
# The server under test

class ServerCase(unittest.TestCase):
    """One seeded server per test class; tests add accounts of their own where they
    need a clean slate (add_account)."""
    settings = {}
    switches_enabled = True
    seeded = True

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="devserver-test-")
        cls.db_path = os.path.join(cls.tmp, "courier.sqlite")
        cls.courier = Courier(cls.db_path, Settings(**cls.settings))
        if cls.seeded:
            seeding.seed(cls.courier.db)
        cls.server = Server(("127.0.0.1", 0), cls.courier, Switches(cls.switches_enabled))
        cls.port = cls.server.server_address[1]
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def tearDown(self):
        self.server.switches.set(None)

    # -- direct database access, for setting up and for checking what was stored
    def sql(self, statement, args=()):
        con = sqlite3.connect(self.db_path, timeout=30)
        con.row_factory = sqlite3.Row
        try:
            rows = con.execute(statement, args).fetchall()
            con.commit()
            return rows
        finally:
            con.close()

    _next_icid = [5000]

    def add_account(self, member_type=0, password="pw", numbering=0, code="", pictures=0, allowed=1, credit=0.0):
        self._next_icid[0] += 1
        icid = self._next_icid[0]
        account = "acct%d" % icid
        self.sql("INSERT INTO accounts (icid, site, account, password, member_type, express_allowed, flag_pictures,"
                 " flag_numbering, waybill_code, credit, station) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                 (icid, SITE, account, password, member_type, allowed, pictures, numbering, code, credit, "ST1"))
        return account

    # -- the wire
    def login(self, account, password="pw", t=None, word="KrdVob"):
        t = int(time.time()) if t is None else t
        reply = get(self.port, b"/cgi-bin/REriv.dll?ECLogin&w=" + gbk(SITE) + b"&ac=" + gbk(account)
                    + b"&md5=" + digest(t, word, password).encode() + b"&it=%d" % t)
        self.assertEqual(reply.status, 200)
        self.assertGreater(reply.lead, 0, reply.text)
        return Login(account, reply.text)

    def trans(self, login, op, id_, number, data, version="1.0", extra="", **kw):
        return post(self.port, TRANS, envelope(login, op, id_, number, data, **kw), version, extra)

    def switch(self, query):
        reply = get(self.port, b"/devserver/switch?" + query.encode())
        self.assertEqual(reply.status, 200, reply.body)


def today_dots(delta=0):
    return (datetime.date.today() + datetime.timedelta(days=delta)).strftime("%Y.%m.%d")


def record_tail(icid, start, end, extra="", pictures=False, column="ddate"):
    """Condition of the shipment record query form, with the dates passed on as the
    form does."""
    if pictures:
        head = (" FROM orvik.dbo.client_rec a LEFT OUTER JOIN orvik.dbo.client_rec_pic b ON(a.irid=b.irid)"
                " WHERE a.icid=%d AND a.%s BETWEEN '%s' AND '%s'")
    else:
        head = " FROM orvik.dbo.client_rec a WHERE a.icid=%d AND a.%s BETWEEN '%s' AND '%s'"
    return head % (icid, column, start + " 0:0:0.0", end + " 23:59:59.998") + extra


def inflate_raw(data):
    d = zlib.decompressobj(-15)
    out = d.decompress(data)
    if not d.eof:
        raise ValueError("deflate stream not ended")
    return out


def dechunk(body):
    out, pos = b"", 0
    while True:
        line_end = body.index(b"\r\n", pos)
        size = int(body[pos:line_end], 16)
        pos = line_end + 2
        if size == 0:
            return out
        out += body[pos:pos + size]
        assert body[pos + size:pos + size + 2] == b"\r\n"
        pos += size + 2


def gunzip_as_client(data):
    """The client skips the fixed 10-byte gzip header and inflates the raw stream."""
    return inflate_raw(data[10:])


