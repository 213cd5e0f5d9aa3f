"""The courier service behind the HTTP paths: login, base data, print templates and
the transaction dispatcher. Independent of HTTP so that it can be tested and reused.
"""
import datetime
import hashlib
import logging
import secrets

from . import basedata, checkpoints, envelope, queries, shipments
from .db import Database
from .envelope import EnvelopeError, result
from .textcodec import to_bytes, to_text

log = logging.getLogger("devserver")


class Settings:
    """Everything the real service keeps built in, with its documented default."""
    login_word = "KrdVob"          # the fixed word of the login digest
    clock_window = 600             # seconds the client's clock may be off at login
    record_page_size = 500         # records per page of the shipment record list
    pre_entry_page_size = 1000     # pre-entries per page
    fee_page_size = 100            # settlement records per page

    def __init__(self, **kw):
        for k, v in kw.items():
            if not hasattr(self, k):
                raise TypeError("unknown setting %s" % k)
            setattr(self, k, v)


class Session:
    """The logged-in client a transaction runs for."""

    def __init__(self, row, rand):
        self.icid = row["icid"]
        self.site = row["site"]
        self.account = row["account"]
        self.member_type = row["member_type"]
        self.flag_numbering = bool(row["flag_numbering"])
        self.waybill_code = row["waybill_code"]
        self.rand = rand


# (handler, id check, number check) per operation code; handlers return bytes or an int.
def _page_id(e):
    return e.id >= 1


def _any(e):
    return True


OPERATIONS = {
    0: (shipments.upload, lambda e: e.id >= 1, _any),
    1: (queries.record_list, _page_id, lambda e: e.number >= 0),
    2: (queries.record_detail, lambda e: e.id >= 1, _any),
    3: (checkpoints.price, lambda e: 0 <= e.id <= 255, lambda e: e.number >= 1),
    4: (checkpoints.scan, lambda e: e.id >= 1, _any),
    5: (queries.summary, _any, _any),
    6: (queries.fee_list, _page_id, lambda e: e.number >= 0),
    7: (queries.record_print, lambda e: e.id >= 1, _any),
    8: (queries.pre_entry_list, _page_id, lambda e: e.number >= 0),
    9: (checkpoints.quotation, lambda e: 0 <= e.id <= 255, lambda e: e.number >= 1),
    10: (shipments.delete, lambda e: e.id >= 1, lambda e: e.number >= 1),
    11: (shipments.fetch, lambda e: e.id >= 1, _any),
    12: (shipments.next_number, _any, _any),
    13: (queries.tracking_list, _page_id, lambda e: e.number >= 0),
}


class Outcome:
    """What a request did, for the request log line."""

    def __init__(self):
        self.account = "-"
        self.op = "-"
        self.code = "-"


def leading_number(reply):
    head = reply[:12].split(b"\n")[0]
    digits = b""
    for i, c in enumerate(head):
        if 48 <= c <= 57 or (i == 0 and c == 45):
            digits += bytes([c])
        else:
            break
    return digits.decode() or "?"


