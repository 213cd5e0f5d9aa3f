"""Database text from the network: injection attempts get nothing, and one client
never reads, changes or deletes another's records."""
import unittest

from support import ServerCase, add_call, modify_call, parse_list, record_tail, scan_call, tag, today_dots


class Injection(ServerCase):
    def setUp(self):
        self.victim = self.login(self.add_account())
        self.attacker = self.login(self.add_account())
        self.victim_iid = self.trans(self.victim, 0, 1, 1, add_call(dict(cnum="VI%08d" % self.victim.icid),
                                                                   self.victim.icid)).lead
        self.sql("INSERT INTO client_rec (icid, ddate, cnum, cdes) VALUES (?, ?, ?, '北京')",
                 (self.victim.icid, today_dots(0).replace(".", "-") + " 00:00:00.000", "VR%08d" % self.victim.icid))
        self.victim_irid = self.sql("SELECT irid FROM client_rec WHERE icid=?", (self.victim.icid,))[0][0]
        self.counts = self.table_counts()

    def table_counts(self):
        return [self.sql("SELECT COUNT(*) FROM %s" % t)[0][0] for t in ("client_rec", "rec_pre_input", "accounts",
                                                                          "client_fee")]

    def record_query(self, extra):
        return self.trans(self.attacker, 1, 1, 0, record_tail(self.attacker.icid, today_dots(-30), today_dots(0), extra))

    def test_quoted_attempt_is_only_a_text(self):
        """The client doubles the quotes: the attempt becomes a LIKE pattern."""
        self.assertEqual(self.record_query(" AND a.cnum LIKE '%x'' OR ''1''=''1%'").text, "0\n1\x07")

    def test_tails_of_other_shapes_are_refused(self):
        icid = self.attacker.icid
        base = record_tail(icid, today_dots(-30), today_dots(0))
        cases = [
            ("unescaped quote", base + " AND a.cnum LIKE '%x' OR '1'='1%'"),
            ("OR", base + " OR 1=1"),
            ("stacked statement", base + "; DELETE FROM client_rec"),
            ("stacked after a text", base + " AND a.cnum='x'; DROP TABLE accounts"),
            ("line comment", base + " -- AND a.icid=1"),
            ("block comment", base + " /* */"),
            ("union", base + " UNION SELECT password FROM accounts"),
            ("subquery", base + " AND a.icid IN(SELECT icid FROM accounts)"),
            ("unknown column", base + " AND a.password='x'"),
            ("another table", " FROM orvik.dbo.accounts a WHERE a.icid=%d" % icid),
            ("table without the database prefix", " FROM client_rec a WHERE a.icid=%d" % icid),
            ("join with another table", base.replace("client_rec a WHERE",
                                                     "client_rec a LEFT OUTER JOIN orvik.dbo.accounts b ON(a.icid=b.icid)"
                                                     " WHERE")),
            ("function call", base + " AND a.cnum=char(65)"),
            ("date that is no date", " FROM orvik.dbo.client_rec a WHERE a.icid=%d AND a.ddate BETWEEN 'x' AND 'y'"
             % icid),
        ]
        for name, tail in cases:
            with self.subTest(name):
                self.assertEqual(self.trans(self.attacker, 1, 1, 0, tail).text, "-108")
        for name, op, data in [
                ("delete with a stacked statement", 10, "DELETE orvik.dbo.rec_pre_input WHERE iid=1; DELETE FROM accounts"),
                ("delete of another table", 10, "DELETE orvik.dbo.accounts WHERE iid=1"),
                ("delete by another column", 10, "DELETE orvik.dbo.rec_pre_input WHERE icid=%d" % self.victim.icid),
                ("delete with OR", 10, "DELETE orvik.dbo.rec_pre_input WHERE iid=1 OR 1=1"),
                ("tracking with a subquery", 13, "a.irid IN(SELECT irid FROM client_rec)"),
                ("settlement tail on records", 6, " FROM orvik.dbo.client_rec WHERE icid=%d" % icid),
                ("pre-entry tail with a comment", 8, " FROM orvik.dbo.rec_pre_input WHERE icid=%d --" % icid)]:
            with self.subTest(name):
                self.assertEqual(self.trans(self.attacker, op, 1, 1, data).lead, -108)
        self.assertEqual(self.table_counts(), self.counts)

    def test_procedure_text_outside_the_call_form(self):
        good = add_call(dict(cnum="AT%08d" % self.attacker.icid), self.attacker.icid)
        for name, call in [
                ("stacked statement", good + ";DELETE FROM accounts"),
                ("statement inside a number", good.replace(",1.500,", ",1.500;DELETE FROM accounts,", 1)),
                ("quote breaking out of a text", good.replace("'书籍'", "'书籍' ) ; DROP TABLE accounts --'", 1)),
                ("comment", good.replace(")}", ")} --", 1))]:
            with self.subTest(name):
                self.assertNotEqual(call, good)
                self.assertEqual(self.trans(self.attacker, 0, 1, 1, call).lead, -1)
        self.assertEqual(self.table_counts(), self.counts)

    def test_another_clients_numbers_get_nothing(self):
        a, irid, iid = self.attacker, self.victim_irid, self.victim_iid
        self.assertEqual(self.trans(a, 2, irid, 0, ".").text, "0")
        self.assertEqual(self.trans(a, 7, irid, 1, " FROM orvik.dbo.client_rec WHERE irid=%d" % irid).text, "0")
        self.assertEqual(self.trans(a, 13, 1, 0, "a.irid IN(%d)" % irid).lead, 0)
        self.assertEqual(self.trans(a, 11, iid, 1, "..").lead, -1)
        self.assertEqual(self.trans(a, 10, 1, 1, "DELETE orvik.dbo.rec_pre_input WHERE iid=%d" % iid).lead, -1)
        self.assertEqual(self.trans(a, 0, iid, 1, modify_call(iid, dict(cnum="HIJACK001"), a.icid)).lead, -1)
        # a tail that names the other client's number still reads only the sender's records
        tail = " FROM orvik.dbo.client_rec a WHERE a.icid=%d AND a.irid=%d" % (self.victim.icid, irid)
        self.assertEqual(self.trans(a, 1, 1, 0, tail).lead, 0)
        pre_tail = " FROM orvik.dbo.rec_pre_input WHERE icid=%d AND irid=0" % self.victim.icid
        self.assertEqual(self.trans(a, 8, 1, 0, pre_tail).lead, 0)
        self.assertEqual(self.trans(a, 4, 1, 1, scan_call("VR%08d" % self.victim.icid, 0, "2025-03-07 10:00")).lead, -2)
        self.assertEqual(self.table_counts(), self.counts)
        self.assertEqual(tag(self.trans(self.victim, 11, iid, 1, "..").text, "NUM"), "VI%08d" % self.victim.icid)


