// The record query's exchanges without the page: envelopes byte for byte,
// and canned list, tracking and detail replies read into rows, sums,
// captions and the detail, with the broken replies a server or a cut
// connection can hand over.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "common/Base64.h"
#include "platform/CodePage.h"
#include "queries/RecordQuery.h"
#include "server/BaseData.h"

namespace orvik {
namespace {

std::string U8(std::u16string_view text) { return CodePage::Utf16ToUtf8(text); }
std::string G(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// A clock standing at noon UTC of the given day. TZ is set to UTC first so that a local calendar
// date worked out from it is the same on each machine; the setting belongs to the whole process
// and stays after the call.
FixedClock At(int y, int m, int d) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    using namespace std::chrono;
    return FixedClock(sys_days(year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d)))) +
                      hours(12));
}

LoginState Login() {
    LoginState login;
    login.siteId = "halbo";
    login.account = "demo";
    login.workPeriod = 77;
    login.localeId = 2052;
    return login;
}

// Only E01 gets a name here. The cell cases use it for the known kind code, and X9, which the
// table lacks, for the unknown one.
CBaseData Kinds() {
    CBaseData data;
    data.LoadText("CD\nEMB\nE01\t" + G("标准快递") + "\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", {});
    return data;
}

// A list record of operation 1 with its 48 fields; `set` changes some by index.
std::string Record(int irid, std::initializer_list<std::pair<int, std::string>> set = {}) {
    // Fields not set below stay empty but still write their line end, so the position of a value
    // always tells its index. The defaults give a record in state 1 with 2 pieces, a weight of
    // 1.250 and a fee of 30.50, which the sums further down build on.
    std::vector<std::string> f(48);
    f[0] = std::to_string(irid);
    f[1] = "2013-07-01";
    f[2] = "WB" + std::to_string(irid);
    f[3] = "1";
    f[4] = "2";
    f[5] = "1.250";
    f[6] = "30.50";
    f[8] = "E01";
    f[9] = "0";
    f[10] = "0";
    f[16] = "1";
    f[24] = "0.00";
    f[25] = "0.00";
    f[26] = "0";
    // Indexes must lie within 0 to 47, as the access is not checked.
    for (const auto& [i, v] : set)
        f[static_cast<std::size_t>(i)] = v;
    std::string out;
    for (const std::string& v : f)
        out += v + "\n";
    return out + "\a";
}

// Total and page make up the head, closed by its own BEL: a total of 600 and page 2 give
// "600\n2\a". The records follow as they are, each with the BEL that Record put at its end, so a
// test can also pass broken ones.
std::string ListReply(int total, int page, const std::vector<std::string>& records) {
    std::string out = std::to_string(total) + "\n" + std::to_string(page) + "\a";
    for (const std::string& r : records)
        out += r;
    return out;
}

TEST(RecordQueryEnvelopeTest, ListTrackingAndDetailEnvelopes) {
    const LoginState login = Login();
    // The two numbers land in ID and NUMBER, the work period 77 in RAND, and the tail goes into
    // DATA unchanged with a BEL behind it. The server reads these bytes by position and tag, so
    // the whole string is compared, the last line end included.
    EXPECT_EQ(RecordListEnvelope(login, 2, 600, " FROM orvik.dbo.client_rec a WHERE a.icid=1"),
              "<WER>5</WER><WCID>halbo</WCID><AC>demo</AC><OP>1</OP><ID>2</ID><NUMBER>600</NUMBER><LCID>2052</LCID>"
              "<RAND>77</RAND><DATA> FROM orvik.dbo.client_rec a WHERE a.icid=1\a</DATA>\n");
    // The caller hands over bare numbers with commas, and the envelope puts the IN condition
    // around them.
    EXPECT_EQ(TrackingEnvelope(login, 1, 3, "5,9"),
              "<WER>1</WER><WCID>halbo</WCID><AC>demo</AC><OP>13</OP><ID>1</ID><NUMBER>3</NUMBER><LCID>2052</LCID>"
              "<RAND>77</RAND><DATA>a.irid IN(5,9)\a</DATA>\n");
    // The record number travels in ID here; DATA carries only a dot and NUMBER is 0.
    EXPECT_EQ(RecordDetailEnvelope(login, 123),
              "<WER>2</WER><WCID>halbo</WCID><AC>demo</AC><OP>2</OP><ID>123</ID><NUMBER>0</NUMBER><LCID>2052</LCID>"
              "<RAND>77</RAND><DATA>.\a</DATA>\n");
}

