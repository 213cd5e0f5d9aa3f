"""Print templates served by ECGetSysModel: pairs of a definition text and a
workbook, kept in the database.

A folder of template pairs is imported by file name, the way the client names them:
IVC_name (proforma invoice, kind 0), TAB_name (waybill, kind 1), LBL_name (label,
kind 2), each as name.txt and name.xls. Definition texts may be kept in UTF-8 in the
source tree; they are stored (and served) in GBK, as the client reads them.
"""
import os

from .textcodec import to_bytes

PREFIXES = {"IVC_": 0, "TAB_": 1, "LBL_": 2}


def definition_bytes(raw):
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw              # already GBK
    return to_bytes(text)


def store(db, site, kind, name, txt, xls):
    with db.writer() as con:
        con.execute("INSERT OR REPLACE INTO print_model (site, kind, name, txt, xls) VALUES (?,?,?,?,?)",
                    (site, kind, name, txt, xls))


def import_folder(db, site, folder):
    """Store every complete pair of the folder; returns the names stored."""
    stored = []
    for entry in sorted(os.listdir(folder)):
        base, ext = os.path.splitext(entry)
        if ext.lower() != ".txt" or base[:4].upper() not in PREFIXES:
            continue
        xls = None
        for cand in (base + ".xls", base + ".XLS"):
            if os.path.isfile(os.path.join(folder, cand)):
                xls = os.path.join(folder, cand)
        if xls is None:
            continue
        with open(os.path.join(folder, entry), "rb") as f:
            txt = definition_bytes(f.read())
        with open(xls, "rb") as f:
            book = f.read()
        name = base[4:]
        if not name or len(to_bytes(name)) > 31 or len(txt) < 2 or not book:
            continue
        store(db, site, PREFIXES[base[:4].upper()], name, txt, book)
        stored.append(name)
    return stored


# ---------------------------------------------------------------------------
# Demonstration templates, made here so that the demo needs no binary files.

def _sheet(layout):
    """Headings of the workbook from "heading cell = text" pairs."""
    from .xlsbook import workbook
    cells = {}
    for ref, text in layout:
        col = ord(ref[0]) - 65
        cells[(int(ref[1:]) - 1, col)] = text
    return workbook(cells, "模版", {0: 12, 1: 24, 2: 12, 3: 24})


WAYBILL_HEADINGS = [("A1", "澜川速运 快件面单"), ("A3", "发件人:"), ("A4", "发件单位:"), ("A5", "发件地址:"), ("A6", "发件电话:"),
                    ("C3", "收件人:"), ("C4", "收件单位:"), ("C5", "收件地址:"), ("C6", "收件电话:"), ("A8", "目的地:"),
                    ("C8", "重量:"), ("A9", "件数:"), ("C9", "业务日期:"), ("A10", "物品描述:"), ("C10", "运单号:")]
WAYBILL_FIELDS = [("发件人", "B3"), ("发件单位", "B4"), ("发件地址", "B5"), ("发件电话", "B6"), ("收件人", "D3"),
                  ("收件单位", "D4"), ("收件地址", "D5"), ("收件电话", "D6"), ("目的地", "B8"), ("入重", "D8"),
                  ("件数", "B9"), ("业务日期", "D9"), ("物品描述", "B10"), ("内部单号", "D10"), ("内单条码位图", "D1")]

LABEL_HEADINGS = [("A1", "运单号:"), ("A2", "目的地:"), ("A3", "收件人:"), ("A4", "电话:")]
LABEL_FIELDS = [("内部单号", "B1"), ("目的地", "B2"), ("收件人姓名", "B3"), ("收件电话", "B4"), ("分单序", "C1")]

INVOICE_HEADINGS = [("A1", "PROFORMA INVOICE 形式发票"), ("A3", "Waybill No."), ("A4", "Weight"), ("A5", "Date"),
                    ("A9", "Description of goods")]
INVOICE_LINES = ["运单号=B3", "快件重量=B4", "寄件日期=B5", "物品描述=A10"]


def _definition(title, fields, options=(), free=()):
    lines = ["# %s (演示模版)" % title] + list(options) + ["<列表定义开始>"]
    lines += ["%s=%s" % f for f in fields] + ["<列表定义结束>"] + list(free)
    return to_bytes("\r\n".join(lines) + "\r\n")


def demo_templates():
    """(kind, name, definition text, workbook) of one waybill, label and invoice template."""
    return [
        (1, "标准面单", _definition("标准面单", WAYBILL_FIELDS, ["物品明细打印最大条数=4"]), _sheet(WAYBILL_HEADINGS)),
        (2, "小标签", _definition("小标签", LABEL_FIELDS, ["纵向标签个数=2", "纵向每标签占有行数=5", "标签纵向间隔行数=1"]),
         _sheet(LABEL_HEADINGS)),
        (0, "形式发票", to_bytes("# 形式发票 (演示模版)\r\n" + "\r\n".join(INVOICE_LINES) + "\r\n"),
         _sheet(INVOICE_HEADINGS)),
    ]
