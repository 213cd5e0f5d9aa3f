// The checkpoint page in the main view: the scan form's kind rules and keys,
// a barcode scanner's burst of numbers, editing and deleting, and an upload
// through the view's command against the stand-in server.

#include <gtest/gtest.h>

#include <cstdio>

#include <map>

#include <set>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <filesystem>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/ClientView.h"
#include "app/ui/QtTransferNotices.h"
#include "checkpoint/CheckpointScan.h"
#include "checkpoint/ui/CheckpointPage.h"
#include "checkpoint/ui/CheckpointScanForm.h"
#include "common/ui/ColourLabel.h"
#include "common/ui/ReportList.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/Login.h"
#include "storage/RecordText.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace orvik {
namespace {

// Drives the checkpoint page as an operator would, with typed keys, clicks and view commands, and
// checks the outcome in the form, the list, the local record file and the server's database. The
// fixture hosts the page in a real view over a temporary folder and wires its upload hook to the
// context's transfer job. Uploads run on a thread of their own, so their results are waited for,
// and the thread is joined before the notices object it refers to goes away. The last test repeats
// this set-up by hand, since it reopens the context midway.
std::string U8(std::u16string_view text) { return CodePage::Utf16ToUtf8(text); }

// Passes the database path and the SQL as arguments to a small Python script, which prints the
// rows as Python tuples joined by '|'; no rows give an empty line. The commit lets the same helper
// insert test data. The SQL stands between double quotes on a command line, so it must hold no
// double quote of its own; text literals take single quotes.
std::string ServerQuery(const std::filesystem::path& db, const std::string& sql) {
    return test::RunCommand(std::string(ORVIK_PYTHON) + " -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                            "r=c.execute(sys.argv[2]).fetchall(); c.commit(); "
                            "print('|'.join(str(x) for x in r))\" '" +
                            db.string() + "' \"" + sql + "\"");
}

// Members are destroyed in reverse order: the notices first, then the view, the context and last
// the folder with its files. A new member that uses another one belongs below it.
class CheckpointPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "DATA");
        ASSERT_EQ(context.OpenRecordFiles(), std::nullopt);
        context.OpenStore();
        context.Login().checkpointStation = "HGH";
        context.Login().defaultNextStation = "PEK";
        // Page 2 is the real checkpoint page, the other indexes get bare work pages. The pointer
        // kept here does not own the page, which is handed to its Qt parent.
        view.SetPageFactory([this](int index, QWidget* parent) -> CWorkPage* {
            if (index != 2)
                return new CWorkPage(index, QString::number(index), parent);
            page = new CCheckpointPage(context, prompt, clock, parent);
            return page;
        });
        view.SetLoginFirst([] { return true; });
        view.SetUploadJob(
            [this](int pageIndex, std::vector<int> ids) {
                CTransferJob& job = context.TransferJob();
                job.busy = true;
                // The job goes on using the notices after this function returns, so they live in
                // the fixture and must exist before the job starts. A second upload replaces them,
                // which is right only once the previous job has ended.
                notices = std::make_unique<QtTransferNotices>(&view, view.Page(pageIndex), page->UploadAccepted());
                job.StartUpload(CTransferJob::kCheckpointUpload, std::move(ids), context.server, page->UploadBuilder(),
                                *notices);
                return true;
            },
            [this] { context.TransferJob().RequestStop(); });
        view.resize(1280, 760);
        view.show();
        view.ShowPage(2);
        // Qt reports a focus widget only for the active window, and the tests compare
        // focusWidget() with the form's controls.
        QApplication::setActiveWindow(&view);
        ASSERT_NE(page, nullptr);
    }
    // Runs before the members are destroyed, so no upload thread is left to call notices that are
    // gone.
    void TearDown() override { context.TransferJob().Join(); }

    CCheckpointScanForm* Form() { return page->Form(); }
    QLineEdit* Edit(int number) { return static_cast<QLineEdit*>(Form()->Control(number)); }
    CReportList* List() { return page->List(); }
    // A radio button reacts to the mouse only over its indicator and text, and QTest clicks the
    // middle of the widget, which may lie beyond them; click() does not depend on the layout.
    void Click(int number) {
        QWidget* w = Form()->Control(number);
        if (auto* radio = qobject_cast<QRadioButton*>(w))
            radio->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
    }
    // Types a number into the waybill field and presses Enter, as a scanner does.
    void Scan(const QString& number) {
        // Typed keys go in at the cursor, so text left in the field by a refused number has to be
        // selected or cleared before the next scan.
        QTest::keyClicks(Edit(scanctl::Waybill), number);
        QTest::keyClick(Edit(scanctl::Waybill), Qt::Key_Return);
    }

    test::TempDir dir;
    ClientContext context{dir.path()};
    RecordingPrompt prompt;
    // sys_days counts in UTC, so this is 06:00 UTC on 8 March 2025; checks of local time have to
    // pass through ToLocal.
    FixedClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8} + std::chrono::hours{6}};
    COrvikClientView view{context, prompt};
    CCheckpointPage* page = nullptr;
    std::unique_ptr<QtTransferNotices> notices;
};

