/*
 * Drives the main window as a user would and reads the result back from its widgets: menu texts
 * and keys, toolbar, status bar, page layout, the busy upload button, the closing question and
 * login. Most tests use the fixture's window, built over an empty temporary data folder with a
 * recording prompt and a fixed clock, and then trigger actions or emit the view's signals. Two
 * tests build their own window, one to install its own pages before the first is made, the other
 * to log in to a local server. The code relies on a QApplication that already exists.
 */
#include "app/ui/MainFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QStatusBar>
#include <QTest>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/ClientView.h"
#include "app/ui/WorkPage.h"
#include "common/ui/ReportList.h"
#include "platform/Prompt.h"
#include "shipment/ShipmentRecords.h"
#include "support/DevServer.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace orvik {
namespace {

// Gives each test a fresh data folder, context and window, so records appended or login fields set
// by one test never reach another.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "DATA");
        // A returned value counts as a failure to open. As a fatal failure in SetUp, it also keeps
        // the test body from running, so no test uses a window that was not built.
        ASSERT_FALSE(context.OpenRecordFiles().has_value());
        context.screenWidth = 1280;
        context.screenHeight = 800;
        frame = std::make_unique<CMainFrame>(context, prompt, clock);
        // Shown here so that tests can ask for the visible page at once. It also means this window
        // has made its first page before any test body starts.
        frame->View()->ShowPage(0);
        frame->resize(1280, 800);
    }

    // The member order matters: the context is built from this folder's path, and the window from
    // the context, prompt and clock. Destruction runs backwards, so the window goes first and the
    // folder last.
    test::TempDir dir;
    ClientContext context{dir.path()};
    RecordingPrompt prompt;
    FixedClock clock{std::chrono::system_clock::from_time_t(1765000000)};
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, MenuCarriesEveryCommandWithItsText) {
    const std::pair<int, const char*> items[] = {
        {cmd::Login, "登入服务器(&L)"},          {cmd::Save, "保存(&S)"},
        {cmd::Delete, "删除(&X)"},               {cmd::DownloadBaseData, "下载更新基本数据(&D)"},
        {cmd::DownloadTemplates, "下载更新打印模版"}, {cmd::SettlementSummary, "查询业务结算情况"},
        {cmd::PriceSelected, "给所选预录记录计价"}, {cmd::TidyWaybills, "整理预录记录的运单号"},
        {cmd::Exit, "退出(&X)"},                 {cmd::LabelTemplate, "选择标签模版"},
        {cmd::WaybillTemplate, "选择面单模版"},  {cmd::InvoiceTemplate, "选择形式发票模版"},
        {cmd::ScaleSettings, "设置本机电子秤参数"}, {cmd::ProgramSettings, "设置本程序运行数据"},
        {cmd::PrinterSettings, "设置打印机"},
        {cmd::PromptPhrases, "设置常用提示输入"},  {cmd::PagePreEntry, "预录-本地业务预录管理"},
        {cmd::PageUploadedQuery, "预查-查询已上传的预录单信息"}, {cmd::PageRecordQuery, "核单-已入系统快件记录核查"},
        {cmd::PageSettlement, "结算-快件结算记录查询"}, {cmd::PageCheckpoint, "检查-检查点运转信息扫描"},
        {cmd::PageAddressBook, "名录-收/发件人资料管理"}, {cmd::PrintLabels, "打印标签(&L)"},
        {cmd::PrintWaybills, "打印面单(&T)"},    {cmd::PrintProforma, "打印形式发票(&P)"},
        {cmd::ProformaToFile, "输出形式发票到文件(&F)"}, {cmd::Query, "信息查询(&F)"},
        {cmd::PriceQuote, "报价查询(&P)"},       {cmd::Refresh, "刷新列表数据"},
        {cmd::Copy, "整体拷贝"},                 {cmd::Paste, "整体粘贴"},
        {cmd::Import, "打开Excel文件导入"},      {cmd::Export, "报表文件导出"},
        {cmd::SelectAll, "将列表记录全部选中"},  {cmd::Upload, "上传数据(&U)"},
        {cmd::ViewToolbar, "工具栏(&T)"},        {cmd::ViewStatusBar, "状态栏(&S)"},
        {cmd::About, "关于澜川速运客户端(&A)..."}, {cmd::CompanyWebsite, "打开公司网站"},
    };
    // Gathers the entries directly under each top-level menu. An action nested one menu deeper
    // would not be in this list and would fail the check below.
    QList<QAction*> inMenus;
    for (QAction* top : frame->menuBar()->actions())
        inMenus += top->menu()->actions();
    for (auto [command, text] : items) {
        QAction* action = frame->Action(command);
        ASSERT_NE(action, nullptr) << command;
        // The action's text holds the caption and its mnemonic but no key: Save is exactly
        // "保存(&S)", and its Ctrl+S is checked through the shortcut.
        EXPECT_EQ(action->text(), QString::fromUtf8(text)) << command;
        // Compares pointers, so the action found by command number must be the very object in the
        // menu, not a second one with the same text.
        EXPECT_TRUE(inMenus.contains(action)) << command;
    }
    EXPECT_EQ(frame->Action(cmd::Save)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(frame->Action(cmd::Query)->shortcut(), QKeySequence(QStringLiteral("F4")));
}

// Every key a menu text names after its tab triggers the command.
TEST_F(MainFrameTest, EveryKeyInAMenuTextIsBound) {
    // Counts the keys checked. Without it, a MenuKeys that found nothing would let the loops pass
    // with no key tested.
    int named = 0;
    for (QAction* top : frame->menuBar()->actions()) {
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator())
                continue;
            // Each entry carries its command number as data, which leads back to the full menu
            // text including the key part. Separators are skipped first, as they have no command
            // to look up.
            const QString text = MenuText(item->data().toInt());
            for (const QKeySequence& key : MenuKeys(text)) {
                EXPECT_TRUE(item->shortcuts().contains(key)) << text.toStdString();
                ++named;
            }
        }
    }
    EXPECT_EQ(named, 6); // Ctrl+L; Ctrl+S F2; F4; Ctrl+U F3
}

