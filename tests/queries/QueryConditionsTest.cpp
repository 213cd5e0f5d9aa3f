// The conditions of the three query forms, byte for byte: every field's
// clause in its order, the box groups, status positions, pieces, ranges,
// escaping of operator text and of kind codes, GBK output.

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "queries/QueryConditions.h"
#include "server/BaseData.h"

namespace orvik {
namespace {

// The conditions come back in GBK. Converting them to UTF-8 lets them be compared with the
// literals in the case tables and keeps failure output readable.
std::string U8(std::string_view gbk) { return CodePage::GbkToUtf8(gbk); }
// The opposite direction, for input and expected text that must already be GBK.
std::string G(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// The client number reappears as icid=42 in the three forms' heads. The pictures flag decides
// whether the record condition joins the picture table.
LoginState Login(bool pictures = false) {
    LoginState login;
    login.clientNumber = 42;
    login.pictures = pictures;
    return login;
}

// Both ends go into the BETWEEN clause as they stand. The end lies in the last second of its day,
// so records from the whole of July 15 fall inside the range.
const QueryDates kDays{u"2013.07.01 0:0:0.0", u"2013.07.15 23:59:59.998"};
// What a default record form yields for these dates and this login. A case therefore lists just
// the text its change appends.
const std::string kRecordHead =
    " FROM orvik.dbo.client_rec a WHERE a.icid=42 AND a.ddate BETWEEN '2013.07.01 0:0:0.0' AND '2013.07.15 "
    "23:59:59.998'";

// Base data with two kinds, each a line of code, tab and GBK name. The code O'K holds an
// apostrophe on purpose, so that escaping of codes can be tested as well as escaping of typed
// text.
CBaseData Kinds() {
    CBaseData data;
    data.LoadText("CD\nEMB\nE01\t" + G("标准快递") + "\nO'K\t" + G("引号渠道") + "\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", {});
    return data;
}

TEST(RecordConditionTest, EachFieldAddsItsClause) {
    const CBaseData kinds = Kinds();
    // A case edits a default form through a plain function pointer, which the lambdas convert to
    // because they capture nothing. The tail must match exactly, so a surplus clause fails as
    // surely as a missing one.
    struct Case {
        const char* name;
        void (*change)(RecordQueryForm&);
        const char* tail; // after the head
    };
    const Case cases[] = {
        {"defaults add nothing", [](RecordQueryForm&) {}, ""},
        {"文件 and 防水袋", [](RecordQueryForm& f) { f.itemTypes = {true, false, true}; }, " AND a.nitemtype IN(0,2)"},
        {"no item type ticked", [](RecordQueryForm& f) { f.itemTypes = {false, false, false}; }, ""},
        {"包裹 alone", [](RecordQueryForm& f) { f.itemTypes = {false, true, false}; }, " AND a.nitemtype=1"},
        {"到付 alone", [](RecordQueryForm& f) { f.payways = {false, false, true}; }, " AND a.npayway=2"},
        {"大陆 and 华语", [](RecordQueryForm& f) { f.regions = {true, true, false}; }, " AND a.nlanguage IN(0,1)"},
        {"groups in their order",
         [](RecordQueryForm& f) {
             // The groups are set in reverse, yet the clauses come out as item type, payment way,
             // region: the order belongs to the builder. One ticked box gives an equality, two
             // give an IN list, and none or three give no clause.
             f.regions = {false, true, true};
             f.payways = {true, false, false};
             f.itemTypes = {false, false, true};
         },
         " AND a.nitemtype=2 AND a.npayway=0 AND a.nlanguage IN(1,2)"},
        {"未核收 only", [](RecordQueryForm& f) { f.collected = false; }, " AND a.ifid=0"},
        {"已核收 only", [](RecordQueryForm& f) { f.uncollected = false; }, " AND a.ifid>0"},
        {"neither payment state",
         [](RecordQueryForm& f) { f.collected = f.uncollected = false; }, ""},
        {"status 送达", [](RecordQueryForm& f) { f.status = 3; }, " AND a.nstate=3"},
        {"status 未发送", [](RecordQueryForm& f) { f.status = 0; }, " AND a.nstate=0"},
        {"status 销毁", [](RecordQueryForm& f) { f.status = 10; }, " AND a.nstate=10"},
        {"所有已发送", [](RecordQueryForm& f) { f.status = 12; }, " AND a.nstate>0"},
        {"未送达正常件", [](RecordQueryForm& f) { f.status = 13; }, " AND a.nstate<3"},
        {"所有异常件", [](RecordQueryForm& f) { f.status = 14; }, " AND a.nstate>3"},
        {"pieces 3", [](RecordQueryForm& f) { f.pieces = 3; }, " AND a.iitem=3"},
        {"pieces -2 means not 2", [](RecordQueryForm& f) { f.pieces = -2; }, " AND a.iitem<>2"},
        {"lowest pieces the check lets through", [](RecordQueryForm& f) { f.pieces = -2147483647; },
         " AND a.iitem<>2147483647"},
        {"weight and fee ranges",
         [](RecordQueryForm& f) {
             // Weights are written with three decimals and fees with two, so 1.5 becomes 1.500 and
             // 99.999 rounds up to 100.00. A lower fee of 0.005 is too small to count as a bound
             // and adds nothing.
             f.weightFrom = 1.5;
             f.weightTo = 20;
             f.feeFrom = 0.005;
             f.feeTo = 99.999;
         },
         " AND a.fweight>=1.500 AND a.fweight<=20.000 AND a.famount<=100.00"},
        {"an upper bound below the lower is dropped",
         [](RecordQueryForm& f) {
             // With 100 to 50 the lower bound survives and the upper one is left out, so the query
             // does not ask for an empty range.
             f.feeFrom = 100;
             f.feeTo = 50;
         },
         " AND a.famount>=100.00"},
        {"O'Reilly in the waybill", [](RecordQueryForm& f) { f.waybill = u"O'Reilly"; },
         " AND a.cnum LIKE '%O''Reilly%'"},
        {"texts trimmed; blank ones add nothing",
         [](RecordQueryForm& f) {
             // Trimming comes before the test for empty: the sender loses its blanks and is
             // matched by equality, while three blanks leave nothing to search for.
             f.sender = u"  张三 ";
             f.recipient = u"   ";
         },
         " AND a.csender='张三'"},
        {"wildcards stay wildcards", [](RecordQueryForm& f) { f.recipientPhone = u"13%_9"; },
         " AND a.cphone LIKE '%13%_9%'"},
        {"a line break cannot end the literal", [](RecordQueryForm& f) { f.label = u"a\r\n' OR 1=1 --b"; },
         " AND a.cmark LIKE '%a  '' OR 1=1 --b%'"},
        {"known kind by its code", [](RecordQueryForm& f) { f.kindName = u" 标准快递 "; }, " AND a.czefkind='E01'"},
        {"a kind code is escaped too", [](RecordQueryForm& f) { f.kindName = u"引号渠道"; },
         " AND a.czefkind='O''K'"},
        {"an unknown kind is dropped", [](RecordQueryForm& f) { f.kindName = u"不存在"; }, ""},
        {"every text in its order",
         [](RecordQueryForm& f) {
             // The fields are set in exactly the reverse of the expected clause order and hold
             // distinct values, so a swapped column or a changed order shows up. Department,
             // destination, kind, settlement and sender are compared by equality; the others are
             // searched with LIKE.
             f.sender = u"S";
             f.recipientPhone = u"P";
             f.recipient = u"R";
             f.settlement = u"PP";
             f.customsNo = u"C";
             f.referenceNo = u"F";
             f.transferNo = u"T";
             f.waybill = u"W";
             f.kindName = u"标准快递";
             f.reserveText = u"V";
             f.label = u"L";
             f.destination = u"东京";
             f.department = u"D";
         },
         " AND a.cdepart='D' AND a.cdes='东京' AND a.cmark LIKE '%L%' AND a.creserve LIKE '%V%' AND "
         "a.czefkind='E01' AND a.cnum LIKE '%W%' AND a.cserviceno LIKE '%T%' AND a.crno LIKE '%F%' AND "
         "a.ccno LIKE '%C%' AND a.cpaydir='PP' AND a.creceiver LIKE '%R%' AND a.cphone LIKE '%P%' AND "
         "a.csender='S'"},
        {"a character GBK lacks becomes ?", [](RecordQueryForm& f) { f.recipient = u"김철수"; },
         " AND a.creceiver LIKE '%???%'"},
        {"groups, state, status, pieces, ranges, then texts",
         [](RecordQueryForm& f) {
             f.department = u"D";
             f.pieces = 1;
             f.weightFrom = 2;
             // Position 12 is a choice in the list and not a state number, so it becomes nstate>0.
             // Likewise 13 and 14 become <3 and >3, whereas 0, 3 and 10 in the cases above are
             // compared as they are.
             f.status = 12;
             f.collected = false;
             f.itemTypes = {true, false, false};
         },
         " AND a.nitemtype=0 AND a.ifid=0 AND a.nstate>0 AND a.iitem=1 AND a.fweight>=2.000 AND a.cdepart='D'"},
    };
    for (const Case& c : cases) {
        // A fresh form for each case keeps one case's fields from leaking into the next.
        RecordQueryForm form;
        c.change(form);
        EXPECT_EQ(U8(RecordQueryCondition(form, kDays, Login(), &kinds)), kRecordHead + c.tail) << c.name;
    }
}

TEST(RecordConditionTest, DateKindPicturesAndGbk) {
    RecordQueryForm form;
    // The date kind picks the column of the range: Send gives dsenddate where the default form
    // above gives ddate.
    form.dateKind = DateKind::Send;
    form.destination = u"东京";
    // Login(true) brings in the picture join. It is an outer join, so records without a picture
    // stay in the result. The null base data does no harm here, as no kind has been entered yet.
    const std::string tail = RecordQueryCondition(form, {u"2013.07.05 08:00:00", u"2013.07.05 10:00:00"}, Login(true),
                                                  nullptr);
    // Compared as raw GBK bytes without converting the result back, so the encoding itself is
    // checked too.
    EXPECT_EQ(tail, G(" FROM orvik.dbo.client_rec a LEFT OUTER JOIN orvik.dbo.client_rec_pic b ON(a.irid=b.irid) "
                      "WHERE a.icid=42 AND a.dsenddate BETWEEN '2013.07.05 08:00:00' AND '2013.07.05 10:00:00' AND "
                      "a.cdes='东京'"));
    // The same name gives a.czefkind='E01' in the table above, so the missing clause here comes
    // from the null base data and not from the name.
    form.kindName = u"标准快递";
    // Without base data no kind is known.
    EXPECT_EQ(RecordQueryCondition(form, kDays, Login(), nullptr).find("czefkind"), std::string::npos);
}

TEST(SettlementConditionTest, KindsAmountsAndTexts) {
    // This query reads one table without an alias, so its columns carry no "a." prefix, and the
    // range is on dpdate.
    const std::string head =
        " FROM orvik.dbo.client_fee WHERE icid=42 AND dpdate BETWEEN '2013.07.01 0:0:0.0' AND '2013.07.15 23:59:59.998'";
    struct Case {
        const char* name;
        void (*change)(SettlementQueryForm&);
        const char* tail;
    };
    // The verified box stands for ntype=0 and the paid box for ntype=1. Ticking both or neither
    // adds no clause, so an empty choice means no restriction and not an empty result.
    const Case cases[] = {
        {"defaults", [](SettlementQueryForm&) {}, ""},
        {"核收 only", [](SettlementQueryForm& f) { f.paid = false; }, " AND ntype=0"},
        {"清缴 only", [](SettlementQueryForm& f) { f.verified = false; }, " AND ntype=1"},
        {"neither", [](SettlementQueryForm& f) { f.verified = f.paid = false; }, ""},
        {"amounts 100 to 50: only the lower bound",
         [](SettlementQueryForm& f) {
             // The same rule as for the record form's fees: an upper bound below the lower one is
             // dropped.
             f.amountFrom = 100;
             f.amountTo = 50;
         },
         " AND ffee>=100.00"},
        {"amounts below a cent are no bound",
         [](SettlementQueryForm& f) {
             // 0.004 gives no lower clause at all, and 12.345 is written with two decimals as
             // 12.35.
             f.amountFrom = 0.004;
             f.amountTo = 12.345;
         },
         " AND ffee<=12.35"},
        {"handler then invoice",
         [](SettlementQueryForm& f) {
             // The invoice is set first but the handler's clause comes first. The handler must
             // match exactly, while the invoice is a LIKE search with its apostrophe doubled.
             f.invoice = u"INV'1";
             f.handler = u"王五";
         },
         " AND cmname='王五' AND cinvoice LIKE '%INV''1%'"},
    };
    for (const Case& c : cases) {
        SettlementQueryForm form;
        c.change(form);
        EXPECT_EQ(U8(SettlementQueryCondition(form, kDays, Login())), head + c.tail) << c.name;
    }
}

TEST(PreEntryConditionTest, TextsInTheirOrderAndDatesWhenBothAreDates) {
    const CBaseData kinds = Kinds();
    // The head holds no date range, unlike the other two queries. A range is added after it if the
    // form has two usable dates; irid=0 is part of the condition even for an empty form.
    const std::string head = " FROM orvik.dbo.rec_pre_input WHERE icid=42 AND irid=0";
    struct Case {
        const char* name;
        void (*change)(PreEntryQueryForm&);
        const char* tail;
    };
    const Case cases[] = {
        {"empty form", [](PreEntryQueryForm&) {}, ""},
        {"two dates", [](PreEntryQueryForm& f) {
             // Dates are normalized on the way in. "13.7.1xx" has the eight characters a date
             // needs, its year becomes 2013 and the letters after the day are ignored; "20130705"
             // is read as eight digits.
             f.dateFrom = u"13.7.1xx";
             f.dateTo = u"20130705";
         },
         " AND ddate BETWEEN '2013.07.01 0:0:0.0' AND '2013.07.05 23:59:59.998'"},
        {"one date is no range", [](PreEntryQueryForm& f) { f.dateFrom = u"2013.07.01"; }, ""},
        {"an invalid date is no range",
         [](PreEntryQueryForm& f) {
             // Day 45 makes the start unusable, and the good end date is then not used either: the
             // range is written whole or not at all.
             f.dateFrom = u"2013.07.45";
             f.dateTo = u"2013.07.05";
         },
         ""},
        {"every text",
         [](PreEntryQueryForm& f) {
             // Details differ from the record query and must not be merged with it: the transfer
             // number is searched in cno instead of cserviceno, the customs number comes before
             // the reference number, and the recipient is matched by equality instead of LIKE.
             f.waybill = u"W";
             f.transferNo = u"T";
             f.referenceNo = u"F";
             f.customsNo = u"C";
             f.reserveText = u"V";
             f.kindName = u"标准快递";
             f.destination = u"D'X";
             f.sender = u"S";
             f.department = u"P";
             f.recipient = u"R";
             f.recipientPhone = u"H";
             f.label = u"L";
         },
         " AND cdepart='P' AND cdes='D''X' AND cmark LIKE '%L%' AND creserve LIKE '%V%' AND czefkind='E01' AND "
         "cnum LIKE '%W%' AND cno LIKE '%T%' AND ccno LIKE '%C%' AND crno LIKE '%F%' AND creceiver='R' AND "
         "cphone LIKE '%H%' AND csender='S'"},
    };
    for (const Case& c : cases) {
        PreEntryQueryForm form;
        c.change(form);
        // No dates are passed in, since this builder reads and normalizes the form's own.
        EXPECT_EQ(U8(PreEntryQueryCondition(form, Login(), &kinds)), head + c.tail) << c.name;
    }
}

} // namespace
} // namespace orvik