class Courier:
    def __init__(self, db_path, settings=None):
        self.db = Database(db_path)
        self.settings = settings or Settings()

    # ------------------------------------------------------------------ login
    def login(self, params, outcome, now=None):
        """Reply to ECLogin with w, ac, md5 and it (bytes values as sent)."""
        now = now if now is not None else datetime.datetime.now().timestamp()
        try:
            site = to_text(params[b"w"])
            account = to_text(params[b"ac"])
            digest = params[b"md5"].decode("ascii").lower()
            it_text = params[b"it"].decode("ascii")
            it = int(it_text)
        except (KeyError, UnicodeDecodeError, ValueError):
            outcome.code = -3
            return b"-3\n"
        outcome.account = account
        with self.db.reader() as con:
            if con.execute("SELECT 1 FROM sites WHERE site=?", (site,)).fetchone() is None:
                outcome.code = -1
                return b"-1\n"
            row = con.execute("SELECT * FROM accounts WHERE site=? AND account=?", (site, account)).fetchone()
        if row is None:
            outcome.code = -2
            return b"-2\n"
        expected = hashlib.md5(to_bytes(it_text) + to_bytes(self.settings.login_word)
                               + to_bytes(row["password"])).hexdigest()
        if not secrets.compare_digest(expected, digest):
            outcome.code = -4
            return b"-4\n"
        if not row["express_allowed"]:
            outcome.code = -5
            return b"-5\n"
        if abs(now - it) > self.settings.clock_window:
            outcome.code = -6
            return b"-6\n"
        with self.db.writer() as con:
            while True:
                rand = secrets.randbelow(2 ** 31 - 2) + 1
                if con.execute("SELECT 1 FROM work_periods WHERE rand=?", (rand,)).fetchone() is None:
                    break
            con.execute("INSERT INTO work_periods (rand, icid, created) VALUES (?,?,?)",
                        (rand, row["icid"], shipments.now_text()))
        outcome.code = 1
        code = row["waybill_code"][:3]
        lines = ["1,%d,%d,%d\t%d%dN%s" % (row["icid"], rand, row["member_type"], row["flag_pictures"],
                                          row["flag_numbering"], code)]
        for col, limit in (("station", 15), ("next_station", 15), ("location", 126), ("information", 254),
                           ("location_en", 126), ("information_en", 254)):
            lines.append(_cut(row[col], limit))
        return to_bytes("".join(line + "\n" for line in lines))

    # -------------------------------------------------------------- base data
    def base_data(self, site):
        with self.db.reader() as con:
            if con.execute("SELECT 1 FROM sites WHERE site=?", (site,)).fetchone() is None:
                return None
            return to_bytes("C" + basedata.base_data_text(con, site) + envelope.BEL)

    # -------------------------------------------------------------- templates
    def templates(self, body, outcome):
        """ECGetSysModel: body "w=site" gives the list, "w=site&cmodel=name" one template."""
        text = body.rstrip(b"\x00\r\n")
        if not text.startswith(b"w="):
            outcome.code = -101
            return b"-101\n"
        site_part, sep, name = text[2:].partition(b"&cmodel=")
        site = to_text(site_part)
        with self.db.reader() as con:
            if con.execute("SELECT 1 FROM sites WHERE site=?", (site,)).fetchone() is None:
                outcome.code = -11
                return b"-11\n"
            if not sep:
                rows = con.execute("SELECT kind, name FROM print_model WHERE site=? ORDER BY kind, name",
                                   (site,)).fetchall()
                outcome.code = len(rows)
                return to_bytes("+%d\n" % len(rows) + "".join("%d%s\n" % (r["kind"], r["name"]) for r in rows))
            row = con.execute("SELECT txt, xls FROM print_model WHERE site=? AND name=?",
                              (site, to_text(name))).fetchone()
        if row is None or len(row["txt"]) < 2 or len(row["xls"]) < 1:
            outcome.code = -1
            return b"-1\n"
        outcome.code = 0
        # The client stores the t + 1 bytes after the second number's line as the
        # definition text, so t is one less than its length.
        return b"+0\n%d\n%d\n" % (len(row["txt"]) - 1, len(row["xls"])) + bytes(row["txt"]) + bytes(row["xls"])

    # ----------------------------------------------------------- transactions
    def session_for(self, env):
        """The session an envelope runs under, or the refusal code."""
        with self.db.reader() as con:
            if con.execute("SELECT 1 FROM sites WHERE site=?", (env.site,)).fetchone() is None:
                return -11
            row = con.execute("SELECT * FROM accounts WHERE site=? AND account=?", (env.site, env.account)).fetchone()
            if row is None:
                return -12
            if not row["express_allowed"]:
                return -18
            if con.execute("SELECT 1 FROM work_periods WHERE rand=? AND icid=?", (env.rand, row["icid"])).fetchone():
                return Session(row, env.rand)
            if con.execute("SELECT 1 FROM work_periods WHERE icid=?", (row["icid"],)).fetchone() is None:
                return -13
            return -15

    def transaction(self, body, outcome):
        try:
            env = envelope.parse(body)
        except EnvelopeError as e:
            outcome.code = e.code
            return result(e.code)
        outcome.op = env.op
        outcome.account = env.account
        session = self.session_for(env)
        if isinstance(session, int):
            outcome.code = session
            return result(session)
        handler, id_ok, number_ok = OPERATIONS[env.op]
        if not id_ok(env):
            reply = -104
        elif not number_ok(env):
            reply = -105
        else:
            try:
                reply = handler(self, session, env)
            except Exception:
                log.exception("operation %d failed", env.op)
                reply = -9
        if isinstance(reply, int):
            reply = result(reply)
        outcome.code = leading_number(reply)
        return reply


def _cut(text, limit):
    """A default line within its byte limit, without line feeds, cut on a character."""
    text = (text or "").replace("\r", " ").replace("\n", " ")
    while len(to_bytes(text)) > limit:
        text = text[:-1]
    return text
