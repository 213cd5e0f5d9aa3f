// The column catalogue and a page's layout of it.

#include <gtest/gtest.h>

#include <set>

#include "platform/CodePage.h"
#include "queries/QueryColumns.h"

namespace orvik {
namespace {

// Catalogue titles are UTF-16 while the expected values below are narrow UTF-8 literals, so titles
// pass through here before they are compared.
std::string U8(std::u16string_view text) { return CodePage::Utf16ToUtf8(text); }

TEST(QueryColumnsTest, CatalogueTitlesAreDistinctAndKeepTheirTypes) {
    // The set drops a title that is already there, so its size reaches kColumnSlots in the check
    // below only if no two types share a title.
    std::set<std::u16string_view> titles;
    for (int type = 0; type < kColumnSlots; ++type) {
        EXPECT_FALSE(ColumnTypeOf(type).title.empty()) << type;
        titles.insert(ColumnTypeOf(type).title);
    }
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(kColumnSlots));
    // Spot checks where the numbering is easy to shift by one.
    const struct {
        int type;
        const char* title;
        CellShow show;
    } cases[] = {{0, "序号", CellShow::RowNumber},  {2, "图", CellShow::Picture},       {16, "核收", CellShow::Collected},
                 {26, "收件城市", CellShow::FieldText}, {37, "留用数", CellShow::Integer}, {43, "备用五", CellShow::Text},
                 {45, "状态", CellShow::State},     {46, "签收人", CellShow::HtmlText},  {50, "追踪末条详细信息", CellShow::HtmlText},
                 {kDayCountColumn, "天数", CellShow::DayCount}};
    for (const auto& c : cases) {
        EXPECT_EQ(U8(ColumnTypeOf(c.type).title), c.title);
        EXPECT_EQ(ColumnTypeOf(c.type).show, c.show) << c.type;
    }
    // Both ends just outside the catalogue are probed, -1 and the first number past the last type.
    // Either must give a type with an empty title instead of failing.
    EXPECT_TRUE(ColumnTypeOf(-1).title.empty());
    EXPECT_TRUE(ColumnTypeOf(kColumnSlots).title.empty());
}

TEST(QueryColumnsTest, RecordPageLayoutPositionsEveryTypeItShows) {
    const CColumnLayout layout(RecordQueryColumns());
    // This is an ASSERT because the lines below index columns up to 34, which a shorter layout
    // would not have.
    ASSERT_EQ(layout.Columns().size(), 35u);
    EXPECT_EQ(layout.Position(0), 0);
    // A type number is not a position: type 3 stands at 2 because the page leaves out type 2, and
    // type 28 stands at 33.
    EXPECT_EQ(layout.Position(3), 2);
    EXPECT_EQ(layout.Position(28), 33);
    EXPECT_EQ(layout.Position(kDayCountColumn), 34);
    EXPECT_EQ(U8(layout.Title(34)), "天数");
    EXPECT_EQ(layout.Columns()[34].align, ColumnAlign::Right);
    EXPECT_EQ(layout.Columns()[4].align, ColumnAlign::Centre);
    EXPECT_EQ(layout.Columns()[32].width, 400);
    // These types exist in the catalogue but have no place on this page, which Position reports as
    // -1.
    for (int hidden : {2, 5, 6, 11, 15, 18, 30, 31, 32, 37, 38, 39, 43, 44})
        EXPECT_EQ(layout.Position(hidden), -1) << hidden;
    // Position must undo Columns() for the whole page. A type placed twice would fail here, since
    // Position can return just one of its two indexes.
    for (std::size_t i = 0; i < layout.Columns().size(); ++i)
        EXPECT_EQ(layout.Position(layout.Columns()[i].type), static_cast<int>(i));
    EXPECT_EQ(layout.Position(-3), -1);
    EXPECT_TRUE(layout.Title(99).empty());
}

TEST(QueryColumnsTest, APageMayRenameAType) {
    // Type 0 brings no title of its own and falls back to the catalogue's, while type 44 brings
    // one that wins. Title takes a position and Position takes a type, so the renamed column is
    // Title(1) but Position(44).
    const ColumnPlace columns[] = {{0, 50, ColumnAlign::Left}, {44, 110, ColumnAlign::Left, u"上传日期时间"}};
    const CColumnLayout layout(columns);
    EXPECT_EQ(U8(layout.Title(1)), "上传日期时间");
    EXPECT_EQ(U8(layout.Title(0)), "序号");
    EXPECT_EQ(layout.Position(44), 1);
}

} // namespace
} // namespace orvik