TEST_F(CheckpointPageTest, KindButtonsSetUpTheForm) {
    struct Case {
        int button;
        bool nextEnabled;
        const char* next;
        bool signerEnabled;
        bool flight;
        bool exception;
        const char* signerLabel;
        int focus;
    };
    const Case cases[] = {
        {scanctl::Arrival, false, "HGH", false, true, false, nullptr, scanctl::Waybill},
        {scanctl::Departure, true, "HGH", false, true, false, nullptr, scanctl::Waybill},
        {scanctl::Delivery, false, "HGH", true, false, false, "派件人:", scanctl::Signer},
        {scanctl::Signing, false, "HGH", true, false, false, "签收人:", scanctl::Signer},
        {scanctl::Exception, true, "HGH", false, false, true, nullptr, scanctl::Waybill},
    };
    // The five kinds are clicked one after another in the same form, so a row also proves that the
    // settings of the row before are undone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // setText also works on a disabled field, so the old signer is there in each case and its
        // absence below shows that the click cleared it.
        Edit(scanctl::Signer)->setText(QStringLiteral("旧"));
        Click(c.button);
        EXPECT_EQ(Edit(scanctl::Next)->isEnabled(), c.nextEnabled);
        EXPECT_EQ(Edit(scanctl::Next)->text().toStdString(), c.next);
        EXPECT_EQ(Edit(scanctl::Signer)->isEnabled(), c.signerEnabled);
        EXPECT_TRUE(Edit(scanctl::Signer)->text().isEmpty());
        EXPECT_EQ(Form()->Control(scanctl::Flight)->isVisible(), c.flight);
        EXPECT_EQ(Form()->Control(scanctl::ExceptionState)->isVisible(), c.exception);
        if (c.signerLabel)
            EXPECT_EQ(static_cast<CColourLabel*>(Form()->Control(scanctl::SignerLabel))->text().toStdString(),
                      c.signerLabel);
        EXPECT_EQ(QApplication::focusWidget(), Form()->Control(c.focus));
        // The lock toggles for delivery and signing only.
        Click(scanctl::Lock);
        // In the other three kinds the field is disabled before the click and stays so. The second
        // click puts the lock back for the next case.
        EXPECT_FALSE(Edit(scanctl::Signer)->isEnabled());
        Click(scanctl::Lock);
        EXPECT_EQ(Edit(scanctl::Signer)->isEnabled(), c.signerEnabled);
    }
    // The label buttons.
    Click(scanctl::Departure);
    Click(scanctl::NextLabel);
    EXPECT_EQ(Edit(scanctl::Next)->text(), QStringLiteral("PEK"));
    auto* flight = static_cast<CColourLabel*>(Form()->Control(scanctl::Flight));
    EXPECT_EQ(flight->text(), QStringLiteral("〇位置在航班前"));
    Click(scanctl::Flight);
    EXPECT_EQ(flight->text(), QStringLiteral("●位置在航班后"));
    Edit(scanctl::Time)->clear();
    Click(scanctl::TimeLabel);
    EXPECT_EQ(Edit(scanctl::Time)->text(), QString::fromStdU16String(CheckpointTimeText(ToLocal(clock.Now()))));
    // Not logged in: the defaults and the mode ask for the login.
    static_cast<QAbstractButton*>(Form()->Control(scanctl::Defaults))->click();
    EXPECT_EQ(U8(prompt.LastText()), "请先登入服务器。");
    prompt.Clear();
    Click(scanctl::Mode);
    EXPECT_EQ(U8(prompt.LastText()), "请先登入服务器。");
    context.Login().workPeriod = 5;
    // GBK has no Korean letters, so the character travels as a numeric reference: 44608 is U+AE40,
    // 김, and the form must show the letter, not the reference.
    context.Login().defaultLocation = CodePage::Utf8ToGbk("杭州&#44608;");
    Click(scanctl::Mode);
    EXPECT_EQ(static_cast<CColourLabel*>(Form()->Control(scanctl::Mode))->text(), QStringLiteral("▼在线模式"));
    static_cast<QAbstractButton*>(Form()->Control(scanctl::Defaults))->click();
    EXPECT_EQ(Edit(scanctl::Place)->text(), QStringLiteral("杭州김"));
}

