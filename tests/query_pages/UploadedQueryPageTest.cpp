// The uploaded pre-entry page against the stand-in server seeded with 2,100
// waiting pre-entries: the list paged by 1000 and checked against SQLite,
// queries that fail or find nothing, a pre-entry changed and deleted
// through the entry panel, selected rows deleted in one or several
// statements, a slow server, a reply cut short, and labels and waybills
// printed to PDF.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "app/ClientContext.h"
#include "app/Startup.h"
#include "common/OfficeService.h"
#include "common/ui/ReportList.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/TemplateStore.h"
#include "queries/PreEntryQuery.h"
#include "queries/QueryForms.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/UploadedQueryPage.h"
#include "query_pages/HeldRunner.h"
#include "server/Login.h"
#include "shipment/EntryForm.h"
#include "shipment/ui/ShipmentPanel.h"
#include "support/TemplateSamples.h"
#include "support/PrintedPdf.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace orvik {
namespace {

std::string U8(const QString& text) { return text.toStdString(); }
std::string U8(const std::u16string& text) { return CodePage::Utf16ToUtf8(text); }

// The numbers of a query's output, one a line.
std::vector<int> Numbers(const std::string& lines) {
    std::vector<int> out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(std::stoi(line));
    return out;
}

// Builds the list for an SQL IN clause: keys 4, 7 and 9 give "4,7,9". The order is kept, which
// matters where a whole statement is compared.
std::string Joined(const std::vector<int>& keys) {
    std::string text;
    for (int key : keys)
        text += (text.empty() ? "" : ",") + std::to_string(key);
    return text;
}

class UploadedQueryPageTest : public ::testing::Test {
protected:
    // The page is created here and not as a plain member, because the login and the base data have
    // to be in the context before it is built. The recording runner goes in last.
    void SetUp() override {
        context.server.port = server.Port();
        ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                                 std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                        .success);
        // The kinds and destinations the panel checks a change against.
        std::filesystem::create_directories(home / "DATA_SYS");
        DownloadAndLoadBaseData(context);
        // Without kind names each kind cell would be empty, and the later checks on known and
        // unknown codes would prove nothing.
        ASSERT_FALSE(context.baseData.KindNames().empty());
        std::filesystem::create_directories(home / "DATA_TEMP");
        page = std::make_unique<CUploadedQueryPage>(context, prompt, clock);
        page->resize(1280, 760);
        page->InitPage();
        page->show();
        // Every exchange passes here: the envelopes sent are kept.
        page->Exchange().SetRunner([this](const QueryRequest& request) {
            sent.push_back(request.body);
            return RunQueryExchange(request);
        });
    }