TEST(RecordListReplyTest, RowsNumberFiveHundredToAPage) {
    const CBaseData kinds = Kinds();
    // The result of 100 is less than the 186 bytes of the reply, and both rows are still read: a
    // positive result says that the exchange worked, while the text itself says how much there is.
    const RecordListReply reply =
        ReadRecordListReply(100, ListReply(600, 2, {Record(7), Record(8)}), &kinds, At(2013, 7, 15));
    ASSERT_TRUE(reply.page.has_value()) << U8(reply.message);
    const RecordListPage& page = *reply.page;
    EXPECT_EQ(page.pageCount, 2);
    ASSERT_EQ(page.rows.size(), 2u);
    // Numbering runs on across pages: page 2 starts behind the 500 rows of page 1, so its first
    // row is 501. The number shown is not the record's own number, which is kept in key.
    EXPECT_EQ(U8(page.rows[0].cells[0]), "501");
    EXPECT_EQ(U8(page.rows[1].cells[0]), "502");
    EXPECT_EQ(page.rows[1].key, 8);
    EXPECT_EQ(U8(PagingText(page.page, page.pageCount)), "1页"); // the last page offers the first
    EXPECT_EQ(U8(PagingText(1, 2)), "2页");
    EXPECT_EQ(page.trackingNumbers, "7,8");
    // Two records of 2 pieces, 1.250 and 30.50 add up to 4, 2.500 and 61.00. Fields 24 and 25 are
    // 0.00 in both, and the caption then leaves out the two goods payment sums.
    EXPECT_EQ(U8(RecordListCaption(page)),
              "●共 600 票，2 页。◇当前为第2页：2票4件,重量2.500公斤,运费61.00元");
    // Pages are counted by rounding up: 500 records fill one page, 501 need a second. The largest
    // int gives 4294968, which a count made by first adding 499 in 32 bits would miss through
    // overflow.
    const auto pageOf = [&](int total) {
        return ReadRecordListReply(10, ListReply(total, 1, {Record(1)}), &kinds, At(2013, 7, 15)).page->pageCount;
    };
    EXPECT_EQ(pageOf(500), 1);
    EXPECT_EQ(pageOf(501), 2);
    EXPECT_EQ(pageOf(2147483647), 4294968);
}

TEST(RecordListReplyTest, CellsShowTheirValues) {
    const CBaseData kinds = Kinds();
    // Foreign text is sent as a byte 6 followed by the Base64 of its UTF-8, because GBK cannot
    // hold every letter.
    const std::string foreign = "\x06" + Base64Encode(CodePage::Utf16ToUtf8(u"Zürich"));
    // Each case changes as few fields as it needs and looks at one cell. For the day counts the
    // clock stands at 2013-07-15: from 2013-06-20 that is 10 days to the end of June and 15 more,
    // 25 in all, while a delivery on 2013-07-01 stops the count at 11.
    const struct {
        const char* name;
        std::string record;
        // The index of the cell, which differs from that of the record field: field 3 shows in
        // cell 7, field 13 in cell 19.
        int type;
        const char* cell;
    } cases[] = {
        {"item type name", Record(1, {{3, "2"}}), 7, "防水袋"},
        {"item type out of range shows the number", Record(1, {{3, "7"}}), 7, "7"},
        {"negative payment shows the number", Record(1, {{9, "-1"}}), 14, "-1"},
        {"payment name", Record(1, {{9, "1"}}), 14, "现付"},
        {"state name", Record(1, {{16, "10"}}), 45, "销毁"},
        {"state out of range shows the number", Record(1, {{16, "11"}}), 45, "11"},
        {"known kind code shows the name", Record(1), 13, "标准快递"},
        {"unknown kind code shows as sent", Record(1, {{8, "X9"}}), 13, "X9"},
        {"collected", Record(1, {{10, "5"}}), 16, "√"},
        {"not collected", Record(1), 16, "-"},
        {"weight", Record(1, {{5, "2"}}), 9, "2.000"},
        {"amount", Record(1, {{6, "3.456"}}), 10, "3.46"},
        {"picture above 100", Record(1, {{26, "101"}}), 2, "√"},
        {"picture of 100 is none", Record(1, {{26, "100"}}), 2, ""},
        {"recipient in GBK", Record(1, {{13, G("李四")}}), 19, "李四"},
        {"foreign-text city", Record(1, {{47, foreign}}), 26, "Zürich"},
        {"foreign-text country", Record(1, {{45, foreign}}), 24, "Zürich"},
        {"signer of a delivered record", Record(1, {{16, "3"}, {17, "A&amp;B"}}), 46, "A&B"},
        {"delivery time of a delivered record", Record(1, {{16, "3"}, {18, "2013-07-03 10:00:00"}}), 47,
         "2013-07-03 10:00:00"},
        {"collected mark 3 is not delivery", Record(1, {{10, "3"}, {16, "2"}, {17, "X"}}), 46, ""},
        {"no delivery time before delivery", Record(1, {{10, "3"}, {16, "2"}, {18, "2013-07-03 10:00:00"}}), 47, ""},
        {"delivered eleven days after", Record(1, {{1, "2013-06-20"}, {16, "3"}, {18, "2013-07-01 08:00:00"}}),
         kDayCountColumn, "11"},
        {"any delivery date from 2001 counts", Record(1, {{1, "2013-06-20"}, {16, "2"}, {18, "2013-06-21 08:00:00"}}),
         kDayCountColumn, "1"},
        {"undelivered counts to today", Record(1, {{1, "2013-06-20"}}), kDayCountColumn, "25"},
        {"a delivery date of 2000 counts to today", Record(1, {{1, "2013-06-20"}, {18, "2000-12-31 00:00:00"}}),
         kDayCountColumn, "25"},
        {"no business date, no day count", Record(1, {{1, "???"}}), kDayCountColumn, ""},
        {"quantity", Record(1, {{32, "12"}}), 30, "12"},
        {"spare text five", Record(1, {{44, "S5"}}), 43, "S5"},
        {"system time", Record(1, {{39, "2013-07-01 09:00:00"}}), 44, "2013-07-01 09:00:00"},
    };
    for (const auto& c : cases) {
        const RecordListReply reply = ReadRecordListReply(10, ListReply(1, 1, {c.record}), &kinds, At(2013, 7, 15));
        ASSERT_TRUE(reply.page.has_value()) << c.name;
        ASSERT_EQ(reply.page->rows.size(), 1u) << c.name;
        EXPECT_EQ(U8(reply.page->rows[0].cells[static_cast<std::size_t>(c.type)]), c.cell) << c.name;
    }
}