TEST_F(CheckpointPageTest, AScannersBurstStoresEveryNumberOnce) {
    Edit(scanctl::Waybill)->setFocus();
    // The scanner's keys all wait in the queue before the first is handled:
    // every save (a durable write) happens while the next keys stand in line.
    QLineEdit* number = Edit(scanctl::Waybill);
    // postEvent takes over the heap-allocated events and delivers nothing until the loop runs.
    // They are addressed to the waybill field itself, so they arrive there wherever the focus is.
    auto post = [number](int key, const QString& text) {
        QCoreApplication::postEvent(number, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(number, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    };
    for (int i = 0; i < 50; ++i) {
        // Eight characters and Enter, each pressed and released, make 18 events a number and 900
        // in all. The key code for 's' is Key_A + 18 while its text stays lower case; sc100000
        // must be stored as SC100000.
        for (QChar c : QStringLiteral("sc%1").arg(100000 + i))
            post(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.unicode() - 'a'), QString(c));
        post(Qt::Key_Return, QStringLiteral("\r"));
    }
    QCoreApplication::processEvents();
    // One of them again: refused, nothing doubled.
    Scan(QStringLiteral("SC100007"));
    EXPECT_EQ(U8(prompt.LastText()), U8(kCheckpointDuplicateText));
    ASSERT_EQ(context.Checkpoints().GetCount(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(FieldText(context.Checkpoints().RecordAt(i)->waybill), "SC" + std::to_string(100000 + i));
        EXPECT_EQ(List()->ItemText(i, 1).toStdString(), "SC" + std::to_string(100000 + i));
        EXPECT_EQ(List()->ItemText(i, 0).toStdString(), std::to_string(i + 1));
    }
    EXPECT_EQ(Edit(scanctl::Waybill)->text(), QStringLiteral("SC100007")) << "a refused number stays";
    EXPECT_EQ(QApplication::focusWidget(), Edit(scanctl::Waybill));
    // The keys of the other fields: Enter and Down move on, Up back, Esc does nothing, Ctrl+S saves.
    Edit(scanctl::Place)->setFocus();
    QTest::keyClick(Edit(scanctl::Place), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Form()->Control(scanctl::PlaceEn));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), Form()->Control(scanctl::Place));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(Form()->isVisible());
    Edit(scanctl::Waybill)->setText(QStringLiteral("CTRL000001"));
    QTest::keyClick(Edit(scanctl::Place), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(context.Checkpoints().GetCount(), 51);
}

TEST_F(CheckpointPageTest, EditingDeletingAndAScanTheUploadTook) {
    Click(scanctl::Signing);
    Edit(scanctl::Signer)->setText(QStringLiteral("王五"));
    // The %s is replaced by the signer, so the list must show 王五已签收.
    Edit(scanctl::Info)->setText(QStringLiteral("%s已签收"));
    // Month and day without leading zeros are accepted; the list shows them padded, as 2013.07.05.
    Edit(scanctl::Time)->setText(QStringLiteral("2013-7-5 14:30"));
    Scan(QStringLiteral("ed0000001"));
    Scan(QStringLiteral("ED0000002"));
    ASSERT_EQ(List()->RowCount(), 2);
    EXPECT_EQ(List()->ItemText(0, 5), QStringLiteral("王五已签收"));
    EXPECT_EQ(List()->ItemText(0, 10), QStringLiteral("2013.07.05 14:30"));

    // Open the first, change its number to the second's: refused; then to a new one.
    page->OpenItem(0);
    auto* title = static_cast<QLabel*>(Form()->Control(scanctl::Title));
    // The row's value is the record's id, the same number that the title shows, that CurrentId
    // returns and that the upload notices carry.
    const int first = List()->GetRowValue(0);
    EXPECT_EQ(title->text(), QStringLiteral("修改检查点信息:%1").arg(first));
    EXPECT_EQ(Edit(scanctl::Signer)->text(), QStringLiteral("王五"));
    Edit(scanctl::Waybill)->setText(QStringLiteral("ED0000002"));
    // A refused save leaves the scan open, so the next SaveScan still changes this record: the
    // count stays 2 and the title falls back to that of a new scan.
    EXPECT_FALSE(Form()->SaveScan());
    Edit(scanctl::Waybill)->setText(QStringLiteral("ED0000003"));
    EXPECT_TRUE(Form()->SaveScan());
    EXPECT_EQ(List()->ItemText(0, 1), QStringLiteral("ED0000003"));
    EXPECT_EQ(title->text(), QStringLiteral("检查点信息扫描"));
    EXPECT_EQ(context.Checkpoints().GetCount(), 2);

    // The upload accepts the scan being edited: the save is refused, the texts stay.
    page->OpenItem(1);
    const int second = Form()->CurrentId();
    Edit(scanctl::Place)->setText(QStringLiteral("萧山"));
    // The notices are given by hand here, with no job running: first the opened scan's own id with
    // its result, then the end of the job.
    page->OnUploadNotice(second, 5);
    page->OnUploadNotice(0, -1); // the job's end: the file is compacted on the journal's writer
    prompt.Clear();
    EXPECT_FALSE(Form()->SaveScan());
    EXPECT_EQ(U8(prompt.LastText()), U8(kCheckpointGoneText));
    EXPECT_EQ(Edit(scanctl::Place)->text(), QStringLiteral("萧山"));
    ORVIK_ASSERT_WAIT(context.Checkpoints().GetCount() == 1, 5000);
    EXPECT_EQ(List()->RowCount(), 1);

    // Delete with a new scan in the form removes nothing and asks nothing.
    page->New();
    prompt.Clear();
    page->Delete();
    EXPECT_TRUE(prompt.Entries().empty());
    EXPECT_EQ(context.Checkpoints().GetCount(), 1);
    // Delete of an opened scan asks, then removes it and its row.
    page->OpenItem(0);
    // The answer holds for one question: the first Delete keeps the scan, the second, with nothing
    // scripted, goes through.
    prompt.Script(PromptAnswer::No);
    page->Delete();
    EXPECT_EQ(context.Checkpoints().GetCount(), 1);
    page->Delete();
    EXPECT_EQ(U8(prompt.LastText()), U8(kCheckpointDeleteQuestion));
    EXPECT_EQ(context.Checkpoints().GetCount(), 0);
    EXPECT_EQ(List()->RowCount(), 0);
    EXPECT_EQ(Form()->CurrentId(), 0);

    // An accepted scan leaves the file even when no row shows it any more.
    Click(scanctl::Arrival);
    Scan(QStringLiteral("RW0000001"));
    ASSERT_EQ(List()->RowCount(), 1);
    // Taken before the row goes: DeleteRow drops it from the list alone, and the notice has to
    // find the record by this id.
    const int shown = List()->GetRowValue(0);
    List()->DeleteRow(0);
    page->OnUploadNotice(shown, 5);
    page->OnUploadNotice(0, -1);
    ORVIK_ASSERT_WAIT(context.Checkpoints().GetCount() == 0, 5000);
}

TEST_F(CheckpointPageTest, UploadCommandSendsTheTickedScans) {
    test::TempDir dbDir;
    const auto db = dbDir / "courier.sqlite";
    test::DevServer server({"--db", db.string()});
    context.server.defaultHost = "127.0.0.1";
    context.server.port = server.Port();
    ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);
    // The server's answer depends on these rows: states 1, 2 and 0 let a scan through, 3 has it
    // refused as delivered, and UPCK000004 is left out so that it is refused as unknown.
    ServerQuery(db, "INSERT INTO client_rec (icid, ddate, cnum, cdes, nstate) VALUES "
                    "(1001, '2025-03-07 00:00:00.000', 'UPCK000001', 'BJ', 1), "
                    "(1001, '2025-03-07 00:00:00.000', 'UPCK000002', 'BJ', 2), "
                    "(1001, '2025-03-07 00:00:00.000', 'UPCK000003', 'BJ', 0), "
                    "(1001, '2025-03-07 00:00:00.000', 'UPCK000005', 'BJ', 3)");
    Form()->ChooseKind(kDeparture);
    Edit(scanctl::Next)->setText(QStringLiteral("SHA"));
    Edit(scanctl::Time)->setText(QStringLiteral("2025-03-08 09:15"));
    Edit(scanctl::Place)->setText(QStringLiteral("杭州'萧山"));
    // [地点] and [下一站] are filled from the place and next-station fields, giving 离开杭州'萧山，发往SHA; the
    // apostrophe must reach the server's table unchanged.
    Edit(scanctl::Info)->setText(QStringLiteral("离开[地点]，发往[下一站]"));
    for (const char* number : {"UPCK000001", "UPCK000002", "UPCK000003", "UPCK000004", "UPCK000005"})
        Scan(QString::fromLatin1(number));
    ASSERT_EQ(List()->RowCount(), 5);
    page->SetListOnly(true);
    view.OnCommand(cmd::SelectAll);
    for (int row = 0; row < 5; ++row)
        EXPECT_TRUE(List()->IsChecked(row));
    view.OnCommand(cmd::Upload);
    EXPECT_TRUE(view.UploadRunning());
    // Done when the job's thread has handed over its last result, not only the view's count.
    ORVIK_ASSERT_WAIT(!view.UploadRunning() && context.TransferJob().continueFlag == 0, 20000);
    ASSERT_EQ(List()->RowCount(), 2);
    EXPECT_EQ(List()->ItemText(0, 1), QStringLiteral("UPCK000004"));
    EXPECT_EQ(List()->ItemText(0, 2), QStringLiteral("不存在"));
    EXPECT_EQ(List()->ItemText(1, 2), QStringLiteral("已送达"));
    EXPECT_EQ(List()->model()->data(List()->model()->index(1, 2), Qt::ForegroundRole).value<QColor>(),
              QColor(220, 0, 0));
    // The accepted scans leave the file in one compaction when the job's end reaches the page.
    ORVIK_ASSERT_WAIT(context.Checkpoints().GetCount() == 2, 10000);
    EXPECT_EQ(FieldText(context.Checkpoints().RecordAt(0)->waybill), "UPCK000004");
    EXPECT_EQ(FieldText(context.Checkpoints().RecordAt(1)->waybill), "UPCK000005");
    // ORDER BY fixes the order of the tuples. Python puts a string that contains an apostrophe
    // between double quotes, hence the mixed quoting in the expected text.
    EXPECT_EQ(ServerQuery(db, "SELECT cnum, clanguage, cstation, cnext, nkind, dbiz, ctyped, cplace, cinfo, nflight "
                              "FROM check_scan WHERE cnum LIKE 'UPCK%' ORDER BY cnum"),
              "('UPCK000001', 'cn', 'HGH01', 'SHA', 1, '2025-03-08 00:00:00.000', '2025-03-08 09:15', \"杭州'萧山\", "
              "\"离开杭州'萧山，发往SHA\", 1)|"
              "('UPCK000002', 'cn', 'HGH01', 'SHA', 1, '2025-03-08 00:00:00.000', '2025-03-08 09:15', \"杭州'萧山\", "
              "\"离开杭州'萧山，发往SHA\", 1)|"
              "('UPCK000003', 'cn', 'HGH01', 'SHA', 1, '2025-03-08 00:00:00.000', '2025-03-08 09:15', \"杭州'萧山\", "
              "\"离开杭州'萧山，发往SHA\", 1)\n");
}

