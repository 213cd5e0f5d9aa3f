"""Record list (1), tracking columns (13), record detail (2, 7), pre-entry list (8),
settlement list (6) and summary (5), on records of a fresh account."""
import datetime
import unittest

from support import ServerCase, parse_list, record_tail, tag, today_dots

TODAY = datetime.date.today()


def day(delta, hour=0):
    d = TODAY + datetime.timedelta(days=delta)
    return "%s %02d:00:00.000" % (d.isoformat(), hour)


class RecordQueries(ServerCase):
    settings = {"record_page_size": 3}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()

    def setUp(self):
        self.account = self.add_account(pictures=1)
        self.login_ = self.login(self.account)
        icid = self.login_.icid
        rows = [
            # delta, cnum, item type, payway, region, state, fid, pieces, amount, dest, kind, recipient, mark
            (-40, "Q01", 1, 0, 0, 3, 0, 1, 10.0, "北京", "E01", "王一", ""),
            (-20, "Q02", 0, 1, 0, 1, 7, 2, 20.0, "上海", "E01", "王二", "加急"),
            (-10, "Q03", 1, 2, 2, 4, 0, 1, 30.0, "日本", "E05", "O'Neil", "加急"),
            (-5, "Q04", 2, 0, 1, 3, 8, 3, 40.5, "香港", "E08", "陈四", ""),
            (-1, "Q05", 1, 0, 0, 0, 0, 1, 50.25, "北京", "E02", "王五", "易碎"),
            (0, "Q06", 1, 1, 0, 2, 0, 2, 60.0, "北京", "E01", "王六", ""),
        ]
        self.irid = {}
        for delta, num, item, pay, region, state, fid, pieces, amount, dest, kind, rname, mark in rows:
            self.sql("INSERT INTO client_rec (icid, ddate, dsysdate, cnum, nitemtype, npayway, nlanguage, nstate, ifid,"
                     " iitem, famount, fweight, cdes, czefkind, creceiver, cmark, csign, dadate, dtrackdate,"
                     " ctrackplace, ctrackinfo, igprice, cdepart) VALUES (?,?,?,?,?,?,?,?,?,?,?,1.25,?,?,?,?,?,?,?,?,?,"
                     "1999,'销售部')",
                     (icid, day(delta), day(delta, 9), num + self.account, item, pay, region, state, fid, pieces,
                      amount, dest, kind, rname, mark, "签收人" if state == 3 else "", day(delta + 2, 15) if state == 3
                      else None, day(delta + 1, 8) if state else None, "网点" + num if state else "", "信息" + num if state
                      else ""))
            self.irid[num] = self.sql("SELECT irid FROM client_rec WHERE cnum=?", (num + self.account,))[0][0]
        self.sql("INSERT INTO client_rec_pic (irid, icid, ipicsize) VALUES (?,?,4096)", (self.irid["Q04"], icid))

    def query(self, extra="", start=-30, end=0, page=1, pictures=False, column="ddate"):
        tail = record_tail(self.login_.icid, today_dots(start), today_dots(end), extra, pictures, column)
        reply = self.trans(self.login_, 1, page, 0, tail, version="1.1")
        self.assertGreaterEqual(reply.lead, 0, reply.text)
        return parse_list(reply.text)

    def numbers(self, records):
        return sorted(r[2][:3] for r in records)

    def test_form_conditions_select_the_right_records(self):
        cases = [
            ("date range only (by the calendar)", "", ["Q02", "Q03", "Q04", "Q05", "Q06"]),
            ("item types 0 and 2", " AND a.nitemtype IN(0,2)", ["Q02", "Q04"]),
            ("payment collect", " AND a.npayway=2", ["Q03"]),
            ("region not mainland", " AND a.nlanguage IN(1,2)", ["Q03", "Q04"]),
            ("collected", " AND a.ifid>0", ["Q02", "Q04"]),
            ("not collected", " AND a.ifid=0", ["Q03", "Q05", "Q06"]),
            ("status delivered", " AND a.nstate=3", ["Q04"]),
            ("all sent", " AND a.nstate>0", ["Q02", "Q03", "Q04", "Q06"]),
            ("not delivered", " AND a.nstate<3", ["Q02", "Q05", "Q06"]),
            ("exceptions", " AND a.nstate>3", ["Q03"]),
            ("pieces not 1", " AND a.iitem<>1", ["Q02", "Q04", "Q06"]),
            ("label like", " AND a.cmark LIKE '%加急%'", ["Q02", "Q03"]),
            ("recipient with a quote", " AND a.creceiver LIKE '%O''Neil%'", ["Q03"]),
            ("destination and kind", " AND a.cdes='北京' AND a.czefkind='E01'", ["Q06"]),
            ("waybill number like, wildcard typed", " AND a.cnum LIKE '%Q0_%'", ["Q02", "Q03", "Q04", "Q05", "Q06"]),
            ("department", " AND a.cdepart='销售部'", ["Q02", "Q03", "Q04", "Q05", "Q06"]),
        ]
        for name, extra, expect in cases:
            with self.subTest(name):
                total, _, records = self.query(extra, page=1)
                self.assertEqual(total, len(expect))
                got = list(records)
                for p in range(2, (total + 2) // 3 + 1):
                    got += self.query(extra, page=p)[2]
                self.assertEqual(self.numbers(got), expect)

    def test_entry_time_column_and_empty_result(self):
        def tail(start):
            return (" FROM orvik.dbo.client_rec a WHERE a.icid=%d AND a.dsysdate BETWEEN '%s' AND '%s 23:59:59'"
                    % (self.login_.icid, start, today_dots(0)))
        total, _, records = parse_list(self.trans(self.login_, 1, 1, 0, tail(today_dots(-1) + " 08:00:00")).text)
        self.assertEqual(self.numbers(records), ["Q05", "Q06"])
        self.assertEqual(self.trans(self.login_, 1, 1, 0, tail(today_dots(0) + " 10:00:00")).text, "0\n1\x07")

    def test_pages_of_the_configured_size_newest_first(self):
        total, page, first = self.query(start=-60)
        self.assertEqual((total, page), (6, 1))
        self.assertEqual([r[2][:3] for r in first], ["Q06", "Q05", "Q04"])
        self.assertEqual([r[2][:3] for r in self.query(start=-60, page=2)[2]], ["Q03", "Q02", "Q01"])
        self.assertEqual(self.query(start=-60, page=3)[2], [])

    def test_record_fields_in_the_list_order(self):
        _, _, records = self.query(" AND a.cnum LIKE 'Q04%'", pictures=True)
        rec = records[0]
        self.assertEqual(len(rec), 48)
        self.assertEqual(rec[0], str(self.irid["Q04"]))
        self.assertEqual(rec[1], (TODAY - datetime.timedelta(days=5)).isoformat())
        self.assertEqual(rec[3:11], ["2", "3", "1.250", "40.50", "香港", "E08", "0", "8"])
        self.assertEqual((rec[12], rec[13], rec[16], rec[17]), ("销售部", "陈四", "3", "签收人"))
        self.assertEqual(rec[18], day(-3, 15)[:19])
        self.assertEqual((rec[26], rec[33]), ("4096", "19.99"))
        _, _, plain = self.query(" AND a.cnum LIKE 'Q04%'")
        self.assertEqual(plain[0][26], "0")

    def test_tracking_columns_of_a_page(self):
        ids = [self.irid[n] for n in ("Q02", "Q05", "Q06")]
        reply = self.trans(self.login_, 13, 2, 9, "a.irid IN(%s)" % ",".join(map(str, ids)))
        total, _, records = parse_list(reply.text)
        self.assertEqual(total, 3)
        by_id = {int(r[0]): r[1:] for r in records}
        self.assertEqual(by_id[self.irid["Q02"]], [day(-19, 8)[:19], "网点Q02", "信息Q02"])
        self.assertEqual(by_id[self.irid["Q05"]], ["", "", ""])

    def test_detail_and_print_record(self):
        irid = self.irid["Q04"]
        detail = self.trans(self.login_, 2, irid, 0, ".")
        self.assertEqual(detail.lead, irid)
        self.assertEqual((tag(detail.text, "RID"), tag(detail.text, "FID"), tag(detail.text, "DES"),
                          tag(detail.text, "ADATE"), tag(detail.text, "SIGN"), tag(detail.text, "GPRICE")),
                         (str(irid), "8", "香港", day(-3, 15)[:19], "签收人", "1999"))
        printed = self.trans(self.login_, 7, irid, 1, " FROM orvik.dbo.client_rec WHERE irid=%d" % irid)
        self.assertIn("\x07\x07", printed.text)
        self.assertEqual(tag(printed.text, "NUM"), "Q04" + self.account)
        self.assertEqual(self.trans(self.login_, 2, 99999999, 0, ".").text, "0")
        self.assertEqual(self.trans(self.login_, 7, 1, 1, " FROM orvik.dbo.client_rec WHERE irid=99999999").text, "0")


class PreEntryAndSettlementQueries(ServerCase):
    def setUp(self):
        self.account = self.add_account(credit=1000.0)
        self.login_ = self.login(self.account)
        icid = self.login_.icid
        for i, (kind, fee, delta, handler, invoice) in enumerate([
                (0, 300.0, -3, "周会计", "INV-A1"), (1, 500.0, -2, "吴出纳", "PAY-1"), (0, 200.0, -1, "周会计", "INV-B2"),
                (2, 50.0, 0, "郑经理", "INV-C3"), (0, 80.0, -40, "周会计", "OLD")]):
            self.sql("INSERT INTO client_fee (icid, dpdate, cinvoice, ntype, ffee, fbill, cmoney, fsource, cmname,"
                     " cinput, cmemo) VALUES (?,?,?,?,?,?,'CNY',?,?,'op','备注\r\n第二行%d')" % i,
                     (icid, day(delta, 10), invoice, kind, fee, fee * 1.1, fee, handler))
        for num, amount, fid, state in (("S1", 200.0, 0, 1), ("S2", 50.0, 0, 3), ("S3", 70.0, 9, 3), ("S4", 11.0, 0, 0)):
            self.sql("INSERT INTO client_rec (icid, ddate, cnum, famount, ifid, nstate) VALUES (?,?,?,?,?,?)",
                     (icid, day(-1), num + self.account, amount, fid, state))
        for num, amount, irid in (("P1", 12.5, 0), ("P2", 7.5, 0), ("P3", 100.0, 4)):
            self.sql("INSERT INTO rec_pre_input (icid, ddate, dsysdate, cnum, famount, irid, cdes, czefkind, csender,"
                     " creceiver) VALUES (?,?,?,?,?,?,'北京','E01','寄件人','收件人')",
                     (icid, day(0), day(0, 11), num + self.account, amount, irid))

    def fee_tail(self, extra="", start=-30):
        return (" FROM orvik.dbo.client_fee WHERE icid=%d AND dpdate BETWEEN '%s 0:0:0.0' AND '%s 23:59:59.998'"
                % (self.login_.icid, today_dots(start), today_dots(0))) + extra

    def test_settlement_list_conditions(self):
        cases = [
            ("all in the range", "", ["INV-A1", "INV-B2", "INV-C3", "PAY-1"]),
            ("kind 0 only", " AND ntype=0", ["INV-A1", "INV-B2"]),
            ("kind 1 only", " AND ntype=1", ["PAY-1"]),
            ("amount from", " AND ffee>=200.00", ["INV-A1", "INV-B2", "PAY-1"]),
            ("amount range", " AND ffee>=100.00 AND ffee<=300.00", ["INV-A1", "INV-B2"]),
            ("handler", " AND cmname='周会计'", ["INV-A1", "INV-B2"]),
            ("invoice like", " AND cinvoice LIKE '%B2%'", ["INV-B2"]),
        ]
        for name, extra, expect in cases:
            with self.subTest(name):
                total, _, records = parse_list(self.trans(self.login_, 6, 1, 0, self.fee_tail(extra)).text)
                self.assertEqual((total, sorted(r[2] for r in records)), (len(expect), expect))

    def test_settlement_record_fields(self):
        _, _, records = parse_list(self.trans(self.login_, 6, 1, 0, self.fee_tail(" AND cinvoice='PAY-1'")).text)
        self.assertEqual(records[0][1:], [(TODAY - datetime.timedelta(days=2)).isoformat(), "PAY-1", "1", "500.00",
                                          "550.00", "CNY", "500.00", "吴出纳", "op", "备注 第二行1"])

    def test_summary_figures(self):
        reply = self.trans(self.login_, 5, 0, 1, "")
        lines = reply.text.split("\n")
        # A credit; B payments 500 less charges 300+200+80; D, N unverified sent records; F waiting pre-entries
        self.assertEqual(lines[:8], ["1", "1000.00", "-80.00", "0", "250.00", "2", "20.00", "0"])

    def test_pre_entry_list_shows_waiting_ones_only(self):
        tail = " FROM orvik.dbo.rec_pre_input WHERE icid=%d AND irid=0" % self.login_.icid
        total, page, records = parse_list(self.trans(self.login_, 8, 1, 0, tail).text)
        self.assertEqual((total, page, sorted(r[2][:2] for r in records)), (2, 1, ["P1", "P2"]))
        self.assertEqual(records[0][13], day(0, 11)[:19])
        total, _, _ = parse_list(self.trans(self.login_, 8, 1, 0, tail + " AND cnum LIKE '%P1%'").text)
        self.assertEqual(total, 1)


if __name__ == "__main__":
    unittest.main()
