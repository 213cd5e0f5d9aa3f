// The record query page against the stand-in server: planted records listed
// a server page at a time with their tracking, a record's report opened and
// closed, its picture page, a failed query that leaves the list as it was,
// and a slow server that leaves the window free.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/ClientContext.h"
#include "common/OfficeService.h"
#include "common/ui/ReportList.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "queries/QueryForms.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/RecordQueryPage.h"
#include "queries/ui/ReportView.h"
#include "query_pages/HeldRunner.h"
#include "server/Login.h"
#include "support/TemplateSamples.h"
#include "support/DevServer.h"
#include "support/PrintedPdf.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace orvik {
namespace {

std::string U8(const QString& text) { return text.toStdString(); }

// Each test gets its own server, home directory and logged-in page. SetUp shows the page, Plant or
// a test's own SQL fills the server's table, and QueryBetween runs a query and waits for it. The
// checks then compare the page's list, captions and paging with what was planted or with a count
// taken straight from the server.
class RecordQueryPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The port has to be in place before the login below, which is given this same server
        // record.
        context.server.port = server.Port();
        ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                                 std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                        .success);
        // The printing test looks for its PDFs in this directory.
        std::filesystem::create_directories(home / "DATA_TEMP");
        page = std::make_unique<CRecordQueryPage>(context, prompt, clock);
        page->resize(1200, 700);
        page->InitPage();
        page->show();
        // Links the page opens are only recorded here, so no browser starts and a test can tell an
        // opened link from an ignored one.
        page->SetLinkOpener([this](const QUrl& url) { opened.push_back(url); });
    }

    // Queries the business dates from..to (form texts) with every other condition at its default.
    void QueryBetween(const char* from, const char* to) {
        // The runner fills in the form itself and returns the checked dates. A date text that
        // CheckForm refuses fails the test at this point instead of showing up later as an odd
        // result.
        page->SetFormRunner([&](RecordQueryForm& form) -> std::optional<QueryDates> {
            form.dateFrom = CodePage::Utf8ToUtf16(from);
            form.dateTo = CodePage::Utf8ToUtf16(to);
            FormCheck check = CheckForm(form, clock);
            EXPECT_TRUE(check.messages.empty());
            return check.dates;
        });
        page->Query();
        WaitIdle();
    }
    // Returns at once when no exchange runs. Otherwise it spins a nested event loop until the
    // exchange signals Idle, or for at most 60 seconds. Being a fatal assertion inside a helper,
    // the check at the end leaves only this function; the calling test goes on.
    void WaitIdle() {
        if (!page->Exchange().Busy())
            return;
        QEventLoop loop;
        QObject::connect(&page->Exchange(), &CQueryExchange::Idle, &loop, &QEventLoop::quit);
        // With the loop as the timer's context, a timeout still pending when Idle came first dies
        // with the loop and calls nothing.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        // Tells the two ways out of the loop apart: still busy means that the timeout ended it.
        ASSERT_FALSE(page->Exchange().Busy());
    }
    // 600 records of May 2003: every third sent with a tracking line, one with a picture.
    void Plant() {
        // Days are x % 28 + 1, so they stay within 1 to 28: x = 28 gives day 1 and x = 600 gives
        // day 13. State 2 goes to the 200 records whose x divides by 3. A tracking place is
        // written to all 600 rows, so an empty place in the list can't come from empty data.
        server.Sql("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 600) "
                   "INSERT INTO client_rec (icid, ddate, dsysdate, cnum, cdes, nstate, iitem, fweight, famount, "
                   "dtrackdate, ctrackplace, ctrackinfo) "
                   "SELECT 1001, printf('2003-05-%02d 00:00:00.000', x % 28 + 1), '2003-05-01 08:00:00.000', "
                   "printf('PL%06d', x), 'BJ', CASE WHEN x % 3 = 0 THEN 2 ELSE 0 END, 1, 1.5, 10, "
                   "'2003-06-01 10:00:00.000', printf('HUB%d', x), 'passed' FROM n;");
    }
    // Turns a column's type number into its position in the default layout, so that the tests need
    // not know the order in which the columns stand.
    int Column(int type) const { return CColumnLayout(RecordQueryColumns()).Position(type); }
    // Searches only the rows listed now, which is one page of the result; gives -1 when the number
    // is not among them.
    int RowOfNumber(const std::string& number) const {
        const int column = Column(3);
        for (int row = 0; row < page->List()->RowCount(); ++row)
            if (U8(page->List()->ItemText(row, column)) == number)
                return row;
        return -1;
    }

    // The order of the members matters: the context takes its path from the home directory, and
    // the page, built on the context, prompt and clock, is destroyed before them. The server,
    // declared first, goes last.
    test::DevServer server;
    test::TempDir home;
    ClientContext context{home.path()};
    RecordingPrompt prompt;
    SystemClock clock;
    std::unique_ptr<CRecordQueryPage> page;
    std::vector<QUrl> opened;
};