// Leaving while 200 scans upload: the job is stopped and the window goes
// while results still come; after a new start every scan is either on the
// server once or still in the local file, never both and never neither.
TEST(CheckpointLeavingTest, ClosingDuringAnUploadNeitherLosesNorRepeatsAScan) {
    // The SQL below writes the same 200 out: a scan without a client_rec row is refused, so
    // raising this number alone would leave scans that never reach the server.
    constexpr int kScans = 200;
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA");
    test::TempDir dbDir;
    const auto db = dbDir / "courier.sqlite";
    // A little time per reply, so that leaving lands while the batch goes on.
    test::DevServer server({"--db", db.string(), "--delay", "0.02"});
    ServerQuery(db, "INSERT INTO client_rec (icid, ddate, cnum, cdes, nstate) WITH RECURSIVE n(i) AS "
                    "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                    "SELECT 1001, '2025-03-07 00:00:00.000', printf('LVCK%06d', i), 'BJ', 1 FROM n");
    RecordingPrompt prompt;
    FixedClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8} + std::chrono::hours{6}};
    std::set<std::string> all;
    {
        ClientContext context(dir.path());
        ASSERT_EQ(context.OpenRecordFiles(), std::nullopt);
        context.OpenStore();
        context.server.defaultHost = "127.0.0.1";
        context.server.port = server.Port();
        context.Login().checkpointStation = "HGH";
        ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                                 std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                        .success);
        auto view = std::make_unique<COrvikClientView>(context, prompt);
        CCheckpointPage* page = nullptr;
        std::unique_ptr<QtTransferNotices> notices;
        view->SetPageFactory([&](int index, QWidget* parent) -> CWorkPage* {
            if (index != 2)
                return new CWorkPage(index, QString::number(index), parent);
            return page = new CCheckpointPage(context, prompt, clock, parent);
        });
        view->SetLoginFirst([] { return true; });
        view->SetUploadJob(
            [&](int pageIndex, std::vector<int> ids) {
                CTransferJob& job = context.TransferJob();
                job.busy = true;
                // The job's thread goes on using this object after the window is closed, so it is
                // owned by the block and not by the view.
                notices = std::make_unique<QtTransferNotices>(view.get(), view->Page(pageIndex), page->UploadAccepted());
                job.StartUpload(CTransferJob::kCheckpointUpload, std::move(ids), context.server, page->UploadBuilder(),
                                *notices);
                return true;
            },
            [&] { context.TransferJob().RequestStop(); });
        view->resize(1280, 760);
        view->show();
        view->ShowPage(2);
        ASSERT_NE(page, nullptr);
        // Typed as the operator does: the form's kind, place and time, then each number scanned.
        CCheckpointScanForm* form = page->Form();
        auto edit = [form](int number) { return static_cast<QLineEdit*>(form->Control(number)); };
        form->ChooseKind(kDeparture);
        edit(scanctl::Next)->setText(QStringLiteral("SHA"));
        edit(scanctl::Time)->setText(QStringLiteral("2025-03-08 09:15"));
        edit(scanctl::Place)->setText(QStringLiteral("杭州"));
        edit(scanctl::Info)->setText(QStringLiteral("离开[地点]"));
        for (int i = 1; i <= kScans; ++i) {
            // Padded to six digits like the server's rows: 7 gets five zeros and becomes
            // LVCK000007.
            const std::string number = "LVCK" + std::string(6 - std::to_string(i).size(), '0') + std::to_string(i);
            QTest::keyClicks(edit(scanctl::Waybill), QString::fromStdString(number));
            QTest::keyClick(edit(scanctl::Waybill), Qt::Key_Return);
            all.insert(number);
        }
        page->Refresh();
        ASSERT_EQ(page->List()->RowCount(), kScans);
        page->SetListOnly(true);
        view->OnCommand(cmd::SelectAll);
        view->OnCommand(cmd::Upload);
        ASSERT_TRUE(view->UploadRunning());
        // At least 30 of the 200 rows must be gone, which puts the leaving after a real start of
        // the batch; the check of sent.size() below relies on the same 30.
        ORVIK_ASSERT_WAIT(page->List()->RowCount() <= kScans - 30, 30000);
        // Leaving: the job is asked to stop, and the window goes at once;
        // what the job still hears lands after the page is gone.
        context.work.BeginExit();
        // From here page and form dangle and must not be touched; the context and the notices live
        // on for the job's thread.
        view.reset();
        // The wait has a limit and Join has none, so a job that does not stop shows up here first.
        // Events still queued are handled after the Join, while the context exists.
        ORVIK_ASSERT_WAIT(!context.TransferJob().Active(), 10000);
        context.TransferJob().Join();
        QCoreApplication::processEvents();
    }
    // A new start: the journal is replayed, then the files are compared.
    {
        ClientContext context(dir.path());
        ASSERT_EQ(context.OpenRecordFiles(), std::nullopt);
        context.OpenStore();
        CheckpointStore store(context.Checkpoints(), context.StoreMutex());
        ASSERT_TRUE(store.OpenJournal());
    }
    std::set<std::string> local;
    // A separate Python reader looks at the closed file, so this check does not lean on the C++
    // record classes.
    const std::map<std::string, std::string> fields = test::KeyValueLines(test::RunCommand(
        std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS + "/read_records.py checkpoint '" +
        (dir / "DATA" / "reccheck.dat").string() + "'"));
    // Keys that do not end in .waybill are skipped; the substr takes off the quotes around the
    // number.
    for (const auto& [key, value] : fields)
        if (key.ends_with(".waybill"))
            local.insert(value.substr(1, value.size() - 2)); // a JSON string
    std::set<std::string> sent;
    std::string rows = ServerQuery(db, "SELECT cnum, COUNT(*) FROM check_scan WHERE cnum LIKE 'LVCK%' GROUP BY cnum");
    std::size_t start = 0;
    // Cuts the text at each '|'. The last row has none after it, so bar becomes the length and the
    // next start lies past the end, which stops the loop. With no rows the line holds no quote and
    // is skipped.
    for (std::size_t bar = 0; start < rows.size(); start = bar + 1) {
        bar = rows.find('|', start);
        if (bar == std::string::npos)
            bar = rows.size();
        const std::string row = rows.substr(start, bar - start); // ('LVCK000001', 1)
        const std::size_t quote = row.find('\'');
        if (quote == std::string::npos)
            continue;
        const std::string number = row.substr(quote + 1, 10);
        // A count of exactly 1 is needed to match: for 2 the row ends in ", 2)" and for 11 in ",
        // 11)", and neither contains ", 1)".
        EXPECT_NE(row.find(", 1)"), std::string::npos) << number << " went to the server more than once: " << row;
        sent.insert(number);
    }
    // Without this guard and the next one the checks below could pass with nothing sent or nothing
    // left.
    ASSERT_GE(sent.size(), 30u) << "the upload did not get going before leaving";
    ASSERT_FALSE(local.empty()) << "leaving came after the whole batch: nothing was checked";
    for (const std::string& number : local)
        EXPECT_FALSE(sent.count(number)) << number << " is on the server and still local: it would go again";
    std::set<std::string> both = local;
    both.insert(sent.begin(), sent.end());
    // Compared as whole sets, so a number that was never scanned fails as well as one that is
    // missing.
    EXPECT_EQ(both, all) << "scans were lost";
}

} // namespace
} // namespace orvik
