#!/usr/bin/env python3
"""Reads the program's record files on its own, with struct, and prints every
field of every record, so tests can compare what the program wrote with what a
separate reader finds in the bytes.

usage: read_records.py KIND FILE
KIND: address, shipment, goods, piece, checkpoint

Output, one line each: count=N, last_id=N, size=BYTES, then
<index>.<field>=<value> with texts as JSON strings (decoded from GBK) and
numbers as Python prints them.
"""
import codecs
import json
import struct
import sys


def _euro(error):
    # Code page 936 holds the euro sign at the single byte 0x80, which Python's gbk lacks.
    if error.object[error.start:error.start + 1] == b"\x80":
        return "\u20ac", error.start + 1
    raise error


codecs.register_error("cp936-euro", _euro)

HEADER = 256

# (name, offset, size, kind): kind is a struct code for numbers, 's' for a GBK text, 'date' for y/m/d
SHIPMENT = [
    ("iid", 0, 4, "i"), ("ddate", 4, 4, "date"), ("nitemtype", 8, 1, "B"), ("nlanguage", 9, 1, "B"),
    ("npayway", 10, 1, "B"), ("iquantity", 12, 4, "i"), ("igprice", 16, 4, "i"), ("idvalue", 20, 4, "i"),
    ("iivalue", 24, 4, "i"), ("iitem", 28, 4, "i"), ("fweight", 32, 8, "d"), ("famount", 40, 8, "d"),
    ("fsettle", 48, 8, "d"), ("fweighed", 56, 8, "d"), ("fgoodst", 64, 8, "d"), ("fgoodsc", 72, 8, "d"),
    ("czefkind", 80, 16, "s"), ("caddrfrom", 96, 64, "s"), ("cdes", 160, 64, "s"), ("cnum", 224, 32, "s"),
    ("crno", 256, 32, "s"), ("cdepart", 288, 32, "s"), ("csname", 320, 32, "s"), ("csunit", 352, 128, "s"),
    ("csaddr", 480, 128, "s"), ("csphone", 608, 64, "s"), ("cspost", 672, 16, "s"), ("cscountry", 688, 64, "s"),
    ("csprovince", 752, 32, "s"), ("cscity", 784, 64, "s"), ("csemail", 848, 64, "s"), ("cssms", 912, 24, "s"),
    ("crname", 936, 64, "s"), ("crunit", 1000, 256, "s"), ("craddr", 1256, 256, "s"), ("crphone", 1512, 64, "s"),
    ("crpost", 1576, 16, "s"), ("crcountry", 1592, 128, "s"), ("crprovince", 1720, 64, "s"),
    ("crcity", 1784, 128, "s"), ("cremail", 1912, 64, "s"), ("crsms", 1976, 24, "s"), ("cmark", 2000, 16, "s"),
    ("cmemo", 2016, 256, "s"), ("clwh", 2272, 16, "s"), ("cgoods", 2288, 256, "s"), ("cpack", 2544, 16, "s"),
    ("ctransnote", 2560, 64, "s"), ("cmoney", 2624, 4, "s"), ("cpaydir", 2628, 4, "s"), ("corigin", 2632, 4, "s"),
    ("cno", 2636, 32, "s"), ("ccno", 2668, 32, "s"), ("creserve", 2700, 32, "s"), ("cspare", 2732, 16, "s"),
    ("cby1", 2748, 64, "s"), ("cby2", 2812, 64, "s"), ("cby3", 2876, 64, "s"), ("cby4", 2940, 64, "s"),
    ("cby5", 3004, 256, "s"), ("ireserve", 3260, 4, "i"), ("cgoodsa", 3264, 256, "s"), ("cgcodea", 3520, 64, "s"),
    ("cgcodeb", 3584, 64, "s"), ("cgcodec", 3648, 64, "s"), ("fgcustom", 3712, 8, "d"), ("fgcrate", 3720, 8, "d"),
    ("ngoodslines", 3728, 4, "i"), ("npiecelines", 3732, 4, "i"), ("bhighlight", 3740, 1, "B"),
    ("bmark", 3741, 1, "B"),
]

