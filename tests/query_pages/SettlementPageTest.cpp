// The settlement page and the account summary against the stand-in server:
// every settlement record of the account listed 100 to a page, a query with no
// match that leaves the list and its paging as they were, a cut reply that
// keeps its whole rows and says so, and the summary on screen and clipboard.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/ClientContext.h"
#include "common/OfficeService.h"
#include "common/ui/ReportList.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "queries/QueryForms.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/SettlementPage.h"
#include "server/Login.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string U8(const QString& text) { return text.toStdString(); }

// The early return matters: an exchange that has already ended would not emit Idle again, and the
// loop would run its full 60 seconds. An ASSERT in this helper leaves only the helper, so the
// calling test still runs its next lines.
void WaitIdle(CQueryExchange& exchange) {
    if (!exchange.Busy())
        return;
    QEventLoop loop;
    QObject::connect(&exchange, &CQueryExchange::Idle, &loop, &QEventLoop::quit);
    // Bounds the wait. If Idle never comes, the loop ends after 60 seconds and the assertion below
    // reports an exchange still busy.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_FALSE(exchange.Busy());
}

class SettlementPageTest : public ::testing::Test {
protected:
    // The port has to be set before the login, which connects through context.server. A fatal
    // failure here makes gtest skip the test body, so no test runs without a login.
    void SetUp() override {
        context.server.port = server.Port();
        ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                                 std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                        .success);
        page.resize(1200, 700);
        page.InitPage();
        page.show();
    }
    // Runs one whole query without a dialog: the runner fills in the dates, puts them through the
    // real CheckForm and hands back its result. It captures the parameters by reference, so it
    // serves only this call; a later Query needs a runner of its own first.
    void QueryBetween(const char* from, const char* to) {
        page.SetFormRunner([&](SettlementQueryForm& form) -> std::optional<QueryDates> {
            form.dateFrom = CodePage::Utf8ToUtf16(from);
            form.dateTo = CodePage::Utf8ToUtf16(to);
            FormCheck check = CheckForm(form, clock);
            EXPECT_TRUE(check.messages.empty());
            return check.dates;
        });
        page.Query();
        WaitIdle(page.Exchange());
    }

    // Declaration order counts: the context needs the path of home, and the page is built on
    // context, prompt and clock. Destruction runs backwards, so the page goes before what it was
    // given.
    test::DevServer server{{"--seed-settlements", "230"}};
    test::TempDir home;
    ClientContext context{home.path()};
    RecordingPrompt prompt;
    SystemClock clock;
    CSettlementPage page{context, prompt, clock};
};

TEST_F(SettlementPageTest, EveryRecordOfTheAccountPagesByAHundred) {
    QueryBetween("2000.01.01", "2099.12.31");
    // The expected count comes from the database rather than from the seed argument. std::stoi
    // stops at the line end that closes the query output.
    const int count = std::stoi(server.Query("SELECT COUNT(*) FROM client_fee WHERE icid=1001"));
    // More than 200 records mean at least three pages, so the last page is neither the first nor
    // the one offered next.
    ASSERT_GT(count, 200);
    // Rounds up: 230 records give 329 / 100 = 3 pages.
    const int pages = (count + 99) / 100;
    EXPECT_EQ(page.Total(), count);
    EXPECT_EQ(page.PageCount(), pages);
    ASSERT_EQ(page.List()->RowCount(), 100);
    EXPECT_TRUE(U8(page.CaptionLabel()->text())
                    .starts_with("●共 " + std::to_string(count) + " 条，" + std::to_string(pages) +
                                 " 页。◇当前为第1页：100条,结算"))
        << U8(page.CaptionLabel()->text());
    EXPECT_EQ(page.List()->ItemText(0, 0), QStringLiteral("1"));
    // After a page arrives, the box already offers the following one.
    EXPECT_EQ(page.PageEdit()->text(), QStringLiteral("2页"));
    // 清缴 rows leave the bill cell empty; 核收 rows fill it.
    for (int row = 0; row < page.List()->RowCount(); ++row) {
        // Comparing the two booleans tests both directions: a paid row with a bill amount fails,
        // and so does an unpaid row without one.
        const bool paid = page.List()->ItemText(row, 3) == QStringLiteral("清缴");
        EXPECT_EQ(page.List()->ItemText(row, 5).isEmpty(), paid) << row;
    }

    page.PageEdit()->setText(QStringLiteral("%1页").arg(pages));
    page.GoToPage();
    WaitIdle(page.Exchange());
    EXPECT_EQ(page.Page(), pages);
    // With 230 records the third page holds 230 - 200 = 30 rows, and its first running number is
    // 201, not 1.
    EXPECT_EQ(page.List()->RowCount(), count - 100 * (pages - 1));
    EXPECT_EQ(page.List()->ItemText(0, 0), QString::number(100 * (pages - 1) + 1));
    // Past the last page the offer wraps round to the first.
    EXPECT_EQ(page.PageEdit()->text(), QStringLiteral("1页"));
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());

    // No match: the message; the list, its query and its paging stay together.
    const std::string query = page.QueryText();
    // Taken on the last page, whose row count normally differs from 100, so a list silently
    // reloaded from page 1 would show.
    const int rows = page.List()->RowCount();
    QueryBetween("1990.01.01", "1990.01.31");
    EXPECT_EQ(prompt.LastText(), u"没有符合条件的记录。");
    EXPECT_EQ(page.QueryText(), query);
    EXPECT_EQ(page.List()->RowCount(), rows);
    EXPECT_EQ(page.Total(), count);

    // The server gone: its message, and still the same list.
    context.server.port = 1;
    // Page 2 is asked for while the last page is shown. The failed request must not move Page() to
    // the number typed.
    page.PageEdit()->setText(QStringLiteral("2页"));
    page.GoToPage();
    WaitIdle(page.Exchange());
    EXPECT_TRUE(prompt.LastText().starts_with(u"与服务器通讯失败。返回值：-")) << CodePage::Utf16ToUtf8(prompt.LastText());
    EXPECT_EQ(page.List()->RowCount(), rows);
    EXPECT_EQ(page.Page(), pages);
}