    // The form is captured by value, because the runner stays in the page after this call. It
    // ignores the form the page offers, so nothing from an earlier query leaks into the next.
    void QueryWith(PreEntryQueryForm form = {}) {
        page->SetFormRunner([form](const PreEntryQueryForm&) { return std::optional<PreEntryQueryForm>(form); });
        page->Query();
        WaitIdle();
    }
    // Goes the way a user does, through the page box, whose text carries the 页 suffix.
    void GoTo(int number) {
        page->PageEdit()->setText(QString::number(number) + QStringLiteral("页"));
        page->GoToPage();
        WaitIdle();
    }
    void WaitIdle() {
        // An exchange already over, or a query refused before sending, gives no later Idle signal.
        // Without this return the loop would sit for 60 seconds.
        if (!page->Exchange().Busy())
            return;
        QEventLoop loop;
        QObject::connect(&page->Exchange(), &CQueryExchange::Idle, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_FALSE(page->Exchange().Busy());
    }
    // Replaces the selection. Each row is added with Select, since a clearing flag would leave
    // only the last one, and Rows widens the single index to the whole line.
    void SelectRows(const std::vector<int>& rows) {
        page->List()->clearSelection();
        for (int row : rows)
            page->List()->selectionModel()->select(page->List()->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The second argument is a column type, not a position; ColumnOf turns it into the place where
    // the list shows that column.
    QString Cell(int row, int type) const { return page->List()->ItemText(row, page->ColumnOf(type)); }
    // The value kept with a list row is an index into Rows(), so the key is found through it and
    // not through the row number.
    int KeyOfRow(int row) const { return page->Rows()[static_cast<std::size_t>(page->List()->GetRowValue(row))].key; }
    // Gives -1 when the key is not on the page now shown, even if it exists on another page.
    int RowOfKey(int key) const {
        for (int row = 0; row < page->List()->RowCount(); ++row)
            if (KeyOfRow(row) == key)
                return row;
        return -1;
    }
    std::vector<int> ShownKeys() const {
        std::vector<int> keys;
        for (const PreEntryRow& row : page->Rows())
            keys.push_back(row.key);
        return keys;
    }
    // The ground truth for what should be listed. The extra text is appended as it stands, so it
    // must begin with a space and continue the statement, as " AND ..." or " ORDER BY ..." do. The
    // output ends with a line end, hence the "\n" added in comparisons.
    std::string Waiting(const std::string& what, const std::string& where = "") const {
        return server.Query("SELECT " + what + " FROM rec_pre_input WHERE icid=1001 AND irid=0" + where);
    }

    // The context is declared before the page and so outlives it, as do the prompt and the clock
    // the page was given.
    test::DevServer server{{"--seed-waiting", "2100"}};
    test::TempDir home;
    ClientContext context{home.path()};
    RecordingPrompt prompt;
    SystemClock clock;
    std::unique_ptr<CUploadedQueryPage> page;
    std::vector<std::string> sent;
};

TEST_F(UploadedQueryPageTest, DefaultQueryPagesWhatWaitsOnTheServer) {
    EXPECT_EQ(page->CaptionLabel()->text(), QStringLiteral("●已上传未处理预录业务记录列表"));
    EXPECT_FALSE(page->Panel()->isVisible());
    EXPECT_EQ(page->Panel()->geometry(), QRect(5, 3, 350, 640));
    EXPECT_TRUE(page->Flags().canDelete && page->Flags().canQuery && page->Flags().paging);
    EXPECT_FALSE(page->Flags().canCreate || page->Flags().canPrintReport);

    QueryWith();
    const int total = std::stoi(Waiting("COUNT(*)"));
    ASSERT_GE(total, 2100);
    EXPECT_EQ(page->Total(), total);
    // Rounds up: 2,100 pre-entries give 3,099 / 1000 = 3 pages.
    EXPECT_EQ(page->PageCount(), (total + 999) / 1000);
    std::vector<int> keys;
    for (int number = 1; number <= page->PageCount(); ++number) {
        if (number > 1)
            GoTo(number);
        ASSERT_EQ(page->Page(), number);
        // For 2,100 pre-entries pages 1 and 2 hold 1,000 rows, and page 3 holds min(1000, 2100 -
        // 2000) = 100, numbered 2001 to 2100.
        const int rows = std::min(1000, total - 1000 * (number - 1));
        ASSERT_EQ(page->List()->RowCount(), rows);
        EXPECT_EQ(U8(Cell(0, 0)), std::to_string(1000 * number - 999));
        EXPECT_EQ(U8(Cell(rows - 1, 0)), std::to_string(1000 * (number - 1) + rows));
        // The caption's sums are SQLite's over the keys shown.
        const std::vector<int> shown = ShownKeys();
        const std::string sums = server.Query("SELECT SUM(iitem), printf('%.3f', SUM(fweight)) FROM rec_pre_input "
                                              "WHERE iid IN (" + Joined(shown) + ")");
        const std::string pieces = sums.substr(0, sums.find('\t'));
        // The output has the form pieces, tab, weight, line end, so the weight lies strictly
        // between the tab and the line end.
        const std::string weight = sums.substr(sums.find('\t') + 1, sums.find('\n') - sums.find('\t') - 1);
        EXPECT_EQ(U8(page->CaptionLabel()->text()),
                  "●未处理预录单共 " + std::to_string(total) + " 票，" + std::to_string(page->PageCount()) +
                      " 页。◇当前为第" + std::to_string(number) + "页：" + std::to_string(rows) + "票" + pieces +
                      "件,重量" + weight + "公斤");
        // The box offers the following page, and the first one again from the last.
        EXPECT_EQ(page->PageEdit()->text(),
                  QString::number(number < page->PageCount() ? number + 1 : 1) + QStringLiteral("页"));
        keys.insert(keys.end(), shown.begin(), shown.end());
    }
    // Sorted and compared as whole lists, the keys of all pages reveal both a record shown twice
    // and a record left out at a page boundary.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, Numbers(Waiting("iid", " ORDER BY iid")));
    EXPECT_TRUE(prompt.Entries().empty()) << U8(prompt.LastText());

    // A kind code the base data does not know leaves its cell empty; a known one is named.
    GoTo(1);
    const std::vector<int> unknown = Numbers(Waiting("iid", " AND czefkind LIKE 'X%'"));
    ASSERT_FALSE(unknown.empty());
    // Counts the unknown codes met on this page; with none among the first 1,000 rows the loop
    // would have tested just the named ones.
    int checked = 0;
    for (int row = 0; row < page->List()->RowCount(); ++row) {
        const bool known = std::find(unknown.begin(), unknown.end(), KeyOfRow(row)) == unknown.end();
        EXPECT_EQ(Cell(row, 13).isEmpty(), !known) << KeyOfRow(row);
        checked += known ? 0 : 1;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(UploadedQueryPageTest, FailedOrEmptyQueriesKeepListQueryAndPagingTogether) {
    // A recipient with a quote is found, and only such.
    PreEntryQueryForm quoted;
    // Holds both kinds of quote. The apostrophe would end an SQL string early unless doubled, as
    // in the condition used for comparison.
    quoted.recipient = u"O'Neil \"Jr.\"";
    QueryWith(quoted);
    EXPECT_EQ(std::to_string(page->Total()) + "\n", Waiting("COUNT(*)", " AND creceiver='O''Neil \"Jr.\"'"));
    ASSERT_GT(page->List()->RowCount(), 0);
    for (int row = 0; row < page->List()->RowCount(); ++row)
        ASSERT_EQ(U8(Cell(row, 19)), "O'Neil \"Jr.\"");

    QueryWith();
    ASSERT_EQ(page->List()->RowCount(), 1000);
    const std::string query = page->QueryText();
    const int total = page->Total();
    // Moves off page 1, so that a failed query which reset the paging could not pass for one that
    // left it alone.
    GoTo(2);
    ASSERT_EQ(page->Page(), 2);

    PreEntryQueryForm nothing;
    nothing.recipient = u"没有这个人";
    PreEntryQueryForm tooLong;
    // Three fields of 200 apostrophes make 600 characters, and an apostrophe is written twice
    // inside an SQL string, which would make 1,200.
    tooLong.recipient = std::u16string(200, u'\'');
    tooLong.sender = std::u16string(200, u'\'');
    tooLong.label = std::u16string(200, u'\'');
    // One way for a query to go wrong. The step in arrange runs just before the query and may
    // change the port or the runner; both are put back afterwards.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        PreEntryQueryForm form;
        std::u16string message; // the start of it
        bool keeps;             // the list and its paging stay as they were
    } cases[] = {
        {"server unreachable", [&] { context.server.port = 1; }, {}, u"与服务器通讯失败。返回值：", true},
        {"negative reply",
         [&] {
             // A well-formed exchange whose content is a negative number: the page must show that
             // number as the result of the query, not as a communication failure.
             page->Exchange().SetRunner([](const QueryRequest&) { return QueryReply{3, "-3\n", false}; });
         },
         {}, u"查询失败。返回值：-3", true},
        {"total without its page", [&] {
             // A total with nothing after it cannot be used as a list, so the message is that of a
             // failed communication, with -1.
             page->Exchange().SetRunner([](const QueryRequest&) { return QueryReply{2, "5", false}; });
         }, {}, u"与服务器通讯失败。返回值：-1", true},
        {"condition too long", [] {}, tooLong, u"查询条件太长，请减少查询内容。", true},
        {"no match", [] {}, nothing, u"没有符合条件的记录。", false},
    };
    // The cases share one page and one starting state. The no-match case empties the list and
    // replaces the query, so it has to stay last, or the cases after it would compare against a
    // state that is gone.
    for (const Case& c : cases) {
        prompt.Clear();
        sent.clear();
        const int port = context.server.port;
        c.arrange();
        QueryWith(c.form);
        // Port and runner are restored before the checks, so a failure arranged for one case does
        // not reach the next.
        context.server.port = port;
        page->Exchange().SetRunner([this](const QueryRequest& request) {
            sent.push_back(request.body);
            return RunQueryExchange(request);
        });
        ASSERT_EQ(prompt.Entries().size(), 1u) << c.name;
        EXPECT_TRUE(prompt.LastText().starts_with(c.message)) << c.name << ": " << U8(prompt.LastText());
        if (c.keeps) {
            // Page 2 is still on screen, so the rows are those beyond the first 1,000, and at most
            // 1,000 of them.
            EXPECT_EQ(page->List()->RowCount(), std::min(1000, page->Total() - 1000)) << c.name;
            EXPECT_EQ(page->QueryText(), query) << c.name;
            EXPECT_EQ(page->Total(), total) << c.name;
            EXPECT_EQ(page->Page(), 2) << c.name;
        } else {
            // Unlike a failure, an empty result is an answer: the new query takes over, with no
            // rows, no pages and the caption the page began with.
            EXPECT_EQ(page->List()->RowCount(), 0) << c.name;
            EXPECT_NE(page->QueryText(), query) << c.name;
            EXPECT_EQ(page->Total(), 0) << c.name;
            EXPECT_EQ(page->PageCount(), 0) << c.name;
            EXPECT_EQ(page->CaptionLabel()->text(), QStringLiteral("●已上传未处理预录业务记录列表")) << c.name;
        }
        if (std::string(c.name) == "condition too long") {
            // The length is checked before anything is sent. This case leaves the recording runner
            // in place, so an envelope would have been seen.
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(UploadedQueryPageTest, PanelChangesAndDeletesOnePreEntry) {
    QueryWith();
    const int row = 4;
    const int key = KeyOfRow(row);
    // The running number and the upload time are noted before the change, because the row is later
    // rewritten and must keep both.
    const QString number = Cell(row, 0);
    const QString uploaded = Cell(row, 44);
    ASSERT_FALSE(uploaded.isEmpty());
    // Returns before the pre-entry has arrived, which is why the panel can be seen in its waiting
    // state just below.
    page->OpenItem(row);
    EXPECT_FALSE(page->Flags().listOnly);
    EXPECT_TRUE(page->Panel()->isVisible());
    // The fetch runs beside the window: the panel waits disabled, not frozen.
    EXPECT_FALSE(page->Panel()->isEnabled());
    ORVIK_ASSERT_WAIT(!page->Panel()->Waiting(), 10000);
    EXPECT_TRUE(page->Panel()->isEnabled());
    // The panel identifies its record by key, so this shows that the right pre-entry came and not
    // merely that some reply did.
    ASSERT_EQ(page->Panel()->CurrentId(), key) << U8(prompt.LastText());
    EXPECT_EQ(U8(page->Panel()->Form()[EntryText::Number]), U8(Cell(row, 3)));

    struct Change {
        const char* recipient;
        const char* stored; // SQLite's text, or empty when it is held encoded
    } changes[] = {{"张三丰", "张三丰"}, {"Ζωή 김철수", ""}};
    for (const Change& change : changes) {
        // A save may leave the panel without this pre-entry. It is opened again only then, and the
        // fetch must end before the field is edited, or the reply would overwrite the text.
        if (page->Panel()->CurrentId() != key) {
            page->OpenItem(row);
            ORVIK_ASSERT_WAIT(!page->Panel()->Waiting(), 10000);
        }
        static_cast<QLineEdit*>(page->Panel()->Editor(EntryText::RecipientName))
            ->setText(QString::fromUtf8(change.recipient));
        prompt.Clear();
        page->Save();
        ORVIK_ASSERT_WAIT(!page->Panel()->Waiting(), 10000);
        EXPECT_TRUE(prompt.Entries().empty()) << U8(prompt.LastText());
        // The row is rewritten in place, red on white, its number and upload time kept.
        EXPECT_EQ(U8(Cell(row, 19)), change.recipient);
        EXPECT_EQ(Cell(row, 0), number);
        EXPECT_EQ(Cell(row, 44), uploaded);
        // The colours are read from the model, so the check does not depend on how the row is
        // painted.
        const QModelIndex index = page->List()->model()->index(row, 1);
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0)) << change.recipient;
        EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255)) << change.recipient;
        if (*change.stored != '\0') {
            EXPECT_EQ(server.Query("SELECT creceiver FROM rec_pre_input WHERE iid=" + std::to_string(key)),
                      std::string(change.stored) + "\n");
        }
    }
    // The server gives the text outside GBK back as it was written.
    page->RunPage(1);
    WaitIdle();
    const int again = RowOfKey(key);
    ASSERT_GE(again, 0);
    EXPECT_EQ(U8(Cell(again, 19)), "Ζωή 김철수");

    // Delete with the panel showing a pre-entry: no question, that one goes, the selection stays.
    const int other = KeyOfRow(7);
    page->OpenItem(7);
    ORVIK_ASSERT_WAIT(!page->Panel()->Waiting(), 10000);
    ASSERT_EQ(page->Panel()->CurrentId(), other);
    // Two other rows are selected on purpose. The record in the panel takes precedence, and these
    // two must survive the deletion.
    SelectRows({0, 1});
    // Read before the deletion, since the list is loaded again afterwards and the row numbers then
    // mean other records.
    const std::vector<int> selected = {KeyOfRow(0), KeyOfRow(1)};
    const int total = page->Total();
    prompt.Clear();
    page->Delete();
    WaitIdle();
    EXPECT_TRUE(prompt.Entries().empty()) << U8(prompt.LastText());
    EXPECT_EQ(server.Query("SELECT COUNT(*) FROM rec_pre_input WHERE iid=" + std::to_string(other)), "0\n");
    EXPECT_EQ(server.Query("SELECT COUNT(*) FROM rec_pre_input WHERE iid IN (" + Joined(selected) + ")"), "2\n");
    EXPECT_EQ(page->Total(), total - 1);
    EXPECT_EQ(page->Page(), 1);
    // -1 stands for a panel that shows no stored pre-entry, so a following save or delete has no
    // deleted key to act on.
    EXPECT_EQ(page->Panel()->CurrentId(), -1);
}

TEST_F(UploadedQueryPageTest, SelectedRowsGoInStatementsUntilOneIsRefused) {
    QueryWith();
    const int total = page->Total();
    SelectRows({2, 5, 9});
    // The keys are taken in row order, the order in which the statement must name them, and before
    // the reload changes what the rows hold.
    const std::vector<int> three = {KeyOfRow(2), KeyOfRow(5), KeyOfRow(9)};
    sent.clear();
    page->Delete();
    WaitIdle();
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text, u"选中的 3 条记录删除后不能恢复！\r\n━━━━━━━━━━━━━━━━━\r\n想好了要删除记录吗？请确认！");
    EXPECT_EQ(prompt.Entries()[0].caption, u"删除记录确认提示");
    EXPECT_EQ(prompt.Entries()[0].icon, PromptIcon::Question);
    // One deletion and one reload of the list. The recording prompt lets the deletion go on after
    // noting the question.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], PreEntryDeleteEnvelope(context.Login(),
                                              {"DELETE orvik.dbo.rec_pre_input WHERE iid IN(" + Joined(three) + ")", 3}));
    EXPECT_NE(sent[0].find("<ID>3</ID><NUMBER>3</NUMBER>"), std::string::npos);
    // Page 1 again, asked with the lowered total.
    EXPECT_EQ(sent[1], PreEntryListEnvelope(context.Login(), 1, total - 3, page->QueryText()));
    EXPECT_EQ(server.Query("SELECT COUNT(*) FROM rec_pre_input WHERE iid IN (" + Joined(three) + ")"), "0\n");
    EXPECT_EQ(server.Query("SELECT COUNT(*) FROM rec_pre_input_goods WHERE iid IN (" + Joined(three) + ")"), "0\n");
    EXPECT_EQ(page->Total(), total - 3);
    // With 2,100 seeded, 2,097 remain, so page 1 is filled again from the records behind it.
    EXPECT_EQ(page->List()->RowCount(), 1000);

