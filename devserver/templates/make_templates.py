#!/usr/bin/env python3
"""Writes the sample print templates of the stand-in server: seven pairs of a
definition text (GBK, CR LF) and a workbook (.xls, made with python3-xlwt).

    python3 devserver/templates/make_templates.py [FOLDER]

FOLDER defaults to this script's own folder, where the output is committed; run
it again after a change here (the devserver tests compare the committed files
with what it writes, byte for byte).

Each workbook is one framed form on one printed page. Label and waybill cells
that receive a value are empty; invoice cells hold their caption, to which the
client appends the value. Every cell named by a definition text is written (at
least as a bordered blank), so that it lies inside the sheet's used area.
"""
import io
import os
import re
import sys

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

PAPER = {"A4": 9, "A5": 11, "A6": 70}      # paper size codes of the page setup
CN_FONT = "宋体"
EN_FONT = "Arial"
CODE39_FONT = "3 of 9 Barcode"              # the barcode font the client installs at start
GREY = 22                                   # palette index of the caption shading (25 % grey)

# Checked cells carry names that begin with a text option key of the waybill fill
# ("文件", "月结", ...). An option key is found at the start of any line, so such
# a list line would be read as that option; a quoted name does not begin the line
# with the key.
QUOTED = ("文件√", "包裹√", "防水袋√", "月结√", "现付√", "到付√")


# ---------------------------------------------------------------------------
# Cell references

