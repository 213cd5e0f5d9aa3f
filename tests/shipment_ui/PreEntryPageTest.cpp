// The pre-entry list page in the main view: rows from the shipment file,
// the list's actions, the notices of the transfer job, and an upload through
// the view's command against the stand-in server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/ClientView.h"
#include "app/ui/QtTransferNotices.h"
#include "common/OfficeService.h"
#include "common/ui/ColourLabel.h"
#include "common/ui/ReportList.h"
#include "platform/Beeper.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/Login.h"
#include "shipment/ui/PreEntryPage.h"
#include "shipment/ui/ShipmentPanel.h"
#include "storage/RecordText.h"
#include "support/TemplateSamples.h"
#include "support/TickWatch.h"
#include "support/PrintedPdf.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/Packed.h"
#include "support/Backlog.h"
#include "support/Wait.h"

namespace orvik {
namespace {

using T = EntryText;

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

class PreEntryPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "DATA");
        ASSERT_EQ(context.OpenRecordFiles(), std::nullopt);
        context.OpenStore();
        context.businessDates = {"2025.02.14", "2025.02.13", "2025.02.12"};
        context.screenWidth = 1280;
        context.screenHeight = 800;
        if (WithBaseData())
            context.baseData.LoadText("CD\nEMB\nE01\t" + G("标准快递") + "\nE05\t" + G("国际快递") + "\nEME\n\nGPB\n0 0\tBJ\t\t100000\t" +
                                      G("北京") + "\tBeijing\nGPE\n\nEPB\nEPE\n\a",
                                  {});
        view.SetPageFactory([this](int index, QWidget* parent) -> CWorkPage* {
            if (index != 0)
                return new CWorkPage(index, QString::number(index), parent);
            page = new CPreEntryPage(context, prompt, clock, parent);
            return page;
        });
        view.SetLoginFirst([] { return true; });
        view.SetUploadJob(
            [this](int pageIndex, std::vector<int> ids) {
                CTransferJob& job = context.TransferJob();
                job.busy = true;
                notices = std::make_unique<QtTransferNotices>(&view, view.Page(pageIndex), page->UploadAccepted());
                job.StartUpload(CTransferJob::kShipmentUpload, std::move(ids), context.server, page->UploadBuilder(),
                                *notices);
                return true;
            },
            [this] { context.TransferJob().RequestStop(); });
        view.resize(1280, 760);
        view.show();
        view.ShowPage(0);
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override { context.TransferJob().Join(); }
    // A new installation starts without base data.
    virtual bool WithBaseData() const { return true; }

