"""GBK (code page 936) on the wire.

Python's gbk codec lacks the single byte 0x80, which code page 936 maps to the euro
sign; money texts can carry it, so it is mapped both ways here. Bytes that are not
GBK at all become "?" (the client never sends them; a stray one must not stop a
request).
"""
import codecs

_EURO = "\u20ac"


def _handler(err):
    if isinstance(err, UnicodeDecodeError):
        bad = err.object[err.start:err.end]
        if bad[:1] == b"\x80":
            return _EURO, err.start + 1
        return "?", err.start + 1
    if isinstance(err, UnicodeEncodeError):
        chunk = err.object[err.start:err.end]
        return "".join("\x80" if c == _EURO else "?" for c in chunk).encode("latin-1"), err.end
    raise err


codecs.register_error("orvik936", _handler)


def to_text(data: bytes) -> str:
    return data.decode("gbk", errors="orvik936")


def to_bytes(text: str) -> bytes:
    return text.encode("gbk", errors="orvik936")
