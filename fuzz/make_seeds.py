#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The server replies are the stand-in server's own (devserver/, started here on a
free loopback port with its demonstration data), captured byte for byte as the
client's exchanges receive them; the files of the program folder are written in
their documented layouts. Seeds stay small: the fuzzer grows them.

    python3 fuzz/make_seeds.py          # rewrites fuzz/corpus/
"""
import gzip
import hashlib
import os
import shutil
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")
MASK = 0x1D
SEPARATOR = b"\n##zefkind##\n"


def gbk(text):
    return text.encode("gbk")


def seed(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    assert len(data) <= 64 * 1024, (target, name, len(data))
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ------------------------------------------------------------ the stand-in server
class Server:
    def __init__(self, workdir):
        ready = os.path.join(workdir, "ready")
        self.db = os.path.join(workdir, "seed.sqlite")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "devserver", "server.py"), "--port", "0", "--seed",
             "--test-switches", "--db", os.path.join(workdir, "seed.sqlite"), "--ready-file", ready,
             "--log", os.path.join(workdir, "server.log")],
            stdout=subprocess.DEVNULL)
        for _ in range(300):
            if os.path.exists(ready) and open(ready).read().strip():
                break
            time.sleep(0.1)
        host, port = open(ready).read().split()
        self.port = int(port)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()

    def exchange(self, request):
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            s.sendall(request)
            data = b""
            while True:
                part = s.recv(65536)
                if not part:
                    return data
                data += part

    def waiting_pre_entries(self):
        # The demo account's pre-entries not yet processed, with goods and piece lines first.
        with sqlite3.connect(self.db) as con:
            return [row[0] for row in con.execute(
                "SELECT p.iid FROM rec_pre_input p JOIN accounts a ON a.icid = p.icid "
                "WHERE a.account = 'demo' AND p.irid = 0 ORDER BY "
                "(SELECT COUNT(*) FROM rec_pre_input_goods g WHERE g.iid = p.iid) > 0 DESC, "
                "(SELECT COUNT(*) FROM rec_pre_input_item i WHERE i.iid = p.iid) > 0 DESC, p.iid LIMIT 20")]

    def switch(self, query):
        self.exchange(b"GET /devserver/switch?" + query + b" HTTP/1.0\r\n\r\n")

    def get10(self, path):
        return self.exchange(b"GET " + path + b" HTTP/1.0\r\nAccept: */*\r\nHost: 127.0.0.1\r\n\r\n")

    def post10(self, body):
        head = (b"POST /cgi-bin/REriv.dll?ECTrans HTTP/1.0\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
                b"Content-Length: %d\r\nContent-Type: text/xml; charset=gbk\r\nConnection: close\r\n\r\n" % len(body))
        return self.exchange(head + body)

    def post11(self, path, body):
        head = (b"POST " + path + b" HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                b"Accept-Encoding: gzip, deflate\r\nHost: 127.0.0.1\r\n"
                b"Content-Length: %d\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                b"Connection: Close\r\n\r\n" % len(body))
        return self.exchange(head + body)


def body_of(reply):
    return reply.split(b"\r\n\r\n", 1)[1]


def envelope(account, rand, op, id_, number, data, wer=1):
    return (b"<WER>%d</WER><WCID>halbo</WCID><AC>%s</AC><OP>%d</OP><ID>%d</ID><NUMBER>%d</NUMBER>"
            b"<LCID>2052</LCID><RAND>%d</RAND><DATA>%s\x07</DATA>\n" % (wer, account, op, id_, number, rand, data))


def capture_server_seeds(server):
    # Login: the GET the login dialog sends, and its reply.
    t = int(time.time())
    digest = hashlib.md5(b"%d" % t + b"KrdVob" + b"demo123").hexdigest().encode()
    login = server.get10(b"/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=demo&md5=" + digest + b"&it=%d" % t)
    login_body = body_of(login)
    seed("login_reply", "demo", login_body)
    seed("login_reply", "refused", b"-4\n")
    seed("login_reply", "redirect", b"192.168.10.20|8080")
    seed("http_exchange", "login", bytes([1]) + login)
    rand = int(login_body.split(b"\t")[0].split(b",")[2])
    direct_t = int(time.time())
    direct_digest = hashlib.md5(b"%d" % direct_t + b"KrdVob" + b"direct123").hexdigest().encode()
    seed("login_reply", "direct", body_of(server.get10(
        b"/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=direct&md5=" + direct_digest + b"&it=%d" % direct_t)))
    server.switch(b"redirect=10.1.2.3|8081&on=login&count=1")
    redirect = server.get10(b"/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=demo&md5=" + digest + b"&it=%d" % t)
    seed("http_exchange", "login-redirect", bytes([2]) + redirect)

    # Base data: the download as the client gets it, and the file it stores.
    sysdata = server.get10(b"/cgi-bin/REriv.dll?ECGetSysData&w=halbo")
    text = body_of(sysdata)[1:]  # after the "C"
    seed("http_exchange", "base-data", bytes([3 | 4]) + sysdata[:3000])
    server.switch(b"redirect=10.1.2.3|8081&on=sysdata&count=1")
    seed("http_exchange", "base-data-redirect", bytes([3]) + server.get10(b"/cgi-bin/REriv.dll?ECGetSysData&w=halbo"))

    plain = text.rstrip(b"\x07")
    kinds = plain[plain.index(b"\nEMB\n"):plain.index(b"\nEME\n") + 5]
    names = [line.split(b"\t")[1] for line in kinds.split(b"\n")[2:-2] if b"\t" in line]
    zefkind = gbk("<快递类别顺序定义开始>\r\n") + names[1] + b"=2=" + gbk("小标签") + b"\r\n" + names[0] + b"=1\r\n" + \
        gbk("<快递类别顺序定义结束>\r\n")
    masked = bytes(b ^ MASK for b in text)
    seed("base_data", "full", bytes([MASK]) + masked + SEPARATOR + zefkind + SEPARATOR + gbk("北京\n上海\nHong Kong\nUS\n"))
    # A smaller file: the kinds, the first destinations, the served lists cut to them.
    small = shrink_base_data(plain)
    seed("base_data", "small", bytes([MASK]) + bytes(b ^ MASK for b in small + b"\x07") + SEPARATOR + zefkind +
         SEPARATOR + gbk("广州\nTokyo\n100\n"))
    seed("base_data", "plain", bytes([0]) + small + SEPARATOR + SEPARATOR + gbk("北京\n"))

    # Transactions: the number request, a fetched pre-entry, a deletion, a price, an upload.
    demo = b"demo"
    number = server.post10(envelope(demo, rand, 12, 1, 1, b"99*"))
    seed("transaction_exchange", "number", bytes([5]) + number)
    seed("transaction_exchange", "resolve", bytes([6]) + number)
    seed("server_replies", "number", bytes([1]) + body_of(number))
    ids = server.waiting_pre_entries()
    fetched = None
    for pre_id in ids:
        reply = server.post10(envelope(demo, rand, 11, pre_id, 1, b"..", wer=2))
        if b"GOODSITEM_DETAIL" in reply and b"WEIGHT_DETAIL" in reply:
            fetched = reply
            break
    if fetched is None and ids:
        fetched = server.post10(envelope(demo, rand, 11, ids[0], 1, b"..", wer=2))
    if fetched is not None:
        seed("transaction_exchange", "fetch", bytes([3]) + fetched)
        seed("transaction_exchange", "fetch-plain", bytes([0]) + fetched)
        seed("server_replies", "pre-entry", bytes([0]) + body_of(fetched))
    deleted = server.post10(envelope(demo, rand, 10, 999999, 1, b"DELETE orvik.dbo.rec_pre_input WHERE iid=999999"))
    seed("transaction_exchange", "delete", bytes([4]) + deleted)
    destination, code = first_destination_and_kind(plain)
    price = server.post10(envelope(demo, rand, 3, 1, 2500, destination + b"\n" + code + b"\n"))
    seed("server_replies", "fee", bytes([2]) + body_of(price))
    seed("server_replies", "price", bytes([4]) + body_of(price))
    seed("server_replies", "upload-accepted", bytes([3]) + b"1\n")
    seed("server_replies", "upload-refused", bytes([3]) + b"-2\n")
    seed("server_replies", "fee-note", bytes([2]) + gbk("125.50\n首重 20.00<BR>续重 10.00\x07\n"))
    seed("http_exchange", "transaction", bytes([0]) + number)

    # The web client: a list reply in chunks and gzip, deflate, plain; the remote-area page.
    fetch_query = envelope(demo, rand, 11, ids[0] if ids else 1, 1, b"..", wer=2)
    for name, switch, options in (("chunked-gzip", b"chunked=1&chunk=200&compress=gzip&on=trans&count=1", 0x20),
                                  ("deflate", b"compress=deflate&on=trans&count=1", 0x20),
                                  ("chunked", b"chunked=1&chunk=64&on=trans&count=1", 0x24),
                                  ("zlib-wrapped", b"compress=zlib&on=trans&count=1", 0x20),
                                  ("plain", b"clear=1", 0x2C)):
        server.switch(switch)
        reply = server.post11(b"/cgi-bin/REriv.dll?ECTrans", fetch_query)
        seed("web_client", name, bytes([options]) + reply)
    seed("web_client", "continue", bytes([0x18]) + b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"
         b"Set-Cookie: ASPSESSIONID=XYZ; path=/\r\nContent-Length: 5\r\n\r\nhello")
    form = (b"searchCriteria=searchCriteria&VTI-GROUP=0&selectedCtry=VN&VTI-GROUP=3&inputPostalCode=550000"
            b"&VTI-GROUP=2&inputCity=")
    area_path = b"/jsp/SearchServlet?fromFilter=true&DPEECTR=N&cntry_cd=VN&isoCountryCode=EN"
    server.switch(b"clear=1")
    seed("remote_area", "list", bytes([0]) + server.post11(area_path, form))
    server.switch(b"chunked=1&chunk=100&compress=gzip&on=area&count=1")
    seed("remote_area", "list-gzip", bytes([1]) + server.post11(area_path, form))
    none_form = form.replace(b"550000", b"100000")
    seed("remote_area", "not-remote", bytes([1]) + server.post11(area_path, none_form))
    page = body_of(server.post11(area_path, form))
    seed("html_text", "area-page", bytes([1]) + page[:8000])


def first_destination_and_kind(plain):
    kinds = plain[plain.index(b"\nEMB\n") + 5:]
    code = kinds.split(b"\n")[0].split(b"\t")[0]
    places = plain[plain.index(b"\nGPB\n") + 5:]
    destination = places.split(b"\n")[0].split(b"\t")[4]
    return destination, code


def shrink_base_data(plain):
    head = plain[:plain.index(b"\nGPB\n") + 5]
    places = plain[plain.index(b"\nGPB\n") + 5:plain.index(b"\nGPE\n")].split(b"\n")[:12]
    rest = plain[plain.index(b"\nGPE\n"):]
    served = rest[rest.index(b"\nEPB\n") + 5:rest.index(b"\nEPE\n")].split(b"\n")
    kept = []
    for i in range(0, len(served) - 1, 2):
        kept += [served[i], b"\t".join(served[i + 1].split(b"\t")[:6])]
    return head + b"\n".join(places) + b"\nGPE\nEPB\n" + b"\n".join(kept[:8]) + b"\nEPE\n"


# ------------------------------------------------------------ files and texts
def record_file(size, records):
    body = b"".join(r.ljust(size, b"\0")[:size] for r in records)
    last = max([struct.unpack_from("<i", r)[0] for r in records] or [0])
    return struct.pack("<ii", len(records), last).ljust(256, b"\0") + body


def field(text, size):
    return (gbk(text) if isinstance(text, str) else text).ljust(size, b"\0")[:size]


def write_file_seeds():
    # Record files: option byte (class, bit 3 lengthens to the claimed count), then the file.
    addresses = [struct.pack("<i", i) + field(code, 32) + field(name, 32) + field(company, 128) + field(addr, 128) +
                 field(phone, 64) + field("100020", 16) + field("中国", 64)
                 for i, code, name, company, addr, phone in (
                     (1, "bj01", "张三", "北京快运", "朝阳区建国路 88 号", "010-12345678"),
                     (2, "sh02", "李四", "Shanghai Trading", "浦东新区世纪大道 1 号", "021-87654321"),
                     (5, "bj03", "王五", "", "海淀区", "13800138000"))]
    seed("record_files", "addresses", bytes([0]) + record_file(980, addresses))
    shipment = bytearray(4000)
    struct.pack_into("<iBBBBiiiii", shipment, 0, 3, 1, 0, 1, 0, 1, 0, 0, 0, 1)
    struct.pack_into("<d", shipment, 32, 2.5)
    shipment[80:96] = field("标准快递", 16)
    shipment[160:224] = field("北京", 64)
    shipment[224:256] = field("CK40003XXXXX", 32)
    seed("record_files", "shipments", bytes([1]) + record_file(4000, [bytes(shipment)]))
    seed("record_files", "shipments-claimed", bytes([1 | 8]) + struct.pack("<ii", 3, 7) + b"\0" * 248 +
         struct.pack("<i", 2))
    goods = [struct.pack("<ii", i, owner) + field(name, 80) + struct.pack("<id", 2, 12.5)
             for i, owner, name in ((1, 3, "衬衫"), (2, 3, "shoes"), (3, 4, "书"))]
    seed("record_files", "goods", bytes([2]) + record_file(372, goods))
    pieces = [struct.pack("<iiiiiiBii", i, 3, 30, 20, 10, 1500, 0, 1, 0) for i in (1, 2)]
    seed("record_files", "pieces", bytes([3]) + record_file(465, pieces))
    checks = [struct.pack("<ii", i, 0) + field(number, 32) + field("PEK", 16) for i, number in
              ((1, "CK40003K1"), (2, "CK40004K1"))]
    seed("record_files", "checkpoints", bytes([4]) + record_file(936, checks))
    seed("record_files", "empty", bytes([0]) + b"")
    seed("record_files", "full-id", bytes([2]) + struct.pack("<ii", 0, 0x7FFFFFFF).ljust(256, b"\0"))

    # Goods dictionary: 8-byte header (here a text to look up), 276-byte entries.
    entries = [struct.pack("<i", i) + field(code, 16) + field(name, 128) + field(alias, 128)
               for i, code, name, alias in ((1, "A01", "衬衫", "shirt cotton"), (2, "A02", "裤子", "Trousers"),
                                            (3, "B10", "电子产品", "electronics"), (4, "b11", "书籍", "BOOKS"))]
    seed("goods_dictionary", "four", b"A0\0\0\0\0\0\0" + b"".join(entries))
    seed("goods_dictionary", "by-name", gbk("衬") + b"\0" * 6 + b"".join(entries[:2]))

    # Settings files: option byte (0 prgset.dat, 1 balanceset.ini, 2 orvik.ini, 3 last.dat), then the file.
    program = struct.pack("<i", 3) + "".join(
        text.ljust(n, "\0")[:n] for text, n in (("上海", 64), ("张三", 32), ("发件部", 32), ("021-1234", 64),
                                                ("200000", 16), ("Orvik 贸易", 128), ("浦东新区", 128),
                                                ("中国", 64), ("上海", 32), ("上海", 32), ("a@b.cn", 64),
                                                ("13800138000", 24))).encode("utf-16-le")
    seed("settings_files", "prgset", bytes([0]) + program)
    scale = struct.pack("<iBBBBBBBBii", 1, 3, 8, 18, 0, ord("="), 0, 0, 0, 0, 9600) + b"\0" * 64
    seed("settings_files", "balanceset", bytes([1]) + scale)
    seed("settings_files", "orvik-ini", bytes([2]) + b"# link\nserver_host = 127.0.0.1\nserver_port = 8080\n"
         b"site_id = halbo\nlogin_word = KrdVob\nbase_data_mask = 0x1D\n; area\n"
         b"remote_area_host = 127.0.0.1\nremote_area_port = 8081\n")
    seed("settings_files", "orvik-ini-printers", bytes([2]) + b"# site\r\nserver_host = 10.0.0.5\r\n"
         b"printer = Office-A4\r\nprinter_label = Old\r\n[section]\r\nprinter_label = Older\r\n"
         b"; printer_waybill = x\r\nprint_preview = 1")
    seed("settings_files", "last", bytes([3]) + gbk("demo"))
    seed("settings_files", "last-cut", bytes([3]) + b"a" * 30 + b"\xb1\xb1")

    # Field texts: option byte, minimum, UTF-16LE text.
    for name, option, text in (("chinese", 0x10, "  北京市朝阳区 "), ("accents", 0x0A, "Müller Straße"),
                               ("references", 0x19, "Ünïcödé 한국어 😀"), ("long", 0x18, "x" * 70)):
        seed("field_text", name, bytes([option, 1]) + text.encode("utf-16-le"))

    # Code pages and Base64: texts in every form.
    seed("codepage_base64", "gbk", gbk("北京 Beijing ￥100 ") + b"\x80")
    seed("codepage_base64", "utf8", "Ünïcödé 北京 😀".encode("utf-8"))
    seed("codepage_base64", "base64", b"5YyX5Lqs\r\nQmVpamluZw==")
    seed("codepage_base64", "broken", b"\x81\x27\xff\xc3\x28\xed\xa0\x80")

    # Escapes: quotes, frame bytes, a foreign-text marker, double-byte characters.
    seed("sql_escape", "quotes", gbk("O'Brien's \"shop\" 北京"))
    seed("sql_escape", "marker", b"\x07" + b"5YyX5Lqs")
    seed("sql_escape", "frames", b"a\x07b\x06c\r\nd\0e")

    # Code 128: option byte, bar height, [plan LF] text.
    seed("code128", "waybill", bytes([0, 60]) + b"CK40003K1")
    seed("code128", "digits", bytes([2, 40]) + b"AB1234567890")
    seed("code128", "plan", bytes([0x10, 50]) + b"B2C10\nAB1234567890")
    seed("code128", "turned", bytes([0x26, 30]) + b"abc-123")
    # QR: option byte, version, module size, text.
    seed("qr_symbol", "waybill", bytes([0x01, 0, 4]) + b"CK40003K1")
    seed("qr_symbol", "gbk", bytes([0x47, 0, 3]) + gbk("北京市朝阳区建国路 88 号 张三 13800138000"))
    seed("qr_symbol", "version7", bytes([0x23, 7, 2]) + b"0123456789" * 5 + b"HELLO WORLD")

    # HTML text: option byte, page.
    seed("html_text", "table", bytes([0]) + "<table><tr><td>Ha Noi&nbsp;</td><td class=x>Café &amp; bar</td>"
         "<TD>&#20013;&#22269;</TD><td><!-- c --><script>x</script>70000</td></tr></table>".encode("utf-8"))


def write_template_seeds():
    label = ("横向标签个数=2\r\n纵向标签个数=5\r\n横向每标签占有栏数=10\r\n纵向每标签占有行数=8\r\n"
             "标签横向间隔栏数=1\r\n标签纵向间隔行数=1\r\n内单条码宽=200\r\n内单条码宽2=300\r\n"
             "<收件人定义开始>[收件人]\r\n[收件地址]<收件人定义结束>\r\n"
             "<二维码定义开始>[运单号]|[目的地]|[备注]<二维码定义结束>\r\n"
             "<列表定义开始>\r\n收件人=C2\r\n\"发=件\"=B2\r\n#注释=A1\r\n内单条码位图=A3\r\n物品名称1=AB3\r\n"
             "分单序=a1\r\n<列表定义结束>\r\n<头定义开始>\r\nA1=标题\r\n<头定义结束>\r\n")
    seed("print_template", "label", gbk(label))
    waybill = ("文件√=C5\r\n文件=DOCUMENT\r\n全部转换大写=1\r\n物品名称首行=b12\r\n物品第二组右移列数=4\r\n"
               "<列表定义开始>\r\n收件电话=C5\r\n收件电话=D9\r\n\"坏=B2\r\n<列表定义结束>\r\n")
    seed("print_template", "waybill", gbk(waybill))
    invoice = ("!物品明细取自多件票重量信息定义!\r\n\r\n外文物品描述=A20\r\n运单号=B3\r\nconsignee 收件人姓名=c5\r\n"
               "总计金额=F30\r\n#寄件日期=B5\r\n")
    seed("print_template", "invoice", gbk(invoice))
    sep = b"\n##reply##\n"
    txt = gbk("<列表定义开始>\r\n收件人=B2\r\n<列表定义结束>\r\n")
    one = b"+0\n%d\n4\n" % (len(txt) - 1) + txt + b"BOOK"
    seed("template_download", "list", b"+3\n0" + gbk("默认形式发票") + b"\n1a\n2../x\n" + sep + one + sep + one +
         sep + b"+0\n9\n4\nTXT")
    seed("template_download", "redirect", b"127.0.0.1|8080" + sep + b"+1\n1b\n" + sep + one)
    seed("template_download", "failed", b"!-5")


def write_invoice_seeds():
    """Option byte, a shipment record (4,000 bytes), then goods (372) and piece
    (465) records in turn; only the bytes the invoice reads are set."""
    def shipment(number, goods, currency=b"USD"):
        r = bytearray(4000)
        struct.pack_into("<iii", r, 12, 3, 1250, 10000)   # quantity, unit price, declared value
        struct.pack_into("<i", r, 28, 2)                   # pieces
        r[224:224 + len(number)] = number                  # cnum
        r[2288:2288 + len(goods)] = goods                  # cgoods
        r[2624:2624 + len(currency)] = currency            # cmoney
        r[3264:3264 + 9] = b"Green Tea"                    # cgoodsa
        return bytes(r)

    def goods_line(name, quantity, price):
        r = bytearray(372)
        r[8:8 + len(name)] = name
        struct.pack_into("<id", r, 88, quantity, price)
        return bytes(r)

    def piece(name, quantity, price, grams, numbers=(b"", b"", b"")):
        r = bytearray(465)
        struct.pack_into("<iiii", r, 8, 40, 30, 20, grams)
        struct.pack_into("<ii", r, 25, quantity, price)
        r[33:33 + len(name)] = name
        for offset, text in zip((97, 129, 161), numbers):
            r[offset:offset + len(text)] = text
        return bytes(r)

    tea = gbk("茶叶(散装)")
    seed("invoice_values", "shipment_only", bytes([0]) + shipment(b"EC202612150001", tea))
    seed("invoice_values", "goods_lines", bytes([2]) + shipment(b"EC202612150002", tea) +
         goods_line(tea, 2, 8.5) + piece(b"x", 1, 100, 10) + goods_line(b"Green Tea(loose)", 5000, 10000.0))
    seed("invoice_values", "pieces", bytes([1]) + shipment(b"EC202612150003", tea) +
         goods_line(tea, 1, 30.0) + piece(tea, 2, 1500, 2500, (b"RF01", b"IN01", b"ZD01")) +
         goods_line(b"", 0, 0.0) + piece(b"D" * 100, 1, 100, 500))


def write_server_waybill_seeds():
    def field(tag, value):
        return b"\a<" + tag + b">" + value + b"</" + tag + b">\a"
    texts = [(b"NUM", b"EC202603050001"), (b"NO", b"ZD55667788"), (b"RNO", b"REF12345"), (b"CNO", b"BG7654321"),
             (b"ZEFKIND", b"E05"), (b"DATE", b"2026-03-05"), (b"RNAME", b"\x06" + b"6rmA66+8" * 10),
             (b"SNAME", gbk("王小明") * 12), (b"DES", gbk("纽约")), (b"RADDR", b"12 Main St\r\nNew York")]
    numbers = [(b"ITEMTYPE", b"1"), (b"ITEM", b"3"), (b"PAYWAY", b"2"), (b"WEIGHT", b"2.500"),
               (b"WEIGHTB", b"-1e308"), (b"AMOUNT", b"66.00"), (b"GPRICE", b"2147483648")]
    record = b"7\n" + b"".join(field(t, v) for t, v in texts + numbers)
    seed("server_waybill", "record", record + field(b"GOODSITEM_DETAIL", b"1\t2.00\t\tBOOK\n" * 50))
    seed("server_waybill", "nested", b"3\n\a<NUM>A\a<DES>B</NUM>\a\a<NO>" + gbk("汉") + b"\x81</DES>\a</NO>\a")
    seed("server_waybill", "refused", b"-15")
    seed("server_waybill", "none", b"0")
    seed("server_waybill", "no_pair", b"1\n" + field(b"NUM", b"X"))


def write_address_import_seeds():
    # The cell texts of an address workbook: rows at LF, cells at TAB, UTF-8.
    def sheet(option, rows):
        seed_rows = "\n".join("\t".join(cells) for cells in rows)
        return bytes([option]) + seed_rows.encode("utf-8")

    titles = ["编码", "姓名", "电话", "单位", "地址", "国家", "省州", "城市", "邮编", "电子邮箱", "短信电话", "备注"]
    rows = [titles,
            ["", "张三", "13800138000", "澜川", "北京市朝阳区", "中国", "北京", "北京", "100000", "a@b.cn", "138", "备注"],
            ["ZS", "赵顺", "2", "", "上海", "", "", "", "", "", "", ""],
            ["", "Anna", "13800138000", "", "Berlin", "", "", "", "", "", "", ""],
            ["", "", "", "", "", "", "", "", "", "", "", ""],
            ["kim", "김철수", "+82 2 1", "", "서울", "", "", "", "1234567890123456", "", "", ""]]
    seed("address_import", "all-titles", sheet(3, rows))
    seed("address_import", "book-first", sheet(4 | 1, rows))
    seed("address_import", "reordered", sheet(2, [["地址", "x", "电话", "姓名"], ["广州", "", "020", "王五"],
                                                   ["深圳", "", "0755", "王五"]] +
                                           [["", "", "", ""]] * 9 + [["杭州", "", "0571", "周七"]]))
    seed("address_import", "no-phone-title", sheet(0, [["姓名", "地址"], ["张三", "北京"]]))


def main():
    if os.path.isdir(CORPUS):
        shutil.rmtree(CORPUS)
    with tempfile.TemporaryDirectory() as work:
        server = Server(work)
        try:
            capture_server_seeds(server)
        finally:
            server.stop()
    write_file_seeds()
    write_template_seeds()
    write_invoice_seeds()
    write_server_waybill_seeds()
    write_address_import_seeds()
    for target in sorted(os.listdir(CORPUS)):
        files = os.listdir(os.path.join(CORPUS, target))
        size = sum(os.path.getsize(os.path.join(CORPUS, target, f)) for f in files)
        print("%-22s %2d files %7d bytes" % (target, len(files), size))


if __name__ == "__main__":
    main()