GOODS = [
    ("id", 0, 4, "i"), ("owner", 4, 4, "i"), ("cgoods", 8, 80, "s"), ("iquantity", 88, 4, "i"),
    ("fprice", 92, 8, "d"), ("cgoodsa", 100, 64, "s"), ("cgcodea", 164, 64, "s"), ("cgcodeb", 228, 64, "s"),
    ("cgcodec", 292, 64, "s"), ("fgcustom", 356, 8, "d"), ("fgcrate", 364, 8, "d"),
]

PIECE = [
    ("id", 0, 4, "i"), ("owner", 4, 4, "i"), ("ilong", 8, 4, "i"), ("iwidth", 12, 4, "i"),
    ("iheight", 16, 4, "i"), ("iweight", 20, 4, "i"), ("npercent", 24, 1, "B"), ("iquantity", 25, 4, "i"),
    ("iprice", 29, 4, "i"), ("cgoods", 33, 160, "s"), ("cgoodsa", 193, 64, "s"), ("cgcodea", 257, 64, "s"),
    ("cgcodeb", 321, 64, "s"), ("cgcodec", 385, 64, "s"), ("fgcustom", 449, 8, "d"), ("fgcrate", 457, 8, "d"),
]

ADDRESS = [
    ("id", 0, 4, "i"), ("code", 4, 32, "s"), ("name", 36, 32, "s"), ("company", 68, 128, "s"),
    ("address", 196, 128, "s"), ("phone", 324, 64, "s"), ("postcode", 388, 16, "s"), ("country", 404, 64, "s"),
    ("province", 468, 32, "s"), ("city", 500, 64, "s"), ("email", 564, 64, "s"), ("sms", 628, 24, "s"),
    ("remark", 652, 256, "s"),
]

CHECKPOINT = [
    ("id", 0, 4, "i"), ("language", 4, 1, "B"), ("kind", 5, 1, "B"), ("flight", 6, 1, "B"),
    ("exception", 7, 1, "B"), ("waybill", 8, 32, "s"), ("next_station", 40, 16, "s"), ("time_text", 56, 32, "s"),
    ("place_cn", 88, 128, "s"), ("info_cn", 216, 256, "s"), ("place_en", 472, 128, "s"),
    ("info_en", 600, 256, "s"), ("signer", 888, 16, "s"), ("business_time", 904, 32, "s"),
]

KINDS = {
    "shipment": (4000, SHIPMENT),
    "goods": (372, GOODS),
    "piece": (465, PIECE),
    "address": (980, ADDRESS),
    "checkpoint": (936, CHECKPOINT),
}


def field_value(record, offset, size, kind):
    raw = record[offset:offset + size]
    if kind == "s":
        end = raw.find(b"\0")
        if end < 0:
            raise ValueError("text field without terminator at offset %d" % offset)
        if any(raw[end:]):
            raise ValueError("bytes after the terminator at offset %d" % offset)
        return json.dumps(raw[:end].decode("gbk", "cp936-euro"), ensure_ascii=False)
    if kind == "date":
        year, month, day = struct.unpack("<HBB", raw)
        return "%04d-%02d-%02d" % (year, month, day)
    (value,) = struct.unpack("<" + kind, raw)
    return repr(value)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    size, fields = KINDS[kind]
    with open(path, "rb") as f:
        data = f.read()
    count, last_id = struct.unpack_from("<ii", data, 0)
    if any(data[8:HEADER]):
        raise ValueError("reserved header bytes are not zero")
    print("count=%d" % count)
    print("last_id=%d" % last_id)
    print("size=%d" % len(data))
    for i in range(count):
        record = data[HEADER + i * size:HEADER + (i + 1) * size]
        if len(record) != size:
            raise ValueError("record %d is cut short" % i)
        for name, offset, width, code in fields:
            print("%d.%s=%s" % (i, name, field_value(record, offset, width, code)))


if __name__ == "__main__":
    main()