// A page that counts its saves and always reports record 7 as its single selection, so a key press
// can be followed through the window and view to the page.
class KeyPage : public CWorkPage {
public:
    using CWorkPage::CWorkPage;
    int saves = 0;
    void Save() override { ++saves; }
    // Replaces whatever the list held and returns the count, which matches the size of the list.
    int CollectSelected(std::vector<int>& ids) override {
        ids = {7};
        return 1;
    }
};

TEST_F(MainFrameTest, F2SavesAndF3StartsTheUpload) {
    KeyPage* page = nullptr;
    // A second window is needed because the fixture's window already made page 0. The factory has
    // to be set before ShowPage(0) for that page to be a KeyPage.
    auto keyed = std::make_unique<CMainFrame>(context, prompt, clock);
    keyed->View()->SetPageFactory([&](int index, QWidget* parent) -> CWorkPage* {
        auto* made = new KeyPage(index, QString::number(index), parent);
        made->Flags().canSave = true;
        made->Flags().uploadSource = true;
        // Keeps only page 0, the one shown below, so a page made for another index cannot take its
        // place.
        if (index == 0)
            page = made;
        return made;
    });
    std::vector<int> uploaded;
    // Stands in for the login step and answers that it succeeded, so the upload can go on without
    // a dialog or server.
    keyed->View()->SetLoginFirst([] { return true; });
    // The job records the ids it is handed and reports success. Nothing is sent; the test only
    // needs to see what reached this point.
    keyed->View()->SetUploadJob(
        [&](int, std::vector<int> ids) {
            uploaded = ids;
            return true;
        },
        [] {});
    keyed->View()->ShowPage(0);
    ASSERT_NE(page, nullptr);
    keyed->show();
    QApplication::setActiveWindow(keyed.get());
    // Window shortcuts fire only in the active window, so the key clicks must wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(keyed.get()));
    // F2 and Ctrl+S are two keys of one command, so the count goes from 0 to 1 and then to 2.
    QTest::keyClick(keyed.get(), Qt::Key_F2);
    EXPECT_EQ(page->saves, 1);
    QTest::keyClick(keyed.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(page->saves, 2);
    QTest::keyClick(keyed.get(), Qt::Key_F3);
    // The 7 comes from CollectSelected, which shows that F3 took the page's selection and passed
    // it on to the upload job.
    EXPECT_EQ(uploaded, std::vector<int>({7}));
}

// The page fills the view whatever bars are shown: hiding one gives its
// height to the page and the list, and the window's size is followed too.
TEST_F(MainFrameTest, HidingTheBarsGivesTheirRoomToThePage) {
    frame->show();
    // Lets the pending layout work run before sizes are read. The same is needed after each bar is
    // hidden and after the resize, or the old geometry would be compared.
    QApplication::processEvents();
    CWorkPage* page = frame->View()->VisiblePage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->geometry(), frame->View()->rect());
    // QRect::bottom() is the last row inside the rectangle, hence 6 for a gap of 5. On a page 600
    // high the list ends at row 594, leaving rows 595 to 599 free.
    EXPECT_EQ(page->List()->geometry().bottom(), page->height() - 6); // 5 pixels below the list
    const int pageHeight = page->height();
    const int listHeight = page->List()->height();
    // Both bar heights are taken while the bars are still shown, to be added to the page's
    // starting height later.
    const int toolbar = frame->findChild<QToolBar*>()->height();
    const int statusBar = frame->statusBar()->height();
    frame->Action(cmd::ViewToolbar)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(page->height(), pageHeight + toolbar);
    frame->Action(cmd::ViewStatusBar)->trigger();
    QApplication::processEvents();
    // The gains add up. With a page of 700, a toolbar of 40 and a status bar of 20, the page would
    // go to 740 and then 760.
    EXPECT_EQ(page->height(), pageHeight + toolbar + statusBar);
    EXPECT_EQ(page->List()->height(), listHeight + toolbar + statusBar);
    frame->resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(page->geometry(), frame->View()->rect());
    // right() is the last column inside, as with bottom(): a page 1000 wide has its list end at
    // column 994.
    EXPECT_EQ(page->List()->geometry().right(), page->width() - 6);
}