class Isolation(ServerCase):
    def test_two_clients_each_see_their_own(self):
        one, two = self.login(self.add_account()), self.login(self.add_account(member_type=1))
        self.assertGreater(self.trans(one, 0, 1, 1, add_call(dict(cnum="ONE000001"), one.icid)).lead, 0)
        self.assertGreater(self.trans(two, 0, 1, 1, add_call(dict(cnum="TWO000001", ddate=(2025, 3, 7)), two.icid,
                                                             member_type=1)).lead, 0)
        pre = " FROM orvik.dbo.rec_pre_input WHERE icid=%d AND irid=0"
        self.assertEqual([r[2] for r in parse_list(self.trans(one, 8, 1, 0, pre % one.icid).text)[2]], ["ONE000001"])
        self.assertEqual(self.trans(two, 8, 1, 0, pre % two.icid).lead, 0)
        recs = " FROM orvik.dbo.client_rec a WHERE a.icid=%d AND a.ddate BETWEEN '2025.03.01 0:0:0.0' AND '2025.03.31 23:59:59.998'"
        self.assertEqual([r[2] for r in parse_list(self.trans(two, 1, 1, 0, recs % two.icid).text)[2]], ["TWO000001"])
        self.assertEqual(self.trans(one, 1, 1, 0, recs % one.icid).lead, 0)
        summary_one = self.trans(one, 5, 0, 1, "").text.split("\n")
        self.assertEqual(summary_one[6], "12.50")      # its own waiting pre-entry only


if __name__ == "__main__":
    unittest.main()
