// The settlement queries without their page: envelopes byte for byte, the
// page's columns, canned list and summary replies (whole, cut and refused)
// read into rows, sums, captions and texts, and both exchanges against the
// stand-in server with its seeded settlement records.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "platform/CodePage.h"
#include "queries/QueryConditions.h"
#include "queries/RecordQuery.h"
#include "queries/SettlementQuery.h"
#include "server/Envelope.h"
#include "server/Http.h"
#include "server/Login.h"
#include "support/DevServer.h"

namespace orvik {
namespace {

// Cells, captions and messages come as UTF-16; turning them into UTF-8 lets the tests compare them
// with plain literals and print them readably on a failure.
std::string U8(std::u16string_view text) { return CodePage::Utf16ToUtf8(text); }
// The reader takes its replies in GBK, so Chinese text in a canned reply has to pass through here
// first; a UTF-8 literal put straight into a record would come out garbled in the cells.
std::string G(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// Each value set here turns up again in the expected envelopes: siteId in WCID, account in AC,
// workPeriod in RAND and localeId in LCID. Changing one means changing both literals in the
// envelope test.
LoginState Login() {
    LoginState login;
    login.siteId = "halbo";
    login.account = "demo";
    login.workPeriod = 77;
    login.localeId = 2052;
    return login;
}

TEST(SettlementEnvelopeTest, ListAndSummaryEnvelopes) {
    const LoginState login = Login();
    // The page goes into ID and the total already known into NUMBER. The condition stands in DATA
    // as given, with its leading blank, and a BEL closes it before the end tag.
    EXPECT_EQ(SettlementListEnvelope(login, 2, 150, " FROM orvik.dbo.client_fee WHERE icid=42"),
              "<WER>1</WER><WCID>halbo</WCID><AC>demo</AC><OP>6</OP><ID>2</ID><NUMBER>150</NUMBER><LCID>2052</LCID>"
              "<RAND>77</RAND><DATA> FROM orvik.dbo.client_fee WHERE icid=42\a</DATA>\n");
    // The summary takes no condition, so its DATA holds the closing BEL alone, and OP 5 with the
    // fixed ID 0 and NUMBER 1 tells it from the list's OP 6.
    EXPECT_EQ(SettlementSummaryEnvelope(login),
              "<WER>1</WER><WCID>halbo</WCID><AC>demo</AC><OP>5</OP><ID>0</ID><NUMBER>1</NUMBER><LCID>2052</LCID>"
              "<RAND>77</RAND><DATA>\a</DATA>\n");
}

TEST(SettlementColumnsTest, ElevenColumnsWithTheirTitlesWidthsAndAlignments) {
    const CColumnLayout layout(SettlementQueryColumns());
    const struct {
        const char* title;
        int width;
        ColumnAlign align;
    } expected[] = {
        {"序号", 50, ColumnAlign::Left},      {"结算日期", 80, ColumnAlign::Left}, {"发票号", 150, ColumnAlign::Left},
        {"类别", 40, ColumnAlign::Centre},    {"结算金额", 80, ColumnAlign::Right}, {"票单金额", 80, ColumnAlign::Right},
        {"币种", 40, ColumnAlign::Left},      {"原币金额", 80, ColumnAlign::Right}, {"经办人", 100, ColumnAlign::Left},
        {"录入", 100, ColumnAlign::Left},     {"备注", 290, ColumnAlign::Left},
    };
    // The loop below indexes both lists by the same i, so a differing count has to end the test
    // here.
    ASSERT_EQ(layout.Columns().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(U8(layout.Title(i)), expected[i].title);
        EXPECT_EQ(layout.Columns()[i].width, expected[i].width) << expected[i].title;
        EXPECT_EQ(layout.Columns()[i].align, expected[i].align) << expected[i].title;
    }
}

// A settlement record: ten fields each with its line feed, then the remarks
// and the BEL.
std::string Record(int id, int kind, const std::string& fee, const std::string& bill, const std::string& source,
                   const std::string& remarks = "") {
    // The day is id % 9 + 1, which stays between 1 and 9 and so fits behind the fixed "0": id 11
    // gives 11 % 9 + 1 = 3, hence 2013-07-03. The remarks come last and end at the BEL instead of
    // a line feed, which is why they may hold line feeds of their own.
    return std::to_string(id) + "\n2013-07-0" + std::to_string(id % 9 + 1) + "\nINV" + std::to_string(id) + "\n" +
           std::to_string(kind) + "\n" + fee + "\n" + bill + "\nUSD\n" + source + "\n" + G("王五") + "\ndemo\n" +
           remarks + "\a";
}

// The head is the total, a line feed, the page and a BEL. The records are appended as they stand,
// with nothing put between them, so a test can pass a damaged one or several already joined in one
// string.
std::string ListReply(int total, int page, const std::vector<std::string>& records) {
    std::string out = std::to_string(total) + "\n" + std::to_string(page) + "\a";
    for (const std::string& r : records)
        out += r;
    return out;
}

// The row's cells in the page's column order.
std::vector<std::string> Cells(const SettlementRow& row) {
    std::vector<std::string> cells;
    // A row keeps its cells by column type, while the page shows them in the order of its column
    // list; walking that list gives the order the expected vectors use.
    for (const ColumnPlace& place : SettlementQueryColumns())
        cells.push_back(U8(row.cells[static_cast<std::size_t>(place.type)]));
    return cells;
}

TEST(SettlementListReplyTest, KindsAmountsRemarksAndPageTwoNumbering) {
    // Quotes, an ampersand and a line feed inside the remarks show that the reader neither escapes
    // them nor takes the inner line feed for the end of a field.
    const std::string remarks = G("客户\"华东\" & 分公司\n7月对账 'x'");
    // The caption's sums come from these figures. Settled is 100.5 + 20 + 0.125 = 120.625, an
    // exact tie in binary that is printed as 120.62. Billed is 21.004 + 1 = 22.004, printed as
    // 22.00, and the original currency is 14.2 + 3 + 0.5 = 17.70.
    const std::string reply = ListReply(150, 2,
                                        {Record(11, 1, "100.5", "999", "14.2", remarks), Record(12, 0, "20", "21.004", "3"),
                                         Record(13, 2, "0.125", "1", "0.5")});
    const SettlementListReply read = ReadSettlementListReply(static_cast<int>(reply.size()), reply, false);
    ASSERT_TRUE(read.page.has_value()) << U8(read.message);
    EXPECT_EQ(read.message, u"");
    const SettlementPage& page = *read.page;
    EXPECT_EQ(page.total, 150);
    EXPECT_EQ(page.page, 2);
    EXPECT_EQ(page.pageCount, 2);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[0].key, 11);
    // Numbering runs on across pages of a hundred: the first row of page 2 is (2 - 1) * 100 + 1 =
    // 101. Kind 1 is shown as 清缴 with its bill cell blank, although the reply carries 999 there.
    EXPECT_EQ(Cells(page.rows[0]), (std::vector<std::string>{"101", "2013-07-03", "INV11", "清缴", "100.50", "", "USD",
                                                               "14.20", "王五", "demo", "客户\"华东\" & 分公司\n7月对账 'x'"}));
    EXPECT_EQ(Cells(page.rows[1]), (std::vector<std::string>{"102", "2013-07-04", "INV12", "核收", "20.00", "21.00", "USD",
                                                               "3.00", "王五", "demo", ""}));
    // Kind 2 is shown as kind 0 is, with the label 核收 and its bill amount filled in.
    EXPECT_EQ(Cells(page.rows[2])[3], "核收");
    EXPECT_EQ(Cells(page.rows[2])[5], "1.00");
    // The payment's 999 is no bill.
    EXPECT_EQ(U8(SettlementListCaption(page)),
              "●共 150 条，2 页。◇当前为第2页：3条,结算120.62元,票单22.00元,原币计17.70");
    // The text names the page to go to next, and after the last page that is page 1 again; here
    // page 2 of 2 gives 1.
    EXPECT_EQ(U8(PagingText(page.page, page.pageCount)), "1页");
}

TEST(SettlementListReplyTest, PageCountIsTheTotalOverAHundredRoundedUp) {
    const struct {
        // A full hundred stays on one page and one record more opens a second. The last total is
        // the largest int, to which 99 could not be added in an int before dividing; 2147483647 /
        // 100 rounded up is 21474837.
        int total, pageCount;
    } cases[] = {{1, 1}, {100, 1}, {101, 2}, {250, 3}, {2147483647, 21474837}};
    for (const auto& c : cases) {
        const std::string reply = ListReply(c.total, 1, {Record(1, 0, "1", "1", "1")});
        // The result passed is a plain positive number and not the reply's length; the page is
        // read all the same.
        const SettlementListReply read = ReadSettlementListReply(100, reply, false);
        ASSERT_TRUE(read.page.has_value()) << c.total;
        EXPECT_EQ(read.page->pageCount, c.pageCount) << c.total;
        EXPECT_EQ(U8(PagingText(1, read.page->pageCount)), c.pageCount > 1 ? "2页" : "1页") << c.total;
    }
}

TEST(SettlementListReplyTest, RefusedAndBrokenRepliesGiveOnlyAMessage) {
    // A result of zero or less is a failed exchange, and the number is shown in the message. With
    // a positive result the reply's first number decides: a negative one is the server's refusal
    // and 0 means that nothing matched. A head without its line feed or its BEL, or with a BEL
    // where the line feed belongs, counts as a failed exchange with -1.
    const struct {
        int result;
        std::string reply;
        const char* message;
    } cases[] = {
        {0, "", "与服务器通讯失败。返回值：0"},
        {-5, "", "与服务器通讯失败。返回值：-5"},
        {3, "-15", "查询失败。返回值：-15"},
        {5, "0\n1\a", "没有符合条件的记录。"},
        {2, "12", "与服务器通讯失败。返回值：-1"},
        {4, "12\n1", "与服务器通讯失败。返回值：-1"},
        {4, "12\a1", "与服务器通讯失败。返回值：-1"},
    };
    for (const auto& c : cases) {
        const SettlementListReply read = ReadSettlementListReply(c.result, c.reply, false);
        // A refusal leaves the page empty, so a caller has to test for it before touching any
        // rows.
        EXPECT_FALSE(read.page.has_value()) << c.message;
        EXPECT_EQ(U8(read.message), c.message);
    }
}

TEST(SettlementListReplyTest, ACutReplyKeepsItsWholeRowsAndSaysSo) {
    // Both records travel in one string. Their fees give 10 + 20 = 30 and their bills 11, as the
    // second is a payment; the sums checked below rest on this.
    const std::string whole = Record(1, 0, "10", "11", "1") + Record(2, 1, "20", "0", "2");
    // The total of 5 against two rows is not taken for a cut; damage is told from the records
    // themselves or from the filled flag. Reading stops at the first damaged record, so in the
    // "empty record" case the sound record 4 behind it is not counted. A body that filled the
    // buffer is reported even when its rows all look whole, because more may have been lost behind
    // them.
    const struct {
        const char* what;
        std::string reply;
        bool filled;
        std::size_t rows;
        bool cut;
    } cases[] = {
        {"whole", ListReply(5, 1, {whole}), false, 2, false},
        {"line ends after the last BEL", ListReply(5, 1, {whole}) + "\r\n", false, 2, false},
        {"record without its remarks' BEL", ListReply(5, 1, {whole}) + "3\n2013\nINV3\n0\n30\n31\nUSD\n3\nh\ni\nrem", false,
         2, true},
        {"record cut in its fields", ListReply(5, 1, {whole}) + "3\n2013\nINV3\n0\n30", false, 2, true},
        {"field missing its line feed before the BEL", ListReply(5, 1, {whole, "3\n2013\nINV3\n0\n30\a"}), false, 2,
         true},
        {"empty record", ListReply(5, 1, {whole, "\a", Record(4, 0, "1", "1", "1")}), false, 2, true},
        {"cut in the first record", ListReply(5, 1, {"1\n2013"}), false, 0, true},
        {"body filled the buffer", ListReply(5, 1, {whole}), true, 2, true},
    };
    for (const auto& c : cases) {
        const SettlementListReply read = ReadSettlementListReply(static_cast<int>(c.reply.size()), c.reply, c.filled);
        ASSERT_TRUE(read.page.has_value()) << c.what;
        EXPECT_EQ(read.page->rows.size(), c.rows) << c.what;
        // Unlike a refusal, a cut reply gives a page and a message together.
        EXPECT_EQ(U8(read.message), c.cut ? "服务器返回的数据不完整，请重新查询。" : "") << c.what;
        // Only the whole rows are summed.
        EXPECT_DOUBLE_EQ(read.page->settled, c.rows == 2 ? 30.0 : 0.0) << c.what;
        EXPECT_DOUBLE_EQ(read.page->billed, c.rows == 2 ? 11.0 : 0.0) << c.what;
    }
}

TEST(SettlementSummaryTest, FiguresAndTheirText) {
    // The time is handed in, so the whole text can be compared; its single digits also show the
    // padding to two places.
    const LocalDateTime at{2013, 7, 5, 9, 8, 7};
    // The second and third figures are the credit and the balance. The fifth and seventh together
    // make the unverified amount, 200 + 50 = 250, and the sixth is the count of 3.
    const std::string reply = "1\n1000.00\n500.00\n0\n200.00\n3\n50.00\n0\n";
    const SettlementSummaryReply read = ReadSettlementSummaryReply(static_cast<int>(reply.size()), reply);
    ASSERT_TRUE(read.summary.has_value()) << U8(read.message);
    // Two lines are derived: 1000 + 500 - 250 = 1250 with the credit included, and 500 - 250 = 250
    // without it.
    EXPECT_EQ(U8(SettlementSummaryText(*read.summary, at)),
              "业务结算情况\r\n────────────────────\r\n"
              "信用额度:     1000.00\r\n结算余额:      500.00\r\n未核金额:      250.00[3票]\r\n"
              "发货余额:     1250.00[含信用1000.00]\r\n实际余额:      250.00[概算供参考]\r\n"
              "────────────────────\r\n查询时间:2013-07-05 09:08:07[本地]\r\n");

    // A reply that ends early is still a summary: whatever it does not reach stays 0, down to a
    // lone "1" that gives zeros throughout. The last case shows that a negative balance is kept
    // and that the seventh figure counts as unverified even when the fifth is 0.
    const struct {
        const char* what;
        std::string reply;
        double credit, balance, unverified;
        int bills;
    } cases[] = {
        {"ends after B", "1\n1000\n500", 1000, 500, 0, 0},
        {"ends after N", "1\n1000\n500\n0\n200\n3", 1000, 500, 200, 3},
        {"no line feed at all", "1", 0, 0, 0, 0},
        {"negative balance", "1\n0\n-12.5\n0\n0\n0\n7.25\n0\n", 0, -12.5, 7.25, 0},
    };
    for (const auto& c : cases) {
        const SettlementSummaryReply r = ReadSettlementSummaryReply(static_cast<int>(c.reply.size()), c.reply);
        ASSERT_TRUE(r.summary.has_value()) << c.what;
        EXPECT_DOUBLE_EQ(r.summary->credit, c.credit) << c.what;
        EXPECT_DOUBLE_EQ(r.summary->balance, c.balance) << c.what;
        EXPECT_DOUBLE_EQ(r.summary->Unverified(), c.unverified) << c.what;
        EXPECT_EQ(r.summary->recordCount, c.bills) << c.what;
    }
    const SettlementSummaryReply cut = ReadSettlementSummaryReply(11, "1\n1000\n500");
    // Figures that never arrived are printed as 0.00 and 0票; their line is not dropped.
    EXPECT_NE(U8(SettlementSummaryText(*cut.summary, at)).find("未核金额:        0.00[0票]"), std::string::npos);
}

TEST(SettlementSummaryTest, RefusedAndFailedExchanges) {
    // Here a failed exchange has one text without the number. The codes -102 and -15 have texts of
    // their own, 0 means no result, and a negative code without its own text falls to the general
    // one.
    const struct {
        int result;
        std::string reply;
        const char* message;
    } cases[] = {
        {0, "", "通讯错误，查询失败。"},
        {-5, "", "通讯错误，查询失败。"},
        {4, "-102", "帐号错误。"},
        {3, "-15", "未登入或工作期错误。"},
        {1, "0", "没有查询结果。"},
        {4, "-999", "未知错误，查询失败。"},
    };
    for (const auto& c : cases) {
        const SettlementSummaryReply read = ReadSettlementSummaryReply(c.result, c.reply);
        EXPECT_FALSE(read.summary.has_value()) << c.message;
        EXPECT_EQ(U8(read.message), c.message);
    }
}

// Against the stand-in server: every page of the demonstration account's
// 150 seeded settlement records, and its summary, beside its database.
class SettlementDevServerTest : public ::testing::Test {
protected:
    // One server with its seeded database serves the whole suite; the tests below send it nothing
    // but queries, so none disturbs the figures another one reads.
    static void SetUpTestSuite() { devServer = new test::DevServer({"--seed-settlements", "150"}); }
    static void TearDownTestSuite() {
        delete devServer;
        devServer = nullptr;
    }
    // Each test logs in afresh, since the fixture object and its login are new for each. A failed
    // assertion here keeps the test's body from running without a client number.
    void SetUp() override {
        address.port = devServer->Port();
        const long long now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        ASSERT_TRUE(PerformLogin(login, address, "demo", "demo123", now, kDefaultLoginWord).success);
    }
    std::string Post(const std::string& envelope, std::size_t capacity, int& result) {
        std::vector<char> buffer(capacity);
        // The buffer's capacity limits what can be received, and the caller gets the raw result
        // too, because the readers need it to tell a failure from a reply.
        result = PostTransaction(GetServerHost(address), address.port, kTransactionPath, envelope, buffer.data(),
                                 static_cast<int>(capacity));
        // A negative result is an error code and not a length; cast to size_t it would be huge, so
        // it is raised to 0 and gives an empty string.
        return std::string(buffer.data(), static_cast<std::size_t>(std::max(result, 0)));
    }
    // The database answers with one line for a row and a tab between columns, so a selected text
    // must not hold line feeds of its own.
    std::vector<std::string> Lines(const std::string& select) {
        std::vector<std::string> lines;
        std::istringstream in(devServer->Query(select));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static test::DevServer* devServer;
    LoginState login;
    ServerAddress address;
};
test::DevServer* SettlementDevServerTest::devServer = nullptr;

TEST_F(SettlementDevServerTest, EveryPageMatchesTheDatabase) {
    SettlementQueryForm form;
    // The range of a century is meant to take in all the client's records, so that the plain count
    // below can serve as the expected total.
    const std::string query = SettlementQueryCondition(form, {u"2000.01.01 0:0:0.0", u"2100.12.31 23:59:59.998"}, login);
    const std::string icid = std::to_string(login.clientNumber);
    const int expectedTotal = std::stoi(Lines("SELECT COUNT(*) FROM client_fee WHERE icid=" + icid).at(0));
    // The seeding gives at least 150 records, which makes sure that the loop reaches a second
    // page.
    ASSERT_GE(expectedTotal, 150);

    int total = 0;
    // The loop begins knowing of one page; the first reply brings the real total and page count,
    // and the later requests send that total back in NUMBER.
    int pageCount = 1;
    for (int p = 1; p <= pageCount; ++p) {
        int result = 0;
        const std::string reply = Post(SettlementListEnvelope(login, p, total, query), kSettlementReplyCapacity, result);
        // A result that reaches the capacity less one means that the body may have been cut off by
        // the buffer, which the reader cannot see from the text.
        const SettlementListReply read =
            ReadSettlementListReply(result, reply, result >= static_cast<int>(kSettlementReplyCapacity) - 1);
        ASSERT_TRUE(read.page.has_value()) << U8(read.message);
        EXPECT_EQ(read.message, u"") << "page " << p;
        const SettlementPage& page = *read.page;
        total = page.total;
        pageCount = page.pageCount;
        EXPECT_EQ(page.total, expectedTotal);
        EXPECT_EQ(page.page, p);
        // The server's own order: newest first.
        const std::vector<std::string> rows =
            Lines("SELECT ifid, ntype, printf('%.2f', ffee), printf('%.2f', fbill),"
                  " replace(replace(replace(cmemo, char(13, 10), ' '), char(10), ' '), char(13), ' ')"
                  " FROM client_fee WHERE icid=" +
                  icid + " ORDER BY dpdate DESC, ifid DESC LIMIT 100 OFFSET " + std::to_string(100 * (p - 1)));
        // The rows are compared one to one below, so both sides must have the same length. The
        // select turned line breaks in the remarks into blanks, the pair of CR and LF first so
        // that it gives one blank and not two.
        ASSERT_EQ(page.rows.size(), rows.size()) << "page " << p;
        double settled = 0, billed = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::vector<std::string> f;
            std::istringstream fields(rows[i]);
            for (std::string v; std::getline(fields, v, '\t');)
                f.push_back(v);
            // getline yields no last field when the remarks are empty, which leaves four; the
            // resize adds the empty fifth so that f[4] can be read.
            f.resize(5);
            const std::vector<std::string> cells = Cells(page.rows[i]);
            EXPECT_EQ(page.rows[i].key, std::stoi(f[0]));
            EXPECT_EQ(cells[0], std::to_string(100 * (p - 1) + static_cast<int>(i) + 1));
            EXPECT_EQ(cells[3], f[1] == "1" ? "清缴" : "核收");
            EXPECT_EQ(cells[4], f[2]);
            EXPECT_EQ(cells[5], f[1] == "1" ? "" : f[3]);
            // Quotes, ampersands and angle brackets arrive as stored.
            EXPECT_EQ(cells[10], f[4]) << f[0];
            settled += std::stod(f[2]);
            billed += f[1] == "1" ? 0 : std::stod(f[3]);
        }
        // Both sums are built from many decimal fractions, here from values already printed to two
        // places, so they are compared to within half a cent.
        EXPECT_NEAR(page.settled, settled, 0.005);
        EXPECT_NEAR(page.billed, billed, 0.005);
    }
    // Rounding up in whole numbers: 150 records give 249 / 100 = 2 pages.
    EXPECT_EQ(pageCount, (expectedTotal + 99) / 100);
}

TEST_F(SettlementDevServerTest, SummaryMatchesTheDatabase) {
    int result = 0;
    const std::string reply = Post(SettlementSummaryEnvelope(login), 1024, result);
    const SettlementSummaryReply read = ReadSettlementSummaryReply(result, reply);
    ASSERT_TRUE(read.summary.has_value()) << U8(read.message);
    const std::string icid = std::to_string(login.clientNumber);
    // The balance adds the fees of kind 1 and takes off those of kind 0; other kinds stay out of
    // it. COALESCE makes it 0 for a client without such records. The count takes the client_rec
    // rows with ifid 0 and nstate above 0.
    const std::vector<std::string> figures = Lines(
        "SELECT (SELECT credit FROM accounts WHERE icid=" + icid + "),"
        " (SELECT COALESCE(SUM(CASE ntype WHEN 1 THEN ffee ELSE -ffee END), 0) FROM client_fee WHERE icid=" + icid +
        " AND ntype IN (0, 1)),"
        " (SELECT COUNT(*) FROM client_rec WHERE icid=" + icid + " AND ifid=0 AND nstate>0)");
    ASSERT_EQ(figures.size(), 1u);
    std::istringstream in(figures[0]);
    std::string credit, balance, count;
    std::getline(in, credit, '\t');
    std::getline(in, balance, '\t');
    std::getline(in, count, '\t');
    EXPECT_NEAR(read.summary->credit, std::stod(credit), 0.005);
    EXPECT_NEAR(read.summary->balance, std::stod(balance), 0.005);
    EXPECT_EQ(read.summary->recordCount, std::stoi(count));
    const std::string text = U8(SettlementSummaryText(*read.summary, LocalDateTime{2026, 12, 15, 8, 0, 0}));
    EXPECT_NE(text.find("[" + count + "票]"), std::string::npos) << text;
}

TEST_F(SettlementDevServerTest, NoMatchLeavesOnlyTheMessage) {
    SettlementQueryForm form;
    // The two dates span a single day in 1990, before the records the server was seeded with, so
    // the head comes back with a total of 0.
    const std::string query = SettlementQueryCondition(form, {u"1990.01.01 0:0:0.0", u"1990.01.02 0:0:0.0"}, login);
    int result = 0;
    const std::string reply = Post(SettlementListEnvelope(login, 1, 0, query), kSettlementReplyCapacity, result);
    const SettlementListReply read = ReadSettlementListReply(result, reply, false);
    EXPECT_FALSE(read.page.has_value());
    EXPECT_EQ(U8(read.message), "没有符合条件的记录。");
}

} // namespace
} // namespace orvik
