"""Shipment pictures: the small PNG images of the demonstration data, and the page
the client's "图片" link opens (OrvikTrackPicVip), which shows a record's stored
picture to the logged-in client it belongs to.

PNG is written with the standard library alone (zlib for the data, CRC-32 for the
chunks); the images are greyscale, 8 bits a pixel.
"""
import base64
import html
import struct
import zlib

WIDTH, HEIGHT = 200, 64

_SIGNATURES = ((b"\x89PNG\r\n\x1a\n", "image/png"), (b"\xff\xd8\xff", "image/jpeg"), (b"GIF8", "image/gif"),
               (b"BM", "image/bmp"))


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rows):
    """A greyscale PNG of `rows`, one bytes object of `width` pixels per row."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)       # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def waybill_picture(number, noise):
    """A picture of a delivered shipment's waybill: a frame, bars made from the waybill
    number's bytes (where a scanned waybill shows its barcode) and a strip of grey
    shades from `noise` (bytes) below them, as a photograph would have."""
    data = (number or "?").encode("utf-8")
    step = 2 if len(data) * 16 <= WIDTH - 8 else 1
    bars = []
    for byte in data:
        for bit in range(7, -1, -1):
            bars += [0 if byte >> bit & 1 else 255] * step
    left = max(4, (WIDTH - len(bars)) // 2)
    rows = []
    for y in range(HEIGHT):
        if y < 2 or y >= HEIGHT - 2:
            rows.append(bytes(WIDTH))
            continue
        row = bytearray([255] * WIDTH)
        row[0] = row[1] = row[-1] = row[-2] = 0
        if 8 <= y < 36:
            for i, v in enumerate(bars[:WIDTH - 2 * left]):
                row[left + i] = v
        elif 42 <= y < 56 and noise:
            for x in range(4, WIDTH - 4):
                row[x] = noise[(x // 4 + (y - 42) // 2 * 7) % len(noise)]
        rows.append(bytes(row))
    return png(WIDTH, HEIGHT, rows)


def media_type(data):
    for signature, kind in _SIGNATURES:
        if data.startswith(signature):
            return kind
    return "application/octet-stream"


_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>澜川速运 - 快件图片</title></head>
<body>
%s
</body></html>
"""

REFUSED = "登录已失效或没有这票快件的图片，请在客户端重新登录后再查看。"


def refusal_page():
    return _PAGE % ("<p>%s</p>" % REFUSED)


def _int(text):
    text = (text or "").strip()
    if not text or len(text) > 11:
        return None
    try:
        return int(text)
    except ValueError:
        return None


def picture_page(con, site, account, work_period, irid):
    """(page, found): the record's picture when the site's account holds a live work
    period numbered `work_period` and record `irid` is its client's; else the refusal.
    The texts are the form's values as sent; the numbers may be anything."""
    work_period, irid = _int(work_period), _int(irid)
    if not site or not account or work_period is None or work_period <= 0 or irid is None or irid <= 0:
        return refusal_page(), False
    row = con.execute(
        "SELECT r.cnum, p.bpic FROM accounts a"
        " JOIN work_periods w ON w.icid=a.icid AND w.rand=?"
        " JOIN client_rec r ON r.icid=a.icid AND r.irid=?"
        " JOIN client_rec_pic p ON p.irid=r.irid AND p.icid=a.icid"
        " WHERE a.site=? AND a.account=? AND a.express_allowed<>0",
        (work_period, irid, site, account)).fetchone()
    if row is None or not row["bpic"]:
        return refusal_page(), False
    data = bytes(row["bpic"])
    body = "<p>运单号：%s</p>\n<img alt=\"快件图片\" src=\"data:%s;base64,%s\">" % (
        html.escape(row["cnum"] or ""), media_type(data), base64.b64encode(data).decode("ascii"))
    return _PAGE % body, True