    // A whole page goes in batches; one refused (already processed) stops the rest.
    page->List()->selectAll();
    std::vector<int> keys;
    ASSERT_EQ(page->CollectSelected(keys), 1000);
    // The expected batches come from the same function the page's deletions are split by, so the
    // test holds no batch size of its own. At least two are needed for a refusal to follow a
    // success.
    const std::vector<PreEntryDeletion> parts = PreEntryDeleteStatements(keys);
    ASSERT_GE(parts.size(), 2u);
    // The first batch is left deletable; all keys behind it are about to be marked as processed.
    const std::vector<int> first(keys.begin(), keys.begin() + parts[0].count);
    const std::vector<int> rest(keys.begin() + parts[0].count, keys.end());
    // The server refuses a statement whose pre-entries were all processed meanwhile.
    server.Sql("UPDATE rec_pre_input SET irid=1 WHERE iid IN (" + Joined(rest) + ");");
    prompt.Clear();
    sent.clear();
    page->Delete();
    WaitIdle();
    // The question comes once for the whole selection, not once a batch; the second entry is the
    // refusal.
    ASSERT_EQ(prompt.Entries().size(), 2u);
    EXPECT_EQ(prompt.Entries()[1].text, u"操作失败。返回值：-4");
    ASSERT_EQ(sent.size(), 3u); // two statements, then the list
    // A refusal does not undo what went before: the first batch stays deleted while the rest
    // remain in the table.
    EXPECT_EQ(server.Query("SELECT COUNT(*) FROM rec_pre_input WHERE iid IN (" + Joined(first) + ")"), "0\n");
    EXPECT_EQ(server.Query("SELECT COUNT(*) FROM rec_pre_input WHERE iid IN (" + Joined(rest) + ")"),
              std::to_string(rest.size()) + "\n");
    // Deleted and processed records have both left the waiting ones, so the total falls by the
    // whole page: from 2,097 to 1,097 when 2,100 were seeded.
    EXPECT_EQ(std::to_string(page->Total()) + "\n", Waiting("COUNT(*)"));
    EXPECT_EQ(page->Page(), 1);
    for (int key : ShownKeys())
        ASSERT_TRUE(std::find(keys.begin(), keys.end(), key) == keys.end()) << key;