TEST_F(RecordQueryPageTest, PlantedRecordsPageByFiveHundredWithTheirTracking) {
    Plant();
    QueryBetween("2003.05.01", "2003.05.31");
    // The dates compare as text, so a bare '2003-05-31' would sort before '2003-05-31
    // 00:00:00.000' and lose the last day; the added ' 99' sorts after any time of that day.
    const std::string count =
        server.Query("SELECT COUNT(*) FROM client_rec WHERE icid=1001 AND ddate BETWEEN '2003-05-01' AND '2003-05-31 99'");
    // The server's answer is text ending in a newline, hence the one added here.
    EXPECT_EQ(std::to_string(page->Total()) + "\n", count);
    EXPECT_EQ(page->Total(), 600);
    EXPECT_EQ(page->PageCount(), 2);
    ASSERT_EQ(page->List()->RowCount(), 500);
    // Each planted record has one item, so the caption's second 500 is the item total of this
    // page, not of all 600 records.
    EXPECT_TRUE(U8(page->CaptionLabel()->text()).starts_with("●共 600 票，2 页。◇当前为第1页：500票500件"))
        << U8(page->CaptionLabel()->text());
    // The edit names the page that GoToPage will fetch: page 2 while page 1 is shown, and page 1
    // once page 2 of 2 is shown.
    EXPECT_EQ(page->PageEdit()->text(), QStringLiteral("2页"));
    EXPECT_EQ(page->List()->ItemText(0, Column(0)), QStringLiteral("1"));
    // Sent records got their tracking after the list; unsent ones none.
    int tracked = 0;
    for (int row = 0; row < page->List()->RowCount(); ++row) {
        const std::string number = U8(page->List()->ItemText(row, Column(3)));
        // Recovers x from the number itself, as PL000123 gives 123, so the check does not depend
        // on the order of the list.
        const int x = std::stoi(number.substr(2));
        const std::string place = U8(page->List()->ItemText(row, Column(49)));
        EXPECT_EQ(place, x % 3 == 0 ? "HUB" + std::to_string(x) : "") << number;
        tracked += place.empty() ? 0 : 1;
    }
    // Without this the loop would also pass on a page that happened to list no sent records.
    EXPECT_GT(tracked, 100);

    // The paging edit names page 2: rows 501 on.
    page->GoToPage();
    WaitIdle();
    EXPECT_EQ(page->Page(), 2);
    ASSERT_EQ(page->List()->RowCount(), 100);
    // The running number goes on across pages: 500 rows came before this one.
    EXPECT_EQ(page->List()->ItemText(0, Column(0)), QStringLiteral("501"));
    EXPECT_EQ(page->PageEdit()->text(), QStringLiteral("1页"));
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());

    // A query matching nothing: its message, and the list, its query and its paging stay.
    const std::string query = page->QueryText();
    // No planted record is dated 2002, so the result is empty.
    QueryBetween("2002.01.01", "2002.01.31");
    EXPECT_EQ(prompt.LastText(), u"没有符合条件的记录。");
    EXPECT_EQ(page->List()->RowCount(), 100);
    EXPECT_EQ(page->QueryText(), query);
    EXPECT_EQ(page->Total(), 600);
    EXPECT_EQ(page->Page(), 2);
    // Going back to page 1 shows that paging still uses the May query: the empty one would not
    // bring 500 rows.
    page->PageEdit()->setText(QStringLiteral("1页"));
    page->GoToPage();
    WaitIdle();
    EXPECT_EQ(page->List()->RowCount(), 500);
}

