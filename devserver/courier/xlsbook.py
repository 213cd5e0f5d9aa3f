"""A minimal spreadsheet workbook writer (Excel 97 format: BIFF8 records inside a
compound document), enough for the demonstration print templates: one sheet of
text cells.
"""
import struct

SECTOR = 512
END_OF_CHAIN, FAT_SECTOR, FREE = 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
MINI_CUTOFF = 4096


def _record(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def _short_unicode(text):
    raw = text.encode("utf-16-le")
    return struct.pack("<BB", len(text), 1) + raw


def _unicode(text):
    return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")


def _font(name="宋体", height=200, bold=False):
    return _record(0x0031, struct.pack("<HHHHHBBBB", height, 0, 0x7FFF, 700 if bold else 400, 0, 0, 0, 134, 0)
                   + _short_unicode(name))


def _xf(style):
    return _record(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5 if style else 0x0001, 0x20, 0, 0,
                                       0 if style else 0xF8, 0, 0, 0x20C0))


def workbook(cells, sheet="Sheet1", widths=None):
    """cells: {(row, column): text} with 0-based row and column."""
    strings = []
    index = {}
    for text in cells.values():
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
    sst = struct.pack("<II", len(cells), len(strings)) + b"".join(_unicode(s) for s in strings)
    if len(sst) > 8224:
        raise ValueError("too much text for one string table record")

    def globals_part(sheet_offset):
        out = _record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x06))
        out += _record(0x0042, struct.pack("<H", 1200))
        out += _record(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x3000, 0x2000, 0x38, 0, 0, 1, 0x258))
        out += b"".join(_font() for _ in range(5))
        out += b"".join(_xf(True) for _ in range(15)) + _xf(False)
        out += _record(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF))
        out += _record(0x0085, struct.pack("<IH", sheet_offset, 0) + _short_unicode(sheet))
        out += _record(0x00FC, sst)
        out += _record(0x000A)
        return out

    rows = max((r for r, _ in cells), default=0) + 1
    cols = max((c for _, c in cells), default=0) + 1
    body = _record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x06))
    for col, width in sorted((widths or {}).items()):
        body += _record(0x007D, struct.pack("<HHHHHH", col, col, width * 256, 15, 0, 0))
    body += _record(0x0200, struct.pack("<IIHHH", 0, rows, 0, cols, 0))
    for (r, c), text in sorted(cells.items()):
        body += _record(0x00FD, struct.pack("<HHHI", r, c, 15, index[text]))
    body += _record(0x023E, struct.pack("<HHHHHHHI", 0x06B6, 0, 0, 0x40, 0, 0, 0, 0))
    body += _record(0x000A)
    glob = globals_part(0)
    stream = globals_part(len(glob)) + body
    return compound_document(stream)


def _dir_entry(name, kind, start, size, child=FREE):
    raw = name.encode("utf-16-le") + b"\x00\x00"
    return (raw.ljust(64, b"\x00") + struct.pack("<HBB", len(raw), kind, 1) + struct.pack("<III", FREE, FREE, child)
            + b"\x00" * 16 + struct.pack("<I", 0) + b"\x00" * 16 + struct.pack("<III", start, size, 0))


def compound_document(stream):
    """The workbook stream in a compound document of 512-byte sectors: the stream
    (padded to the mini-stream cutoff so that it lives in ordinary sectors), one
    directory sector, one allocation table sector."""
    if len(stream) < MINI_CUTOFF:
        stream = stream.ljust(MINI_CUTOFF, b"\x00")
    n = (len(stream) + SECTOR - 1) // SECTOR
    if n + 2 > SECTOR // 4:
        raise ValueError("workbook too large for one allocation sector")
    data = stream.ljust(n * SECTOR, b"\x00")
    dir_sector, fat_sector = n, n + 1
    fat = [i + 1 for i in range(n - 1)] + [END_OF_CHAIN, END_OF_CHAIN, FAT_SECTOR]
    fat += [FREE] * (SECTOR // 4 - len(fat))
    unused = b"\x00" * 66 + struct.pack("<BBIII", 0, 0, FREE, FREE, FREE) + b"\x00" * 48
    directory = (_dir_entry("Root Entry", 5, END_OF_CHAIN, 0, child=1) + _dir_entry("Workbook", 2, 0, len(stream))
                 + unused * 2)
    header = (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\x00" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + b"\x00" * 6 + struct.pack("<IIIIIIII", 0, 1, dir_sector, 0, MINI_CUTOFF, END_OF_CHAIN, 0, END_OF_CHAIN)
              + struct.pack("<I", 0) + struct.pack("<I", fat_sector) + struct.pack("<108I", *([FREE] * 108)))
    assert len(header) == SECTOR
    return header + data + directory + struct.pack("<128I", *fat)