TEST(RecordListReplyTest, ColoursSumsAndTrackingList) {
    // The states without a colour of their own, 0, 11 and -1, share one grey, so a number outside
    // the known range still gets a defined colour.
    const struct {
        int state;
        Rgb colour;
    } colours[] = {{0, {128, 128, 128}}, {1, {0, 0, 0}},       {2, {128, 128, 0}},  {3, {0, 128, 0}},
                   {4, {255, 0, 0}},     {10, {255, 0, 0}},    {11, {128, 128, 128}}, {-1, {128, 128, 128}}};
    std::vector<std::string> records;
    // Records are numbered from 1, one behind the index in the table: state 0 is record 1, state
    // 11 is record 7 and state -1 is record 8. The tracking list below therefore leaves out 1 and
    // 8 but keeps 7, whose state has no name.
    for (std::size_t i = 0; i < std::size(colours); ++i)
        records.push_back(Record(static_cast<int>(i) + 1, {{16, std::to_string(colours[i].state)},
                                                          {24, "1.005"}, {25, "0.5"}}));
    // No kind table is passed; the list has to be readable without one.
    const RecordListReply reply = ReadRecordListReply(10, ListReply(8, 1, records), nullptr, At(2013, 7, 15));
    ASSERT_TRUE(reply.page.has_value());
    for (std::size_t i = 0; i < std::size(colours); ++i)
        EXPECT_EQ(reply.page->rows[i].colour, colours[i].colour) << colours[i].state;
    // States above 0 only, by the numbers read.
    EXPECT_EQ(reply.page->trackingNumbers, "2,3,4,5,6,7");
    EXPECT_EQ(reply.page->pieces, 16);
    // The sums add the values as sent and round once at the end: 8 times 1.005 gives 8.04, where
    // rounding each record first would give 8.00 or 8.08. The weight is 8 times 1.250 and the fee
    // 8 times 30.50.
    EXPECT_EQ(U8(RecordListCaption(*reply.page)),
              "●共 8 票，1 页。◇当前为第1页：8票16件,重量10.000公斤,运费244.00元,货款8.04元,还货款4.00元");
}