TEST_F(MainFrameTest, ToolbarFollowsTheCommandOrderWithShortLabels) {
    auto* toolbar = frame->findChild<QToolBar*>(QStringLiteral("toolbar128"));
    ASSERT_NE(toolbar, nullptr);
    QStringList labels;
    // Turns the toolbar into one line of text, with "|" for a separator. Actions named "tb..."
    // give their own text; the remaining one is the upload button's, whose label is read from the
    // button itself.
    for (QAction* a : toolbar->actions()) {
        if (a->isSeparator())
            labels << QStringLiteral("|");
        else if (a->objectName().startsWith(QStringLiteral("tb")))
            labels << a->text();
        else
            labels << frame->UploadButton()->text();
    }
    EXPECT_EQ(labels.join(QLatin1Char(' ')),
              QStringLiteral("网站 | 新建 查询 刷新 | 保存 删除 | 拷贝 粘贴 | 预录 预查 核单 结算 检查 | 名录 报价 | "
                             "导入 导出 标签 面单 发票 | 全选 上传"));
}

TEST_F(MainFrameTest, StatusBarShowsTheOperationAndTheClock) {
    EXPECT_EQ(frame->StatusLabel()->text(),
              QStringLiteral("当前操作：-----系统用户验证登入 (28)................................"));
    EXPECT_TRUE(frame->StatusLabel()->styleSheet().contains(QStringLiteral("rgb(0, 128, 128)")));
    // Checks only the shape, because the date and time shown can depend on the machine's time
    // zone. Thursday is the one four-letter day, and a full stop ends the text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d (Sun|Mon|Tue|Wed|Thur|Fri|Sat)\\.$"))
                    .match(frame->ClockLabel()->text())
                    .hasMatch())
        << frame->ClockLabel()->text().toStdString();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("澜川速运-客户端 - 离线状态"));
    frame->SetStatusText(QStringLiteral("当前操作：-----导出报表文件……"));
    EXPECT_EQ(frame->StatusLabel()->text(), QStringLiteral("当前操作：-----导出报表文件……"));
    // An empty text does not blank the label; it brings back the idle text.
    frame->SetStatusText(QString()); // the operation ended
    EXPECT_EQ(frame->StatusLabel()->text(), QStringLiteral("当前操作：-----就绪"));
    // Changing the login data does not retitle the window by itself here; RefreshTitle is called
    // to read the account and client number again.
    context.Login().account = "demo01";
    context.Login().workPeriod = 3;
    context.Login().clientNumber = 1001;
    frame->RefreshTitle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("澜川速运-客户端 - 已登入[demo01 :: 1001]"));
}

