"""The sample print templates in devserver/templates/: the generator writes exactly
what is committed; each definition text, read by the client's rules, agrees with its
workbook (read with xlrd); a --seed start stores exactly these pairs."""
import io
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

import xlrd
from xlrd import compdoc

DEVSERVER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = os.path.join(DEVSERVER, "templates")
SERVER = os.path.join(DEVSERVER, "server.py")

# file name -> (kind, paper size code of the page setup)
TEMPLATES = {
    "LBL_默认标签": (2, 70), "LBL_A4十签": (2, 9), "TAB_默认面单": (1, 11), "TAB_国际面单": (1, 9),
    "TAB_全字段面单": (1, 9), "IVC_默认形式发票": (0, 9), "IVC_多件形式发票": (0, 9),
}
LABELS = [n for n in TEMPLATES if n.startswith("LBL_")]
WAYBILLS = [n for n in TEMPLATES if n.startswith("TAB_")]
INVOICES = [n for n in TEMPLATES if n.startswith("IVC_")]

# The vocabulary the fills know.
PRINT_FIELDS = (
    "发件人 发件单位 发件地址 发件电话 发件城市 发件邮编 发件省州 发件国家 收件人 收件单位 收件地址 收件电话 收件城市 "
    "收件邮编 收件省州 收件国家 入重 业务日期 出发地 目的地 发件单位简称 备注1 备注2 备注3 备注4 备注5 物品描述 物品包装 "
    "托运备注 声明价值 投保价值 件数 到付运费 代收货款 客户帐号 物品名称数量 服务商 出重 标价 报关费 标价-报关费 收客户费 "
    "内部单号 转运单号 参考号 标签 收件地址1 收件地址2 收件地址3 发件地址1 发件地址2 发件地址3 快件类型 文件√ 包裹√ "
    "防水袋√ 记录ID 来自ID 报关单号 所属部门 发件邮箱 收件邮箱 收件短信 发送日期 留用串 发送批次号 物品描述外文 留用数 "
    "所属站点 检查点 操作员 基础运费 燃附费 提货费 送货费 保险费 包装费 杂费 结算指示 称重 月结√ 现付√ 到付√ 1件品名 "
    "1件转单号 1件参考号 1件称重 1件尺寸 2件品名 2件转单号 2件参考号 2件称重 2件尺寸 3件品名 3件转单号 3件参考号 3件称重 "
    "3件尺寸 目的地编码 目的地英文 发件短信 物品数量 物品单价 备用一 备用二 备用三 备用四 备用五").split()
DIRECT_NAMES = ("发件人姓名 收件人姓名 网络渠道 付款方式 内单号39码 转单号39码 物品别名 物品甲码 物品乙码 物品丙码 物品关税 "
                "物品税率 备注 分单序").split()
PICTURES = ("内单条码位图 内单条码位图2 内单条码位图3 内单条码位图4 转单条码位图 转单条码位图2 转单条码位图3 转单条码位图4 "
            "参考号条码位图 报关号条码位图 二维码位图").split()
LABEL_GOODS = re.compile(r"物品(名称|编码|数量|价格)[1-9]\d*$|物品明细备注$")
INVOICE_FIELDS = (
    "运单号 快件重量 快件尺寸 寄件日期 打印日期 收件人单位 收件人姓名 收件人地址 收件人电话 收件人邮编 收件人城市 收件人省州 "
    "收件人国家 寄件人单位 寄件人姓名 寄件人地址 寄件人电话 寄件人邮编 寄件人城市 寄件人省州 寄件人国家 物品描述 物品数量 "
    "物品单价 原产地 小计金额 总计金额 快件件数 标签 包装 托运备注 留用串 留用数 内单号 转单号 参考号 报关号 声明价 备用一 "
    "备用二 备用三 备用四 备用五 物品别名 物品甲码 物品乙码 物品丙码 物品关税 物品税率 件称重 件长宽高 件内单号 件转单号 "
    "件参考号 总计关税 总计称重").split()
INVOICE_PICTURES = {"内单条码位图", "转单条码位图", "参考条码位图", "报关条码位图"}
QR_MARKERS = ("运单号 目的地 网络渠道 类型 件数 重量 发件人 发件单位 发件地址 发件电话 发件邮编 发件国家 发件省州 发件城市 "
              "发件邮箱 短信电话 收件人 收件单位 收件地址 收件电话 收件邮编 收件国家 收件省州 收件城市 收件邮箱 收件短信 "
              "物品描述 物品数量 物品单价 物品包装 托运备注 声明价值 投保价值 计价货币 原产地 代收货款 代收货款返回 付款方式 "
              "目的地编码 目的地英文 标签 备注").split()
