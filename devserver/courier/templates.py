"""Print templates served by ECGetSysModel: pairs of a definition text and a
workbook, kept in the database.

A folder of template pairs is imported by file name, the way the client names them:
IVC_name (proforma invoice, kind 0), TAB_name (waybill, kind 1), LBL_name (label,
kind 2), each as name.txt and name.xls. Definition texts may be kept in UTF-8 in the
source tree; they are stored (and served) in GBK, as the client reads them.

The sample templates of the seed are the pairs in devserver/templates/ (written by
make_templates.py there).
"""
import os

from .textcodec import to_bytes

PREFIXES = {"IVC_": 0, "TAB_": 1, "LBL_": 2}
SAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "templates")
# Samples that earlier seeds stored; a database made by them would serve them beside
# the current ones.
RETIRED = ("标准面单", "小标签", "形式发票")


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


def remove(db, site, names):
    with db.writer() as con:
        con.executemany("DELETE FROM print_model WHERE site=? AND name=?", [(site, n) for n in names])
