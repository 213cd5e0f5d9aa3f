// CReportList on the offscreen platform: sorting, finding, check boxes, menu, text export.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <fstream>
#include <iterator>

#include "common/ui/ReportList.h"
#include "platform/Prompt.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Reads the cells from the top row down as the list now shows them, so comparing the result with a
// literal list checks the row order after a sort.
QStringList Column(const CReportList& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.RowCount(); ++row)
        texts << list.ItemText(row, column);
    return texts;
}

// Binary mode keeps the byte order mark and the \r\n pairs as they are on disk. A file that cannot
// be opened gives an empty string, which then fails the comparison with the expected text.
std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the expected file content: the mark FF FE, then each 16-bit unit with its low byte first,
// so a tab (0x0009) becomes 09 00.
std::string Utf16Le(std::u16string_view text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Columns 1 and 2 hold the same values but differ in alignment, so one set of rows shows both the
// text sort and the numeric one. Column 0 stays empty unless a test turns numbering on. GoogleTest
// builds a new fixture for each test, so a test may change the list freely.
class ReportListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.resize(600, 300);
        list.InsertColumn(0, "序号", Qt::AlignLeft, 40);
        list.InsertColumn(1, "文本", Qt::AlignLeft, 80);
        list.InsertColumn(2, "数值", Qt::AlignRight, 70);
        // Naming std::pair for the first element is enough to fix the element type; the bare
        // braces after it convert to that type.
        for (auto [text, number] : {std::pair{"10", "10"}, {"9.5", "9.5"}, {"100", "100"}})
            list.AddRow({"", text, number});
        list.show();
        // The click helpers compute positions from the laid-out header and cells, so the window
        // has to be exposed first. A failure here is fatal and keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Aims at the middle of the section, away from the edges where a drag would resize it. The x
    // position is relative to the header's viewport, which is also the widget that receives the
    // click.
    void ClickHeader(int column) {
        QHeaderView* header = list.horizontalHeader();
        QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    QPoint CellCentre(int row, int column) {
        return list.visualRect(list.model()->index(row, column)).center();
    }
    CReportList list;
    RecordingPrompt prompt;
};

TEST_F(ReportListTest, HeaderClicksSortNumericallyOrAsTextAndFlipDirection) {
    list.SetNumbered(true);
    struct Step {
        int column;
        QStringList order;  // of the text column after the click
        bool ascending;
    };
    // The steps build on one another: the last one expects the order and the direction that the
    // fourth left behind. As text "100" comes before "9.5" because '1' sorts before '9'; as
    // numbers 9.5 comes first.
    const Step steps[] = {
        {2, {"9.5", "10", "100"}, true},   // right-aligned: numeric
        {2, {"100", "10", "9.5"}, false},  // same column again: descending
        {1, {"10", "100", "9.5"}, true},   // another column: ascending, as text
        {1, {"9.5", "100", "10"}, false},
        {0, {"9.5", "100", "10"}, false},  // the running numbers are not a sort column
    };
    for (const auto& step : steps) {
        ClickHeader(step.column);
        EXPECT_EQ(Column(list, 1), step.order) << step.column;
        EXPECT_EQ(list.SortAscending(), step.ascending);
        // The running numbers belong to the positions, not to the rows, so they read 1, 2, 3 after
        // any of these sorts.
        EXPECT_EQ(Column(list, 0), (QStringList{"1", "2", "3"}));
    }
    // Unlike a header click, the call states its direction: column 1 was last sorted descending,
    // and this makes it ascending rather than flipping it.
    list.SortByColumn(1, true);
    EXPECT_EQ(Column(list, 1), (QStringList{"10", "100", "9.5"}));
}

TEST_F(ReportListTest, TextSortIgnoresCaseAndNumericSortReadsLeadingNumbers) {
    list.DeleteAllRows();
    // With case ignored, "beta" is a prefix of "BETA0" and comes first; a plain byte comparison
    // would put "BETA0" before "alpha2". In the number column "2.5kg" counts as 2.5, and the empty
    // text lands between -1 and 2.5, where 0 would.
    for (auto [text, number] : {std::pair{"beta", "2.5kg"}, {"Alpha", "-1"}, {"alpha2", ""}, {"BETA0", "12"}})
        list.AddRow({"", text, number});
    list.SortByColumn(1, true);
    EXPECT_EQ(Column(list, 1), (QStringList{"Alpha", "alpha2", "beta", "BETA0"}));
    list.SortByColumn(2, true);
    EXPECT_EQ(Column(list, 2), (QStringList{"-1", "", "2.5kg", "12"}));
}

TEST_F(ReportListTest, SelectionAndValuesFollowTheRowsWhenSorting) {
    for (int row = 0; row < 3; ++row)
        list.SetRowValue(row, 100 + row);  // 10 -> 100, 9.5 -> 101, 100 -> 102
    // Row 1 is "9.5" with value 101. The numeric sort moves it to row 0, and both its value and
    // the selection must go with it, while "100" with value 102 ends in row 2.
    list.selectRow(1);
    list.SortByColumn(2, true);
    EXPECT_EQ(list.GetRowValue(0), 101);
    EXPECT_EQ(list.FindRowByValue(102), 2);
    EXPECT_EQ(list.SelectedRows(), QList<int>{0});
    // There is no row 7; the answer is -1 rather than a failure.
    EXPECT_EQ(list.GetRowValue(7), -1);
}

TEST_F(ReportListTest, LongSortsAreAnnouncedBeforeAndAfter) {
    // Sorting the fixture's three rows emits nothing. With 5001 rows the signal comes twice, its
    // flag first false and then true, both times with the row count.
    QSignalSpy busy(&list, &CReportList::SortBusy);
    list.SortByColumn(1, true);
    EXPECT_EQ(busy.count(), 0);
    list.DeleteAllRows();
    for (int i = 0; i < 5001; ++i)
        list.AddRow({"", QString::number(i % 97), QString::number(i)});
    list.SortByColumn(2, false);
    ASSERT_EQ(busy.count(), 2);
    EXPECT_EQ(busy[0], (QList<QVariant>{false, 5001}));
    EXPECT_EQ(busy[1], (QList<QVariant>{true, 5001}));
    EXPECT_EQ(list.ItemText(0, 2), "0");
}

TEST_F(ReportListTest, FindRowModes) {
    list.DeleteAllRows();
    for (const char* text : {"XAB", "ABC", "zzz", "AB"})
        list.AddRow({"", text, ""});
    struct Case {
        int column;
        const char* text;
        int mode, first, found;
    };
    // The start row is itself searched, since a search from row 0 can find row 0. Case matters
    // here, unlike in the text sort: "ab" finds nothing.
    const Case cases[] = {
        {1, "AB", 1, 0, 1},  // begins with: ABC, not XAB
        {1, "AB", 2, 0, 0},  // ends with: XAB
        {1, "AB", 0, 0, 0},  // contains
        {1, "AB", 1, 2, 3},  // from row 2 on
        {1, "ab", 0, 0, -1},
        {1, "q", 0, 0, -1},
        {3, "AB", 0, 0, -1},  // no such column
    };
    for (const auto& c : cases) {
        // Two cases in a row find row 0, so without clearing, a selection left from the earlier
        // one could pass for the later one's.
        list.clearSelection();
        EXPECT_EQ(list.FindRow(c.column, c.text, c.mode, c.first), c.found) << c.text << " mode " << c.mode;
        if (c.found >= 0) {
            EXPECT_EQ(list.SelectedRows(), QList<int>{c.found});
            EXPECT_EQ(list.currentIndex().row(), c.found);
        }
    }
}

TEST_F(ReportListTest, CheckBoxToggleAndRowClicks) {
    list.SetCheckBoxes(true);
    QSignalSpy clicked(&list, &CReportList::RowClicked);
    // The check indicator sits at the left of the first cell.
    QRect cell = list.visualRect(list.model()->index(1, 0));
    // Ten pixels in from the cell's left edge is meant to hit the indicator. Such a click both
    // toggles the box and reports the row.
    QPoint box(cell.left() + 10, cell.center().y());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(list.IsChecked(1));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(list.IsChecked(1));
    // A click on another cell of the row is reported as well but leaves its box alone.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CellCentre(2, 1));
    EXPECT_FALSE(list.IsChecked(2));
    EXPECT_EQ(clicked.last()[0].toInt(), 2);
}

// A column is never narrower than given, grows to show its title and the
// widest value its title names in the list's font, and follows a change of
// the font and a check box in its first cell.
TEST(ReportListWidthTest, ColumnsKeepTheirWidthAndGrowToTheirTitleAndWidestValue) {
    CReportList list;
    list.InsertColumn(0, QStringLiteral("序号"), Qt::AlignLeft, 10);
    list.InsertColumn(1, QStringLiteral("备注"), Qt::AlignLeft, 300);
    list.InsertColumn(2, QStringLiteral("运单号"), Qt::AlignLeft, 20);
    list.InsertColumn(3, QStringLiteral("金额"), Qt::AlignRight, 20);
    list.InsertColumn(4, QStringLiteral("收件人姓名"), Qt::AlignLeft, 20);
    const QString name = QStringLiteral("Anna Kowalczyk-Mayfield");
    list.AddRow({"123456", "", "261218K1000123", "-99999999.99", name});
    const QHeaderView& header = *list.horizontalHeader();
    // True when both the cell text and the column's title fit the column, each measured in its own
    // widget's font with the style's margin on both sides.
    auto whole = [&list, &header](int column, const QString& text) {
        // One pixel more than the focus frame margin is the room Qt's common style leaves beside
        // an item's text.
        const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
        const int headerMargin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
        const QString title = list.model()->headerData(column, Qt::Horizontal).toString();
        return list.fontMetrics().horizontalAdvance(text) + 2 * margin <= list.columnWidth(column) &&
               header.fontMetrics().horizontalAdvance(title) + 2 * headerMargin <= list.columnWidth(column);
    };
    // Free text has no widest value: its title is whole, a long name is left to its tooltip.
    auto allWhole = [&] {
        for (int column = 0; column < 4; ++column)
            if (!whole(column, list.ItemText(0, column)))
                return false;
        // The empty text tests the title alone. The name must not fit, which shows that the column
        // did not grow to its content.
        return whole(4, {}) && !whole(4, name);
    };
    EXPECT_TRUE(allWhole());
    EXPECT_EQ(list.columnWidth(1), 300);

    QFont larger = list.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    // Column 2 was given only 20 pixels, so its width comes from its title and widest value and
    // has to be worked out again when the font doubles.
    const int before = list.columnWidth(2);
    list.setFont(larger);
    EXPECT_GT(list.columnWidth(2), before);
    EXPECT_TRUE(allWhole());

    const int numbers = list.columnWidth(0);
    list.SetCheckBoxes(true);
    EXPECT_GT(list.columnWidth(0), numbers);
}

TEST_F(ReportListTest, MultiSelectionWithControlClicks) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    // The Control click adds row 2 to the selection instead of replacing row 0, and leaves row 1
    // between them out.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(2, 1));
    EXPECT_EQ(list.SelectedRows(), (QList<int>{0, 2}));
}