def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def column_letters(n):
    return chr(64 + n) if n <= 26 else chr(64 + (n - 1) // 26) + chr(65 + (n - 1) % 26)


def rect(ref):
    """(row1, col1, row2, col2), 1-based, of "B3" or "B3:D5"."""
    parts = []
    for part in ref.split(":"):
        m = re.fullmatch(r"([A-Z]{1,2})(\d+)", part)
        if not m:
            raise ValueError("bad cell reference %r" % ref)
        parts.append((int(m.group(2)), column_number(m.group(1))))
    (r1, c1), (r2, c2) = parts[0], parts[-1]
    assert r1 <= r2 and c1 <= c2, ref
    return r1, c1, r2, c2


def ref_of(row, col):
    return "%s%d" % (column_letters(col), row)


# ---------------------------------------------------------------------------
# A form: cells, merges and frames of one sheet, and the names it places

# kind: (font height in points, bold, horizontal alignment, shaded, wrap)
KINDS = {
    "title":   (14, True, xlwt.Alignment.HORZ_CENTER, False, False),
    "head":    (10, True, xlwt.Alignment.HORZ_CENTER, True, False),
    "caption": (9, False, xlwt.Alignment.HORZ_CENTER, True, True),
    "value":   (10, False, xlwt.Alignment.HORZ_LEFT, False, True),
    "big":     (12, True, xlwt.Alignment.HORZ_LEFT, False, False),
    "lead":    (10, True, xlwt.Alignment.HORZ_LEFT, False, False),
    "check":   (12, True, xlwt.Alignment.HORZ_CENTER, False, False),
    "number":  (10, False, xlwt.Alignment.HORZ_RIGHT, False, False),
    "anchor":  (10, False, xlwt.Alignment.HORZ_LEFT, False, False),
    "invoice": (9, False, xlwt.Alignment.HORZ_LEFT, False, True),
    "note":    (8, False, xlwt.Alignment.HORZ_LEFT, False, True),
}


class Form:
    def __init__(self, sheet, paper, widths, landscape=False, font=CN_FONT, margins=(0.25, 0.25, 0.3, 0.3),
                 row_height=16):
        self.sheet, self.paper, self.landscape, self.font, self.margins = sheet, paper, landscape, font, margins
        self.widths = widths            # characters per column, from column A
        self.row_height = row_height    # points, of the rows not given their own height
        self.heights = {}               # row -> points
        self.items = []                 # (rect, text, kind, font size or None)
        self.owner = {}                 # (row, col) -> index of the item covering it
        self.frames = []                # framed rectangles
        self.placed = []                # (name, first cell) in the order of the list section
        self.invoice = []               # (name, first cell) of the invoice lines

    def height(self, rows, points):
        for r in ([rows] if isinstance(rows, int) else rows):
            self.heights[r] = points

    def frame(self, ref):
        self.frames.append(rect(ref))

    def put(self, ref, text="", kind="value", size=None):
        r1, c1, r2, c2 = rect(ref) if isinstance(ref, str) else ref
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                if (r, c) in self.owner:
                    raise ValueError("%s: cell %s used twice" % (self.sheet, ref_of(r, c)))
                self.owner[(r, c)] = len(self.items)
        self.items.append(((r1, c1, r2, c2), text, kind, size))
        return r1, c1

    def caption(self, ref, text, kind="caption"):
        self.put(ref, text, kind)

    def field(self, ref, name, kind="value", size=None):
        """A list definition: the fill writes the value of `name` at the cell."""
        r, c = self.put(ref, "", kind, size)
        self.placed.append((name, ref_of(r, c)))

    def code39(self, ref, name, size=28):
        self.field(ref, name, "code39", size)

    def invoice_field(self, ref, name, caption, kind="invoice"):
        """An invoice line: the cell keeps its caption, the value is appended."""
        r, c = self.put(ref, caption, kind)
        self.invoice.append((name, ref_of(r, c)))

    # -- the workbook
    def _borders(self, r1, c1, r2, c2):
        """Medium on the edges of a frame, thin inside it, none outside."""
        for f1r, f1c, f2r, f2c in self.frames:
            if f1r <= r1 and r2 <= f2r and f1c <= c1 and c2 <= f2c:
                m, t = xlwt.Borders.MEDIUM, xlwt.Borders.THIN
                return (m if r1 == f1r else t, m if r2 == f2r else t, m if c1 == f1c else t, m if c2 == f2c else t)
        return (0, 0, 0, 0)

    def _style(self, cache, kind, size, borders):
        key = (kind, size, borders)
        if key not in cache:
            st = xlwt.XFStyle()
            font = xlwt.Font()
            if kind == "code39":
                font.name, height, bold, horz, shade, wrap = CODE39_FONT, size, False, xlwt.Alignment.HORZ_CENTER, \
                    False, False
                font.charset = xlwt.Font.CHARSET_ANSI_LATIN
            else:
                height, bold, horz, shade, wrap = KINDS[kind]
                height = size or height
                font.name = self.font
                font.charset = xlwt.Font.CHARSET_ANSI_CHINESE_GBK if self.font == CN_FONT else \
                    xlwt.Font.CHARSET_ANSI_LATIN
            font.height, font.bold = int(height * 20), bold
            st.font = font
            al = xlwt.Alignment()
            al.horz, al.vert, al.wrap = horz, xlwt.Alignment.VERT_CENTER, 1 if wrap else 0
            st.alignment = al
            b = xlwt.Borders()
            b.top, b.bottom, b.left, b.right = borders
            st.borders = b
            if shade:
                p = xlwt.Pattern()
                p.pattern, p.pattern_fore_colour = xlwt.Pattern.SOLID_PATTERN, GREY
                st.pattern = p
            cache[key] = st
        return cache[key]

    def workbook(self):
        book = xlwt.Workbook(encoding="utf-8", style_compression=2)
        book.owner = "Orvik"
        ws = book.add_sheet(self.sheet)
        cache = {}
        for (r1, c1, r2, c2), text, kind, size in self.items:
            style = self._style(cache, kind, size, self._borders(r1, c1, r2, c2))
            if (r1, c1) == (r2, c2):
                ws.write(r1 - 1, c1 - 1, text, style)
            else:
                ws.write_merge(r1 - 1, r2 - 1, c1 - 1, c2 - 1, text, style)
        # The rest of every frame: bordered blanks, so that the grid prints whole.
        for f1r, f1c, f2r, f2c in self.frames:
            for r in range(f1r, f2r + 1):
                for c in range(f1c, f2c + 1):
                    if (r, c) not in self.owner:
                        ws.write(r - 1, c - 1, "", self._style(cache, "value", None, self._borders(r, c, r, c)))
        for i, chars in enumerate(self.widths):
            ws.col(i).width = int(round(chars * 256))
        last_row = max([r for r, _ in self.owner] + [f[2] for f in self.frames])
        for r in range(1, last_row + 1):
            ws.row(r - 1).height_mismatch = True
            ws.row(r - 1).height = int(self.heights.get(r, self.row_height) * 20)
        ws.paper_size_code = PAPER[self.paper]
        ws.portrait = 0 if self.landscape else 1
        ws.left_margin, ws.right_margin, ws.top_margin, ws.bottom_margin = self.margins
        ws.header_margin = ws.footer_margin = 0.1
        ws.header_str = ws.footer_str = b""     # no page number or file name on the form
        ws.print_centered_horz = 1
        ws.fit_num_pages = 1
        ws.fit_width_to_pages = ws.fit_height_to_pages = 1
        ws.print_grid = 0
        out = io.BytesIO()
        book.save(out)
        return out.getvalue()


# ---------------------------------------------------------------------------
# Definition texts

def list_section(form, quoted=()):
    lines = ["<列表定义开始>"]
    for name, ref in form.placed:
        lines.append(('"%s"=%s' if name in quoted else "%s=%s") % (name, ref))
    return lines + ["<列表定义结束>"]


def section(key, lines):
    return ["<%s开始>" % key] + list(lines) + ["<%s结束>" % key]


def definition(lines):
    text = "\r\n".join(lines) + "\r\n"
    return text.encode("gbk")            # strict: a character GBK lacks is a mistake here


def barcode_keys(picture, direction, width, pixel_width, pixel_height):
    """The keys of one barcode picture, e.g. 内单条码 + 方向, 宽, 像素宽, 像素高."""
    keys = ["%s方向=%d" % (picture, direction), "%s宽=%d" % (picture, width)]
    if pixel_width is not None:
        keys.append("%s像素宽=%d" % (picture, pixel_width))
    return keys + ["%s像素高=%d" % (picture, pixel_height)]


def numbered_keys(picture, n, direction, width, pixel_height):
    return ["%s方向%d=%d" % (picture, n, direction), "%s宽%d=%d" % (picture, n, width),
            "%s像素高%d=%d" % (picture, n, pixel_height)]


# ---------------------------------------------------------------------------
# The seven templates

COMPANY = "澜川速运"


def label_a6():
    f = Form("标签", "A6", [8.5, 9, 8, 8, 8, 8], margins=(0.15, 0.15, 0.15, 0.15))
    f.frame("A1:F21")
    f.caption("A1:D1", COMPANY + "  快件标签", "title")
    f.caption("E1", "件序")
    f.field("F1", "分单序", "check")
    f.height(1, 20)
    f.field("A2:F2", "内单条码位图", "anchor")
    f.height(2, 46)
    f.caption("A3", "运单号")
    f.field("B3:D3", "内部单号", "big")
    f.caption("E3", "目的地")
    f.field("F3", "目的地", "big")
    f.code39("A4:F4", "内单号39码", 18)
    f.height(4, 28)
    f.caption("A5:A7", "收件人")
    f.field("B5:F7", "收件人")
    f.height([5, 6, 7], 19)  # four lines of the recipient block, a long address wrapped
    f.caption("A8", "寄件人")
    f.field("B8:C8", "发件人姓名")
    f.caption("D8", "电话")
    f.field("E8:F8", "发件电话")
    f.caption("A9", "寄件单位")
    f.field("B9:F9", "发件单位")
    f.caption("A10", "寄件地址")
    f.field("B10:F10", "发件地址")
    f.height(10, 22)
    f.caption("A11:B11", "物品名称")
    f.caption("C11", "编码")
    f.caption("D11", "数量")
    f.caption("E11:F11", "价格")
    for k in (1, 2, 3):
        r = 11 + k
        f.field("A%d:B%d" % (r, r), "物品名称%d" % k)
        f.field("C%d" % r, "物品编码%d" % k)
        f.field("D%d" % r, "物品数量%d" % k, "number")
        f.field("E%d:F%d" % (r, r), "物品价格%d" % k, "number")
    f.caption("A15", "明细备注")
    f.field("B15:F15", "物品明细备注")
    f.caption("A16", "件数")
    f.field("B16", "件数", "number")
    f.caption("C16", "重量")
    f.field("D16", "入重", "number")
    f.caption("E16", "类型")
    f.field("F16", "文件√")
    f.caption("A17", "付款")
    f.field("B17", "月结√")
    f.caption("C17", "代收")
    f.field("D17", "代收货款", "number")
    f.caption("E17", "日期")
    f.field("F17", "业务日期")
    f.field("A18:B21", "二维码位图", "anchor")
    f.height([18, 19, 20, 21], 19)
    f.caption("C18", "网络")
    f.field("D18:F18", "网络渠道")
    f.caption("C19", "参考号")
    f.field("D19:F19", "参考号")
    f.caption("C20", "备注")
    f.field("D20:F20", "备注")
    f.caption("C21", "签收")
    f.put("D21:F21")
    lines = ["# 默认标签: A6 (105mm x 148mm) 单张快件标签, 多件票每件一张 (分单序)",
             "# 收件人一格印收件人定义; 条码和二维码图片插在锚点格的左上角",
             "物品明细打印最大条数=3",
             "物品名称语言选择=1",
             "换行转空格=1",
             "条码不要字符=0"]
    lines += barcode_keys("内单条码", 0, 230, 300, 40)  # 40 + the text row, printed 37.5 pt: inside row 2
    lines += ["二维码宽=76"]
    lines += section("收件人定义", ["[收件人] [单位]", "[地址]", "[城市] [省州] [国家] [邮编]", "电话: [电话]"])
    lines += section("二维码定义", ["运单号:[运单号]", "目的地:[目的地] [目的地编码]", "件数:[件数] 重量:[重量]kg",
                               "收件人:[收件人] [收件电话]", "地址:[收件地址]", "付款:[付款方式] 代收:[代收货款]"])
    lines += list_section(f)
    return "LBL_默认标签", lines, f


def label_a4_ten():
    across, down, cols, rows, col_gap, row_gap = 2, 5, 10, 8, 1, 1
    widths = ([4.3] * cols + [1.5]) * (across - 1) + [4.3] * cols
    f = Form("十签", "A4", widths, margins=(0.2, 0.2, 0.25, 0.25))
    label_heights = [15, 30, 15, 24, 15, 15, 24, 15]
    for slot in range(across * down):
        top = 1 + (slot // across) * (rows + row_gap)
        left = 1 + (slot % across) * (cols + col_gap)
        first = slot == 0

        def at(r, c1, c2=None):
            c2 = c1 if c2 is None else c2
            return "%s:%s" % (ref_of(top + r, left + c1), ref_of(top + r, left + c2))

        def value(ref, name, kind="value", size=None):
            if first:                   # the fill finds the other labels by the layout keys
                f.field(ref, name, kind, size)
            else:
                f.put(ref, "", "code39" if kind == "code39" else kind, size)

        f.frame("%s:%s" % (ref_of(top, left), ref_of(top + rows - 1, left + cols - 1)))
        f.caption(at(0, 0, 5), COMPANY + " 快件标签", "head")
        f.caption(at(0, 6, 7), "件数")
        value(at(0, 8, 9), "件数", "number")
        value(at(1, 0, 9), "内单条码位图", "anchor")
        f.caption(at(2, 0, 1), "运单号")
        value(at(2, 2, 5), "内部单号", "big")
        f.caption(at(2, 6, 7), "目的地")
        value(at(2, 8, 9), "目的地", "big")
        value(at(3, 0, 9), "内单号39码", "code39", 22)
        f.caption(at(4, 0, 1), "收件人")
        value(at(4, 2, 5), "收件人姓名")
        f.caption(at(4, 6, 7), "重量")
        value(at(4, 8, 9), "入重", "number")
        f.caption(at(5, 0, 1), "电话")
        value(at(5, 2, 9), "收件电话")
        f.caption(at(6, 0, 1), "地址")
        value(at(6, 2, 9), "收件地址")
        f.caption(at(7, 0, 1), "寄件人")
        value(at(7, 2, 5), "发件人姓名")
        f.caption(at(7, 6, 7), "日期")
        value(at(7, 8, 9), "业务日期")
        for r, points in enumerate(label_heights):
            f.height(top + r, points)
        if slot // across < down - 1:
            f.height(top + rows, 6)
    lines = ["# A4十签: 一张 A4 纸上 2 x 5 个标签; 列表定义给出第一个标签的格子",
             "横向标签个数=%d" % across,
             "纵向标签个数=%d" % down,
             "横向每标签占有栏数=%d" % cols,
             "纵向每标签占有行数=%d" % rows,
             "标签横向间隔栏数=%d" % col_gap,
             "标签纵向间隔行数=%d" % row_gap,
             "换行转空格=1"]
    lines += barcode_keys("内单条码", 0, 170, 260, 40)
    lines += list_section(f)
    return "LBL_A4十签", lines, f


def waybill_default():
    f = Form("面单", "A5", [10, 6, 8, 8, 10, 9, 8, 8, 9, 9, 9, 9], landscape=True, row_height=18)
    f.frame("A1:L17")
    f.caption("A1:F1", COMPANY + "  快件运单", "title")
    f.height(1, 26)
    f.field("G1:L2", "内单条码位图", "anchor")
    f.caption("A2", "运单号")
    f.field("B2:D2", "内部单号", "big")
    f.caption("E2", "目的地")
    f.field("F2", "目的地", "big")
    f.height(2, 22)
    f.caption("A3", "业务日期")
    f.field("B3:C3", "业务日期")
    f.caption("D3", "出发地")
    f.field("E3:F3", "出发地")
    f.code39("G3:L3", "内单号39码", 18)
    f.height(3, 28)
    f.caption("A4:F4", "寄件人", "head")
    f.caption("G4:L4", "收件人", "head")
    for left, who in ((1, "发件"), (7, "收件")):
        col = lambda i: column_letters(left + i)    # noqa: E731
        f.caption("%s5" % col(0), "姓名")
        f.field("%s5:%s5" % (col(1), col(3)), "发件人" if who == "发件" else "收件人")
        f.caption("%s5" % col(4), "电话")
        f.field("%s5" % col(5), who + "电话")
        f.caption("%s6" % col(0), "单位")
        f.field("%s6:%s6" % (col(1), col(5)), who + "单位")
        f.caption("%s7" % col(0), "地址")
        f.field("%s7:%s7" % (col(1), col(5)), who + "地址")
        f.caption("%s8" % col(0), "城市")
        f.field("%s8" % col(1), who + "城市")
        f.caption("%s8" % col(2), "邮编")
        f.field("%s8" % col(3), who + "邮编")
        f.caption("%s8" % col(4), "国家")
        f.field("%s8" % col(5), who + "国家")
    f.height(7, 30)
    f.caption("A9", "快件类型")
    f.caption("A10", "付款方式")
    for row, marks in ((9, ("文件", "包裹", "防水袋")), (10, ("月结", "现付", "到付"))):
        for i, mark in enumerate(marks):
            f.caption("%s%d" % ("BDF"[i], row), mark)
            f.field("%s%d" % ("CEG"[i], row), mark + "√", "check")
    f.caption("H9:I9", "件数")
    f.field("J9", "件数", "number")
    f.caption("K9", "重量")
    f.field("L9", "入重", "number")
    f.caption("H10:I10", "到付运费")
    f.field("J10", "到付运费", "number")
    f.caption("K10", "代收货款")
    f.field("L10", "代收货款", "number")
    f.caption("A11", "声明价值")
    f.field("B11", "声明价值", "number")
    f.caption("C11:D11", "投保价值")
    f.field("E11", "投保价值", "number")
    f.caption("F11", "参考号")
    f.field("G11:I11", "参考号")
    f.caption("J11", "客户帐号")
    f.field("K11:L11", "客户帐号")
    for group in (0, 4):                # the second half of the goods lines, 4 columns right
        for i, cap in enumerate(("物品名称", "数量", "单价", "编码")):
            f.caption("%s12" % column_letters(1 + group + i), cap)
    f.caption("I12", "物品描述")
    f.field("J12:L12", "物品描述")
    for r, (cap, name) in zip((13, 14, 15), (("包装", "物品包装"), ("托运备注", "托运备注"), ("结算指示", "结算指示"))):
        f.caption("I%d" % r, cap)
        f.field("J%d:L%d" % (r, r), name)
    f.caption("A16", "转单号")
    f.field("B16:D16", "转运单号")
    f.code39("E16:H16", "转单号39码", 20)
    f.field("I16:L17", "转单条码位图", "anchor")
    f.height(16, 26)
    f.caption("A17", "寄件人签名")
    f.put("B17:D17")
    f.caption("E17", "收件人签收")
    f.put("F17:H17")
    f.height(17, 26)
    lines = ["# 默认面单: A5 横向快件运单",
             "# 物品明细最多 6 条: 前 3 条从物品首行起向下, 后 3 条回到首行并右移 4 列",
             "物品明细打印最大条数=6",
             "物品第二组右移列数=4",
             "物品名称语言选择=0",
             "物品名称首行=A13",
             "物品数量首行=B13",
             "物品价格首行=C13",
             "物品编码首行=D13",
             "条码不要字符=0"]
    lines += barcode_keys("内单条码", 0, 200, 300, 50)
    lines += barcode_keys("转单条码", 0, 170, 260, 40)
    lines += ["# 打勾栏的名字加了引号: 行首的\"文件\"\"月结\"等会被当作同名的文字选项读取"]
    lines += list_section(f, QUOTED)
    return "TAB_默认面单", lines, f


def waybill_international():
    f = Form("WAYBILL", "A4", [14, 12, 12, 12, 14, 12, 12, 12], font=EN_FONT, row_height=22)
    f.frame("A1:H24")
    f.caption("A1:E1", "INTERNATIONAL WAYBILL  国际快件运单", "title")
    f.height(1, 28)
    f.field("F1:H2", "内单条码位图", "anchor")
    f.caption("A2", "Waybill No.")
    f.field("B2:C2", "内部单号", "big")
    f.caption("D2", "Date")
    f.field("E2", "业务日期")
    f.height(2, 22)
    f.caption("A3", "Origin")
    f.field("B3:C3", "出发地")
    f.caption("D3", "Destination")
    f.field("E3", "目的地英文")
    f.code39("F3:H3", "内单号39码", 18)
    f.height(3, 28)
    f.caption("A4", "Dest. Code")
    f.field("B4", "目的地编码")
    f.caption("C4", "Service")
    f.field("D4:E4", "网络渠道")
    f.caption("F4", "Reference")
    f.field("G4:H4", "参考号")
    f.caption("A5:D5", "FROM (SHIPPER)", "head")
    f.caption("E5:H5", "TO (CONSIGNEE)", "head")
    for left, who in ((1, "发件"), (5, "收件")):
        col = lambda i: column_letters(left + i)    # noqa: E731
        span = lambda r: "%s%d:%s%d" % (col(1), r, col(3), r)    # noqa: E731
        f.caption("%s6" % col(0), "Name")
        f.field(span(6), who + "人姓名")
        f.caption("%s7" % col(0), "Company")
        f.field(span(7), who + "单位")
        f.caption("%s8:%s10" % (col(0), col(0)), "Address")
        for i in (1, 2, 3):
            f.field(span(7 + i), "%s地址%d" % (who, i))
        f.caption("%s11" % col(0), "City")
        f.field("%s11" % col(1), who + "城市")
        f.caption("%s11" % col(2), "Postcode")
        f.field("%s11" % col(3), who + "邮编")
        f.caption("%s12" % col(0), "State/Province")
        f.field("%s12" % col(1), who + "省州")
        f.caption("%s12" % col(2), "Country")
        f.field("%s12" % col(3), who + "国家")
        f.caption("%s13" % col(0), "Phone")
        f.field(span(13), who + "电话")
        f.caption("%s14" % col(0), "E-mail")
        f.field(span(14), who + "邮箱")
    f.caption("A15", "Type")
    f.field("B15", "快件类型")
    f.caption("C15", "Payment")
    f.field("D15", "付款方式")
    f.caption("E15", "Pieces")
    f.field("F15", "件数", "number")
    f.caption("G15", "Weight")
    f.field("H15", "入重", "number")
    f.caption("A16", "Declared Value")
    f.field("B16", "声明价值", "number")
    f.caption("C16", "Insured Value")
    f.field("D16", "投保价值", "number")
    f.caption("E16", "Weighed")
    f.field("F16", "称重", "number")
    f.caption("G16", "Collect Charge")
    f.field("H16", "到付运费", "number")
    f.caption("A17:C17", "Description of Contents")
    f.caption("D17", "Quantity")
    f.caption("E17", "Unit Value")
    f.caption("F17", "HS Code")
    f.caption("G17:H17", "Other Name")
    for r in range(18, 22):
        f.put("A%d:C%d" % (r, r))
        f.put("G%d:H%d" % (r, r))
    f.caption("A22", "Contents")
    f.field("B22:H22", "物品描述")
    f.caption("A23", "Shipper's Signature")
    f.put("B23:D23")
    f.caption("E23", "Received by")
    f.put("F23:H23")
    f.height(23, 26)
    f.caption("A24:H24", "I/We declare that the particulars given above are true and correct.  "
                         "寄件人保证以上内容真实无误。", "note")
    f.height(24, 24)
    lines = ["# 国际面单: 英文运单 (A4); 收发件人文字全部转为大写, 地址分三行",
             "# 快件类型和付款方式的显示名用下面的英文",
             "文件=DOCUMENT",
             "包裹=PARCEL",
             "防水袋=PAK",
             "月结=ACCOUNT",
             "现付=CASH",
             "到付=COLLECT",
             "全部转换大写=1",
             "物品明细打印最大条数=4",
             "物品名称语言选择=2",
             "物品名称首行=A18",
             "物品别名首行=G18",
             "物品数量首行=D18",
             "物品价格首行=E18",
             "物品编码首行=F18"]
    lines += barcode_keys("内单条码", 0, 200, 300, 50)
    lines += list_section(f)
    return "TAB_国际面单", lines, f


# The 108 print field names, in number order.
PRINT_FIELDS = (
    ["发件人", "发件单位", "发件地址", "发件电话", "发件城市", "发件邮编", "发件省州", "发件国家",
     "收件人", "收件单位", "收件地址", "收件电话", "收件城市", "收件邮编", "收件省州", "收件国家",
     "入重", "业务日期", "出发地", "目的地", "发件单位简称", "备注1", "备注2", "备注3", "备注4", "备注5",
     "物品描述", "物品包装", "托运备注", "声明价值", "投保价值", "件数", "到付运费", "代收货款", "客户帐号",
     "物品名称数量", "服务商", "出重", "标价", "报关费", "标价-报关费", "收客户费", "内部单号", "转运单号", "参考号",
     "标签", "收件地址1", "收件地址2", "收件地址3", "发件地址1", "发件地址2", "发件地址3", "快件类型",
     "文件√", "包裹√", "防水袋√", "记录ID", "来自ID", "报关单号", "所属部门", "发件邮箱", "收件邮箱", "收件短信",
     "发送日期", "留用串", "发送批次号", "物品描述外文", "留用数", "所属站点", "检查点", "操作员", "基础运费",
     "燃附费", "提货费", "送货费", "保险费", "包装费", "杂费", "结算指示", "称重", "月结√", "现付√", "到付√"]
    + ["%d件%s" % (n, part) for n in (1, 2, 3) for part in ("品名", "转单号", "参考号", "称重", "尺寸")]
    + ["目的地编码", "目的地英文", "发件短信", "物品数量", "物品单价", "备用一", "备用二", "备用三", "备用四", "备用五"])
assert len(PRINT_FIELDS) == 108
DIRECT_NAMES = ["发件人姓名", "收件人姓名", "网络渠道", "付款方式", "物品别名", "物品甲码", "物品乙码", "物品丙码",
                "物品关税", "物品税率", "备注", "分单序"]
QR_MARKERS = ["运单号", "目的地", "网络渠道", "类型", "件数", "重量", "发件人", "发件单位", "发件地址", "发件电话",
              "发件邮编", "发件国家", "发件省州", "发件城市", "发件邮箱", "短信电话", "收件人", "收件单位", "收件地址",
              "收件电话", "收件邮编", "收件国家", "收件省州", "收件城市", "收件邮箱", "收件短信", "物品描述", "物品数量",
              "物品单价", "物品包装", "托运备注", "声明价值", "投保价值", "计价货币", "原产地", "代收货款",
              "代收货款返回", "付款方式", "目的地编码", "目的地英文", "标签", "备注"]


def waybill_all_fields():
    per_row = 4
    f = Form("全字段", "A4", [11, 11] * per_row, margins=(0.25, 0.25, 0.3, 0.3))
    f.caption("A1:H1", "全字段面单  (每个打印字段一格: 左格是名字, 右格是值)", "title")
    f.height(1, 24)
    names = PRINT_FIELDS + DIRECT_NAMES
    row = 2
    for i, name in enumerate(names):
        r, c = row + i // per_row, 1 + 2 * (i % per_row)
        f.caption(ref_of(r, c), name)
        f.field(ref_of(r, c + 1), name)
    row += (len(names) + per_row - 1) // per_row
    for name in ("内单号39码", "转单号39码"):
        f.caption("A%d" % row, name)
        f.code39("B%d:H%d" % (row, row), name, 24)
        f.height(row, 30)
        row += 1
    anchors = [("内单条码位图", "转单条码位图")] + [("内单条码位图%d" % n, "转单条码位图%d" % n) for n in (2, 3, 4)]
    anchors += [("参考号条码位图", "报关号条码位图"), ("二维码位图", None)]
    for pair in anchors:
        for j, name in enumerate(pair):
            if name:
                f.caption(ref_of(row, 1 + 4 * j), name)
                f.field("%s:%s" % (ref_of(row, 2 + 4 * j), ref_of(row, 4 + 4 * j)), name, "anchor")
            else:
                f.put("%s:%s" % (ref_of(row, 1 + 4 * j), ref_of(row, 4 + 4 * j)))
        f.height(row, 80 if pair[0] == "二维码位图" else 40)
        row += 1
    f.frame("A2:H%d" % (row - 1))
    lines = ["# 全字段面单: 108 个打印字段和直接查找的名字各占一格, 用来核对每个名字印出的值",
             "全部转换大写=0",
             "条码不要字符=0"]
    lines += barcode_keys("内单条码", 0, 160, 260, 40)
    for n in (2, 3, 4):
        lines += numbered_keys("内单条码", n, 0, 160, 40)
    lines += barcode_keys("转单条码", 0, 160, 260, 40)
    for n in (2, 3, 4):
        lines += numbered_keys("转单条码", n, 0, 160, 40)
    lines += barcode_keys("参考号条码", 0, 160, 260, 40)
    lines += barcode_keys("报关号条码", 0, 160, 260, 40)
    lines += ["二维码宽=76"]
    lines += section("发件人定义", ["[发件人] [单位]", "[地址]", "[城市] [省州] [国家] [邮编]", "电话: [电话]"])
    lines += section("收件人定义", ["[收件人] [单位]", "[地址]", "[城市] [省州] [国家] [邮编]", "电话: [电话]"])
    lines += section("二维码定义", [" ".join("%s:[%s]" % (m, m) for m in QR_MARKERS[i:i + 6])
                               for i in range(0, len(QR_MARKERS), 6)])
    lines += ["# 打勾栏的名字加了引号: 行首的\"文件\"\"月结\"等会被当作同名的文字选项读取"]
    lines += list_section(f, QUOTED)
    return "TAB_全字段面单", lines, f


def invoice_default():
    f = Form("INVOICE", "A4", [12, 10, 10, 10, 8, 10, 10, 12], row_height=20)
    f.frame("A1:H27")
    f.caption("A1:H1", "形式发票  PROFORMA INVOICE", "title")
    f.height(1, 30)
    # Bold but not large: the caption and a 14-character number fit A-D beside the barcode.
    f.invoice_field("A2:D2", "运单号", "运单号 Waybill No.: ", "lead")
    f.field("E2:H3", "内单条码位图", "anchor")
    f.height([2, 3], 24)
    f.invoice_field("A3:D3", "寄件日期", "寄件日期 Date of Shipment: ")
    f.invoice_field("A4:D4", "打印日期", "开票日期 Invoice Date: ")
    f.invoice_field("E4:H4", "转单号", "转单号 Tracking No.: ")
    f.caption("A5:D5", "寄件人  SHIPPER", "head")
    f.caption("E5:H5", "收件人  CONSIGNEE", "head")
    for left, who in ((1, "寄件人"), (5, "收件人")):
        col = lambda i: column_letters(left + i)    # noqa: E731
        f.invoice_field("%s6:%s6" % (col(0), col(3)), who + "姓名", "姓名 Name: ")
        f.invoice_field("%s7:%s7" % (col(0), col(3)), who + "单位", "公司 Company: ")
        f.invoice_field("%s8:%s9" % (col(0), col(3)), who + "地址", "地址 Address: ")
        f.invoice_field("%s10:%s10" % (col(0), col(1)), who + "城市", "城市 City: ")
        f.invoice_field("%s10:%s10" % (col(2), col(3)), who + "邮编", "邮编 Postcode: ")
        f.invoice_field("%s11:%s11" % (col(0), col(1)), who + "省州", "省州 State: ")
        f.invoice_field("%s11:%s11" % (col(2), col(3)), who + "国家", "国家 Country: ")
        f.invoice_field("%s12:%s12" % (col(0), col(3)), who + "电话", "电话 Phone: ")
    f.height([8, 9], 16)
    f.caption("A13:H13", "物品明细  DESCRIPTION OF GOODS", "head")
    # The goods header: the row of the description; the lines go below it.
    f.invoice_field("A14:C14", "外文物品描述", "品名 Description", "caption")
    f.invoice_field("D14", "物品数量", "数量 Qty", "caption")
    f.invoice_field("E14", "原产地", "原产地 Origin", "caption")
    f.invoice_field("F14", "物品单价", "单价 Unit Value", "caption")
    f.invoice_field("G14:H14", "小计金额", "金额 Amount", "caption")
    f.height(14, 26)
    for r in range(15, 21):
        f.put("A%d:C%d" % (r, r))
        f.put("G%d:H%d" % (r, r), "", "number")
    f.caption("A21:F21", "合计  TOTAL", "head")
    f.invoice_field("G21:H21", "总计金额", "总计: ")
    f.invoice_field("A22:D22", "快件件数", "件数 Pieces: ")
    f.invoice_field("E22:H22", "快件重量", "重量 Weight: ")
    f.invoice_field("A23:D23", "快件尺寸", "尺寸 Dimensions: ")
    f.invoice_field("E23:H23", "声明价", "申报价值 Declared Value: ")
    f.invoice_field("A24:H24", "托运备注", "出口原因 Reason for Export: ")
    f.caption("A25:H26", "本人保证以上内容真实无误。  I declare that the above information is true and correct "
                         "to the best of my knowledge.", "note")
    f.caption("A27:D27", "签名 Signature:", "invoice")
    f.caption("E27:H27", "日期 Date:", "invoice")
    f.height(27, 30)
    lines = ["# 默认形式发票: 各格写着自己的标题, 打印时值接在标题后面",
             "# 物品描述取外文名 (外文物品描述), 物品明细从描述标题的下一行起"]
    lines += ["%s=%s" % item for item in f.invoice]
    lines += barcode_keys("内单条码", 0, 170, None, 50)
    lines += list_section(f)
    return "IVC_默认形式发票", lines, f


INVOICE_FIELDS = ["运单号", "快件重量", "快件尺寸", "寄件日期", "打印日期", "收件人单位", "收件人姓名", "收件人地址",
                  "收件人电话", "收件人邮编", "收件人城市", "收件人省州", "收件人国家", "寄件人单位", "寄件人姓名",
                  "寄件人地址", "寄件人电话", "寄件人邮编", "寄件人城市", "寄件人省州", "寄件人国家", "物品描述",
                  "物品数量", "物品单价", "原产地", "小计金额", "总计金额", "快件件数", "标签", "包装", "托运备注",
                  "留用串", "留用数", "内单号", "转单号", "参考号", "报关号", "声明价", "备用一", "备用二", "备用三",
                  "备用四", "备用五", "物品别名", "物品甲码", "物品乙码", "物品丙码", "物品关税", "物品税率", "件称重",
                  "件长宽高", "件内单号", "件转单号", "件参考号", "总计关税", "总计称重"]
assert len(INVOICE_FIELDS) == 56


def invoice_pieces():
    widths = [18, 5, 8, 7, 9, 8, 7, 7, 7, 7, 7, 7, 10, 12, 12, 12]
    f = Form("INVOICE", "A4", widths, landscape=True)
    f.frame("A1:P27")
    f.caption("A1:P1", "形式发票 (多件, 按件列明细)  PROFORMA INVOICE", "title")
    f.height(1, 28)
    for i, name in enumerate(("内单条码位图", "转单条码位图", "参考条码位图", "报关条码位图")):
        f.field("%s2:%s2" % (column_letters(1 + 4 * i), column_letters(4 + 4 * i)), name, "anchor")
    f.height(2, 40)

    def quarter(row, i, name, caption, span=1):
        f.invoice_field("%s%d:%s%d" % (column_letters(1 + 4 * i), row, column_letters(4 * (i + span)), row),
                        name, caption)

    for i, (name, cap) in enumerate((("运单号", "运单号 Waybill No.: "), ("内单号", "内单号 Inner No.: "),
                                     ("转单号", "转单号 Tracking No.: "), ("参考号", "参考号 Reference: "))):
        quarter(3, i, name, cap)
    for i, (name, cap) in enumerate((("报关号", "报关号 Customs No.: "), ("寄件日期", "寄件日期 Shipped: "),
                                     ("打印日期", "开票日期 Invoice Date: "), ("声明价", "申报价值 Declared: "))):
        quarter(4, i, name, cap)
    f.caption("A5:H5", "寄件人  SHIPPER", "head")
    f.caption("I5:P5", "收件人  CONSIGNEE", "head")
    for half, who in ((0, "寄件人"), (2, "收件人")):
        quarter(6, half, who + "姓名", "姓名 Name: ")
        quarter(6, half + 1, who + "单位", "公司 Company: ")
        quarter(7, half, who + "地址", "地址 Address: ", span=2)
        quarter(8, half, who + "城市", "城市 City: ")
        quarter(8, half + 1, who + "省州", "省州 State: ")
        quarter(9, half, who + "国家", "国家 Country: ")
        quarter(9, half + 1, who + "邮编", "邮编 Postcode: ")
        quarter(10, half, who + "电话", "电话 Phone: ", span=2)
    f.height(7, 28)
    for i, (name, cap) in enumerate((("快件件数", "件数 Pieces: "), ("快件重量", "重量 Weight: "),
                                     ("快件尺寸", "尺寸 Dimensions: "), ("标签", "标签 Mark: "))):
        quarter(11, i, name, cap)
    quarter(12, 0, "包装", "包装 Packing: ")
    quarter(12, 1, "托运备注", "托运备注 Remarks: ", span=2)
    quarter(12, 3, "留用串", "留用串: ")
    for i, (name, cap) in enumerate((("留用数", "留用数: "), ("备用一", "备用一: "), ("备用二", "备用二: "),
                                     ("备用三", "备用三: "))):
        quarter(13, i, name, cap)
    quarter(14, 0, "备用四", "备用四: ")
    quarter(14, 1, "备用五", "备用五: ")
    f.put("I14:P14")
    f.caption("A15:P15", "按件明细  PIECES", "head")
    goods = [("中文物品描述", "品名 Description"), ("物品数量", "数量 Qty"), ("物品单价", "单价 Unit"),
             ("原产地", "原产地 Origin"), ("小计金额", "金额 Amount"), ("物品别名", "别名 Alias"),
             ("物品甲码", "甲码"), ("物品乙码", "乙码"), ("物品丙码", "丙码"), ("物品关税", "关税 Duty"),
             ("物品税率", "税率 Rate"), ("件称重", "称重 kg"), ("件长宽高", "长宽高 cm"), ("件内单号", "件内单号"),
             ("件转单号", "件转单号"), ("件参考号", "件参考号")]
    for i, (name, cap) in enumerate(goods):
        f.invoice_field("%s16" % column_letters(1 + i), name, cap, "caption")
    f.height(16, 26)
    f.caption("A25:D25", "合计  TOTAL", "head")
    quarter(25, 1, "总计金额", "金额 Amount: ")
    quarter(25, 2, "总计关税", "关税 Duty: ")
    quarter(25, 3, "总计称重", "称重 Weight: ")
    f.caption("A26:P26", "本人保证以上内容真实无误。  I declare that the above information is true and correct.",
              "note")
    f.caption("A27:H27", "签名 Signature:", "invoice")
    f.caption("I27:P27", "日期 Date:", "invoice")
    f.height(27, 28)
    lines = ["# 多件形式发票: 物品明细每件一行, 取自多件票的重量信息 (件称重、件长宽高、件内单号……)",
             "!物品明细取自多件票重量信息定义!",
             "# 物品描述译成中文 (中文物品描述)"]
    lines += ["%s=%s" % item for item in f.invoice]
    lines += barcode_keys("内单条码", 0, 160, None, 40)
    lines += barcode_keys("转单条码", 0, 160, None, 40)
    lines += barcode_keys("参考条码", 0, 160, None, 40)
    lines += barcode_keys("报关条码", 0, 160, None, 40)
    lines += list_section(f)
    return "IVC_多件形式发票", lines, f


TEMPLATES = [label_a6, label_a4_ten, waybill_default, waybill_international, waybill_all_fields, invoice_default,
             invoice_pieces]


def main(argv):
    folder = argv[1] if len(argv) > 1 else HERE
    os.makedirs(folder, exist_ok=True)
    for make in TEMPLATES:
        name, lines, form = make()
        for ext, data in ((".txt", definition(lines)), (".xls", form.workbook())):
            with open(os.path.join(folder, name + ext), "wb") as f:
                f.write(data)
        print(os.path.join(folder, name))


if __name__ == "__main__":
    main(sys.argv)