    // Nothing selected: said so, nothing sent.
    page->List()->clearSelection();
    prompt.Clear();
    sent.clear();
    // No wait follows, because without a selection the command ends before any exchange starts.
    page->Delete();
    EXPECT_EQ(prompt.LastText(), u"没有选择需要删除的记录。");
    EXPECT_TRUE(sent.empty());
}

TEST_F(UploadedQueryPageTest, SlowServerLeavesTheWindowFree) {
    test::HeldRunner held;
    page->Exchange().SetRunner(held.Runner());
    // Counts timer events of the window's thread. They advance only while its event loop runs, so
    // a blocking call in the page would stop them.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    page->SetFormRunner([](const PreEntryQueryForm& form) { return std::optional<PreEntryQueryForm>(form); });
    page->Query();
    // While the server's reply is held, the window's timer keeps ticking.
    ORVIK_ASSERT_WAIT(held.gate->Arrived() == 1 && ticks >= 5, 20000);
    // Shows that the ticks above were counted while the reply was still held, not after it had
    // come.
    EXPECT_EQ(*held.answered, 0);
    held.gate->Open();
    WaitIdle();
    EXPECT_EQ(page->List()->RowCount(), 1000);

    // The panel's fetch of one pre-entry: disabled while the reply is held,
    // the window ticking, a second open ignored; filled once it comes.
    held.gate->Shut();
    const int key = KeyOfRow(2);
    // Set back to zero so that only ticks during this fetch count towards the five.
    ticks = 0;
    page->OpenItem(2);
    // Sent while the fetch for row 2 is held. The gate has counted one arrival for the query and
    // one for that fetch, so a third would mean this call got through.
    page->OpenItem(3);
    ORVIK_ASSERT_WAIT(held.gate->Arrived() == 2 && ticks >= 5, 20000);
    EXPECT_FALSE(page->Panel()->isEnabled());
    EXPECT_TRUE(page->Panel()->Waiting());
    held.gate->Open();
    ORVIK_ASSERT_WAIT(!page->Panel()->Waiting(), 20000);
    EXPECT_TRUE(page->Panel()->isEnabled());
    // The key noted from row 2 must be the one shown; row 3 would betray that the second open had
    // replaced the first.
    EXPECT_EQ(page->Panel()->CurrentId(), key);
    EXPECT_EQ(held.gate->Arrived(), 2) << "the second open was not ignored";

    // A page that goes while its exchange runs drops the reply; its thread ends.
    test::ExpectAReplyAfterThePageWentReachesNothing(held, page, prompt);
}

