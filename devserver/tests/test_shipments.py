"""Uploads (operation 0: pre-entry add, direct record add, modify), fetch (11),
deletion (10) and server waybill numbers (12), over the wire."""
import re
import threading
import unittest

from support import ACK, ServerCase, add_call, encode_foreign, goods_statement, modify_call, parse_list, tag

GOODS = [("书籍", 2, 10.0, "Book", "A1", "", "", 1.5, 0.13), ("O'Brien笔", 3, 1.5, "", "", "", "", 0, 0)]
PIECES = [(40, 30, 20, 3000, 100, "书籍", 2, 1000), (10, 10, 10, 500, 0, "笔", 3, 150)]


class PreEntryUpload(ServerCase):
    def setUp(self):
        self.account = self.add_account(member_type=0)
        self.login_ = self.login(self.account)

    def upload(self, local_id=7, goods=GOODS, pieces=PIECES, **fields):
        return self.trans(self.login_, 0, local_id, 1, add_call(fields, self.login_.icid, 0, goods, pieces))

    def test_add_then_fetch_gives_the_fields_and_lines_back(self):
        foreign = encode_foreign("김민준")
        reply = self.upload(cnum="UP0000001", crname=foreign, cmemo="O'Brien\r\n二行", cno="",
                            ddate=(2025, 3, 7), famount=12.5, npayway=0)
        iid = reply.lead
        self.assertGreater(iid, 0, reply.text)
        stored = self.sql("SELECT * FROM rec_pre_input WHERE iid=?", (iid,))[0]
        self.assertEqual((stored["icid"], stored["irid"], stored["ilocal"]), (self.login_.icid, 0, 7))
        self.assertEqual(stored["creceiver"], ACK + foreign[1:])     # kept as sent
        fetched = self.trans(self.login_, 11, iid, 1, "..")
        self.assertEqual(fetched.lead, iid)
        text = fetched.text
        expect = {"NUM": "UP0000001", "DATE": "2025-03-07", "DES": "北京", "ZEFKIND": "E01", "MEMO": "O'Brien\r\n二行",
                  "RNAME": ACK + foreign[1:], "WEIGHT": "1.500", "AMOUNT": "12.50", "NO": "UP0000001",
                  "GPRICE": "1000", "ITEM": "1", "SNAME": "张三", "RPHONE": "13800138000"}
        for name, value in expect.items():
            self.assertEqual(tag(text, name), value, name)
        goods = [line.split("\t") for line in tag(text, "GOODSITEM_DETAIL").split("\n") if line]
        self.assertEqual([(g[0], g[1], g[3], g[4], g[5], g[7], g[8]) for g in goods],
                         [("2", "10.00", "书籍", "1.50", "0.1300", "Book", "A1"), ("3", "1.50", "O`Brien笔", "0.00",
                                                                                 "0.0000", "", "")])
        pieces = [line.split("\t") for line in tag(text, "WEIGHT_DETAIL").split("\n") if line]
        self.assertEqual([p[:7] + [p[8]] for p in pieces],
                         [["40", "30", "20", "3000", "100", "2", "1000", "书籍"], ["10", "10", "10", "500", "0", "3",
                                                                                  "150", "笔"]])
        self.assertTrue(all(len(p) == 16 for p in pieces))

    def test_uploaded_pre_entry_is_listed_until_deleted(self):
        iid = self.upload(cnum="UP0000002", cdes="浙江杭州", csname="王五").lead
        tail = " FROM orvik.dbo.rec_pre_input WHERE icid=%d AND irid=0" % self.login_.icid
        total, page, records = parse_list(self.trans(self.login_, 8, 1, 0, tail + " AND csender='王五'").text)
        self.assertEqual((total, page), (1, 1))
        rec = records[0]
        self.assertEqual(len(rec), 29)
        self.assertEqual((rec[0], rec[2], rec[6], rec[7], rec[9]), (str(iid), "UP0000002", "浙江杭州", "E01", "王五"))
        self.assertRegex(rec[13], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertEqual(self.trans(self.login_, 10, 1, 1, "DELETE orvik.dbo.rec_pre_input WHERE iid=%d" % iid).lead, 1)
        self.assertEqual(self.trans(self.login_, 8, 1, 0, tail).lead, 0)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM rec_pre_input_goods WHERE iid=?", (iid,))[0][0], 0)

    def test_delete_several_counts_only_own_unprocessed(self):
        ids = [self.upload(local_id=i, cnum="DL%07d" % i).lead for i in range(1, 4)]
        self.sql("UPDATE rec_pre_input SET irid=999 WHERE iid=?", (ids[2],))      # processed meanwhile
        stmt = "DELETE orvik.dbo.rec_pre_input WHERE iid IN(%s)" % ",".join(map(str, ids))
        self.assertEqual(self.trans(self.login_, 10, 3, 3, stmt).lead, 2)
        self.assertEqual(self.trans(self.login_, 10, 1, 1,
                                    "DELETE orvik.dbo.rec_pre_input WHERE iid=%d" % ids[2]).lead, -4)
        self.assertEqual(self.trans(self.login_, 10, 1, 1,
                                    "DELETE orvik.dbo.rec_pre_input WHERE iid=%d" % ids[0]).lead, -1)

    def test_modify_replaces_fields_and_lines(self):
        iid = self.upload(cnum="MD0000001").lead
        reply = self.trans(self.login_, 0, iid, 1, modify_call(iid, dict(cnum="MD0000001", cdes="上海", crname="赵六",
                                                                            cno="NEW123"), self.login_.icid,
                                                                   goods=GOODS[:1], pieces=()))
        self.assertEqual(reply.lead, iid, reply.text)
        text = self.trans(self.login_, 11, iid, 1, "..").text
        self.assertEqual((tag(text, "DES"), tag(text, "RNAME"), tag(text, "NO")), ("上海", "赵六", "NEW123"))
        self.assertEqual(tag(text, "GOODSITEM_DETAIL").count("\n"), 1)
        self.assertEqual(tag(text, "WEIGHT_DETAIL"), "")

    def test_modify_refusals(self):
        iid = self.upload(cnum="MD0000002").lead
        other = self.upload(cnum="MD0000003").lead
        mine = dict(cnum="MD0000002")
        # the envelope names one pre-entry, the call another
        self.assertEqual(self.trans(self.login_, 0, other, 1, modify_call(iid, mine, self.login_.icid)).lead, -3)
        # the waybill number of another pre-entry
        taken = modify_call(iid, dict(cnum="MD0000003"), self.login_.icid)
        self.assertEqual(self.trans(self.login_, 0, iid, 1, taken).lead, -2)
        # lines that name another pre-entry
        foreign_lines = modify_call(iid, mine, self.login_.icid, goods=GOODS).replace(
            "select 0,%d," % iid, "select 0,%d," % other)
        self.assertEqual(self.trans(self.login_, 0, iid, 1, foreign_lines).lead, -3)
        # processed by the courier meanwhile
        self.sql("UPDATE rec_pre_input SET irid=5 WHERE iid=?", (iid,))
        self.assertEqual(self.trans(self.login_, 0, iid, 1, modify_call(iid, mine, self.login_.icid)).lead, -4)
        self.assertEqual(self.sql("SELECT cnum FROM rec_pre_input WHERE iid=?", (other,))[0][0], "MD0000003")

    def test_upload_refusals(self):
        self.assertGreater(self.upload(cnum="DUP000001").lead, 0)
        cases = [
            ("duplicate waybill number", dict(cnum="DUP000001"), -2),
            ("unresolved number", dict(cnum="CF50012XXXXX"), -3),
            ("no destination", dict(cnum="CHK000001", cdes=""), -3),
            ("unknown express kind", dict(cnum="CHK000002", kind="Z99"), -3),
            ("impossible date", dict(cnum="CHK000003", ddate=(2025, 2, 30)), -3),
            ("item type out of range", dict(cnum="CHK000004", nitemtype=7), -3),
        ]
        for name, fields, code in cases:
            with self.subTest(name):
                self.assertEqual(self.upload(**fields).lead, code)
        good = add_call(dict(cnum="CHK000005"), self.login_.icid, 0, GOODS, PIECES)
        malformed = [
            ("another client's number", add_call(dict(cnum="CHK000006"), self.login_.icid + 1), -3),
            ("parameter missing", good.replace(",'*A", ",0,'*A", 1).replace("(%d," % self.login_.icid, "(", 1), -1),
            ("text where a number belongs", good.replace("(%d," % self.login_.icid, "('x',", 1), -1),
            ("member type 1 procedure", good.replace("cp_rec_pre_input_add", "cp_client_rec_add"), -18),
            ("unknown procedure", good.replace("cp_rec_pre_input_add_ec_exx", "sp_who"), -1),
            ("statement after the call", good + "; DELETE orvik.dbo.rec_pre_input", -1),
            ("goods lines into another table", good.replace("rec_pre_input_goods", "accounts"), -1),
        ]
        for name, call, code in malformed:
            with self.subTest(name):
                self.assertEqual(self.trans(self.login_, 0, 9, 1, call).lead, code)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM rec_pre_input WHERE cnum LIKE 'CHK%'")[0][0], 0)

    def test_statement_with_quotes_doubled_twice_is_read_too(self):
        call = add_call(dict(cnum="DQ0000001"), self.login_.icid, 0, GOODS[:1], ())
        stmt = goods_statement(GOODS[:1])
        twice = call.replace("'%s'" % stmt, "'%s'" % stmt.replace("'", "''"))
        self.assertNotEqual(twice, call)
        iid = self.trans(self.login_, 0, 1, 1, twice).lead
        self.assertGreater(iid, 0)
        self.assertEqual(self.sql("SELECT cgoods FROM rec_pre_input_goods WHERE iid=?", (iid,))[0][0], "书籍")


class ConcurrentUploads(ServerCase):
    def test_uploads_from_many_connections_at_once_all_arrive(self):
        login = self.login(self.add_account())
        results = []

        def send(i):
            results.append(self.trans(login, 0, i, 1, add_call(dict(cnum="CC%08d" % i), login.icid, 0, GOODS,
                                                               PIECES)).lead)
        threads = [threading.Thread(target=send, args=(i,)) for i in range(1, 17)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(set(results)), 16)
        self.assertTrue(all(r > 0 for r in results), results)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM rec_pre_input_goods WHERE iid IN (%s)"
                                  % ",".join(map(str, results)))[0][0], 32)