TEST_F(SettlementPageTest, NarrowedQueriesAndTheSavedReport) {
    const std::string handler = server.Query("SELECT cmname FROM client_fee WHERE icid=1001 ORDER BY ifid LIMIT 1");
    ASSERT_FALSE(handler.empty());
    // Drops the line end that closes the query output, so the name can go into both the form and
    // the SQL text.
    const std::string name = handler.substr(0, handler.size() - 1);
    // One set of form values, with the SQL condition that must count the same records.
    struct Case {
        bool verified, paid;
        double from, to;
        std::string handler;
        std::string where;
    };
    // In the first and third cases both amounts are 0 and the expected condition has no amount
    // limit. With both kinds ticked it has no ntype condition either.
    const Case cases[] = {
        {false, true, 0, 0, "", "ntype=1"},
        {true, false, 100, 500, "", "ntype=0 AND ffee>=100 AND ffee<=500"},
        {true, true, 0, 0, name, "cmname='" + name + "'"},
    };
    for (const Case& c : cases) {
        page.SetFormRunner([&](SettlementQueryForm& form) -> std::optional<QueryDates> {
            form.dateFrom = u"2000.01.01";
            form.dateTo = u"2099.12.31";
            form.verified = c.verified;
            form.paid = c.paid;
            form.amountFrom = c.from;
            form.amountTo = c.to;
            form.handler = CodePage::Utf8ToUtf16(c.handler);
            return CheckForm(form, clock).dates;
        });
        page.Query();
        WaitIdle(page.Exchange());
        const int count =
            std::stoi(server.Query("SELECT COUNT(*) FROM client_fee WHERE icid=1001 AND " + c.where));
        // A filter that matches nothing would leave the previous total standing, so each case must
        // match at least one record for the comparison to mean anything.
        ASSERT_GT(count, 0) << c.where;
        EXPECT_EQ(page.Total(), count) << c.where;
    }

    // The list saved as a workbook: its title, the eleven headers, a remark with its quotes.
    // The record with such a remark is picked from the server's data and queried by its day.
    const std::string quotedRow = server.Query("SELECT cinvoice, substr(dpdate, 1, 10) FROM client_fee "
                                               "WHERE icid=1001 AND instr(cmemo, '\"') > 0 ORDER BY ifid LIMIT 1");
    // The query puts its two columns on one line with a tab between them, the invoice first and
    // the day after it.
    const std::size_t tab = quotedRow.find('\t');
    ASSERT_NE(tab, std::string::npos) << "the seeded data has no settlement record with a double quote in its remark";
    const std::string invoice = quotedRow.substr(0, tab);
    std::string day = quotedRow.substr(tab + 1, 10);
    // The database writes 2025-01-02 where the form takes 2025.01.02.
    std::replace(day.begin(), day.end(), '-', '.');
    QueryBetween(day.c_str(), day.c_str());
    int quotedAt = -1;
    // Stops at the first match. Only the page on screen is searched, so the invoice has to be
    // among the first 100 rows of its day.
    for (int row = 0; row < page.List()->RowCount() && quotedAt < 0; ++row)
        if (U8(page.List()->ItemText(row, 2)) == invoice)
            quotedAt = row;
    ASSERT_GE(quotedAt, 0) << invoice << " is not in the list of " << day;
    const QString remark = page.List()->ItemText(quotedAt, 10);
    ASSERT_TRUE(remark.contains(QLatin1Char('"'))) << U8(remark);
    OfficeService office;
    page.List()->SetExportServices(&office, &prompt);
    const std::filesystem::path file = home / "settlements.xls";
    page.List()->SetExportChooser([&] { return CReportList::ExportTarget{file, false}; });
    page.Save();
    const std::string cells = test::RunCommand(std::string(ORVIK_PYTHON) + " '" + ORVIK_TEST_TOOLS +
                                               "/../common/read_xls.py' '" + file.string() + "'");
    EXPECT_NE(cells.find("快件结算记录清单"), std::string::npos) << cells;
    for (const char* header : {"序号", "结算日期", "发票号", "类别", "结算金额", "票单金额", "币种", "原币金额",
                               "经办人", "录入", "备注"})
        EXPECT_NE(cells.find(std::string("\"") + header + "\""), std::string::npos) << header;
    // The reader writes each cell as a JSON string.
    const std::string quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{remark}).toJson(QJsonDocument::Compact)).mid(1).chopped(1).toStdString();
    EXPECT_NE(cells.find(quoted), std::string::npos) << quoted << "\n" << cells.substr(0, 2000);
}