TEST_F(UploadedQueryPageTest, SelectedPreEntriesPrintOneRunAtATime) {
    ::setenv("ORVIK_NO_VIEWER", "1", 1);
    // The samples have to be in place before the default templates are loaded from the home
    // directory.
    test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
    context.link.printPreview = true;
    context.templates.LoadDefaultTemplates();
    OfficeService office;
    page->SetOffice(&office);
    // No pause between records, so the runs finish well inside the wait limit.
    page->SetPrintPause(0);
    // Replaces the copies dialog with a fixed answer of one copy.
    page->SetConfirmCopies([](PrintConfirmKind, const QString&) -> std::optional<int> { return 1; });
    QueryWith();
    ASSERT_EQ(page->List()->RowCount(), 1000);

    auto runToEnd = [&] {
        ORVIK_ASSERT_WAIT(!page->Printing(), 120000);
    };
    auto newestPdf = [&] { return test::NewestPrintPdf(home / "DATA_TEMP"); };
    ASSERT_TRUE(context.templates.LabelLayout()->IsBound());
    // Runs one after the other, each after the last ended; the numbers of each in its PDF.
    struct Run {
        const char* name;
        void (CUploadedQueryPage::*command)();
        std::vector<int> rows;
        std::size_t questions; // one record's waybill is printed without one
    } runs[] = {
        {"waybills", &CUploadedQueryPage::PrintWaybills, {3, 4, 5}, 1},
        {"labels", &CUploadedQueryPage::PrintLabels, {8, 9}, 1},
        {"one waybill", &CUploadedQueryPage::PrintWaybills, {11}, 0},
    };
    // The PDF of the previous run. Each run must leave a newer one, or the text checks would read
    // an old file.
    std::filesystem::path last;
    for (const Run& run : runs) {
        const std::vector<int>& rows = run.rows;
        SelectRows(rows);
        prompt.Clear();
        (page.get()->*run.command)();
        ASSERT_TRUE(page->Printing()) << run.name << ": " << U8(prompt.LastText());
        // Checked right after the start, and again below: an ignored second command must not even
        // ask its question.
        EXPECT_EQ(prompt.Entries().size(), run.questions) << run.name;
        // One run at a time: a second command meanwhile does nothing.
        page->PrintLabels();
        EXPECT_EQ(prompt.Entries().size(), run.questions) << run.name;
        // The PDF is read only after the run has ended, when the file is complete.
        runToEnd();
        const std::filesystem::path pdf = newestPdf();
        ASSERT_FALSE(pdf.empty());
        EXPECT_NE(pdf, last);
        last = pdf;
        // The closing dash makes pdftotext write to standard output, where the text can be
        // searched for the number of each selected row.
        const std::string text = test::RunCommand("pdftotext '" + pdf.string() + "' -");
        for (int row : rows)
            EXPECT_NE(text.find(U8(Cell(row, 3))), std::string::npos) << run.name << " " << U8(Cell(row, 3)) << "\n" << text;
        if (run.command == &CUploadedQueryPage::PrintLabels) {
            // The labels' barcodes read back from the printed page.
            const std::string picture = (pdf.parent_path() / "labels").string();
            // pdftoppm adds a page number and .png to this prefix, one picture for each page. The
            // next command therefore leaves the star outside the quotes, so that the shell expands
            // it to them all.
            test::RunCommand("pdftoppm -r 200 -png '" + pdf.string() + "' '" + picture + "'");
            const std::string codes = test::RunCommand("zbarimg -q '" + picture + "'*.png");
            for (int row : rows)
                EXPECT_NE(codes.find(U8(Cell(row, 3))), std::string::npos) << U8(Cell(row, 3)) << "\n" << codes;
        }
    }
    // Proforma invoices of two pre-entries saved as workbooks: the run ends saying how many and where.
    ASSERT_TRUE(context.templates.Current(TemplateKind::Invoice));
    // Two rows, so the count in the closing message is told apart from a run that handled one
    // record.
    SelectRows({12, 13});
    prompt.Clear();
    page->PrintProforma(true);
    ASSERT_TRUE(page->Printing()) << U8(prompt.LastText());
    runToEnd();
    EXPECT_TRUE(U8(prompt.LastText()).starts_with("共处理 2 条记录，")) << U8(prompt.LastText());
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

// Uses its own server instead of the fixture, because the cut must be given when the server
// starts.
TEST(UploadedQueryPageCutReplyTest, CutPageIsAFailedExchangeNeverAShortList) {
    // Every reply stops after this many body bytes: the login passes, a page of 1000 does not.
    test::DevServer server{{"--seed-waiting", "2100", "--cut", "60000"}};
    test::TempDir home;
    ClientContext context{home.path()};
    context.server.port = server.Port();
    ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);
    RecordingPrompt prompt;
    SystemClock clock;
    CUploadedQueryPage page(context, prompt, clock);
    page.InitPage();
    // Returns the offered form unchanged, so the query is the page's default one and matches all
    // waiting records.
    page.SetFormRunner([](const PreEntryQueryForm& form) { return std::optional<PreEntryQueryForm>(form); });
    page.Query();
    ORVIK_ASSERT_WAIT(!page.Exchange().Busy(), 30000);
    // The web client knows the body ended before its announced length.
    EXPECT_EQ(prompt.LastText(), u"与服务器通讯失败。返回值：-205");
    // Rows that did arrive before the cut are not shown. As this was the first query, total, query
    // text and caption stay as they were when the page was opened, with no half-applied state.
    EXPECT_EQ(page.List()->RowCount(), 0);
    EXPECT_EQ(page.Total(), 0);
    EXPECT_EQ(page.QueryText(), "");
    EXPECT_EQ(page.CaptionLabel()->text(), QStringLiteral("●已上传未处理预录业务记录列表"));
}

} // namespace
} // namespace orvik
