"""HTTP/1.0 and 1.1 replies and the test switches: redirect, chunked, gzip, raw
deflate, delay, early close, dropped connection, status."""
import time
import unittest
import zlib

from support import (SITE, TRANS, Reply, ServerCase, dechunk, envelope, exchange, gbk, get, gunzip_as_client,
                     inflate_raw, post, record_tail, today_dots)

ACCEPT = "Accept-Encoding: gzip, deflate\r\n"


class Switches(ServerCase):
    def setUp(self):
        self.login_ = self.login("demo", "demo123")
        self.body = envelope(self.login_, 1, 1, 0, record_tail(1001, today_dots(-60), today_dots(0)), )

    def list_reply(self, version="1.1", extra=ACCEPT):
        return post(self.port, TRANS, self.body, version, extra)

    def test_plain_replies_name_their_length(self):
        for version in ("1.0", "1.1"):
            with self.subTest(version=version):
                reply = self.list_reply(version)
                self.assertEqual(reply.status_line, "HTTP/%s 200 OK" % version)
                self.assertEqual(int(reply.headers["content-length"]), len(reply.body))
                self.assertGreater(reply.lead, 20)

    def test_encodings_decode_to_the_plain_reply(self):
        plain = self.list_reply().body
        cases = [
            ("chunked", "chunked=1&chunk=26", lambda r: dechunk(r.body)),
            ("gzip", "compress=gzip", lambda r: gunzip_as_client(r.body)),
            ("raw deflate", "compress=deflate", lambda r: inflate_raw(r.body)),
            ("chunked gzip", "chunked=1&chunk=5&compress=gzip", lambda r: gunzip_as_client(dechunk(r.body))),
        ]
        for name, query, decode in cases:
            with self.subTest(name):
                self.switch(query + "&on=trans")
                reply = self.list_reply()
                self.assertEqual(decode(reply), plain)
                self.assertNotEqual(reply.body, plain)
        self.switch("chunked=1&chunk=26")
        body, sizes, pos = self.list_reply().body, [], 0
        while True:
            end = body.index(b"\r\n", pos)
            sizes.append(int(body[pos:end], 16))
            pos = end + 2 + sizes[-1] + 2
            if sizes[-1] == 0:
                break
        self.assertEqual(pos, len(body))
        self.assertEqual(set(sizes[:-2]), {0x1A})
        self.assertTrue(0 < sizes[-2] <= 0x1A)

    def test_encodings_only_for_http11_clients_that_accept_them(self):
        plain = self.list_reply().body
        self.switch("chunked=1&compress=gzip")
        self.assertEqual(self.list_reply("1.0", "").body, plain)
        no_accept = self.list_reply("1.1", "")
        self.assertEqual(dechunk(no_accept.body), plain)
        self.assertNotIn("content-encoding", no_accept.headers)

    def test_zlib_wrapped_deflate_is_not_raw_deflate(self):
        self.switch("compress=zlib")
        body = self.list_reply().body
        self.assertEqual(self.list_reply().headers.get("content-encoding"), "deflate")
        with self.assertRaises(zlib.error):
            inflate_raw(body)

    def test_redirect_reply_for_login_base_data_and_templates(self):
        target = "10.0.0.5|%d" % self.port
        checks = [
            ("login", lambda: get(self.port, b"/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=demo&md5=x&it=1")),
            ("sysdata", lambda: get(self.port, b"/cgi-bin/REriv.dll?ECGetSysData&w=" + gbk(SITE))),
            ("model", lambda: post(self.port, "/cgi-bin/REriv.dll?ECGetSysModel", b"w=halbo")),
        ]
        for name, request in checks:
            with self.subTest(name):
                self.switch("redirect=%s&count=1" % target.replace("|", "%7C"))
                self.assertEqual(request().text, target)
                self.assertNotEqual(request().text, target)     # only once
        self.switch("redirect=10.0.0.5%7C8080")
        self.assertEqual(self.list_reply().lead > 0, True)      # transactions are never redirected

    def test_delay_cut_drop_and_status(self):
        plain = self.list_reply("1.0").body
        self.switch("delay=0.3&count=1")
        started = time.monotonic()
        self.assertEqual(self.list_reply("1.0").body, plain)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.switch("cut=40&count=1")
        cut = self.list_reply("1.0")
        self.assertEqual(cut.body, plain[:40])
        self.assertEqual(int(cut.headers["content-length"]), len(plain))
        self.switch("drop=1&count=1")
        self.assertEqual(post(self.port, TRANS, self.body).raw, b"")
        for status in (404, 500):
            with self.subTest(status=status):
                self.switch("status=%d&count=1" % status)
                self.assertEqual(self.list_reply("1.0").status, status)
        self.assertEqual(self.list_reply("1.0").status, 200)

    def test_switch_scope_and_bad_switches(self):
        self.switch("drop=1&on=login")
        self.assertEqual(self.list_reply("1.0").status, 200)
        self.assertEqual(get(self.port, b"/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=demo&md5=x&it=1").raw, b"")
        self.switch("clear=1")
        for query in (b"compress=br", b"on=nowhere", b"chunk=0"):
            with self.subTest(query=query):
                self.assertEqual(get(self.port, b"/devserver/switch?" + query).status, 400)


class SwitchesOff(ServerCase):
    switches_enabled = False

    def test_switch_path_is_unknown_unless_enabled(self):
        self.assertEqual(get(self.port, b"/devserver/switch?drop=1").status, 404)
        self.assertEqual(get(self.port, b"/cgi-bin/REriv.dll?ECGetSysData&w=halbo").status, 200)

    def test_unknown_paths_and_oversized_bodies(self):
        self.assertEqual(get(self.port, b"/cgi-bin/REriv.dll?NoSuchThing").status, 404)
        self.assertEqual(get(self.port, b"/etc/passwd").status, 404)
        huge = Reply(exchange(self.port, b"POST " + TRANS.encode() + b" HTTP/1.0\r\nContent-Length: 99999999\r\n\r\nx"))
        self.assertEqual((huge.status, huge.text), (413, "-108"))


if __name__ == "__main__":
    unittest.main()