TEST(RecordListReplyTest, FailuresEmptyAndBrokenReplies) {
    // A result of 0 or below is reported as it is, before the body is looked at. With a positive
    // result a negative number in the body is a refusal, and a head that is not complete is
    // reported as -1.
    const struct {
        const char* name;
        int result;
        std::string reply;
        const char* message;
        std::size_t rows; // when read
        // Whether a page comes back. It does not exclude a message: a cut reply gives both, the
        // whole rows and the note that data is missing.
        bool listed = false;
    } cases[] = {
        {"exchange failed", -5, "", "与服务器通讯失败。返回值：-5", 0},
        {"no body", 0, "", "与服务器通讯失败。返回值：0", 0},
        {"refused", 5, "-15\n", "查询失败。返回值：-15", 0},
        {"no records", 7, "0\n1\a", "没有符合条件的记录。", 0},
        {"a total without its page line", 2, "3", "与服务器通讯失败。返回值：-1", 0},
        {"a total without a BEL", 4, "3\n1", "与服务器通讯失败。返回值：-1", 0},
        // A cut reply is said as the other lists say it: the whole rows, and the note.
        {"a cut record is no row", 50, ListReply(3, 1, {Record(1)}) + "2\n2013-", "服务器返回的数据不完整，请重新查询。", 1,
         true},
        {"a body that stopped early", 50, ListReply(3, 1, {Record(1)}) + "2\n20" + std::string(40, '\0'),
         "服务器返回的数据不完整，请重新查询。", 1, true},
        {"a line end after the last record is no cut", 50, ListReply(3, 1, {Record(1)}) + "\r\n", "", 1, true},
        {"a short record keeps what it has", 50, ListReply(3, 1, {"9\n2013-07-01\nAB\n\a"}), "", 1, true},
        {"empty records are skipped", 50, "2\n1\a\a" + Record(4) + "\a", "", 1, true},
    };
    for (const auto& c : cases) {
        const RecordListReply reply = ReadRecordListReply(c.result, c.reply, nullptr, At(2013, 7, 15));
        EXPECT_EQ(U8(reply.message), c.message) << c.name;
        EXPECT_EQ(reply.page.has_value(), c.listed) << c.name;
        if (reply.page) {
            EXPECT_EQ(reply.page->rows.size(), c.rows) << c.name;
        }
    }
    // The three fields sent fill their cells, such as the waybill in cell 3. The cells of fields
    // that never came exist too and are empty, so a reader may index them without asking how long
    // the record was.
    const RecordListReply shortOne = ReadRecordListReply(50, ListReply(3, 1, {"9\n2013-07-01\nAB\n\a"}), nullptr,
                                                         At(2013, 7, 15));
    EXPECT_EQ(U8(shortOne.page->rows[0].cells[3]), "AB");
    EXPECT_EQ(U8(shortOne.page->rows[0].cells[7]), "");
}

TEST(RecordListReplyTest, TheTrackingRequestNamesRecordsByTheirNumbersOnly) {
    // The substr drops "0\n", the record's own number line, so the hostile line takes its place
    // and the other fields keep their indexes.
    const std::string hostile = "5) OR 1=1 --\n" + Record(0).substr(2);
    const RecordListReply reply = ReadRecordListReply(10, ListReply(1, 1, {hostile}), nullptr, At(2013, 7, 15));
    ASSERT_TRUE(reply.page.has_value());
    // Field 0 is read as a number, which ends at the bracket, and the list is written from that
    // number instead of the text.
    EXPECT_EQ(reply.page->trackingNumbers, "5");
    EXPECT_EQ(TrackingEnvelope(Login(), 1, 1, reply.page->trackingNumbers).find("OR"), std::string::npos);
}

TEST(TrackingReplyTest, FillsTheRowsItNamesAndSkipsOthers) {
    // The reply below names 9, then 404, then 5, while the rows stand as 5 and 9. Rows must
    // therefore be found by record number and not by position.
    RecordListReply list = ReadRecordListReply(10, ListReply(2, 1, {Record(5, {{16, "2"}}), Record(9, {{16, "3"}})}),
                                               nullptr, At(2013, 7, 15));
    ASSERT_TRUE(list.page.has_value());
    std::vector<RecordRow>& rows = list.page->rows;
    const std::string reply = "3\n1\a9\n2013-07-02 10:00:00\n" + G("东京&amp;大阪") + "\n" +
                              G("已到达&#20320;") + "\n\a" + "404\n2013-07-02\nX\nY\n\a" +
                              "5\n2013-07-03 11:00:00\nParis\n\a";
    // The return value counts rows filled, not records read: 404 matches no row and adds nothing.
    // Time, place and text go to cells 48 to 50, with character references resolved; the record of
    // 5 has no fourth field, so its cell 50 stays empty.
    EXPECT_EQ(MergeTrackingReply(reply, rows), 2);
    EXPECT_EQ(U8(rows[1].cells[48]), "2013-07-02 10:00:00");
    EXPECT_EQ(U8(rows[1].cells[49]), "东京&大阪");
    EXPECT_EQ(U8(rows[1].cells[50]), "已到达你");
    EXPECT_EQ(U8(rows[0].cells[49]), "Paris");
    EXPECT_EQ(U8(rows[0].cells[50]), "");

    std::vector<RecordRow> untouched = rows;
    // A total of 0 ends the merge although a record follows it, and a bare negative number is an
    // error code with nothing to merge. Both give 0.
    EXPECT_EQ(MergeTrackingReply("0\n1\a9\nA\nB\nC\n\a", untouched), 0);
    EXPECT_EQ(MergeTrackingReply("-108", untouched), 0);
    EXPECT_EQ(untouched[0].cells, rows[0].cells);
}