    CShipmentPanel* Panel() { return page->Panel(); }
    CReportList* List() { return page->List(); }
    void Set(T text, const QString& value) {
        QWidget* w = Panel()->Editor(text);
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setText(value);
        else
            static_cast<QPlainTextEdit*>(w)->setPlainText(value);
    }
    // Types the fields of one shipment and saves it; its id.
    int Enter(const QString& number, const QString& kind = QStringLiteral("国际快递")) {
        Set(T::Number, number);
        Set(T::Kind, kind);
        Set(T::Destination, QStringLiteral("北京"));
        Set(T::RecipientName, QStringLiteral("王五"));
        Set(T::RecipientPhone, QStringLiteral("13800138000"));
        Set(T::RecipientAddress, QStringLiteral("朝阳路\n八号")); // two lines, as the editor holds them
        Set(T::Memo, QStringLiteral("易碎\n轻放"));
        Set(T::Weight, QStringLiteral("1.5"));
        QSignalSpy saved(Panel(), &CShipmentPanel::ShipmentSaved);
        EXPECT_TRUE(Panel()->SaveShipment()) << CodePage::Utf16ToUtf8(prompt.LastText());
        return saved.isEmpty() ? -1 : saved.at(0).at(0).value<ShipmentRecord>().iid;
    }
    void Select(std::initializer_list<int> rows) {
        List()->clearSelection();
        for (int row : rows)
            List()->selectionModel()->select(List()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QString Cell(int id, int column) { return List()->ItemText(page->RowOf(id), column); }
    // The view's progress ends with the last record's count, which may reach
    // the window before that record's result: done is when the job's thread
    // has handed over its last result as well.
    bool UploadDone() { return !view.UploadRunning() && context.TransferJob().continueFlag == 0; }

    test::TempDir dir;
    ClientContext context{dir.path()};
    RecordingPrompt prompt;
    FixedClock clock{std::chrono::sys_days{std::chrono::year{2025} / 2 / 14} + std::chrono::hours{12}};
    COrvikClientView view{context, prompt};
    CPreEntryPage* page = nullptr;
    std::unique_ptr<QtTransferNotices> notices;
};

TEST_F(PreEntryPageTest, ListFollowsThePanelAndTheActions) {
    EXPECT_FALSE(page->Flags().listOnly);
    EXPECT_TRUE(page->Flags().canSave);
    EXPECT_TRUE(view.StateOf(cmd::Save).enabled);
    const int a = Enter(QStringLiteral("AB1234567"));
    const int b = Enter(QStringLiteral("AB1234568"));
    const int c = Enter(QString()); // numbered locally: placeholder until tidied
    ASSERT_EQ(List()->RowCount(), 3);
    EXPECT_EQ(Cell(a, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(a, 4), QStringLiteral("AB1234567"));
    EXPECT_EQ(Cell(a, 10), QStringLiteral("国际快递"));
    EXPECT_EQ(Cell(c, 2), QStringLiteral("整理单号"));
    EXPECT_TRUE(page->CaptionLabel()->text().endsWith(QStringLiteral("共 3 条记录")));
    std::filesystem::create_directories(ORVIK_TEST_ARTIFACTS);
    QImage shot = view.grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(ORVIK_TEST_ARTIFACTS "/pre-entry-page.png")));
    // Saved rows are drawn like the filled ones: dark text on white, not a black bar.
    const QRect cell = List()->visualRect(List()->model()->index(page->RowOf(a), 9));
    const QPoint corner = List()->viewport()->mapTo(&view, cell.topLeft() + QPoint(cell.width() - 3, 2));
    EXPECT_EQ(shot.pixelColor(corner), QColor(255, 255, 255));

    // Opening a row loads it; saving it again updates the same row.
    EXPECT_FALSE(view.StateOf(cmd::Delete).enabled);
    page->OpenItem(page->RowOf(b));
    EXPECT_EQ(Panel()->CurrentId(), b);
    EXPECT_TRUE(view.StateOf(cmd::Delete).enabled);
    Set(T::Memo, QStringLiteral("改"));
    ASSERT_TRUE(Panel()->SaveShipment());
    EXPECT_EQ(List()->RowCount(), 3);
    EXPECT_EQ(Cell(b, 28), QStringLiteral("改"));

    // Marks and the filter.
    Select({page->RowOf(a)});
    page->ContextAction(1);
    EXPECT_EQ(Cell(a, 1), QStringLiteral("√"));
    EXPECT_EQ(context.Shipments().RecordById(a)->bmark, 1);
    static_cast<QCheckBox*>(Panel()->Control(1168))->click(); // only 已标记 stays ticked
    EXPECT_EQ(page->Filter(), 1);
    ASSERT_EQ(List()->RowCount(), 1);
    EXPECT_EQ(List()->GetRowValue(0), a);
    static_cast<QCheckBox*>(Panel()->Control(1168))->click();
    EXPECT_EQ(List()->RowCount(), 3);

    // The question-mark check, a price, an upload refusal.
    {
        std::lock_guard lock(context.StoreMutex());
        SetFieldText(context.Shipments().RecordById(b)->craddr, "5th ?");
    }
    page->ContextAction(3);
    EXPECT_EQ(Cell(a, 2), QStringLiteral("ok"));
    EXPECT_EQ(Cell(b, 2), QStringLiteral("?收地址"));
    page->OnPriceNotice(c, 1250);
    EXPECT_EQ(Cell(c, 8), QStringLiteral("12.50"));
    EXPECT_DOUBLE_EQ(Packed(context.Shipments().RecordById(c)->famount), 12.5);
    page->OnUploadNotice(b, -2);
    EXPECT_EQ(Cell(b, 2), QStringLiteral("单号重复"));

    // Printing refuses the untidied number.
    Select({page->RowOf(a), page->RowOf(c)});
    EXPECT_FALSE(page->WaybillPrintIds());
    EXPECT_EQ(prompt.LastText(), u"选择打印的含有未整理的运单号。\r\n请登入系统,整理运单号后,再选择打印。");
    Select({page->RowOf(a), page->RowOf(b)});
    EXPECT_EQ(page->WaybillPrintIds(), (std::vector<int>{b, a}));

    // Deleting two rows in list-only mode takes their lines too.
    GoodsRecord line{};
    for (int owner : {a, b}) {
        line.id = 0;
        line.ownerId = owner;
        std::lock_guard lock(context.StoreMutex());
        context.Goods().Append(&line);
    }
    page->SetListOnly(true);
    Select({page->RowOf(a), page->RowOf(b)});
    prompt.Clear();
    page->Delete();
    EXPECT_EQ(prompt.Entries().at(0).text,
              u"选中的 2 条记录删除后不能恢复！\r\n━━━━━━━━━━━━━━━━━\r\n想好了要删除记录吗？请确认！");
    EXPECT_EQ(context.Shipments().GetCount(), 1);
    EXPECT_EQ(context.Goods().GetCount(), 0);
    ASSERT_EQ(List()->RowCount(), 1);
    EXPECT_EQ(List()->ItemText(0, 0), QStringLiteral("1"));

    // An accepted shipment leaves the files even when the filter hides its row.
    static_cast<QCheckBox*>(Panel()->Control(1168))->click(); // marked only: c is hidden
    EXPECT_EQ(page->RowOf(c), -1);
    page->OnUploadNotice(c, 77);
    page->OnUploadNotice(0, 0); // the job's end: the batch's removals are compacted out of the files
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && context.Shipments().GetCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::lock_guard lock(context.StoreMutex());
    EXPECT_EQ(context.Shipments().RecordById(c), nullptr);
}

// Rows of the stand-in server's database, through Python's sqlite3.
std::string ServerQuery(const std::filesystem::path& db, const std::string& sql) {
    return test::RunCommand(std::string(ORVIK_PYTHON) + " -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                            "print('|'.join(str(r) for r in c.execute(sys.argv[2]).fetchall()))\" '" +
                            db.string() + "' \"" + sql + "\"");
}

TEST_F(PreEntryPageTest, UploadCommandSendsTheSelectedShipments) {
    test::TempDir dbDir;
    const auto db = dbDir / "courier.sqlite";
    test::DevServer server({"--db", db.string()});
    context.server.defaultHost = "127.0.0.1";
    context.server.port = server.Port();
    ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);