class SeededDeclarations(ServerCase):
    """Some waiting pre-entries of the seed carry a customs declaration: several goods
    and piece lines with codes, and a customs number; a fetch sends them all."""

    def test_declared_pre_entries_fetch_their_goods_and_piece_lines(self):
        login = self.login("demo", "demo123")
        declared = self.sql("SELECT p.iid, p.ccno, p.iitem FROM rec_pre_input p WHERE p.icid=1001 AND p.irid=0"
                            " AND (SELECT COUNT(*) FROM rec_pre_input_goods g WHERE g.iid=p.iid) >= 3"
                            " AND (SELECT COUNT(*) FROM rec_pre_input_item i WHERE i.iid=p.iid) >= 3 ORDER BY p.iid")
        self.assertGreaterEqual(len(declared), 2)
        for iid, ccno, pieces in declared:
            with self.subTest(iid=iid):
                text = self.trans(login, 11, iid, 1, "..").text
                self.assertTrue(ccno.startswith("BG"))
                self.assertEqual(tag(text, "CNO"), ccno)
                self.assertEqual(tag(text, "ITEM"), str(pieces))
                stored = self.sql("SELECT iquantity, fprice, cgoods, fgcustom, fgcrate, cgoodsa, cgcodea, cgcodeb,"
                                  " cgcodec FROM rec_pre_input_goods WHERE iid=? ORDER BY wpos", (iid,))
                goods = [line.split("\t") for line in tag(text, "GOODSITEM_DETAIL").split("\n") if line]
                self.assertEqual([(g[0], g[1], g[3], g[4], g[5], g[7], g[8], g[9], g[10]) for g in goods],
                                 [("%d" % r[0], "%.2f" % r[1], r[2], "%.2f" % r[3], "%.4f" % r[4], r[5], r[6], r[7],
                                   r[8]) for r in stored])
                self.assertTrue(all(g[7] and g[8] and g[9] and g[10] for g in goods), goods)
                self.assertEqual(len({g[3] for g in goods}), len(goods), "each line its own goods")
                items = [line.split("\t") for line in tag(text, "WEIGHT_DETAIL").split("\n") if line]
                self.assertEqual(len(items), pieces)
                self.assertEqual({p[8] for p in items} - {g[3] for g in goods}, set())

    def test_lines_of_other_pre_entries_are_the_usual_ones(self):
        counts = self.sql("SELECT p.ilocal, (SELECT COUNT(*) FROM rec_pre_input_goods g WHERE g.iid=p.iid)"
                          " FROM rec_pre_input p WHERE p.icid=1001 AND p.irid=0")
        self.assertTrue(counts)
        for serial, goods in counts:
            self.assertEqual(goods >= 3, serial % 5 == 0, serial)