// A finished operation's result stays a while, then the idle text returns;
// another page or the next operation's text ends it at once.
TEST_F(MainFrameTest, AResultStaysAWhileThenTheStatusIsIdle) {
    const QString idle = QStringLiteral("当前操作：-----就绪");
    const QString done = QStringLiteral("共 3 条，已处理 3 条(100%)。3 成功; 0 失败。");
    EXPECT_EQ(CMainFrame::kResultHoldMs, 6000);
    // Shortened before the result is emitted, so the return to idle can be seen without waiting
    // the full 6 seconds. The 5000 below is only an upper limit for the wait.
    frame->SetResultHoldMs(100);
    emit frame->View()->StatusResult(done);
    EXPECT_EQ(frame->StatusLabel()->text(), done);
    ORVIK_ASSERT_WAIT(frame->StatusLabel()->text() == idle, 5000);

    // With a hold of one minute, the idle text right after the page change can only come from that
    // change, not from the hold running out.
    frame->SetResultHoldMs(60000);
    emit frame->View()->StatusResult(done);
    frame->View()->ShowPage(1);
    EXPECT_EQ(frame->StatusLabel()->text(), idle);

    emit frame->View()->StatusResult(done);
    emit frame->View()->StatusText(QStringLiteral("当前操作：-----导出报表文件……"));
    // The hold drops to 1 ms and the wait lasts 50 ms, which leaves time for a late return to idle
    // to show itself.
    frame->SetResultHoldMs(1);
    QTest::qWait(50);
    EXPECT_EQ(frame->StatusLabel()->text(), QStringLiteral("当前操作：-----导出报表文件……"))
        << "a result's end does not clear the next operation's text";
}

TEST_F(MainFrameTest, BusyUploadButtonTurnsThroughTheBusyCommands) {
    // No events are processed in this test, so no timer can advance the button and only the Tick
    // calls made here count.
    frame->SetBusy(true);
    EXPECT_EQ(frame->UploadButton()->text(), QStringLiteral("在传"));
    EXPECT_EQ(frame->UploadButton()->property("command").toInt(), cmd::Busy0);
    frame->Tick();
    EXPECT_EQ(frame->UploadButton()->property("command").toInt(), cmd::Busy1);
    // Five more ticks make six in all: Busy1 after the first, then on through the rest and back to
    // Busy0.
    for (int i = 0; i < 5; ++i)
        frame->Tick();
    EXPECT_EQ(frame->UploadButton()->property("command").toInt(), cmd::Busy0); // wrapped after six frames
    frame->SetBusy(false);
    EXPECT_EQ(frame->UploadButton()->text(), QStringLiteral("上传"));
    EXPECT_EQ(frame->UploadButton()->property("command").toInt(), cmd::Upload);
}