    const int a = Enter(QStringLiteral("VIEW00001"));
    const int b = Enter(QStringLiteral("VIEW00002"));
    const int c = Enter(QStringLiteral("VIEW00003"), QStringLiteral("标准快递"));
    page->SetListOnly(true);
    view.OnCommand(cmd::SelectAll);
    QSignalSpy status(&view, &COrvikClientView::StatusText);
    view.OnCommand(cmd::Upload);
    EXPECT_TRUE(view.UploadRunning());
    ORVIK_ASSERT_WAIT(UploadDone(), 20000);
    // The accepted shipments leave the files in one compaction when the job's
    // end reaches the page; its write-through ends on the journal's thread.
    ORVIK_ASSERT_WAIT(context.Shipments().GetCount() == 0 && !context.Shipments().IsSyncDeferred() &&
                          !context.Goods().IsSyncDeferred(),
                      10000);
    EXPECT_EQ(List()->RowCount(), 0);
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(ServerQuery(db, "SELECT cnum, czefkind, cdes FROM rec_pre_input WHERE cnum LIKE 'VIEW%' ORDER BY cnum"),
              "('VIEW00001', 'E05', '北京')|('VIEW00002', 'E05', '北京')|('VIEW00003', 'E01', '北京')\n");
    // Line breaks travel CR LF, as other clients send them.
    EXPECT_EQ(ServerQuery(db, "SELECT craddr = '朝阳路' || char(13, 10) || '八号', cmemo = '易碎' || char(13, 10) || '轻放' "
                              "FROM rec_pre_input WHERE cnum = 'VIEW00001'"),
              "(1, 1)\n");
    (void)a;
    (void)b;
    (void)c;

