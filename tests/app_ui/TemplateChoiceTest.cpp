// Dialog 146 and the template commands of the view: choosing a template by
// clicks, a choice that does not load, and the download running while the
// window goes on handling events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/ClientView.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/ui/TemplateSelectDlg.h"
#include "support/DevServer.h"
#include "support/Wait.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Writes one template as its two files: a definition in GBK with CRLF line ends that binds the
// field 收件人 to the given cell, and a workbook of four plain bytes, which is enough for the tests
// here to load the pair.
void PutPair(const std::filesystem::path& home, const std::string& base, const std::string& cell) {
    std::filesystem::create_directories(home / "DATA_MODEL");
    std::ofstream(home / "DATA_MODEL" / (base + ".txt"), std::ios::binary)
        << CodePage::Utf8ToGbk("<列表定义开始>\r\n收件人=" + cell + "\r\n<列表定义结束>\r\n");
    std::ofstream(home / "DATA_MODEL" / (base + ".xls"), std::ios::binary) << "book";
}

// The rectangle is in viewport coordinates, so a click at this point has to go to
// list->viewport(), not to the list itself.
QPoint CenterOf(QTableWidget* list, int row) { return list->visualItemRect(list->item(row, 0)).center(); }

TEST(TemplateChoiceTest, DialogShowsTheKindAndTakesClicks) {
    // The current name is the third of the names given, which is why row 2 is expected to be
    // selected below.
    CTemplateSelectDialog dialog(TemplateKind::Label, QStringLiteral("默认标签"),
                                 {QStringLiteral("A4十签"), QStringLiteral("小号"), QStringLiteral("默认标签")});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择当前启用的快件标签模版"));
    QTableWidget* list = dialog.List();
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("快件标签模版名称"));
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(dialog.ChoiceLabel()->text(), QStringLiteral("当前选择：默认标签"));
    EXPECT_EQ(dialog.Chosen(), QStringLiteral("默认标签"));

    // One click on a row is enough to change both the choice and the label; nothing is confirmed
    // yet.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CenterOf(list, 1));
    EXPECT_EQ(dialog.Chosen(), QStringLiteral("小号"));
    EXPECT_EQ(dialog.ChoiceLabel()->text(), QStringLiteral("当前选择：小号"));
    // A click on empty space changes nothing; a double click there confirms.
    const QPoint empty(10, list->viewport()->height() - 5);
    // Guards the premise of the next clicks: with rows reaching down to this point, they would hit
    // an item and test something else.
    ASSERT_EQ(list->itemAt(empty), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(dialog.Chosen(), QStringLiteral("小号"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Chosen(), QStringLiteral("小号"));

    // An empty current name matches no row, so the label asks for a choice. The dialog is not
    // shown here: title and label are ready after construction.
    CTemplateSelectDialog none(TemplateKind::Invoice, QString(), {QStringLiteral("甲")});
    EXPECT_EQ(none.ChoiceLabel()->text(), QStringLiteral("↑请选择"));
    EXPECT_EQ(none.windowTitle(), QStringLiteral("选择当前启用的形式发票模版"));
}

class TemplateCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.screenWidth = 1280;
        context.screenHeight = 800;
    }
    // Clicks row `row` of the next dialog 146 and its "确认选择".
    void ChooseRowWhenShown(int row) {
        // The command opens the dialog modally and returns after it closes, so the clicks are
        // queued beforehand and run in the dialog's own event loop. The row is captured by value
        // because this method has returned by then.
        QTimer::singleShot(0, [row] {
            auto* dialog = qobject_cast<CTemplateSelectDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->List()->viewport(), Qt::LeftButton, {}, CenterOf(dialog->List(), row));
            // The confirm button is found by its object name "1". Its click ends the modal loop
            // and lets OnCommand go on.
            dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
    }
    test::TempDir dir;
    // Built from the folder above and used by the view below, so the order of these members
    // matters.
    ClientContext context{dir.path()};
    RecordingPrompt prompt;
    COrvikClientView view{context, prompt};
};

