"""HTTP front of the stand-in server.

Paths (the query's first item names the service):
  /cgi-bin/REriv.dll?ECTrans        POST, the transaction envelope as body (HTTP/1.0 or 1.1)
  /cgi-bin/REriv.dll?ECLogin&w=&ac=&md5=&it=   GET
  /cgi-bin/REriv.dll?ECGetSysData&w=           GET, "C" + base data + BEL
  /cgi-bin/REriv.dll?ECGetSysModel  POST "w=site" or "w=site&cmodel=name"
  /cgi-bin/REriv.dll?ZefPriceQuery&w=&itype=&fweight=&cdes=    public price page
  /cgi-bin/REriv.dll?OrvikTrack&cno=            tracking page
  /cgi-bin/REriv.dll?OrvikTrackPicVip  POST w, ac, gr, pr, irid: a record's picture page
  /jsp/SearchServlet?...            the carrier's remote-area search form (POST)
  /devserver/switch?...             test switches, only when enabled

Every connection carries one request and is closed after the reply, as the client
expects. One log line per request; the login's digest and the request line are
never logged.

Test switches change how replies are sent, for the client's wire tests:
  redirect=ADDR|PORT  answer with the redirect reply (login, base data, templates)
  chunked=1, chunk=N  chunked transfer in chunks of N bytes (HTTP/1.1 requests only)
  compress=gzip|deflate|zlib   gzip, raw deflate, or deflate wrongly wrapped in zlib
  delay=SECONDS       wait before replying
  cut=N               announce the whole body but send only its first N bytes, then close
  drop=1              close the connection without any reply
  status=CODE         reply with that status code
  on=a,b,...          endpoints the switch acts on (trans, login, sysdata, model, area,
                      price, track); count=N   the next N matching requests only
"""
import gzip
import http.server
import logging
import socket
import socketserver
import threading
import time
import urllib.parse
import zlib

from . import pages, pictures
from .service import Outcome
from .textcodec import to_text

log = logging.getLogger("devserver")

MAX_BODY = 4 * 1024 * 1024
ENDPOINTS = ("trans", "login", "sysdata", "model", "area", "price", "track", "pic")
REDIRECTABLE = ("login", "sysdata", "model")
ENCODABLE = ("trans", "area")
REASONS = {200: "OK", 302: "Found", 400: "Bad Request", 404: "Not Found", 405: "Method Not Allowed",
           413: "Payload Too Large", 500: "Internal Server Error", 503: "Service Unavailable"}


class Switch:
    def __init__(self, redirect=None, chunked=False, chunk=1000, compress=None, delay=0.0, cut=None,
                 drop=False, status=None, on=None, count=None):
        if compress not in (None, "gzip", "deflate", "zlib"):
            raise ValueError("compress must be gzip, deflate or zlib")
        on = tuple(on) if on else None
        if on and any(e not in ENDPOINTS for e in on):
            raise ValueError("unknown endpoint in on=")
        if chunk < 1:
            raise ValueError("chunk must be at least 1")
        self.redirect, self.chunked, self.chunk, self.compress = redirect, chunked, chunk, compress
        self.delay, self.cut, self.drop, self.status, self.on, self.count = delay, cut, drop, status, on, count

    @classmethod
    def from_query(cls, params):
        def num(key, conv, default):
            return conv(params[key]) if key in params and params[key] != "" else default
        return cls(redirect=params.get("redirect") or None,
                   chunked=params.get("chunked", "0") not in ("", "0"),
                   chunk=num("chunk", int, 1000),
                   compress=params.get("compress") or None,
                   delay=num("delay", float, 0.0),
                   cut=num("cut", int, None),
                   drop=params.get("drop", "0") not in ("", "0"),
                   status=num("status", int, None),
                   on=[e for e in params.get("on", "").split(",") if e] or None,
                   count=num("count", int, None))

    def applies(self, endpoint):
        if self.on is not None:
            return endpoint in self.on
        if self.redirect and not (self.chunked or self.compress or self.delay or self.cut is not None
                                  or self.drop or self.status):
            return endpoint in REDIRECTABLE
        return True


class Switches:
    def __init__(self, enabled=False, initial=None):
        self.enabled = enabled
        self._lock = threading.Lock()
        self._current = initial

    def set(self, switch):
        with self._lock:
            self._current = switch

    def take(self, endpoint):
        with self._lock:
            sw = self._current
            if sw is None or not sw.applies(endpoint):
                return None
            if sw.count is not None:
                sw.count -= 1
                if sw.count <= 0:
                    self._current = None
            return sw