TEST_F(SettlementPageTest, CutReplyKeepsItsWholeRowsAndSaysSo) {
    // Each record closes with \a and its fields are split by line ends. The second remark holds a
    // line end itself, so the last field must take all that remains. The third record stops inside
    // its amount and has no closing \a.
    const std::string reply = "3\n1\n\a"
                              "7\n2025-01-02\nINV1\n0\n10.00\n11.00\nCNY\n10.00\nHan\ndemo\nfirst\a"
                              "8\n2025-01-03\nPAY1\n1\n5.00\n0\nCNY\n5.00\nHan\ndemo\nsecond line\nstill \"it\"\a"
                              "9\n2025-01-04\nINV2\n0\n20.";
    // Answers in place of the server. The lambda refers to the local reply, which outlives the
    // exchange because QueryBetween waits for it to end.
    page.Exchange().SetRunner([&](const QueryRequest&) {
        return QueryReply{static_cast<int>(reply.size()), reply, false};
    });
    QueryBetween("2025.01.01", "2025.01.31");
    ASSERT_EQ(page.List()->RowCount(), 2);
    EXPECT_EQ(page.List()->ItemText(1, 10), QStringLiteral("second line\nstill \"it\""));
    // The sums cover the two whole rows only: 10.00 + 5.00 = 15.00 settled and 11.00 + 0 = 11.00
    // billed. The broken 20. adds nothing.
    EXPECT_TRUE(U8(page.CaptionLabel()->text()).find("2条,结算15.00元,票单11.00元") != std::string::npos)
        << U8(page.CaptionLabel()->text());
    EXPECT_EQ(prompt.LastText(), u"服务器返回的数据不完整，请重新查询。");
}

TEST_F(SettlementPageTest, SummaryShownThenOnTheClipboard) {
    // The summary writes through this callback, so the test needs no system clipboard.
    QString clipboard;
    CSettlementSummary summary(context, prompt, clock, &page, [&](const QString& text) { clipboard = text; });
    summary.Run();
    WaitIdle(summary.Exchange());
    ASSERT_EQ(prompt.Entries().size(), 1u);
    const std::u16string shown = prompt.LastText();
    EXPECT_TRUE(shown.starts_with(u"业务结算情况\r\n")) << CodePage::Utf16ToUtf8(shown);
    const std::string bills =
        server.Query("SELECT COUNT(*) FROM client_rec WHERE icid=1001 AND ifid=0 AND nstate>0");
    // The count passes through std::stoi and back to lose its line end; otherwise the bracketed
    // text could not match.
    EXPECT_NE(CodePage::Utf16ToUtf8(shown).find("[" + std::to_string(std::stoi(bills)) + "票]"), std::string::npos)
        << CodePage::Utf16ToUtf8(shown);
    EXPECT_EQ(clipboard.toStdU16String(), shown);

    // The server gone: said so, the clipboard untouched.
    clipboard.clear();
    context.server.port = 1;
    summary.Run();
    WaitIdle(summary.Exchange());
    EXPECT_EQ(prompt.LastText(), u"通讯错误，查询失败。");
    EXPECT_TRUE(clipboard.isEmpty());
}

} // namespace
} // namespace orvik