TEST_F(MainFrameTest, ClosingAsksOnlyWhileShipmentsAreNotUploaded) {
    frame->show();
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(prompt.Entries().empty());

    // An all-zero record is enough to count as not uploaded. Appending it twice gives the 2 in the
    // question's text.
    ShipmentRecord s{};
    context.Shipments().Append(&s);
    context.Shipments().Append(&s);
    // The first close hid the window. It has to be visible again for isVisible() to prove that the
    // refused close left it open.
    frame->show();
    // The answer is queued beforehand because the question is asked inside close(), which returns
    // only after it is answered.
    prompt.Script(PromptAnswer::No);
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    // Stops the test if the count is wrong, since the next lines read the first entry.
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].caption, u"退出确认提示");
    EXPECT_EQ(prompt.Entries()[0].text, u"有 2 条未上传的预录单信息\r\n━━━━━━━━━━━━━━━\r\n依然要关闭程序吗？请确认。");
    prompt.Script(PromptAnswer::Yes);
    EXPECT_TRUE(frame->close());
}

// A picture of the window for people to look at; the test checks it was made
// and that the system can draw the Chinese texts in it.
TEST_F(MainFrameTest, ScreenshotOfTheMainWindow) {
    frame->show();
    QImage shot = frame->grab().toImage();
    // Saving an image does not create missing folders, so the folder is made first.
    std::filesystem::create_directories(ORVIK_TEST_ARTIFACTS);
    ASSERT_TRUE(shot.save(QStringLiteral(ORVIK_TEST_ARTIFACTS "/main-window.png")));
    EXPECT_GE(shot.width(), 1000);
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    // Chinese text in the window's font draws real glyphs, not the boxes of
    // characters no font has (two private-use characters stand for those).
    auto draw = [&](const QString& text) {
        // Each picture has the same size, format and background, so two of them differ only if the
        // drawn text differs.
        QImage image(80, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(frame->StatusLabel()->font());
        painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
        return image;
    };
    QImage chinese = draw(QStringLiteral("预录"));
    EXPECT_NE(chinese, draw(QString(QChar(0xE000)) + QChar(0xE001)));
    // Rules out the other way to fail: text that draws nothing would equal the blank picture.
    EXPECT_NE(chinese, draw(QString()));
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

// Logging in from the main window against the stand-in server sets the title.
TEST(MainFrameLoginTest, LoginFromTheWindowAgainstTheServer) {
    test::DevServer server;
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA");
    ClientContext context(dir.path());
    ASSERT_FALSE(context.OpenRecordFiles().has_value());
    // The server picks up its port when it starts, so the context takes it from the running server
    // before any login.
    context.server.port = server.Port();
    RecordingPrompt prompt;
    SystemClock clock;
    CMainFrame frame(context, prompt, clock);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("澜川速运-客户端 - 离线状态"));
    // OpenLoginDialog blocks until its dialog closes. This timer is queued first and fires inside
    // the dialog's own event loop, where it can fill in and confirm the form.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Controls are found by their numbers as object names: 1062 takes the account, 1063 the
        // password, and 1 is the button that confirms.
        dialog->findChild<QLineEdit*>(QStringLiteral("1062"))->setText(QStringLiteral("demo"));
        dialog->findChild<QLineEdit*>(QStringLiteral("1063"))->setText(QStringLiteral("demo123"));
        dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    EXPECT_TRUE(OpenLoginDialog(context, prompt, clock, &frame));
    EXPECT_EQ(prompt.LastText(), u"登入验证成功！[0]");
    // Only the account was typed. The client number 1001 in the title comes from the login's
    // result, and no explicit RefreshTitle call is needed on this path.
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("澜川速运-客户端 - 已登入[demo :: 1001]"));
    EXPECT_TRUE(frame.View()->StateOf(cmd::SettlementSummary).enabled);
}

} // namespace
} // namespace orvik