    // The same number again: the server refuses it, the row stays in red with the reason.
    const int again = Enter(QStringLiteral("VIEW00001"));
    view.OnCommand(cmd::SelectAll);
    view.OnCommand(cmd::Upload);
    ORVIK_ASSERT_WAIT(UploadDone(), 20000);
    ASSERT_EQ(List()->RowCount(), 1);
    EXPECT_EQ(Cell(again, 2), QStringLiteral("单号重复"));
    EXPECT_NE(context.Shipments().RecordById(again), nullptr);
}

TEST_F(PreEntryPageTest, PricingAndTheFeeQueryAskTheServer) {
    test::TempDir dbDir;
    test::DevServer server({"--db", (dbDir / "courier.sqlite").string()});
    context.server.defaultHost = "127.0.0.1";
    context.server.port = server.Port();
    ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);
    const int a = Enter(QStringLiteral("PRICE0001"), QStringLiteral("标准快递"));
    const int b = Enter(QStringLiteral("PRICE0002"), QStringLiteral("标准快递"));
    EXPECT_EQ(Cell(a, 8), QStringLiteral("0.00"));
    Select({page->RowOf(a), page->RowOf(b)});
    page->PriceSelected();
    ORVIK_ASSERT_WAIT(Cell(a, 8) != QStringLiteral("0.00") && Cell(b, 8) != QStringLiteral("0.00"), 10000);
    EXPECT_GT(Packed(context.Shipments().RecordById(a)->famount), 0);
    EXPECT_EQ(Cell(a, 8), QString::asprintf("%.2f", context.Shipments().RecordById(a)->famount));
    ORVIK_ASSERT_WAIT(!context.TransferJob().busy, 10000);

    // The panel's "费用:" asks for the shipment being typed and shows the server's note.
    Set(T::Kind, QStringLiteral("标准快递"));
    Set(T::Destination, QStringLiteral("北京"));
    Set(T::Weight, QStringLiteral("2.5"));
    prompt.Clear();
    static_cast<CColourLabel*>(Panel()->Control(1102))->clicked();
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].caption, u"报价查询结果");
    EXPECT_NE(prompt.LastText().find(u"计费重量 2.500公斤"), std::u16string::npos);
    EXPECT_GT(static_cast<QLineEdit*>(Panel()->Editor(T::Amount))->text().toDouble(), 0);
}

TEST_F(PreEntryPageTest, StoppingMidwayLeavesTheRestLocal) {
    test::TempDir dbDir;
    test::DevServer server({"--db", (dbDir / "courier.sqlite").string(), "--test-switches", "--delay", "0.4",
                            "--switch-on", "trans"});
    context.server.defaultHost = "127.0.0.1";
    context.server.port = server.Port();
    ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);
    for (int i = 1; i <= 5; ++i)
        Enter(QStringLiteral("STOP0000%1").arg(i));
    page->SetListOnly(true);
    view.OnCommand(cmd::SelectAll);
    view.OnCommand(cmd::Upload);
    ORVIK_ASSERT_WAIT(List()->RowCount() < 5, 10000);
    prompt.Script(PromptAnswer::Yes);
    view.OnCommand(cmd::kBusy[0]); // the busy button asks, Yes stops after the shipment in hand
    EXPECT_EQ(prompt.Entries().back().caption, u"终止上传确认提示");
    ORVIK_ASSERT_WAIT(UploadDone(), 10000);
    context.TransferJob().Join();
    EXPECT_GE(List()->RowCount(), 2);
    EXPECT_LE(List()->RowCount(), 4);
    // The accepted shipments leave the files in the compaction that follows
    // the job on the journal's thread: waited for here, failing on a time-out.
    auto fileCount = [this] {
        std::lock_guard lock(context.StoreMutex());
        return context.Shipments().GetCount();
    };
    ORVIK_EXPECT_WAIT(fileCount() == List()->RowCount(), 20000);
}