class DirectRecordUpload(ServerCase):
    def test_member_type_1_upload_becomes_a_shipment_record(self):
        account = self.add_account(member_type=1)
        login = self.login(account)
        self.assertEqual(login.member_type, 1)
        irid = self.trans(login, 0, 3, 1, add_call(dict(cnum="DR0000001", ddate=(2025, 3, 7)), login.icid, 1,
                                                   GOODS, PIECES)).lead
        self.assertGreater(irid, 0)
        detail = self.trans(login, 2, irid, 0, ".")
        self.assertGreaterEqual(len(detail.body), 100)
        self.assertEqual((tag(detail.text, "RID"), tag(detail.text, "NUM"), tag(detail.text, "STATE")),
                         (str(irid), "DR0000001", "0"))
        self.assertEqual(self.sql("SELECT COUNT(*) FROM client_rec_weight_detail WHERE irid=?", (irid,))[0][0], 2)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM client_rec_goods WHERE irid=?", (irid,))[0][0], 2)
        pre_call = add_call(dict(cnum="DR0000002"), login.icid, 0)
        self.assertEqual(self.trans(login, 0, 4, 1, pre_call).lead, -18)


class ServerNumbers(ServerCase):
    def test_numbers_are_new_each_time_and_only_for_allowed_accounts(self):
        login = self.login(self.add_account(numbering=1, code="Q7"))
        numbers = []
        for _ in range(3):
            reply = self.trans(login, 12, 1, 1, "99*")
            self.assertTrue(reply.text.startswith("1\n"), reply.text)
            self.assertTrue(3 <= len(reply.body) <= 32)
            numbers.append(reply.text[2:])
        self.assertEqual(len(set(numbers)), 3)
        self.assertTrue(all(re.fullmatch(r"Q7\d{9}", n) for n in numbers), numbers)
        self.sql("INSERT INTO client_rec (icid, cnum, ddate) VALUES (1, ?, '2025-01-01 00:00:00.000')",
                 ("Q7%09d" % (int(numbers[-1][2:]) + 1),))
        self.assertEqual(int(self.trans(login, 12, 1, 1, "99*").text[2:][2:]), int(numbers[-1][2:]) + 2)
        plain = self.login(self.add_account(numbering=0))
        self.assertFalse(self.trans(plain, 12, 1, 1, "99*").text.startswith("1\n"))


if __name__ == "__main__":
    unittest.main()
