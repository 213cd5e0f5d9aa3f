// CReportList's spreadsheet export through the real office, read back with python3-xlrd.

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <fstream>

#include "common/ExcelCells.h"
#include "common/OfficeService.h"
#include "common/OfficeTestSupport.h"
#include "common/ui/ReportList.h"
#include "platform/Prompt.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string Cell(int row, int column, const char* kind, const std::string& json) {
    return "cell\t" + std::to_string(row) + "\t" + std::to_string(column) + "\t" + kind + "\t" + json;
}

TEST(ReportListExportTest, SpreadsheetKeepsTextsAndNumbersWhereThePartsPutThem) {
    test::TempDir dir;
    RecordingPrompt prompt;
    CReportList list;
    list.InsertColumn(0, "电话", Qt::AlignLeft, 80);
    list.InsertColumn(1, "金额", Qt::AlignRight, 113);
    list.InsertColumn(2, "备注", Qt::AlignLeft, 160);
    list.AddRow({"0571-1234", "12.5", "=1+1"});
    list.AddRow({"'quoted", "0571-1234", "007"});
    list.AddRow({"TRUE", "-3", "收件人"});
    list.SetExportServices(&test::TestOffice(), &prompt);
    for (const char* chosen : {"报表", "报表.xls"}) {
        prompt.Clear();
        if (std::string(chosen) == "报表.xls")
            prompt.Script(PromptAnswer::Yes);  // the first export made the file
        list.SetExportChooser([&] { return CReportList::ExportTarget{dir / chosen, false}; });
        ASSERT_TRUE(list.ExportList("运单清单", "2024-05-06 10:00")) << test::TestOffice().LastError();
        EXPECT_EQ(prompt.LastText(), u"文件已经保存。");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "报表.xls.xls"));

    auto facts = test::ReadXls(dir / "报表.xls");
    const std::string expected[] = {
        "sheet\t0\tLIST",
        Cell(1, 2, "text", "\"运单清单\""),
        "merged\t1\t2\t1\t9",
        Cell(2, 2, "text", "\"(2024-05-06 10:00)\""),
        "merged\t2\t2\t2\t9",
        Cell(4, 1, "text", "\"电话\""),
        Cell(4, 2, "text", "\"金额\""),
        Cell(4, 3, "text", "\"备注\""),
        Cell(5, 1, "text", "\"0571-1234\""),
        Cell(5, 2, "number", "12.5"),
        Cell(5, 3, "text", "\"=1+1\""),
        Cell(6, 1, "text", "\"'quoted\""),
        Cell(6, 2, "text", "\"0571-1234\""),
        Cell(6, 3, "text", "\"007\""),
        Cell(7, 1, "text", "\"TRUE\""),
        Cell(7, 2, "number", "-3.0"),
        Cell(7, 3, "text", "\"收件人\""),
    };
    for (const auto& fact : expected)
        EXPECT_TRUE(facts.count(fact)) << fact << " among\n" << test::Joined(facts);
    size_t cells = 0;
    for (const auto& fact : facts)
        cells += fact.rfind("cell", 0) == 0;
    EXPECT_EQ(cells, 14u);  // the title, the subtitle, three headers, nine cells
    // The sheet's columns are as wide as the list's (grown for the phone numbers).
    EXPECT_GT(list.columnWidth(0), 80);
    for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(test::ColumnWidth(facts, column + 1) / 256.0, ColumnWidthCharacters(list.columnWidth(column)), 0.1)
            << column;
}

TEST(ReportListExportTest, RefusedReplaceReportsAndKeepsTheFile) {
    test::TempDir dir;
    RecordingPrompt prompt;
    CReportList list;
    list.InsertColumn(0, "a", Qt::AlignLeft, 80);
    list.AddRow({"x"});
    std::ofstream(dir / "old.xls") << "old";
    list.SetExportServices(&test::TestOffice(), &prompt);
    list.SetExportChooser([&] { return CReportList::ExportTarget{dir / "old.xls", false}; });
    prompt.Script(PromptAnswer::No);
    EXPECT_FALSE(list.ExportList("t", "s"));
    EXPECT_EQ(prompt.LastText(), u"用户选择放弃操作。");
    std::ifstream in(dir / "old.xls");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

// The first export of a run finds the office not started yet: the window's
// event loop keeps running (a timer keeps firing) while it starts, and the
// status pane says so until the export ends.
TEST(ReportListExportTest, TheWindowStaysLiveWhileTheOfficeStarts) {
    test::TempDir dir;
    RecordingPrompt prompt;
    OfficeService office(test::TestOffice().Settings());
    ASSERT_FALSE(office.IsReady());
    CReportList list;
    list.InsertColumn(0, "a", Qt::AlignLeft, 80);
    list.AddRow({"x"});
    std::vector<QString> statuses;
    list.SetExportServices(&office, &prompt, [&](const QString& text) { statuses.push_back(text); });
    list.SetExportChooser([&] { return CReportList::ExportTarget{dir / "first.xls", false}; });

    int ticks = 0;
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longestGap{};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto now = std::chrono::steady_clock::now();
        if (ticks > 0)
            longestGap = std::max(longestGap, now - last);
        last = now;
        ++ticks;
    });
    timer.start(20);
    ASSERT_TRUE(list.ExportList("t", "s")) << office.LastError();
    timer.stop();
    EXPECT_TRUE(office.IsReady());
    EXPECT_GE(ticks, 10); // the start takes seconds; the loop went on meanwhile
    // Bounded loosely: the machine may be loaded; the wait itself polls every 30 ms.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count(), 1000);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], kOfficeStartingText);
    EXPECT_EQ(statuses.back(), QString()); // the operation ended
    EXPECT_EQ(prompt.LastText(), u"文件已经保存。");
}

} // namespace
} // namespace orvik