TEST_F(ReportListTest, ContextMenuOffersTheFirstEightTextsForRowsWithAValue) {
    // One text more than the menu shows, so that the limit of eight is really reached.
    for (int i = 0; i < 9; ++i)
        list.AddMenuItem(QString("item %1").arg(i));
    list.SetRowValue(0, 0);
    list.SetRowValue(1, 42);
    QSignalSpy chosen(&list, &CReportList::MenuChosen);
    auto rightClick = [&](int row) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, CellCentre(row, 1), list.viewport()->mapToGlobal(CellCentre(row, 1)));
        // sendEvent returns after the event is handled, and the test then looks for the open
        // popup. The list must therefore show its menu without waiting for it to close, or the
        // test would hang here.
        QApplication::sendEvent(list.viewport(), &event);
    };
    rightClick(0);  // value 0: selected, no menu
    EXPECT_EQ(list.SelectedRows(), QList<int>{0});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    rightClick(1);
    EXPECT_EQ(list.SelectedRows(), QList<int>{1});
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 8);
    menu->actions()[3]->trigger();
    menu->close();
    ASSERT_EQ(chosen.count(), 1);
    // The signal carries the position of the chosen text and the row's value, 42, not the row
    // number 1.
    EXPECT_EQ(chosen[0], (QList<QVariant>{3, 42}));
}