TEST_F(TemplateCommandsTest, ChoosingALabelTemplateRebindsTheLayout) {
    // The two pairs differ in the bound cell, C2 against D7, so the column read later tells which
    // definition is in force.
    PutPair(dir.path(), "LBL_默认标签", "C2");
    PutPair(dir.path(), "LBL_a4", "D7");
    std::filesystem::create_directories(dir / "DATA_MODEL" / "LBL_broken.xls"); // listed, does not load
    std::ofstream(dir / "DATA_MODEL" / "LBL_broken.txt") << "x";
    context.templates.LoadDefaultTemplates();
    ASSERT_NE(context.templates.Current(TemplateKind::Label), nullptr);

    ChooseRowWhenShown(0); // "A4", listed in upper case
    view.OnCommand(cmd::LabelTemplate);
    // Holding the pointer keeps this template alive, so the comparison at the end of the test is
    // one of identity, not of a reused address.
    std::shared_ptr<const CPrintTemplate> chosen = context.templates.Current(TemplateKind::Label);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Name(), u"A4");
    int column = 0;
    int row = 0;
    ASSERT_TRUE(context.templates.LabelLayout()->FieldCell(8, column, row, 0));
    // Columns count from 1 here: the D of D7 is 4, while the default's C2 would give 3.
    EXPECT_EQ(column, 4);
    EXPECT_TRUE(prompt.Entries().empty());

    ChooseRowWhenShown(1); // "BROKEN"
    view.OnCommand(cmd::LabelTemplate);
    EXPECT_EQ(prompt.LastText(), u"模版加载失败，选择未完成。");
    // A failed choice leaves the same object current, not a freshly loaded copy of it.
    EXPECT_EQ(context.templates.Current(TemplateKind::Label), chosen);
}

TEST_F(TemplateCommandsTest, DownloadRunsWhileTheWindowHandlesEvents) {
    // The first exchange (the list) is held by the server for 1.5 s: a window
    // that waited for it would stand still that long.
    test::DevServer server({"--delay", "1.5", "--switch-on", "model", "--switch-count", "1"});
    context.server.port = server.Port();
    std::filesystem::create_directories(dir / "DATA_MODEL");
    QStringList statusTexts;
    QObject::connect(&view, &COrvikClientView::StatusText, [&](const QString& text) { statusTexts << text; });
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Keeps the longest gap between two ticks. Ticks at 10, 20 and 1520 ms would give 1500,
        // over the limit of 1000 checked below; a window that handles its events stays near the 10
        // ms interval.
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    // Started before the timer, since the elapsed time of a clock that has not been started is
    // undefined.
    clock.start();
    tick.start(10);
    view.OnCommand(cmd::DownloadTemplates);
    ASSERT_TRUE(view.TemplateDownloadRunning());
    view.OnCommand(cmd::DownloadTemplates); // ignored while running
    ORVIK_ASSERT_WAIT(!view.TemplateDownloadRunning(), 60000);
    EXPECT_EQ(prompt.LastText(), u"共下载更新 7 个打印模版。");
    // One message in all: the second command started no download of its own.
    EXPECT_EQ(prompt.Entries().size(), 1u);
    // Without a real delay at the server, the limit on the longest gap would prove nothing.
    EXPECT_GE(clock.elapsed(), 1500) << "the list was not held";
    EXPECT_LT(longest, 1000) << "the window stood still while the server held the list";
    EXPECT_TRUE(statusTexts.contains(QStringLiteral("正在下载打印模版 3/7")));
    // The last status text is empty, which clears the progress from the status line.
    EXPECT_EQ(statusTexts.back(), QString());
    EXPECT_TRUE(std::filesystem::exists(dir / "DATA_MODEL" / "TAB_默认面单.xls"));
    EXPECT_TRUE(context.server.redirectHost.empty());

    // The downloaded defaults load at the next start.
    context.templates.LoadDefaultTemplates();
    for (TemplateKind kind : {TemplateKind::Invoice, TemplateKind::Waybill, TemplateKind::Label})
        EXPECT_NE(context.templates.Current(kind), nullptr);
}

} // namespace
} // namespace orvik
