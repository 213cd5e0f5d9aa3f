"""The transaction envelope the client posts, and the shapes of the replies it reads.

Request: <WER>n</WER><WCID>site</WCID><AC>account</AC><OP>n</OP><ID>n</ID>
<NUMBER>n</NUMBER><LCID>n</LCID><RAND>n</RAND><DATA>text BEL</DATA> LF, GBK, fields
in exactly this order. A field that is missing or malformed is refused with the
code that names it: -100 (WER) ... -108 (DATA).
"""
import re

from .textcodec import to_bytes, to_text

BEL = "\x07"
ACK = "\x06"

FIELDS = ("WER", "WCID", "AC", "OP", "ID", "NUMBER", "LCID", "RAND", "DATA")
FIELD_CODE = {name: -100 - i for i, name in enumerate(FIELDS)}

# Request format version of each operation code.
VERSIONS = {0: 1, 1: 5, 2: 2, 3: 1, 4: 1, 5: 1, 6: 1, 7: 2, 8: 4, 9: 1, 10: 1, 11: 2, 12: 1, 13: 1}

_INT = re.compile(rb"^-?\d{1,10}$")
_UINT = re.compile(rb"^\d{1,10}$")


class EnvelopeError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class Envelope:
    __slots__ = ("wer", "site", "account", "op", "id", "number", "lcid", "rand", "data")


def _field(body, pos, name):
    open_tag = b"<" + name.encode() + b">"
    if not body.startswith(open_tag, pos):
        raise EnvelopeError(FIELD_CODE[name])
    start = pos + len(open_tag)
    end = body.find(b"</" + name.encode() + b">", start)
    if end < 0:
        raise EnvelopeError(FIELD_CODE[name])
    return body[start:end], end + len(name) + 3


def parse(body):
    """Envelope of a request body (bytes); raises EnvelopeError with the field's code."""
    e = Envelope()
    pos = 0
    raw = {}
    for name in FIELDS[:-1]:
        raw[name], pos = _field(body, pos, name)
    # DATA runs to the last BEL + closing tag: the text itself may hold BEL bytes
    # (the fixed "*A BEL B BEL ..." parameter) and ends with the BEL the client adds.
    if not body.startswith(b"<DATA>", pos):
        raise EnvelopeError(FIELD_CODE["DATA"])
    end = body.rfind(b"\x07</DATA>")
    if end < pos + 6:
        raise EnvelopeError(FIELD_CODE["DATA"])
    data = body[pos + 6:end]

    def number(name, pattern):
        if not pattern.match(raw[name]):
            raise EnvelopeError(FIELD_CODE[name])
        return int(raw[name])

    e.wer = number("WER", _UINT)
    site = raw["WCID"]
    if not 0 < len(site) <= 31:
        raise EnvelopeError(FIELD_CODE["WCID"])
    e.site = to_text(site)
    account = raw["AC"]
    if not 0 < len(account) <= 30:
        raise EnvelopeError(FIELD_CODE["AC"])
    e.account = to_text(account)
    e.op = number("OP", _UINT)
    if e.op not in VERSIONS:
        raise EnvelopeError(FIELD_CODE["OP"])
    if e.wer != VERSIONS[e.op]:
        raise EnvelopeError(FIELD_CODE["WER"])
    e.id = number("ID", _INT)
    e.number = number("NUMBER", _INT)
    e.lcid = number("LCID", _UINT)
    e.rand = number("RAND", _INT)
    if e.rand <= 0:
        raise EnvelopeError(FIELD_CODE["RAND"])
    e.data = to_text(data)
    return e


# ---------------------------------------------------------------------------
# Reply shapes

def wire_text(value):
    """A stored text as it goes back into a reply: a leading BEL (the foreign-text
    marker) is sent as ACK, since BEL separates reply fields; other BELs are dropped."""
    if value is None:
        return ""
    value = str(value)
    if value.startswith(BEL):
        value = ACK + value[1:]
    return value.replace(BEL, "")


def list_field(value):
    """A text inside a list record, where line feeds end fields."""
    return wire_text(value).replace("\r\n", " ").replace("\n", " ").replace("\r", " ")


def result(code):
    return to_bytes("%d" % code)


def list_reply(total, page, records, last_field_open=False):
    """total LF page BEL, then each record: fields each followed by LF, record ended by
    BEL. With last_field_open the last field of a record has no LF of its own."""
    parts = ["%d\n%d%s" % (total, page, BEL)]
    for fields in records:
        texts = [list_field(f) for f in fields]
        if last_field_open:
            parts.append("\n".join(texts) + BEL)
        else:
            parts.append("".join(t + "\n" for t in texts) + BEL)
    return to_bytes("".join(parts))


def tagged_record(lead, fields):
    """lead LF, then BEL <TAG>value</TAG> BEL for each (tag, value)."""
    parts = ["%d\n" % lead]
    for tag, value in fields:
        parts.append("%s<%s>%s</%s>%s" % (BEL, tag, wire_text(value), tag, BEL))
    return to_bytes("".join(parts))