TEST_F(ReportListTest, RowColoursFollowTheHighlightStyle) {
    list.SetRowColours(0, QColor(255, 0, 0), QColor(0, 0, 255));
    auto index = list.model()->index(0, 1);
    EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(index.data(Qt::BackgroundRole).isValid());  // style 0: text colour only
    list.SetHighlight(1);
    EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
    // Row 1 was given no colours, so under this style its background is white.
    EXPECT_EQ(list.model()->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
    EXPECT_FALSE(list.horizontalHeader()->stretchLastSection());
    list.SetHighlight(2);
    EXPECT_TRUE(list.horizontalHeader()->stretchLastSection());
    // The alignment value may combine several flags, so only the right-hand one is compared.
    EXPECT_EQ(list.model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(ReportListTest, TextExportIsUtf16WithTheSeparators) {
    test::TempDir dir;
    // The text export works without an office service, hence the null.
    list.SetExportServices(nullptr, &prompt);
    // The tab, the \r and the \n each turn into one space, giving "a b  c" with two spaces before
    // the c; left as they were, they would split the cell over columns and lines.
    list.SetItemText(0, 1, "a\tb\r\nc");
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The extension test minds case: "list.txt" stays as it is, while "清单.TXT" gets a second
    // ending. The second case writes over the first one's file, which is why two files remain
    // after three exports.
    for (auto c : {Case{"list", "list.txt"}, Case{"list.txt", "list.txt"}, Case{"清单.TXT", "清单.TXT.txt"}}) {
        prompt.Clear();
        list.SetExportChooser([&] { return CReportList::ExportTarget{dir / c.chosen, true}; });
        ASSERT_TRUE(list.ExportList("标题", "2024-05-06 10:00")) << c.chosen;
        EXPECT_FALSE(std::filesystem::exists(dir / (std::string(c.written) + ".txt")));
        // Header and data lines end with a tab after their last cell, and the leading tab of a
        // data line is the empty first column.
        EXPECT_EQ(Bytes(dir / c.written),
                  Utf16Le(u"标题\r\n2024-05-06 10:00\r\n\r\n序号\t文本\t数值\t\r\n"
                          u"\ta b  c\t10\t\r\n\t9.5\t9.5\t\r\n\t100\t100\t\r\n"));
        ASSERT_EQ(prompt.Entries().size(), 1u);
        EXPECT_EQ(prompt.Entries()[0].text, u"文件已经保存。");
    }
    // Nothing but the two files written: no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(ReportListTest, TextExportThatCannotBeWrittenSaysSo) {
    list.SetExportServices(nullptr, &prompt);
    list.SetExportChooser([] { return CReportList::ExportTarget{"/nonexistent-folder/list.txt", true}; });
    // The folder does not exist, so creating the file fails: the export returns false and leaves
    // exactly one message.
    EXPECT_FALSE(list.ExportList("t", "s"));
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text, u"文件创建失败。");
}

TEST_F(ReportListTest, EmptyListOrCancelledChoiceExportsNothing) {
    bool asked = false;
    list.SetExportServices(nullptr, &prompt);
    list.SetExportChooser([&]() -> std::optional<CReportList::ExportTarget> {
        asked = true;
        return std::nullopt;
    });
    // A chooser that returns nothing counts as a cancel, which ends the export without a message.
    EXPECT_FALSE(list.ExportList("t", "s"));
    EXPECT_TRUE(asked);
    asked = false;
    // Without rows the export stops before it asks for a target, so the flag, reset above, must
    // stay false.
    list.DeleteAllRows();
    EXPECT_FALSE(list.ExportList("t", "s"));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(prompt.Entries().empty());
}

} // namespace
} // namespace orvik