// 1,000 of 20,000 shipments uploaded to the stand-in server: the accepted ones
// leave the files and the list in batches, the refused ones stay in red, the
// running numbers follow, and a timer on the user-interface thread keeps
// ticking (the benchmark gives the figures of how long it is held).
TEST_F(PreEntryPageTest, ABigBacklogUploadsInBatchesWhileTheWindowStaysFree) {
    test::TempDir dbDir;
    test::DevServer server({"--db", (dbDir / "courier.sqlite").string()});
    context.server.defaultHost = "127.0.0.1";
    context.server.port = server.Port();
    ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);
    constexpr int kBacklog = 20000;
    constexpr int kFirst = 2000;
    constexpr int kUpload = 1000;
    std::vector<int> ids = test::StoreBacklog(context, kBacklog, 97); // every 97th with a kind the base data lacks
    page->SetListOnly(true);
    page->Refresh();
    ASSERT_EQ(List()->RowCount(), kBacklog);
    // The rows are built when shown, not at the fill.
    EXPECT_FALSE(List()->IsRowBuilt(kBacklog - 1));
    EXPECT_EQ(List()->ItemText(kBacklog - 1, 0), QString::number(kBacklog));
    List()->clearSelection();
    List()->selectionModel()->select(QItemSelection(List()->model()->index(kFirst, 0),
                                                    List()->model()->index(kFirst + kUpload - 1, 0)),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    List()->scrollTo(List()->model()->index(kFirst, 0), QAbstractItemView::PositionAtTop);

    // The window's thread keeps running while the job uploads: a timer ticks
    // all along and no pause takes a large share of the upload. How long it
    // is held and how busy it is are figures of the benchmark
    // (orvik_bench_upload_window), not of this test.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    clock.start();
    tick.start();
    view.OnCommand(cmd::Upload);
    ASSERT_TRUE(view.UploadRunning());
    // 20 s alone under the sanitizer, three minutes and more beside the other tests' servers and
    // databases on two cores: a hang still fails, within the suite's limit per test.
    ORVIK_ASSERT_WAIT(UploadDone(), 480000);
    const qint64 uploadMs = clock.elapsed();
    tick.stop();
    longest = std::max(longest, uploadMs - last);
    EXPECT_GE(ticks, 20) << "the timer ticked " << ticks << " times in " << uploadMs << " ms";
    EXPECT_LT(longest, uploadMs / 2) << "the window's thread was held " << longest << " ms of the upload's "
                                     << uploadMs << " ms";
    // The accepted shipments leave the files once the job's end has reached the page.
    int expectedLeft = kBacklog - kUpload;
    for (int i = kFirst; i < kFirst + kUpload; ++i)
        expectedLeft += i % 97 == 96 ? 1 : 0;
    auto fileCount = [this] {
        std::lock_guard lock(context.StoreMutex());
        return context.Shipments().GetCount();
    };
    ORVIK_ASSERT_WAIT(fileCount() == expectedLeft && List()->RowCount() == expectedLeft, 20000);

    int refused = 0;
    for (int i = kFirst; i < kFirst + kUpload; ++i) {
        int id = ids[static_cast<std::size_t>(i)];
        bool unknownKind = i % 97 == 96;
        refused += unknownKind ? 1 : 0;
        {
            std::lock_guard lock(context.StoreMutex());
            ASSERT_EQ(context.Shipments().RecordById(id) != nullptr, unknownKind) << i;
            ASSERT_EQ(context.Goods().IndexOfOwner(id) >= 0, unknownKind) << i;
            ASSERT_EQ(context.Pieces().IndexOfOwner(id) >= 0, unknownKind) << i;
        }
        // (A row asked for its text reads the file: not under the store lock.)
        ASSERT_EQ(page->RowOf(id) >= 0, unknownKind) << i;
        if (unknownKind) {
            ASSERT_EQ(Cell(id, 2), QStringLiteral("数据错误"));
        }
    }
    const int left = kBacklog - kUpload + refused;
    EXPECT_EQ(List()->RowCount(), left);
    EXPECT_EQ(context.Shipments().GetCount(), left);
    EXPECT_EQ(context.Shipments().GetLastId(), ids.back());
    // Rows before and after the uploaded ones are where they were, numbered in order.
    EXPECT_EQ(page->RowOf(ids[kFirst - 1]), kFirst - 1);
    EXPECT_EQ(page->RowOf(ids.back()), left - 1);
    EXPECT_EQ(List()->ItemText(left - 1, 0), QString::number(left));
    EXPECT_EQ(Cell(ids.back(), 4), QStringLiteral("BIG%1").arg(100000 + kBacklog - 1));
    EXPECT_EQ(ServerQuery(dbDir / "courier.sqlite", "SELECT count(*) FROM rec_pre_input WHERE cnum LIKE 'BIG%'"),
              "(" + std::to_string(kUpload - refused) + ",)\n");
    // The refused ones stay selected.
    EXPECT_EQ(List()->SelectedRows().size(), refused);
}

