"""Login (ECLogin) and the envelope checks that every transaction passes first."""
import time
import unittest

from support import SITE, TRANS, ServerCase, digest, envelope, gbk, get, post


class LoginTest(ServerCase):
    def request(self, account, password, t=None, site=SITE, word="KrdVob", md5=None):
        t = int(time.time()) if t is None else t
        md5 = md5 or digest(t, word, password)
        return get(self.port, b"/cgi-bin/REriv.dll?ECLogin&w=" + gbk(site) + b"&ac=" + gbk(account)
                   + b"&md5=" + md5.encode() + b"&it=%d" % t)

    def test_seeded_account_gets_its_settings_and_six_lines(self):
        reply = self.request("demo", "demo123")
        first, *lines = reply.text.split("\n")
        head, flags = first.split("\t")
        result, icid, rand, member = head.split(",")
        self.assertEqual((result, icid, member), ("1", "1001", "0"))
        self.assertGreater(int(rand), 0)
        self.assertEqual(flags, "11NK1")
        self.assertEqual(lines[:6], ["HGH01", "SHA02", "杭州转运中心", "快件已到达[地点]，下一站[下一站]", "Hangzhou Hub",
                                     "Arrived at [地点], next station [下一站]"])
        self.assertEqual(lines[6:], [""])
        direct = self.request("direct", "direct123").text.split("\n")[0]
        self.assertEqual(direct.split("\t"), ["1,1002,%s,1" % direct.split(",")[2], "00N"])

    def test_each_login_gets_its_own_work_period(self):
        account = self.add_account()
        a, b = self.login(account), self.login(account)
        self.assertNotEqual(a.rand, b.rand)
        for login in (a, b):      # both stay usable
            self.assertEqual(self.trans(login, 5, 0, 1, "").lead, 1)

    def test_empty_password_and_chinese_account(self):
        self.sql("INSERT INTO accounts (icid, site, account, password) VALUES (7001, ?, '张三', '')", (SITE,))
        self.assertEqual(self.request("张三", "").lead, 1)

    def test_refusals(self):
        account = self.add_account(password="secret")
        off = self.add_account(password="pw", allowed=0)
        now = int(time.time())
        cases = [
            ("unknown site", dict(account=account, password="secret", site="nosuch"), -1),
            ("unknown account", dict(account="nobody", password="secret"), -2),
            ("wrong password", dict(account=account, password="Secret"), -4),
            ("digest with another fixed word", dict(account=account, password="secret", word="KrdVoc"), -4),
            ("digest of another time", dict(account=account, password="secret", md5=digest(now + 1, "KrdVob", "secret"),
                                            t=now), -4),
            ("no express rights", dict(account=off, password="pw"), -5),
            ("clock eleven minutes fast", dict(account=account, password="secret", t=now + 660), -6),
            ("clock an hour slow", dict(account=account, password="secret", t=now - 3600), -6),
        ]
        for name, kw, code in cases:
            with self.subTest(name):
                self.assertEqual(self.request(**kw).text, "%d\n" % code)
        within = self.request(account, "secret", t=now - 500)
        self.assertEqual(within.lead, 1)
        missing = get(self.port, b"/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=x")
        self.assertEqual(missing.lead, -3)


class LoginWordSetting(ServerCase):
    settings = {"login_word": "Other1", "clock_window": 30}

    def test_fixed_word_and_clock_window_are_settings(self):
        account = self.add_account()
        self.assertEqual(self.login(account, word="Other1").member_type, 0)
        t = int(time.time()) - 60
        reply = get(self.port, b"/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=" + account.encode() + b"&md5="
                    + digest(t, "Other1", "pw").encode() + b"&it=%d" % t)
        self.assertEqual(reply.lead, -6)


class EnvelopeTest(ServerCase):
    def setUp(self):
        self.account = self.add_account()
        self.login_ = self.login(self.account)
        self.good = envelope(self.login_, 5, 0, 1, "")

    def test_well_formed_envelope_is_served(self):
        self.assertEqual(post(self.port, TRANS, self.good).lead, 1)

    def test_malformed_fields_name_themselves(self):
        g = self.good
        cases = [
            ("WER not a number", g.replace(b"<WER>1<", b"<WER>x<"), -100),
            ("WER not that of the operation", g.replace(b"<WER>1<", b"<WER>2<"), -100),
            ("no WCID", g.replace(b"<WCID>halbo</WCID>", b""), -101),
            ("empty WCID", g.replace(b"<WCID>halbo<", b"<WCID><"), -101),
            ("empty AC", g.replace(b"<AC>" + self.account.encode() + b"<", b"<AC><"), -102),
            ("unknown OP", g.replace(b"<OP>5<", b"<OP>14<"), -103),
            ("OP not a number", g.replace(b"<OP>5<", b"<OP>5a<"), -103),
            ("ID not a number", g.replace(b"<ID>0<", b"<ID>zero<"), -104),
            ("NUMBER empty", g.replace(b"<NUMBER>1<", b"<NUMBER><"), -105),
            ("LCID negative", g.replace(b"<LCID>2052<", b"<LCID>-2052<"), -106),
            ("RAND zero", g.replace(b"<RAND>%d<" % self.login_.rand, b"<RAND>0<"), -107),
            ("DATA without its BEL", g.replace(b"\x07</DATA>", b"</DATA>"), -108),
            ("DATA not closed", g.replace(b"</DATA>", b""), -108),
            ("fields out of order", g.replace(b"<ID>0</ID><NUMBER>1</NUMBER>", b"<NUMBER>1</NUMBER><ID>0</ID>"), -104),
            ("empty body", b"", -100),
        ]
        for name, body, code in cases:
            with self.subTest(name):
                self.assertEqual(post(self.port, TRANS, body).text, str(code))

    def test_who_is_asking(self):
        other = self.add_account()
        other_login = self.login(other)
        never = self.add_account()
        stranger = type(self.login_)(never, "1,1,1,0\t00N\n")
        cases = [
            ("unknown site", envelope(self.login_, 5, 0, 1, "", site="nosuch"), -11),
            ("unknown account", envelope(type(self.login_)("nobody", "1,1,%d,0\t00N\n" % self.login_.rand),
                                         5, 0, 1, ""), -12),
            ("account never logged in", envelope(stranger, 5, 0, 1, ""), -13),
            ("work period of another account", envelope(type(self.login_)(other, "1,1,%d,0\t00N\n" % self.login_.rand),
                                                        5, 0, 1, ""), -15),
            ("invented work period", envelope(type(self.login_)(other, "1,1,%d,0\t00N\n" % (other_login.rand ^ 1)),
                                              5, 0, 1, ""), -15),
        ]
        for name, body, code in cases:
            with self.subTest(name):
                self.assertEqual(post(self.port, TRANS, body).lead, code)

    def test_argument_ranges(self):
        cases = [(1, 0, 0, -104), (6, 1, -1, -105), (3, 256, 1000, -104), (9, 1, 0, -105), (10, 0, 1, -104)]
        for op, id_, number, code in cases:
            with self.subTest(op=op):
                self.assertEqual(self.trans(self.login_, op, id_, number, "x").lead, code)

    def test_euro_sign_byte_is_read(self):
        """Code page 936 maps the single byte 0x80 to the euro sign."""
        from courier.textcodec import to_bytes, to_text
        self.assertEqual(to_text(b"12\x80"), "12\u20ac")
        self.assertEqual(to_bytes("12\u20ac"), b"12\x80")


if __name__ == "__main__":
    unittest.main()