def _split_query(raw_query):
    """First item and the key=value items of a query, values as raw bytes (the client
    sends GBK text there without URL escapes)."""
    items = raw_query.split(b"&")
    params = {}
    for item in items[1:]:
        k, _, v = item.partition(b"=")
        params.setdefault(k, v)
    return items[0], params


def _form_text(value):
    """A form or URL value from a browser or the remote-area client: %-escapes and "+"
    undone; UTF-8 when it is valid UTF-8, else GBK."""
    raw = urllib.parse.unquote_to_bytes(value.replace(b"+", b" "))
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return to_text(raw)


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "REriv/2.0"
    sys_version = ""
    timeout = 300          # a peer that stops sending does not hold a thread for ever

    # The standard request log would hold the login digest; ours is written in finish.
    def log_message(self, fmt, *args):
        pass

    def log_error(self, fmt, *args):
        self._outcome.code = "malformed"

    def setup(self):
        super().setup()
        self._outcome = Outcome()
        self._endpoint = "-"
        self._started = time.monotonic()
        self._sent = 0
        self._status = 0

    def finish(self):
        try:
            super().finish()
        finally:
            if self._status or self._outcome.code != "-":
                o = self._outcome
                log.info("%s %s %s op=%s ac=%s -> %s status=%s bytes=%d %dms", self.client_address[0],
                         getattr(self, "command", None) or "-", self._endpoint, o.op, o.account, o.code,
                         self._status or "-", self._sent, (time.monotonic() - self._started) * 1000)

    # ---------------------------------------------------------------- helpers
    def _raw_target(self):
        return self.path.encode("latin-1", errors="replace")

    def _body(self):
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            n = int(length)
        except ValueError:
            return None
        if n < 0 or n > MAX_BODY:
            return None
        data = b""
        while len(data) < n:
            chunk = self.rfile.read(n - len(data))
            if not chunk:
                break
            data += chunk
        return data

    def _reply(self, body, content_type="text/plain; charset=gbk", status=200):
        self.close_connection = True
        sw = self.server.switches.take(self._endpoint)
        if sw is not None:
            if sw.delay:
                time.sleep(sw.delay)
            if sw.drop:
                self._outcome.code = "dropped"
                return
            if sw.redirect and self._endpoint in REDIRECTABLE:
                body = sw.redirect.encode("ascii")
                self._outcome.code = "redirect"
            if sw.status:
                status = sw.status
        headers = [("Content-Type", content_type), ("Connection", "close")]
        http11 = self.request_version == "HTTP/1.1"
        chunked = False
        if sw is not None and http11 and self._endpoint in ENCODABLE:
            accepted = (self.headers.get("Accept-Encoding") or "").lower()
            if sw.compress == "gzip" and "gzip" in accepted:
                body = gzip.compress(body, mtime=0)
                headers.append(("Content-Encoding", "gzip"))
            elif sw.compress in ("deflate", "zlib") and "deflate" in accepted:
                if sw.compress == "deflate":
                    c = zlib.compressobj(6, zlib.DEFLATED, -15)
                    body = c.compress(body) + c.flush()
                else:
                    body = zlib.compress(body)
                headers.append(("Content-Encoding", "deflate"))
            chunked = sw.chunked
        if chunked:
            headers.append(("Transfer-Encoding", "chunked"))
            n = sw.chunk
            wire = b"".join(b"%x\r\n%s\r\n" % (len(body[i:i + n]), body[i:i + n])
                            for i in range(0, len(body), n)) + b"0\r\n\r\n"
        else:
            headers.append(("Content-Length", str(len(body))))
            wire = body
        if sw is not None and sw.cut is not None:
            wire = wire[:sw.cut]
            self._outcome.code = "cut@%d" % sw.cut
        head = "%s %d %s\r\n" % ("HTTP/1.1" if http11 else "HTTP/1.0", status, REASONS.get(status, "Status"))
        head += "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
        self._status = status
        try:
            self.wfile.write(head.encode("latin-1") + wire)
            self.wfile.flush()
            self._sent = len(wire)
        except OSError:
            self._outcome.code = "client-gone"

    def _not_found(self, status=404):
        self._outcome.code = "not-found"
        self._write_plain(status, b"not found\n")

    # ---------------------------------------------------------------- routing
    def do_GET(self):
        self._route(None)

    def do_POST(self):
        body = self._body()
        if body is None:
            self._endpoint = "-"
            self._reply(b"-108", status=413)
            return
        self._route(body)

    def _route(self, body):
        path, _, query = self._raw_target().partition(b"?")
        courier = self.server.courier
        if path.lower() == b"/cgi-bin/reriv.dll":
            command, params = _split_query(query)
            command = command.lower()
            if command == b"ectrans":
                self._endpoint = "trans"
                if body is None:
                    self._reply(b"-108")
                    return
                self._reply(courier.transaction(body, self._outcome))
            elif command == b"eclogin":
                self._endpoint = "login"
                self._reply(courier.login(params, self._outcome))
            elif command == b"ecgetsysdata":
                self._endpoint = "sysdata"
                data = courier.base_data(to_text(params.get(b"w", b"")))
                self._outcome.code = "C" if data else -11
                self._reply(data if data else b"-11\n")
            elif command == b"ecgetsysmodel":
                self._endpoint = "model"
                self._reply(courier.templates(body or b"", self._outcome))
            elif command == b"zefpricequery":
                self._endpoint = "price"
                self._price_page(params)
            elif command == b"orviktrack":
                self._endpoint = "track"
                with courier.db.reader() as con:
                    page = pages.tracking_page(con, _form_text(params.get(b"cno", b"")))
                self._reply(page.encode("utf-8"), "text/html; charset=utf-8")
            elif command == b"orviktrackpicvip":
                self._endpoint = "pic"
                self._picture_page(body, params)
            else:
                self._not_found()
        elif path.lower() == b"/jsp/searchservlet":
            self._endpoint = "area"
            form = {}
            for item in (body or b"").split(b"&") + query.split(b"&"):
                k, _, v = item.partition(b"=")
                form.setdefault(k.decode("latin-1"), v)
            with courier.db.reader() as con:
                page = pages.remote_area(con, _form_text(form.get("selectedCtry", b"")),
                                         _form_text(form.get("inputPostalCode", b"")),
                                         _form_text(form.get("inputCity", b"")))
            self._outcome.code = "remote" if "is not a remote area" not in page else "not-remote"
            self._reply(page.encode("utf-8"), "text/html; charset=UTF-8")
        elif path == b"/devserver/switch" and self.server.switches.enabled:
            self._endpoint = "switch"
            params = {k.decode("latin-1"): _form_text(v) for k, v in _split_query(b"x&" + query)[1].items()}
            try:
                sw = None if params.get("clear") else Switch.from_query(params)
            except ValueError as e:
                self._outcome.code = "bad-switch"
                self._write_plain(400, ("%s\n" % e).encode())
                return
            self.server.switches.set(sw)
            self._outcome.code = "set" if sw else "cleared"
            self._write_plain(200, b"OK\n")
        else:
            self._not_found()

    def _write_plain(self, status, body):
        """Replies of the switch endpoint itself, which switches never change."""
        self.close_connection = True
        self._status = status
        head = "HTTP/1.0 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (
            status, REASONS.get(status, "Status"), len(body))
        self.wfile.write(head.encode("latin-1") + body)
        self._sent = len(body)

    def _picture_page(self, body, params):
        """The picture form's fields come in the body (a browser's form post); fields
        in the query count where the body lacks them. The work-period number (pr) is
        a login secret and stays out of the log."""
        form = {}
        for item in (body or b"").split(b"&"):
            k, _, v = item.partition(b"=")
            form.setdefault(k, v)
        for k, v in params.items():
            form.setdefault(k, v)
        site, account = _form_text(form.get(b"w", b"")), _form_text(form.get(b"ac", b""))
        self._outcome.account = account or "-"
        with self.server.courier.db.reader() as con:
            page, found = pictures.picture_page(con, site, account, _form_text(form.get(b"pr", b"")),
                                                _form_text(form.get(b"irid", b"")))
        self._outcome.code = "picture" if found else "refused"
        self._reply(page.encode("utf-8"), "text/html; charset=utf-8")

    def _price_page(self, params):
        try:
            item = int(params.get(b"itype", b"1") or b"1")
            grams = int(round(float(params.get(b"fweight", b"1") or b"1") * 1000))
        except ValueError:
            item, grams = 1, 1000
        with self.server.courier.db.reader() as con:
            page = pages.price_page(con, _form_text(params.get(b"cdes", b"")), item, max(grams, 1))
        self._reply(page.encode("utf-8"), "text/html; charset=utf-8")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, courier, switches=None):
        self.courier = courier
        self.switches = switches or Switches()
        family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        self.address_family = family
        super().__init__(address, Handler)
