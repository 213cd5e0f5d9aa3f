"""Checkpoint scans (operation 4), prices (3) and quotations (9)."""
import unittest

from support import ServerCase, parse_list, scan_call, tag


class CheckpointScans(ServerCase):
    def setUp(self):
        self.login_ = self.login(self.add_account())
        self.number = "CK%08d" % self.login_.icid
        self.sql("INSERT INTO client_rec (icid, ddate, cnum, cdes) VALUES (?, '2025-03-07 00:00:00.000', ?, '北京')",
                 (self.login_.icid, self.number))
        self.irid = self.sql("SELECT irid FROM client_rec WHERE cnum=?", (self.number,))[0][0]

    def scan(self, kind, variant="cn", number=None, **kw):
        return self.trans(self.login_, 4, 11, 1, scan_call(number or self.number, kind, "2025.03.08 14:30:00",
                                                           variant, **kw))

    def record(self):
        return self.sql("SELECT * FROM client_rec WHERE irid=?", (self.irid,))[0]

    def test_the_states_a_shipment_goes_through(self):
        steps = [
            (1, "cn", dict(next_station="SHA02"), 1),
            (0, "en", dict(place_en="Beijing Hub", info_en="Arrived at Beijing Hub"), 2),
            (2, "all", dict(signer="快递员"), 2),
            (3, "cn", dict(signer="李&#44608;四", place="北京朝阳"), 3),
        ]
        for kind, variant, kw, state in steps:
            with self.subTest(kind=kind):
                reply = self.scan(kind, variant, **kw)
                self.assertGreater(reply.lead, 0, reply.text)
                self.assertEqual(self.record()["nstate"], state)
        rec = self.record()
        self.assertEqual((rec["csign"], rec["dadate"], rec["ctrackplace"]),
                         ("李&#44608;四", "2025-03-08 14:30:00.000", "北京朝阳"))
        scans = self.sql("SELECT nkind, clanguage, cplace, cplace_en, cnext, cfixed FROM check_scan WHERE irid=?"
                         " ORDER BY isid", (self.irid,))
        self.assertEqual([tuple(s)[:4] for s in scans], [(1, "cn", "杭州", ""), (0, "en", "", "Beijing Hub"),
                                                         (2, "cn+en", "杭州", "Hangzhou"), (3, "cn", "北京朝阳", "")])
        self.assertEqual(scans[0]["cnext"], "SHA02")
        self.assertEqual(scans[0]["cfixed"], "*A\aB\aC\aD\a")
        # delivered: a further scan is refused with -3; the tracking columns show the last scan
        self.assertEqual(self.scan(4, state=6).lead, -3)
        _, _, rows = parse_list(self.trans(self.login_, 13, 1, 0, "a.irid IN(%d)" % self.irid).text)
        self.assertEqual(rows[0][1:3], ["2025-03-08 14:30:00", "北京朝阳"])
        detail = self.trans(self.login_, 2, self.irid, 0, ".").text
        self.assertEqual((tag(detail, "STATE"), tag(detail, "SIGN")), ("3", "李&#44608;四"))

    def test_exception_state_and_refusals(self):
        self.assertGreater(self.scan(4, state=5).lead, 0)
        self.assertEqual(self.record()["nstate"], 5)
        self.assertGreater(self.scan(4, state=0).lead, 0)
        self.assertEqual(self.record()["nstate"], 9)
        self.assertEqual(self.scan(0, number="NOSUCH0001").lead, -2)
        good = scan_call(self.number, 0, "2025.03.08 14:30:00")
        for name, call in [("kind out of range", scan_call(self.number, 7, "2025.03.08 14:30:00")),
                           ("state out of range", scan_call(self.number, 4, "2025.03.08 14:30:00", state=2)),
                           ("no date", scan_call(self.number, 0, "2025.13.45 14:30:00")),
                           ("a mark missing", good.replace("(?,?,", "(?,", 1)),
                           ("texts of the wrong language count", good.replace("_scan_add_", "_scan_all_")),
                           ("unknown procedure", good.replace("cp_check_detail_scan_add_ec", "cp_check_detail_x"))]:
            with self.subTest(name):
                self.assertEqual(self.trans(self.login_, 4, 11, 1, call).lead, -1)


class SeededScanWaybills(ServerCase):
    def test_each_state_answers_as_the_checkpoint_page_expects(self):
        demo = self.login("demo", "demo123")
        for number, lead in [("CKDEMO0000", 5), ("CKDEMO0001", 5), ("CKDEMO0002", 5), ("CKDEMO0003", -3),
                             ("CKDEMO0004", 5), ("CKDEMO0005", 5), ("CKDEMO9999", -2)]:
            with self.subTest(number):
                self.assertEqual(self.trans(demo, 4, 7, 1, scan_call(number, 0, "2025.03.08 00:00:00")).lead, lead)
        self.assertEqual(self.sql("SELECT count(*) FROM check_scan WHERE cnum LIKE 'CKDEMO%'")[0][0], 5)


class Prices(ServerCase):
    def setUp(self):
        self.login_ = self.login(self.add_account())

    def price(self, dest, kind, grams, item=1):
        return self.trans(self.login_, 3, item, grams, "%s\n%s\n" % (dest, kind), tail="\a</DATA>\n\a")

    def test_price_follows_the_rule_of_the_zone(self):
        # E01, zone 1 (Zhejiang): 10.00 the first kilogram, 2.00 each further one or part of it
        cases = [("浙江杭州", "E01", 1000, 1, 10.0), ("浙江杭州", "E01", 1001, 1, 12.0), ("浙江杭州", "E01", 3500, 1, 16.0),
                 ("HGH", "E01", 500, 1, 10.0), ("浙江杭州西湖区", "E01", 1000, 1, 10.0), ("杭州", "E01", 1000, 1, 10.0),
                 ("北京", "E03", 400, 0, 15.0),                 # document price of the next-day kind
                 ("日本东京", "E05", 1200, 1, 163.12)]     # zone 7: 95 + 2 x 25, fuel 12.5 percent: 18.12
        for dest, kind, grams, item, expect in cases:
            with self.subTest(dest=dest, grams=grams):
                reply = self.price(dest, kind, grams, item)
                self.assertAlmostEqual(float(reply.text.split("\n")[0]), round(expect, 2), places=2)
                self.assertTrue(reply.text.endswith("\r\n"))
                self.assertIn("<BR>", reply.text.split("\n")[1])

    def test_no_price(self):
        for dest, kind in [("日本东京", "E01"), ("火星", "E01"), ("北京", "Z99")]:
            with self.subTest(dest=dest, kind=kind):
                self.assertEqual(self.price(dest, kind, 1000).text, "0\n")
        self.assertEqual(self.price("北京\n", "", 1000).lead, -108)

    def test_quotation_lines_for_the_kinds_that_serve(self):
        reply = self.trans(self.login_, 9, 1, 2000, "北京\n", tail="\a</DATA>\n\a")
        head, *lines = reply.text.split("\n")
        self.assertEqual(lines[-1], "")
        rows = [line.split("\t") for line in lines[:-1]]
        self.assertEqual(int(head), len(rows))
        self.assertEqual([r[0] for r in rows], ["E01", "E02", "E03", "E09", "E10"])
        # Beijing is zone 3: 15.00 the first kilogram, 6.00 the second; 2 to 4 days
        self.assertEqual(rows[0], ["E01", "21.00", "3", "2", "4"])
        self.assertEqual(self.trans(self.login_, 9, 1, 2000, "火星\n", tail="\a</DATA>\n\a").text, "0\n")


if __name__ == "__main__":
    unittest.main()