// At ten thousand shipments and more: the running number has room for six
// digits, and a shipment saved with Ctrl+S shows whole as the new last row,
// above the horizontal scroll bar.
TEST_F(PreEntryPageTest, TheListHasRoomForABigBacklogAndShowsASavedRowWhole) {
    test::StoreBacklog(context, 300);
    page->Refresh();
    EXPECT_GE(List()->columnWidth(0), List()->fontMetrics().horizontalAdvance(QStringLiteral("100000")) + 6);
    ASSERT_TRUE(List()->horizontalScrollBar()->isVisible() || List()->horizontalScrollBar()->maximum() > 0);
    const int id = Enter(QStringLiteral("SAVED0001"));
    const int row = page->RowOf(id);
    ASSERT_EQ(row, 300);
    QTest::qWait(20);
    QRect shown = List()->visualRect(List()->model()->index(row, 1));
    EXPECT_TRUE(List()->viewport()->rect().contains(shown)) << shown.top() << "-" << shown.bottom() << " in "
                                                            << List()->viewport()->height();
    EXPECT_EQ(List()->ItemText(row, 0), QStringLiteral("301"));
}

class PreEntryPageNewInstallationTest : public PreEntryPageTest {
protected:
    bool WithBaseData() const override { return false; }
};

// The first shipment of a new installation: the base data arrives while the
// panel holds a new shipment, which takes the first kind at once.
// The server takes its time: the window keeps going meanwhile, and a second
// request while the download runs is ignored.
TEST_F(PreEntryPageNewInstallationTest, DownloadedBaseDataGivesTheNewShipmentItsKind) {
    test::DevServer server({"--delay", "1.5"});
    context.server.defaultHost = "127.0.0.1";
    context.server.port = server.Port();
    std::filesystem::create_directories(dir / "DATA_SYS");
    auto* kind = static_cast<QLineEdit*>(Panel()->Editor(T::Kind));
    EXPECT_EQ(kind->text(), QString());
    QSignalSpy operation(&view, &COrvikClientView::StatusText);
    test::TickWatch window;
    view.OnCommand(cmd::DownloadBaseData);
    EXPECT_TRUE(view.BaseDataDownloadRunning());
    view.OnCommand(cmd::DownloadBaseData);
    ORVIK_ASSERT_WAIT(!prompt.Entries().empty(), 20000);
    EXPECT_GE(window.ElapsedMs(), 1500) << "the server's delay did not happen";
    EXPECT_LT(window.LongestGapMs(), 500) << "the window waited for the download";
    ASSERT_EQ(prompt.Entries().size(), 1u) << "the second request was not ignored";
    EXPECT_EQ(prompt.LastText(), u"系统基本数据更新完成。");
    // The status pane names the download while it runs, and is idle after it.
    ASSERT_EQ(operation.count(), 2);
    EXPECT_EQ(operation.at(0).at(0).toString(), QStringLiteral("当前操作：-----下载更新基本数据……"));
    EXPECT_EQ(operation.at(1).at(0).toString(), QString());
    ASSERT_FALSE(context.baseData.KindNames().empty());
    const QString first = QString::fromStdU16String(context.baseData.KindNames().front());
    EXPECT_EQ(kind->text(), first);

    Set(T::Number, QStringLiteral("NEW000001"));
    Set(T::Destination, QStringLiteral("北京"));
    Set(T::RecipientName, QStringLiteral("王五"));
    Set(T::RecipientPhone, QStringLiteral("13800138000"));
    Set(T::RecipientAddress, QStringLiteral("朝阳路八号"));
    ASSERT_TRUE(Panel()->SaveShipment()) << CodePage::Utf16ToUtf8(prompt.LastText());
    context.Shipments().Flush();
    int status = 0;
    std::string out = test::RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS + "/read_records.py shipment '" +
                                           (dir / "DATA" / "recinput.dat").string() + "'",
                                       &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(test::KeyValueLines(out)["0.czefkind"], "\"" + first.toStdString() + "\""); // a JSON string
}

