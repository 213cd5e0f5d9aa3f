// The definition text of a template: list and header sections, options,
// sections and flags; the label sheet layout; invoice lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintTemplate.h"
#include "printing/PrintVocabulary.h"

namespace orvik {
namespace {

// Definition text and the keys looked up in it are GBK bytes, while the literals here are UTF-8.
std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// The default workbook is one byte long so that it is not empty; the layout test passes {} to get
// a template that BindTemplate refuses.
std::shared_ptr<CPrintTemplate> Make(std::string_view utf8Text, TemplateKind kind = TemplateKind::Label,
                                     std::vector<std::uint8_t> workbook = {1}) {
    auto t = std::make_shared<CPrintTemplate>(kind, u"测试");
    t->SetContents(Gbk(utf8Text), std::move(workbook));
    return t;
}

// A list definition in a form that compares as a whole through the defaulted ==. Rows and columns
// count from 1: C5 is row 5, column 3.
struct Placed {
    std::string name; // UTF-8
    int row;
    int column;
    bool quoted;
    bool operator==(const Placed&) const = default;
};

std::vector<Placed> ListOf(const CPrintTemplate& t) {
    std::vector<Placed> out;
    for (const ListDefinition& d : t.ListDefinitions())
        out.push_back({CodePage::GbkToUtf8(d.name), d.cell.row, d.cell.column, d.quoted});
    return out;
}

// Placements are expected in the order of their lines, repeated names included. A line with a bad
// cell or an overlong name costs just itself, while a quoted name that lacks its closing quote, or
// the = right after it, stops the reading: what came before stays placed, what follows does not.
TEST(PrintTemplateTest, ListSectionPlacesNamesAsWritten) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Placed> expected;
    };
    const std::string longName(256, 'N');
    // Column letters count in base 26 from A = 1: AB is 26 + 2 = 28, IV is 9 * 26 + 22 = 256, and
    // IW is 257, one past the sheet. A lower-case letter keeps its own code, so a gives 97 - 64 =
    // 33.
    const Case cases[] = {
        {"first of a name wins; FindField returns it",
         "<列表定义开始>\r\n收件电话=C5\r\n收件电话=D9\r\n<列表定义结束>\r\n",
         {{"收件电话", 5, 3, false}, {"收件电话", 9, 4, false}}},
        {"quoted name holding =",
         "<列表定义开始>\r\n\"发=件\"=B2\r\n<列表定义结束>",
         {{"发=件", 2, 2, true}}},
        {"a later = on a quoted line places nothing more (it looped)",
         "<列表定义开始>\r\n\"收件\"=A1=B2\r\n件数=C3\r\n<列表定义结束>",
         {{"收件", 1, 1, true}, {"件数", 3, 3, false}}},
        {"quote without partner ends the section",
         "<列表定义开始>\r\n目的地=A1\r\n\"发件=B2\r\n收件人=C3\r\n<列表定义结束>",
         {{"目的地", 1, 1, false}}},
        {"quote not followed by = ends the section",
         "<列表定义开始>\r\n\"发件\" =B2\r\n收件人=C3\r\n<列表定义结束>",
         {}},
        {"two letters, lower case counted unfolded, row 0 and blanks invalid",
         "<列表定义开始>\nA=AB3\nB=a1\nC=A0\nD= B2\nE=B 2\n<列表定义结束>",
         {{"A", 3, 28, false}, {"B", 1, 33, false}}},
        {"trailing blanks and tabs dropped, comment lines skipped",
         "<列表定义开始>\r\n件数 \t=B7\r\n#件数=B9\r\n<列表定义结束>",
         {{"件数", 7, 2, false}}},
        {"beyond the sheet: not placed",
         "<列表定义开始>\r\n入重=A65537\r\n出发地=IW1\r\n目的地=IV65536\r\n<列表定义结束>",
         {{"目的地", 65536, 256, false}}},
        {"name of 256 bytes skipped",
         "<列表定义开始>\r\n" + longName + "=A1\r\n标签=B1\r\n<列表定义结束>",
         {{"标签", 1, 2, false}}},
        {"a name on the start tag's line starts after the tag",
         "<列表定义开始>发件人=B2\r\n<列表定义结束>",
         {{"发件人", 2, 2, false}}},
        {"end tag before start tag: empty",
         "<列表定义结束>\r\n<列表定义开始>\r\n发件人=B2\r\n",
         {}},
        {"no end tag: empty", "<列表定义开始>\r\n发件人=B2\r\n", {}},
        {"outside the section nothing is placed", "发件人=B2\r\n<列表定义开始>\r\n<列表定义结束>\r\n收件人=B3", {}},
        {"no line break before the end tag", "<列表定义开始>\r\n发件人=B2<列表定义结束>", {{"发件人", 2, 2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = Make(c.text);
        EXPECT_EQ(ListOf(*t), c.expected);
        EXPECT_EQ(t->HasDefinitions(), !c.expected.empty());
    }
    // The first case places 收件电话 at C5 and again at D9, and the look-up gives C5. FindField hands
    // back the column before the row, and 收件, the beginning of a placed name, finds nothing.
    auto t = Make(cases[0].text);
    int column = 0;
    int row = 0;
    ASSERT_TRUE(t->FindField(Gbk("收件电话"), column, row));
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 5);
    EXPECT_FALSE(t->FindField(Gbk("收件"), column, row));
}

// Five lines give two entries. B2 has nothing after = and is kept with an empty text; x is no
// cell, the 256-byte text is too long and the # line is a comment, so these three leave none.
TEST(PrintTemplateTest, HeaderSectionReadsCellThenText) {
    auto t = Make("<头定义开始>\r\nA1=澜川速运\r\nB2=\r\nx=y\r\nC3=" + std::string(256, 'x') +
                  "\r\n#D4=注释\r\n<头定义结束>");
    ASSERT_EQ(t->HeaderDefinitions().size(), 2u);
    EXPECT_EQ(CodePage::GbkToUtf8(t->HeaderDefinitions()[0].text), "澜川速运");
    EXPECT_EQ(t->HeaderDefinitions()[0].cell.row, 1);
    EXPECT_EQ(t->HeaderDefinitions()[1].text, "");
    EXPECT_EQ(t->HeaderDefinitions()[1].cell.column, 2);
}

// The text sets near misses side by side: keys that begin another key, blanks around =, a value on
// the line below its key. A number that cannot be read comes back as -1, a missing text as empty,
// and too many digits stop at INT_MAX.
TEST(PrintTemplateTest, OptionsAreFoundOnlyAtALineStartAndOnTheirOwnLine) {
    auto t = Make("全部转换大写=9\r\n"
                  "  换行转空格=1\r\n"
                  "内单条码宽2=300\r\n"
                  "内单条码宽=200\r\n"
                  "文件√=C5\r\n"
                  "文件= 文件袋 \r\n"
                  "包裹\r\n=7\r\n"
                  "纵向标签个数=99999999999999999999\r\n"
                  "横向标签个数=-3\r\n"
                  "月结 =记账\r\n"
                  "现付  =现金\r\n"
                  "物品名称首行=b12\r\n"
                  "物品数量首行=C7 \r\n"
                  "物品价格首行=D7x\r\n"
                  "物品编码首行=E1234567890123456\r\n"
                  "物品甲码首行=F3");
    EXPECT_EQ(t->GetIntOption(Gbk("全部转换大写")), 9);
    EXPECT_EQ(t->GetIntOption(Gbk("换行转空格")), -1) << "blanks before a key";
    EXPECT_EQ(t->GetIntOption(Gbk("内单条码宽")), 200) << "a longer key followed by a digit is another key";
    EXPECT_EQ(t->GetIntOption(Gbk("内单条码宽2")), 300);
    EXPECT_EQ(t->GetTextOption(Gbk("文件")), u"文件袋") << "文件√ is another key; text trimmed";
    EXPECT_EQ(t->GetIntOption(Gbk("包裹")), -1) << "the number comes from the key's own line";
    EXPECT_EQ(t->GetIntOption(Gbk("纵向标签个数")), INT_MAX);
    EXPECT_EQ(t->GetIntOption(Gbk("横向标签个数")), -3);
    EXPECT_EQ(t->GetTextOption(Gbk("月结")), u"记账");
    EXPECT_EQ(t->GetTextOption(Gbk("现付")), u"") << "= two bytes after the key";
    EXPECT_EQ(t->GetTextOption(Gbk("到付")), u"");
    int row = 0;
    int column = 0;
    // The result is the column, or -1 when the value is no cell; the row comes back through its
    // argument. Lower case is folded here, so b12 is column 2, whereas the list section counts a
    // as 33. A blank after the cell is accepted, a letter is not.
    EXPECT_EQ(t->GetCellOption(Gbk("物品名称首行"), row, column), 2);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(t->GetCellOption(Gbk("物品数量首行"), row, column), 3);
    EXPECT_EQ(t->GetCellOption(Gbk("物品价格首行"), row, column), -1);
    EXPECT_EQ(t->GetCellOption(Gbk("物品编码首行"), row, column), -1) << "no line end within 15 bytes";
    EXPECT_EQ(t->GetCellOption(Gbk("物品甲码首行"), row, column), -1) << "the file ends without a line break";

    // At the very start of the file one more byte may stand before "=".
    EXPECT_EQ(Make("文件  =甲\r\n")->GetTextOption(Gbk("文件")), u"甲");
    // The line break in front leaves the key at a line start but no longer at the start of the
    // file, so the second blank is refused.
    EXPECT_EQ(Make("\r\n文件  =甲\r\n")->GetTextOption(Gbk("文件")), u"");
}

TEST(PrintTemplateTest, SectionsAndFlags) {
    auto t = Make("<收件人定义开始>\r\n  [收件人]\r\n[收件地址]  \r\n<收件人定义结束>\r\n"
                  "<二维码定义结束>x<二维码定义开始>\r\n"
                  "<发件人定义开始>甲\r\n"
                  "!物品明细取自多件票重量信息定义!\r\n");
    // Blanks and line breaks are trimmed at both ends of the section; the break between its two
    // lines stays.
    EXPECT_EQ(t->GetSection(Gbk("收件人定义")), u"[收件人]\r\n[收件地址]");
    EXPECT_EQ(t->GetSection(Gbk("二维码定义")), u"") << "end tag before the start tag";
    EXPECT_EQ(t->GetSection(Gbk("发件人定义")), u"") << "no end tag";
    EXPECT_TRUE(t->HasFlag(Gbk("!物品明细取自多件票重量信息定义!")));
    EXPECT_TRUE(t->HasFlag(Gbk("!物品明细"))) << "any text that occurs";
    EXPECT_FALSE(t->HasFlag(Gbk("\r\n外文物品描述")));
}

// Puts the options ahead of three placed names. C2, A1 and B8 are cells of the first label, from
// which the other slots are shifted.
std::string LayoutText(const std::string& options) {
    return options + "<列表定义开始>\r\n收件人=C2\r\n内部单号=A1\r\n分单序=B8\r\n<列表定义结束>\r\n";
}

TEST(PrintTemplateTest, LabelSheetLayoutMovesCellsByLabelsAndGaps) {
    CLabelSheetLayout layout;
    auto ten = Make(LayoutText("横向标签个数=2\r\n纵向标签个数=5\r\n横向每标签占有栏数=10\r\n纵向每标签占有行数=8\r\n"
                               "标签横向间隔栏数=1\r\n标签纵向间隔行数=1\r\n"));
    ASSERT_TRUE(layout.BindTemplate(ten));
    EXPECT_EQ(layout.LabelsPerSheet(), 10);
    int column = 0;
    int row = 0;
    // Slots count from 0, left to right and then down. One label step is 10 + 1 = 11 columns or 8
    // + 1 = 9 rows. With two labels across, slot 3 is one down and one right, so C2 moves to row 2
    // + 9 = 11 and column 3 + 11 = 14.
    ASSERT_TRUE(layout.FieldCell(8, column, row, 3)); // 收件人 at C2
    EXPECT_EQ(row, 11);
    EXPECT_EQ(column, 14);
    // Slot 9 is the last of the ten: 9 / 2 = 4 labels down and 9 % 2 = 1 to the right of B8.
    ASSERT_TRUE(layout.NamedCell(Gbk("分单序"), column, row, 9));
    EXPECT_EQ(row, 8 + 4 * 9);
    EXPECT_EQ(column, 2 + 11);
    EXPECT_FALSE(layout.FieldCell(8, column, row, 10)) << "slot beyond the sheet";
    EXPECT_FALSE(layout.FieldCell(0, column, row, 0)) << "not placed";
    EXPECT_FALSE(layout.FieldCell(108, column, row, 0));
    EXPECT_FALSE(layout.NamedCell(Gbk("二维码位图"), column, row, 0));

    struct Case {
        const char* options;
        int across;
        int down;
    };
    // 3 by 101 labels falls back to a single label in both directions, while 2 by 100 is taken as
    // written. Sizes and gaps left out of the options read as one column and no gap.
    const Case cases[] = {
        {"横向标签个数=3\r\n纵向标签个数=101\r\n", 1, 1},
        {"横向标签个数=2\r\n纵向标签个数=100\r\n", 2, 100},
        {"横向标签个数=1\r\n纵向标签个数=1\r\n横向每标签占有栏数=1\r\n标签纵向间隔行数=0\r\n", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CLabelSheetLayout l;
        ASSERT_TRUE(l.BindTemplate(Make(LayoutText(c.options))));
        EXPECT_EQ(l.LabelsAcross(), c.across);
        EXPECT_EQ(l.LabelsDown(), c.down);
        EXPECT_EQ(l.ColumnsPerLabel(), 1);
        EXPECT_EQ(l.RowGap(), 0);
    }

    // Huge per-label sizes: no overflow, cells beyond the sheet not placed.
    CLabelSheetLayout huge;
    ASSERT_TRUE(huge.BindTemplate(Make(LayoutText("横向标签个数=2\r\n纵向标签个数=100\r\n"
                                                  "横向每标签占有栏数=2147483647\r\n纵向每标签占有行数=99999999999\r\n"
                                                  "标签纵向间隔行数=2147483647\r\n"))));
    ASSERT_TRUE(huge.FieldCell(8, column, row, 0));
    EXPECT_EQ(row, 2);
    // One label to the right would be column 3 + 2147483647, which no 32-bit int holds. Slot 0
    // above is not shifted, so there the sizes play no part.
    EXPECT_FALSE(huge.FieldCell(8, column, row, 1));
    EXPECT_FALSE(huge.FieldCell(8, column, row, 199));

    // Rebinding the very object changes nothing; a template without a
    // workbook fails and leaves the layout unbound.
    ASSERT_TRUE(layout.BindTemplate(ten));
    EXPECT_EQ(layout.LabelsPerSheet(), 10);
    // A failed bind also drops the template bound before: field 8 had its cell a moment ago and is
    // now refused.
    EXPECT_FALSE(layout.BindTemplate(Make(LayoutText(""), TemplateKind::Label, {})));
    EXPECT_FALSE(layout.IsBound());
    EXPECT_FALSE(layout.FieldCell(8, column, row, 0));
    EXPECT_FALSE(layout.BindTemplate(nullptr));
}

// A field of -1 marks a line that must place nothing; its row and column are not looked at. In the
// other lines text may stand before the name or after the cell, and the column letter may be lower
// case: c12 is row 12, column 3.
TEST(PrintTemplateTest, InvoiceLinesPlaceTheirField) {
    struct Case {
        const char* line;
        int field;
        int row;
        int column;
    };
    const Case cases[] = {
        {"运单号=B3", 0, 3, 2},
        {"收件人姓名=c12", 6, 12, 3},
        {"外文物品描述=A20", 21, 20, 1},
        {"Goods 物品描述 =D9", 21, 9, 4},
        {"物品数量 =E20", 22, 20, 5},
        {"总计金额=F30 共计", 26, 30, 6},
        {"#运单号=B3", -1, 0, 0},
        {"!运单号=B3", -1, 0, 0},
        {"件数=B3", -1, 0, 0},         // 7 bytes
        {"运单号=AB3", -1, 0, 0},      // two letters
        {"运单号=B0", -1, 0, 0},
        {"运单号=B", -1, 0, 0},
        {"运单号=B99999999999999", -1, 0, 0},
        {"运单号 B3 无等号", -1, 0, 0},
        {"发票抬头=A1", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<InvoiceLine> line = ParseInvoiceLine(Gbk(c.line));
        if (c.field < 0) {
            EXPECT_FALSE(line.has_value());
            continue;
        }
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->field, c.field);
        EXPECT_EQ(line->row, c.row);
        EXPECT_EQ(line->column, c.column);
    }
    // The 9 bytes of a valid line and 250 blanks make 259, so length alone turns it down.
    EXPECT_FALSE(ParseInvoiceLine(Gbk("运单号=B3") + std::string(250, ' ')).has_value()) << "254 bytes or more";
}

// The tests of the print values pick fields by their position in this table, so a name inserted in
// the middle would shift those after it. The sampled entries show such a shift.
TEST(PrintTemplateTest, VocabularyTablesHoldTheirNames) {
    EXPECT_EQ(PrintFields()[0].name, "发件人");
    EXPECT_EQ(PrintFields()[53].name, "文件√");
    EXPECT_EQ(PrintFields()[41].printedOn, PrintedOn::Label);
    EXPECT_EQ(PrintFields()[54].printedOn, PrintedOn::Waybill);
    EXPECT_EQ(PrintFields()[107].name, "备用五");
    EXPECT_EQ(QrMarkers()[41], "[备注]");
    EXPECT_EQ(InvoiceFields()[55], "总计称重");
    // Every name once: a repeated name would make the first list definition serve two fields.
    std::vector<std::string_view> names;
    for (const PrintField& f : PrintFields())
        names.push_back(f.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    // Numbered names are known by their stem and a number from 1 on: 12 passes, the bare stem and
    // 0 do not.
    EXPECT_TRUE(IsKnownPlacedName(Gbk("物品名称12")));
    EXPECT_TRUE(IsKnownPlacedName(Gbk("转单条码位图3")));
    EXPECT_FALSE(IsKnownPlacedName(Gbk("物品名称")));
    EXPECT_FALSE(IsKnownPlacedName(Gbk("物品名称0")));
}

} // namespace
} // namespace orvik