BLOCK_MARKERS = {"发件人定义": {"发件人", "单位", "地址", "电话", "邮编", "国家", "省州", "城市"},
                 "收件人定义": {"收件人", "单位", "地址", "电话", "邮编", "国家", "省州", "城市", "目的地"}}
GOODS_COLUMNS = ["物品%s首行" % k for k in ("名称", "别名", "甲码", "乙码", "丙码", "关税", "税率", "编码", "数量", "价格")]
TEXT_OPTIONS = ["文件", "包裹", "防水袋", "月结", "现付", "到付"]
CODE39 = "3 of 9 Barcode"
MEDIUM = 2                  # border line style of a frame's edge
INVOICE_GOODS = [21, 22, 23, 24, 25] + list(range(43, 54))


def gbk(text):
    return text.encode("gbk")


def read(name, ext):
    with open(os.path.join(SAMPLES, name + ext), "rb") as f:
        return f.read()


# ---------------------------------------------------------------------------
# The definition text, read by the client's rules

def cell(ref, upper_only=True):
    """(row, column) from 1 of a cell reference, or None when it is not one."""
    m = re.fullmatch(rb"([A-Z]{1,2})(\d+)" if upper_only else rb"([A-Za-z]{1,2})(\d+)", ref)
    if not m:
        return None
    letters = m.group(1).upper()
    col = letters[0] - 64 if len(letters) == 1 else (letters[0] - 64) * 26 + letters[1] - 64
    row = int(m.group(2))
    return (row, col) if row >= 1 and col >= 1 else None


def between(data, start, end):
    a = data.find(start)
    b = data.find(end, a + len(start)) if a >= 0 else -1
    return data[a + len(start):b] if a >= 0 and b >= 0 else None


def list_definitions(data):
    """(name, (row, column)) of the list section, in order."""
    body = between(data, gbk("<列表定义开始>"), gbk("<列表定义结束>")) or b""
    out = []
    for line in re.split(rb"\r?\n", body):
        if not line or line.startswith(b"#") or b"=" not in line:
            continue
        if line.startswith(b'"'):
            close = line.index(b'"', 1)
            assert line[close + 1:close + 2] == b"=", line
            name, ref = line[1:close], line[close + 2:]
        else:
            name, ref = line.split(b"=", 1)
            name = name.rstrip(b" \t")
        out.append((name.decode("gbk"), cell(ref.rstrip(b"\r"))))
    return out


def option_line(data, key):
    """The line an option key finds: the first that begins with the key's bytes."""
    k = gbk(key)
    for line in data.split(b"\r\n"):
        if line.startswith(k):
            return line
    return None


def int_option(data, key):
    line = option_line(data, key)
    if line is None or b"=" not in line:
        return -1
    m = re.match(rb"\d+", line.split(b"=", 1)[1])
    return int(m.group(0)) if m else 0


def text_option(data, key):
    line = option_line(data, key)
    k = gbk(key)
    # The "=" may stand up to two bytes after the key (文件√= would count).
    if line is None or b"=" not in line[len(k):len(k) + 3]:
        return ""
    return line.split(b"=", 1)[1].decode("gbk").strip()


def named_section(data, key):
    body = between(data, gbk("<%s开始>" % key), gbk("<%s结束>" % key))
    return None if body is None else body.decode("gbk").replace("\r", "").strip()


def invoice_cells(data):
    """{invoice field number: (row, column)} of the invoice lines."""
    names = [gbk(n) for n in INVOICE_FIELDS]
    out = {}
    for line in data.split(b"\n"):
        line = line.lstrip(b"\r\n ").rstrip(b"\r")
        if not 7 < len(line) < 254 or line[:1] in (b"#", b"!"):
            continue
        up = bytes(c - 32 if 97 <= c <= 122 else c for c in line)
        m = re.search(rb"=([A-Z])(\d+)", up)
        if not m or int(m.group(2)) < 1:
            continue
        place = (int(m.group(2)), m.group(1)[0] - 64)
        if gbk("物品描述") in up:
            out.setdefault(21, place)
        else:
            for i, n in enumerate(names):
                if up.startswith(n):
                    out.setdefault(i, place)
                    break
    return out


def description_language(data):
    for start, language in (("\r\n物品描述", 2), ("\r\n中文物品描述", 0), ("\r\n外文物品描述", 1)):
        if gbk(start) in data:
            return language
    return 1