TEST_F(RecordQueryPageTest, DefaultQueryListsWhatTheServerHolds) {
    // "Now" is the day the stand-in's data was made for.
    const FixedClock seedDay(test::DevServer::SeedDayNoon());
    RecordQueryForm form = DefaultRecordQueryForm(seedDay);
    FormCheck check = CheckForm(form, seedDay);
    // The page itself has the system clock, so the dates worked out for the fixed day are returned
    // in place of any taken from its form.
    page->SetFormRunner([&](RecordQueryForm&) -> std::optional<QueryDates> { return check.dates; });
    page->Query();
    WaitIdle();
    // Turns a form date such as 2003.05.01 into the 2003-05-01 that the table's text dates compare
    // with, dropping whatever follows the tenth character.
    auto day = [](const std::u16string& date) {
        std::string text = CodePage::Utf16ToUtf8(date.substr(0, 10));
        std::replace(text.begin(), text.end(), '.', '-');
        return text;
    };
    const std::string count = server.Query("SELECT COUNT(*) FROM client_rec WHERE icid=1001 AND ddate BETWEEN '" +
                                           day(check.dates.from) + "' AND '" + day(check.dates.to) + " 99'");
    ASSERT_GT(std::stoi(count), 0) << "the seeded data has no record in the default query's days";
    EXPECT_EQ(std::to_string(page->Total()) + "\n", count);
    // One page lists at most 500 records, however many match.
    EXPECT_EQ(page->List()->RowCount(), std::min(page->Total(), 500));
}

TEST_F(RecordQueryPageTest, ReportOpensShowsItsPictureAndCloses) {
    // The receiver's name holds a tag, an entity and quotes. If the report took them as markup,
    // its plain text would lose the tag and turn the entity into a bare ampersand.
    server.Sql("INSERT INTO client_rec (icid, ddate, cnum, creceiver, nstate, iitem) VALUES "
               "(1001, '2003-05-02 00:00:00.000', 'PIC0001', 'Ann <b>&amp; \"Bo\"', 3, 1);"
               "INSERT INTO client_rec_pic (irid, icid, ipicsize, bpic) "
               "SELECT irid, 1001, 4000, X'89504E470D0A1A0A' FROM client_rec WHERE cnum='PIC0001';");
    QueryBetween("2003.05.01", "2003.05.31");
    const int row = RowOfNumber("PIC0001");
    ASSERT_GE(row, 0);
    // The list shows no picture column; the row still knows it has one.
    EXPECT_TRUE(page->Rows()[static_cast<std::size_t>(page->List()->GetRowValue(row))].HasPicture());
    // A row's value is its index into the page's Rows(), which need not equal its place in the
    // list.
    page->List()->selectRow(row);
    page->OpenItem(row);
    WaitIdle();
    EXPECT_FALSE(page->Flags().listOnly);
    EXPECT_TRUE(page->EntryForm()->isVisible());
    EXPECT_TRUE(U8(page->DetailCaption()->text()).starts_with("№ PIC0001 [ID:")) << U8(page->DetailCaption()->text());
    const QString shown = page->Report()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Ann <b>&amp; \"Bo\""))) << U8(shown);

    // Of the report's links only its own two act: the tracking page goes to the browser.
    const QUrl tracking(QStringLiteral("http://127.0.0.1:%1/cgi-bin/REriv.dll?OrvikTrack&cno=PIC0001").arg(server.Port()));
    // Emitting the signal directly tries addresses that the report itself does not contain.
    emit page->Report()->anchorClicked(QUrl(QStringLiteral("http://elsewhere.example/")));
    emit page->Report()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(opened.empty());
    emit page->Report()->anchorClicked(tracking);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], tracking);
    // Emptied so that the picture's link is again the first entry.
    opened.clear();

    // The picture: a page only this user may read, opened in the browser, gone with the page.
    emit page->Report()->anchorClicked(QUrl(QStringLiteral("orvik:picture")));
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0].isLocalFile());
    const std::string file = opened[0].toLocalFile().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps the permission bits alone: read and write for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("OrvikTrackPicVip"), std::string::npos);
    // The closing quote is part of the search, so record 12 is not found in a page made for record
    // 123.
    EXPECT_NE(text.str().find("name=\"irid\" value=\"" + std::to_string(page->DetailRecord())), std::string::npos) << text.str();

    // Close (1015) goes back to the list alone.
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("1015")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->Flags().listOnly);
    // The home directory still stands here, so it is the page's end that removes the file, not the
    // fixture's cleanup.
    page.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RecordQueryPageTest, SlowServerLeavesTheWindowFree) {
    Plant();
    test::HeldRunner held;
    // Must be set before the query starts. The runner still fetches the real reply, but only after
    // the gate opens.
    page->Exchange().SetRunner(held.Runner());
    // Grows only while this thread handles events, so a query that blocked the window would leave
    // it at zero.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    page->SetFormRunner([&](RecordQueryForm& form) -> std::optional<QueryDates> {
        form.dateFrom = u"2003.05.01";
        form.dateTo = u"2003.05.31";
        return CheckForm(form, clock).dates;
    });
    page->Query();
    // While the server's reply is held, the window's timer keeps ticking.
    ORVIK_ASSERT_WAIT(held.gate->Arrived() == 1 && ticks >= 5, 20000);
    // Shows that the ticks were counted with the reply still held, not after it.
    EXPECT_EQ(*held.answered, 0);
    held.gate->Open();
    WaitIdle();
    EXPECT_EQ(page->Total(), 600);

    // A page that goes while its exchange runs drops the reply; its thread ends.
    test::ExpectAReplyAfterThePageWentReachesNothing(held, page, prompt);
}