// Builds a detail reply: a number line, then each field as BEL, tagged value, BEL. Values go in
// without escaping.
std::string Tagged(int lead, std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string out = std::to_string(lead) + "\n";
    for (const auto& [tag, value] : fields)
        out += "\a<" + tag + ">" + value + "</" + tag + ">\a";
    return out;
}

TEST(RecordDetailReplyTest, ReadsTheWholeTaggedRecord) {
    // GOODS is listed ahead of RNAME, SIGN and RCITY, so its 20,000 bytes push those three past
    // the first 16,000. The order of the fields matters for this test.
    const std::string goods(20000, 'g');
    const std::string reply = Tagged(123, {{"RID", "123"},
                                           {"STATE", "3"},
                                           {"NUM", "AB123"},
                                           {"AMOUNT", "88.50"},
                                           {"GOODS", goods},
                                           {"RNAME", G("张三")},
                                           {"SIGN", "OK."},
                                           {"RCITY", "\x06" + Base64Encode("Zürich")}});
    const RecordDetailReply read = ReadRecordDetailReply(static_cast<int>(reply.size()), reply);
    ASSERT_TRUE(read.detail.has_value()) << U8(read.message);
    const CRecordDetail& d = *read.detail;
    EXPECT_EQ(d.Int("RID"), 123);
    EXPECT_DOUBLE_EQ(d.Real("AMOUNT"), 88.5);
    EXPECT_EQ(d.Text("GOODS").size(), goods.size());
    // Fields after 16,000 bytes are read too.
    EXPECT_EQ(U8(CodePage::GbkToUtf16(d.Text("RNAME"))), "张三");
    EXPECT_EQ(d.Text("SIGN"), "OK.");
    // A tag the reply does not hold reads as an empty text or as 0, so callers need no separate
    // check for it.
    EXPECT_EQ(d.Text("MEMO"), "");
    EXPECT_EQ(d.Int("FID"), 0);
    EXPECT_EQ(U8(RecordDetailCaption(d)), "№ AB123 [ID:123] - 状态:送达");

    // The 90 bytes of MEMO bring this reply to 155, since a reply under 100 bytes is taken for a
    // bare number, as the cases of 50 and 99 below show. State 42 has no name and appears as its
    // number.
    const std::string odd = Tagged(5, {{"RID", "5"}, {"STATE", "42"}, {"NUM", G("号")}, {"MEMO", std::string(90, 'm')}});
    const RecordDetailReply oddRead = ReadRecordDetailReply(10, odd);
    ASSERT_TRUE(oddRead.detail.has_value());
    EXPECT_EQ(U8(RecordDetailCaption(*oddRead.detail)), "№ 号 [ID:5] - 状态:42");
}

TEST(RecordDetailReplyTest, ShortRepliesAndFailedExchanges) {
    const struct {
        int result;
        std::string reply;
        const char* message;
    } cases[] = {
        {-3, "", "与服务器通讯失败。返回值：-3"},
        {0, "", "与服务器通讯失败。返回值：0"},
        {50, "-15" + std::string(47, ' '), "查询失败。返回值：-15"},
        {99, "0\n" + std::string(97, ' '), "查询失败。返回值：0"},
    };
    // A short body counts as a refusal whatever its number is, 0 included, and no detail comes
    // back in these cases.
    for (const auto& c : cases) {
        const RecordDetailReply read = ReadRecordDetailReply(c.result, c.reply);
        EXPECT_FALSE(read.detail.has_value()) << c.message;
        EXPECT_EQ(U8(read.message), c.message);
    }
}

} // namespace
} // namespace orvik