def goods_cells(data):
    """The cells a waybill fill writes goods lines to: (row, column) of every line and column."""
    n = int_option(data, "物品明细打印最大条数")
    columns = {k: cell(line.split(b"=", 1)[1], upper_only=False) for k in GOODS_COLUMNS
               for line in [option_line(data, k)] if line is not None}
    if n < 1 or not columns:
        return []
    shift = int_option(data, "物品第二组右移列数") if n % 2 == 0 else -1
    first = max(r for r, _ in columns.values())
    out = []
    for k in range(n):
        row, move = first + k, 0
        if shift >= 1 and k >= n // 2:
            row, move = first + k - n // 2, shift
        out += [(row, col + move) for _, col in columns.values()]
    return out


def label_slots(data):
    """The (row, column) offsets of every label on the sheet."""
    across = 2 if int_option(data, "横向标签个数") == 2 else 1
    down = int_option(data, "纵向标签个数")
    down = down if 2 <= down <= 100 else 1
    cols = max(int_option(data, "横向每标签占有栏数"), 1)
    rows = max(int_option(data, "纵向每标签占有行数"), 1)
    col_gap = max(int_option(data, "标签横向间隔栏数"), 0)
    row_gap = max(int_option(data, "标签纵向间隔行数"), 0)
    return [((s // across) * (row_gap + rows), (s % across) * (col_gap + cols)) for s in range(across * down)], \
        (rows, cols)


# ---------------------------------------------------------------------------
# The workbook

class Book:
    def __init__(self, name):
        self.raw = read(name, ".xls")
        self.book = xlrd.open_workbook(file_contents=self.raw, formatting_info=True)
        self.sheet = self.book.sheet_by_index(0)

    def inside(self, row, col):
        return row <= self.sheet.nrows and col <= self.sheet.ncols

    def text(self, row, col):
        return self.sheet.cell_value(row - 1, col - 1) if self.inside(row, col) else ""

    def xf(self, row, col):
        return self.book.xf_list[self.sheet.cell_xf_index(row - 1, col - 1)]

    def font(self, row, col):
        return self.book.font_list[self.xf(row, col).font_index].name

    def borders(self, row, col):
        b = self.xf(row, col).border
        return b.top_line_style, b.bottom_line_style, b.left_line_style, b.right_line_style

    def merged_from(self, row, col):
        """The merged range (row1, col1, row2, col2) that starts at the cell, or None."""
        for r1, r2, c1, c2 in self.sheet.merged_cells:
            if (r1 + 1, c1 + 1) == (row, col):
                return r1 + 1, c1 + 1, r2, c2
        return None

    def all_text(self):
        s = self.sheet
        return [s.cell_value(r, c) for r in range(s.nrows) for c in range(s.ncols) if s.cell_value(r, c)]

    def sheet_records(self):
        """{record id: [data, ...]} of the first worksheet's substream (xlrd keeps no page setup)."""
        stream = compdoc.CompDoc(self.raw, logfile=io.StringIO()).get_named_stream("Workbook")
        pos, begun, records = 0, 0, {}
        while pos + 4 <= len(stream):
            rid, size = struct.unpack_from("<HH", stream, pos)
            data = stream[pos + 4:pos + 4 + size]
            pos += 4 + size
            if rid == 0x0809:           # BOF: the globals', then the first sheet's
                begun += 1
            elif begun == 2:
                if rid == 0x000A:       # EOF of the sheet
                    break
                records.setdefault(rid, []).append(data)
        return records


# ---------------------------------------------------------------------------

class Generator(unittest.TestCase):
    def test_writes_the_committed_files_whatever_the_hash_seed(self):
        committed = sorted(f for f in os.listdir(SAMPLES) if f.endswith((".txt", ".xls")))
        self.assertEqual(committed, sorted(n + e for n in TEMPLATES for e in (".txt", ".xls")))
        for seed in ("1", "2"):
            out = tempfile.mkdtemp(prefix="templates-")
            self.addCleanup(shutil.rmtree, out, True)
            subprocess.run([sys.executable, os.path.join(SAMPLES, "make_templates.py"), out], check=True,
                           capture_output=True, env=dict(os.environ, PYTHONHASHSEED=seed), timeout=120)
            self.assertEqual(sorted(os.listdir(out)), committed)
            for f in committed:
                with self.subTest(seed=seed, file=f), open(os.path.join(out, f), "rb") as written:
                    self.assertTrue(written.read() == read(*os.path.splitext(f)), "%s differs from the committed file"
                                    % f)


class Definitions(unittest.TestCase):
    def test_gbk_text_with_crlf_lines(self):
        for name in TEMPLATES:
            with self.subTest(name):
                data = read(name, ".txt")
                data.decode("gbk")
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))

    def test_every_option_line_is_the_one_its_key_finds(self):
        # A key matches any line that begins with it, so an earlier line with a longer
        # name would shadow an option (内单条码宽2 before 内单条码宽, 文件√ before 文件).
        for name in TEMPLATES:
            data = read(name, ".txt")
            lists = between(data, gbk("<列表定义开始>"), gbk("<列表定义结束>"))
            free = data.replace(lists, b"")
            for key in ("<发件人定义开始>", "<收件人定义开始>", "<二维码定义开始>"):
                body = between(free, gbk(key), gbk(key.replace("开始", "结束")))
                if body is not None:
                    free = free.replace(body, b"")
            for line in free.split(b"\r\n"):
                if b"=" in line and not line.startswith((b"#", b"!")):
                    key = line.split(b"=", 1)[0].decode("gbk")
                    with self.subTest(name=name, key=key):
                        self.assertEqual(option_line(data, key), line)
            if name.startswith("TAB_"):
                for key in TEXT_OPTIONS:
                    with self.subTest(name=name, text_option=key):
                        self.assertTrue(text_option(data, key) == "" or option_line(data, key).startswith(
                            gbk(key + "=")), option_line(data, key))

    def test_options_of_each_template(self):
        cases = [
            ("LBL_A4十签", dict(横向标签个数=2, 纵向标签个数=5, 横向每标签占有栏数=10, 纵向每标签占有行数=8,
                                 标签横向间隔栏数=1, 标签纵向间隔行数=1)),
            ("TAB_默认面单", dict(物品明细打印最大条数=6, 物品第二组右移列数=4)),
            ("TAB_国际面单", dict(全部转换大写=1, 文件="DOCUMENT", 包裹="PARCEL", 防水袋="PAK", 月结="ACCOUNT", 现付="CASH",
                                  到付="COLLECT")),
        ]
        for name, options in cases:
            data = read(name, ".txt")
            for key, value in options.items():
                with self.subTest(name=name, key=key):
                    got = text_option(data, key) if isinstance(value, str) else int_option(data, key)
                    self.assertEqual(got, value)
        for name in ("TAB_默认面单", "TAB_全字段面单"):     # these print the application's names
            for key in TEXT_OPTIONS:
                self.assertEqual(text_option(read(name, ".txt"), key), "", (name, key))

    def test_names_are_the_fills_vocabulary(self):
        for name in LABELS + WAYBILLS:
            data = read(name, ".txt")
            placed = list_definitions(data)
            self.assertGreater(len(placed), 10, name)
            for field, where in placed:
                with self.subTest(name=name, field=field):
                    self.assertIsNotNone(where)
                    known = field in PRINT_FIELDS or field in DIRECT_NAMES or field in PICTURES or (
                        name.startswith("LBL_") and LABEL_GOODS.match(field))
                    self.assertTrue(known, "not a name the fill knows")
        everything = {field for field, _ in list_definitions(read("TAB_全字段面单", ".txt"))}
        self.assertEqual(set(PRINT_FIELDS + DIRECT_NAMES + PICTURES) - everything, set())
        label = {field for field, _ in list_definitions(read("LBL_默认标签", ".txt"))}
        self.assertLessEqual({"分单序", "内单条码位图", "二维码位图", "物品名称1", "物品名称3", "物品数量1"}, label)
        for name in INVOICES:
            data = read(name, ".txt")
            self.assertLessEqual({field for field, _ in list_definitions(data)}, INVOICE_PICTURES, name)

    def test_sections_use_known_markers(self):
        for name in LABELS + WAYBILLS:
            data = read(name, ".txt")
            qr = named_section(data, "二维码定义")
            if qr is not None:
                with self.subTest(name=name, section="二维码定义"):
                    self.assertLessEqual(set(re.findall(r"\[([^\]]*)\]", qr)), set(QR_MARKERS))
            for key, markers in BLOCK_MARKERS.items():
                block = named_section(data, key)
                if block is not None:
                    with self.subTest(name=name, section=key):
                        self.assertLessEqual(set(re.findall(r"\[([^\]]*)\]", block)), markers)
                        self.assertGreaterEqual(len(block), 6)     # labels print shorter blocks as the name
        label = read("LBL_默认标签", ".txt")
        self.assertGreaterEqual(len(set(re.findall(r"\[([^\]]*)\]", named_section(label, "二维码定义")))), 5)
        self.assertIsNotNone(named_section(label, "收件人定义"))
        self.assertEqual(set(re.findall(r"\[([^\]]*)\]", named_section(read("TAB_全字段面单", ".txt"), "二维码定义"))),
                         set(QR_MARKERS))

    def test_invoice_lines(self):
        for name, language, pieces, fields in (("IVC_默认形式发票", 1, False, 30), ("IVC_多件形式发票", 0, True, 56)):
            with self.subTest(name):
                data = read(name, ".txt")
                cells = invoice_cells(data)
                self.assertGreaterEqual(len(cells), fields)
                self.assertIn(21, cells)        # the goods table hangs on the description
                self.assertEqual(description_language(data), language)
                self.assertEqual(gbk("!物品明细取自多件票重量信息定义!") in data, pieces)
        for name in LABELS + WAYBILLS:
            self.assertNotIn(gbk("!物品明细取自多件票重量信息定义!"), read(name, ".txt"))


class Workbooks(unittest.TestCase):
    def named_cells(self, name):
        """(what, (row, column)) of every cell the definition text names."""
        data = read(name, ".txt")
        out = list_definitions(data)
        if name.startswith("IVC_"):
            cells = invoice_cells(data)
            out += [(INVOICE_FIELDS[i], where) for i, where in sorted(cells.items())]
            first = cells[21][0]
            out += [("goods line", (first + k, col)) for k in range(1, 6) for i, (_, col) in sorted(cells.items())
                    if i in INVOICE_GOODS]
        if name.startswith("TAB_"):
            out += [("goods line", where) for where in goods_cells(data)]
        return out

    def test_every_named_cell_is_a_bordered_cell_of_the_sheet(self):
        for name in TEMPLATES:
            book = Book(name)
            offsets = label_slots(read(name, ".txt"))[0] if name.startswith("LBL_") else [(0, 0)]
            for what, (row, col) in self.named_cells(name):
                for dr, dc in offsets:
                    with self.subTest(name=name, cell=what, slot=(dr, dc)):
                        self.assertTrue(book.inside(row + dr, col + dc), "outside the used area")
                        self.assertTrue(all(book.borders(row + dr, col + dc)), "without its frame")
                        if name.startswith("IVC_") and what in INVOICE_FIELDS:
                            self.assertNotEqual(book.text(row, col).strip(), "", "an invoice cell holds its caption")
                        else:
                            self.assertEqual(book.text(row + dr, col + dc), "", "a value cell is empty")

    def test_barcodes_have_their_font_and_pictures_their_room(self):
        for name in TEMPLATES:
            book = Book(name)
            for what, (row, col) in self.named_cells(name):
                with self.subTest(name=name, cell=what):
                    if what.endswith("39码"):
                        self.assertEqual(book.font(row, col), CODE39)
                        self.assertIsNotNone(book.merged_from(row, col))
                    else:
                        self.assertNotEqual(book.font(row, col), CODE39)
                    if what in PICTURES or what in INVOICE_PICTURES:
                        self.assertIsNotNone(book.merged_from(row, col))
        for name in ("LBL_默认标签", "TAB_默认面单", "TAB_全字段面单"):
            self.assertIn("内单号39码", [what for what, _ in self.named_cells(name)])

    def test_captions(self):
        cases = {
            "LBL_默认标签": ["快件标签", "件序", "运单号", "目的地", "收件人", "寄件人", "物品名称", "数量", "签收"],
            "LBL_A4十签": ["快件标签", "运单号", "收件人", "电话", "地址", "寄件人"],
            "TAB_默认面单": ["快件运单", "寄件人", "收件人", "文件", "包裹", "防水袋", "月结", "现付", "到付", "物品名称"],
            "TAB_国际面单": ["INTERNATIONAL WAYBILL", "FROM (SHIPPER)", "TO (CONSIGNEE)", "Waybill No.", "Address"],
            "TAB_全字段面单": ["全字段面单"],
            "IVC_默认形式发票": ["形式发票", "PROFORMA INVOICE", "寄件人", "收件人", "合计"],
            "IVC_多件形式发票": ["形式发票", "按件明细", "长宽高", "合计"],
        }
        for name, captions in cases.items():
            text = "\n".join(Book(name).all_text())
            for caption in captions:
                with self.subTest(name=name, caption=caption):
                    self.assertIn(caption, text)
        # Every name of the full waybill is shown beside its cell.
        book = Book("TAB_全字段面单")
        for what, (row, col) in list_definitions(read("TAB_全字段面单", ".txt")):
            with self.subTest(field=what):
                self.assertEqual(book.text(row, col - 1), what)

    def test_ten_labels_each_in_its_own_frame(self):
        data = read("LBL_A4十签", ".txt")
        offsets, (rows, cols) = label_slots(data)
        self.assertEqual(len(offsets), 10)
        book = Book("LBL_A4十签")
        first_merges = {m for m in book.sheet.merged_cells if m[1] <= rows and m[3] <= cols}
        for dr, dc in offsets:
            with self.subTest(slot=(dr, dc)):
                for r in range(1, rows + 1):
                    for c in range(1, cols + 1):
                        top, bottom, left, right = book.borders(r + dr, c + dc)
                        edges = [(r == 1, top), (r == rows, bottom), (c == 1, left), (c == cols, right)]
                        self.assertTrue(all(style == MEDIUM for edge, style in edges if edge), (r, c))
                        self.assertEqual(book.text(r + dr, c + dc), book.text(r, c))
                moved = {(r1 + dr, r2 + dr, c1 + dc, c2 + dc) for r1, r2, c1, c2 in first_merges}
                self.assertLessEqual(moved, set(book.sheet.merged_cells))
        # Gaps between the labels stay free.
        self.assertEqual(book.borders(rows + 1, 1), (0, 0, 0, 0))
        self.assertEqual(book.borders(1, cols + 1), (0, 0, 0, 0))

    def test_page_setup_prints_one_page(self):
        for name, (kind, paper) in TEMPLATES.items():
            with self.subTest(name):
                records = Book(name).sheet_records()
                size, scale, start, fit_width, fit_height, options = struct.unpack_from("<6H", records[0x00A1][0])
                self.assertEqual((size, fit_width, fit_height), (paper, 1, 1))
                self.assertTrue(struct.unpack("<H", records[0x0081][0])[0] & 0x0100, "fit to page")
                for rid in (0x0026, 0x0027, 0x0028, 0x0029):      # margins, inches
                    self.assertLess(struct.unpack("<d", records[rid][0])[0], 0.5)
                for rid in (0x0014, 0x0015):                      # no page number or file name printed
                    self.assertEqual(struct.unpack_from("<H", records[rid][0])[0] if records[rid][0] else 0, 0)


class Seed(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="devserver-templates-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.db = os.path.join(self.tmp, "db.sqlite")

    def seed_start(self):
        p = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--db", self.db, "--seed", "--log",
                              os.path.join(self.tmp, "log")], stdout=subprocess.PIPE, text=True)
        try:
            self.assertTrue(p.stdout.readline().startswith("listening on "))
        finally:
            p.terminate()
            p.wait(timeout=30)
            p.stdout.close()

    def stored(self):
        con = sqlite3.connect(self.db)
        try:
            return {name: (kind, bytes(txt), bytes(xls)) for kind, name, txt, xls in
                    con.execute("SELECT kind, name, txt, xls FROM print_model WHERE site='halbo'")}
        finally:
            con.close()

    def assert_stores_the_samples(self):
        stored = self.stored()
        self.assertEqual(sorted(stored), sorted(name[4:] for name in TEMPLATES))
        for name, (kind, _) in TEMPLATES.items():
            with self.subTest(name):
                got_kind, txt, xls = stored[name[4:]]
                self.assertEqual(got_kind, kind)
                self.assertTrue(txt == read(name, ".txt"), "the definition text differs from the file")
                self.assertTrue(xls == read(name, ".xls"), "the workbook differs from the file")

    def test_every_seed_start_stores_exactly_the_samples(self):
        self.seed_start()
        self.assert_stores_the_samples()
        # A database of an older seed: a sample changed since, and a sample now retired.
        con = sqlite3.connect(self.db)
        con.execute("UPDATE print_model SET txt=? WHERE name=?", (b"# old\r\n", "默认标签"))
        con.execute("INSERT INTO print_model (site, kind, name, txt, xls) VALUES ('halbo', 1, '标准面单', ?, ?)",
                    (b"# old\r\n", b"x"))
        con.commit()
        con.close()
        self.seed_start()
        self.assert_stores_the_samples()


if __name__ == "__main__":
    unittest.main()