TEST_F(RecordQueryPageTest, SelectedRecordsPrintTheirWaybillsOneBatchAtATime) {
    ::setenv("ORVIK_NO_VIEWER", "1", 1);
    Plant();
    test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
    context.link.printPreview = true;
    QueryBetween("2003.05.01", "2003.05.31");
    ASSERT_EQ(page->List()->RowCount(), 500);

    // No waybill template chosen yet: said so, nothing starts.
    page->List()->selectRow(0);
    // The sample files are in the home directory by now but not loaded, so the page has no
    // template to print with.
    page->PrintWaybills();
    EXPECT_EQ(prompt.LastText(), u"没有选择可用的面单模版。");
    EXPECT_FALSE(page->Printing());

    context.templates.LoadDefaultTemplates();
    OfficeService office;
    page->SetOffice(&office);
    page->SetPrintPause(0);
    QString confirmed;
    // Answers the copies question with one copy and keeps its message for the check below.
    page->SetConfirmCopies([&](PrintConfirmKind, const QString& message) -> std::optional<int> {
        confirmed = message;
        return 1;
    });
    auto runToEnd = [&] {
        ORVIK_ASSERT_WAIT(!page->Printing(), 120000);
    };
    auto newestPdf = [&] { return test::NewestPrintPdf(home / "DATA_TEMP"); };

    prompt.Clear();
    // Row 0 is still selected from the refused attempt; left so, the batch would hold four records
    // instead of three.
    page->List()->clearSelection();
    std::vector<std::string> numbers;
    for (int row : {3, 4, 5}) {
        // Select adds to the selection, where a plain selectRow could replace it, and Rows widens
        // the single cell to its whole row.
        page->List()->selectionModel()->select(page->List()->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        numbers.push_back(U8(page->List()->ItemText(row, Column(3))));
    }
    page->PrintWaybills();
    ASSERT_TRUE(page->Printing()) << CodePage::Utf16ToUtf8(prompt.LastText());
    EXPECT_EQ(prompt.Entries()[0].text, u"共选中 3 条记录，\r\n要批量打印面单吗? \r\n请确认！");
    EXPECT_EQ(confirmed, QStringLiteral("共选中 3 条记录\r\n"));
    // One batch at a time: a second command meanwhile does nothing.
    prompt.Clear();
    // Relies on the first batch still running, as asserted above; an empty prompt shows that the
    // second command did not even ask.
    page->PrintWaybills();
    EXPECT_TRUE(prompt.Entries().empty());
    runToEnd();
    const std::filesystem::path first = newestPdf();
    ASSERT_FALSE(first.empty());
    // The dash sends the PDF's text to standard output, where each selected record's number must
    // appear.
    const std::string text = test::RunCommand("pdftotext '" + first.string() + "' -");
    for (const std::string& number : numbers)
        EXPECT_NE(text.find(number), std::string::npos) << number << "\n" << text;

    // The flag cleared with the end: a second batch starts.
    page->List()->clearSelection();
    page->List()->selectRow(7);
    page->PrintWaybills();
    ASSERT_TRUE(page->Printing());
    runToEnd();
    // A different newest file shows that the second batch printed a document of its own.
    EXPECT_NE(newestPdf(), first);
}

} // namespace
} // namespace orvik