// The check column names a kind the base data did not know; once the base
// data is downloaded the list checks its rows again.
TEST_F(PreEntryPageNewInstallationTest, DownloadedBaseDataChecksTheListAgain) {
    test::DevServer server;
    context.server.defaultHost = "127.0.0.1";
    context.server.port = server.Port();
    std::filesystem::create_directories(dir / "DATA_SYS");
    std::vector<int> ids = test::StoreBacklog(context, 3);
    page->Refresh();
    EXPECT_EQ(Cell(ids[0], 2), QStringLiteral("类别错误"));
    view.OnCommand(cmd::DownloadBaseData);
    ORVIK_ASSERT_WAIT(!view.BaseDataDownloadRunning(), 20000);
    ASSERT_NE(context.baseData.FindKindByName(G("国际快递")), nullptr);
    for (int id : ids)
        EXPECT_EQ(Cell(id, 2), QStringLiteral("√")) << id;
}

// Waybills of three selected rows printed into one PDF on the run's own
// thread: the printed rows say "ok", a row whose kind has no waybill template
// (and no current one) is skipped and named in the one message at the end,
// two beeps end the run, and nothing of it stays beside the files, not even
// for a number with a path.
TEST_F(PreEntryPageTest, PrintedWaybillsMarkTheirRowsWhileTheWindowGoesOn) {
    ::setenv("ORVIK_NO_VIEWER", "1", 1);
    test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, dir);
    std::ofstream(dir / "zefkind.txt", std::ios::binary)
        << G("<快递类别顺序定义开始>\r\n国际快递=1=默认面单\r\n标准快递\r\n<快递类别顺序定义结束>\r\n");
    context.baseData.LoadText("CD\nEMB\nE01\t" + G("标准快递") + "\nE05\t" + G("国际快递") + "\nEME\n\nGPB\n0 0\tBJ\t\t100000\t" +
                                  G("北京") + "\tBeijing\nGPE\n\nEPB\nEPE\n\a",
                              dir / "zefkind.txt");
    context.templates.LoadKindTemplates(context.baseData);
    ASSERT_EQ(context.templates.Current(TemplateKind::Waybill), nullptr);
    context.link.printPreview = true;

    const int a = Enter(QStringLiteral("EC20261215A1"));
    const int b = Enter(QStringLiteral("../a/b/c/d"));
    const int c = Enter(QStringLiteral("EC20261215A3"), QStringLiteral("标准快递"));
    OfficeService office;
    page->SetOffice(&office);
    page->SetConfirmCopies([](int kind, const QString& message) -> std::optional<int> {
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(message, QStringLiteral("共选中 3 条记录\r\n"));
        return 1;
    });
    page->SetPrintPause(0);
    std::vector<std::pair<int, int>> beeps;
    SetBeepFunction([&](int hz, int ms) { beeps.emplace_back(hz, ms); });
    prompt.Clear();
    Select({0, 1, 2});

    page->PrintWaybills();
    ASSERT_TRUE(page->Printing());
    const ::testing::AssertionResult ended =
        test::WaitUntil([&] { return !page->Printing(); }, 180000, "the print run ended");
    SetBeepFunction({});
    ASSERT_TRUE(ended);
    ASSERT_EQ(prompt.Entries().size(), 2u);
    EXPECT_EQ(prompt.Entries()[0].text, u"共选中 3 条记录，\r\n要批量打印面单吗? \r\n请确认！");
    EXPECT_EQ(prompt.LastText(), u"已打印 2 条，未打印 1 条。\r\nEC20261215A3: 没有选择可用的面单模版。");
    EXPECT_EQ(Cell(a, 2), QStringLiteral("ok"));
    EXPECT_EQ(Cell(b, 2), QStringLiteral("ok"));
    EXPECT_NE(Cell(c, 2), QStringLiteral("ok"));
    EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{400, 300}, {600, 200}}));

    // The run's one PDF holds the two waybills; no working file or folder is left.
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "DATA_TEMP"))
        left.push_back(entry.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], test::NewestPrintPdf(dir / "DATA_TEMP"));
    EXPECT_NE(test::RunCommand("pdfinfo '" + left[0].string() + "'").find("Pages:           2"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Proforma invoices from the list: saved under their waybill numbers with the
// count of those written, a shipment gone meanwhile not counted, and a print
// of a shipment that leaves its saved invoice as it was.
TEST_F(PreEntryPageTest, InvoicesAreSavedUnderTheirNumbersAndAPrintLeavesASavedOneAlone) {
    ::setenv("ORVIK_NO_VIEWER", "1", 1);
    test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, dir);
    context.templates.LoadDefaultTemplates();
    ASSERT_TRUE(context.templates.InvoiceLayout()->Usable());
    context.link.printPreview = true;
    OfficeService office;
    page->SetOffice(&office);
    page->SetPrintPause(0);
    std::vector<std::pair<int, QString>> asked;
    page->SetConfirmCopies([&](int kind, const QString& message) -> std::optional<int> {
        asked.emplace_back(kind, message);
        return 1;
    });
    const int a = Enter(QStringLiteral("EC20261215B1"));
    const int b = Enter(QStringLiteral("EC20261215B2"));
    Enter(QStringLiteral("EC20261215B3"));
    auto runToEnd = [&](bool toFile) {
        page->PrintProforma(toFile);
        ASSERT_TRUE(page->Printing());
        ORVIK_ASSERT_WAIT(!page->Printing(), 180000);
    };
    const std::u16string folder = (dir / "DATA_TEMP").u16string() + u"/";
    auto done = [&](int count) {
        return u"共处理 " + QString::number(count).toStdU16String() +
               u" 条记录，\r\n─────────────────\r\n保存形式发票位置: \r\n" + folder;
    };

    List()->clearSelection();
    prompt.Clear();
    page->PrintProforma(true);
    EXPECT_FALSE(page->Printing());
    EXPECT_EQ(prompt.LastText(), u"没有在列表中选中要打印形式发票的记录。");

    Select({0, 1, 2});
    prompt.Clear();
    runToEnd(true);
    ASSERT_EQ(prompt.Entries().size(), 2u) << CodePage::Utf16ToUtf8(prompt.LastText());
    EXPECT_EQ(prompt.Entries()[0].text,
              u"共选中 3 条记录，\r\n─────────────────\r\n要保存形式发票[默认形式发票]吗? \r\n请确认！");
    EXPECT_EQ(prompt.LastText(), done(3));
    for (const char* number : {"EC20261215B1", "EC20261215B2", "EC20261215B3"})
        EXPECT_TRUE(std::filesystem::exists(dir / "DATA_TEMP" / (std::string("INVOICE_") + number + ".xls"))) << number;

    // Gone from the file after it was selected: skipped and not counted.
    {
        auto lock = context.LockStore();
        context.Shipments().RemoveById(b);
        context.Shipments().Flush();
    }
    Select({0, 1, 2});
    prompt.Clear();
    runToEnd(true);
    EXPECT_EQ(prompt.LastText(), done(2));

    const std::filesystem::path saved = dir / "DATA_TEMP" / "INVOICE_EC20261215B1.xls";
    const std::string before = FileBytes(saved);
    ASSERT_FALSE(before.empty());
    Select({page->RowOf(a)});
    prompt.Clear();
    runToEnd(false);
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::make_pair(0, QStringLiteral("仅选中一票。")));
    EXPECT_EQ(FileBytes(saved), before) << "the print worked on a file of its own";
    int pdfs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "DATA_TEMP"))
        pdfs += entry.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 1);
}

} // namespace
} // namespace orvik
