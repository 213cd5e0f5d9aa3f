// The parts of the spreadsheet automation that need no office: addresses, column numbers, widths and
// the reading of values as text.

#include <gtest/gtest.h>

#include "common/ExcelCells.h"

namespace orvik {
namespace {

TEST(ExcelCellsTest, CellAddress) {
    struct Case {
        int row, column;
        const char* address;
    };
    // Columns count in letters without a zero digit: 53 is 2*26+1, so "BA", and 52 is still "AZ".
    // "ZZ" (26*26+26 = 702) is the last column given an address; 703 and a row or column of 0 give
    // an empty string.
    for (auto c : {Case{5, 26, "Z5"}, Case{5, 27, "AA5"}, Case{1, 53, "BA1"}, Case{1, 1, "A1"}, Case{12, 52, "AZ12"},
                   Case{3, 702, "ZZ3"}, Case{1, 703, ""}, Case{0, 1, ""}, Case{1, 0, ""}})
        EXPECT_EQ(CellAddress(c.row, c.column), c.address) << c.row << "," << c.column;
}

TEST(ExcelCellsTest, ColumnNumber) {
    struct Case {
        const char* text;
        int number;
    };
    // Digits are taken as the number itself and letters in either case as a column name. The range
    // is wider than that of CellAddress: "AAA" reads as 703, which CellAddress refuses. Four
    // letters or an empty text give 0.
    for (auto c : {Case{"AB", 28}, Case{"12", 12}, Case{"ABCD", 0}, Case{"A", 1}, Case{"z", 26}, Case{"ZZ", 702},
                   Case{"AAA", 703}, Case{"9", 9}, Case{"", 0}})
        EXPECT_EQ(ColumnNumber(c.text), c.number) << c.text;
}

TEST(ExcelCellsTest, ColumnWidthIsOneCharacterPerEightPixelsRoundedUp) {
    for (auto [pixels, characters] : {std::pair{70, 9}, {80, 10}, {81, 11}, {8, 1}, {1, 1}, {0, 0}})
        EXPECT_EQ(ColumnWidthCharacters(pixels), characters) << pixels;
}

TEST(ExcelCellsTest, ValuesReadAsText) {
    struct Case {
        CellValue value;
        std::u16string text;
    };
    // Whole numbers are written out without an exponent, even 1e20. A fraction is rounded, so 0.1
    // + 0.2 reads "0.3", but 1234567890123456.75 keeps its whole part and gets six decimals.
    const Case cases[] = {
        {CellValue{}, u""},
        {CellValue{std::u16string(u"收件人 abc")}, u"收件人 abc"},
        {CellValue{std::u16string(u"😀")}, u"?"},  // through the system code page
        {CellValue{12.5}, u"12.5"},
        {CellValue{-3.0}, u"-3"},
        {CellValue{12345678901.0}, u"12345678901"},
        {CellValue{1.2345678901e10}, u"12345678901"},
        {CellValue{1.5e15}, u"1500000000000000"},
        {CellValue{1e20}, u"100000000000000000000"},
        {CellValue{1234567890123456.75}, u"1234567890123456.750000"},
        {CellValue{0.1 + 0.2}, u"0.3"},
        {CellValue{true}, u"1"},
        {CellValue{false}, u"0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellValueText(c.value), c.text);
}

TEST(ExcelCellsTest, EntitiesAreReplacedInOrder) {
    EXPECT_EQ(DecodeCellEntities(u"a&nbsp;b&lt;c&gt;&quot;d&quot;&amp;"), u"a b<c>\"d\"&");
    // "&amp;lt;" becomes "&lt;": "&amp;" is replaced last.
    EXPECT_EQ(DecodeCellEntities(u"&amp;lt;&amp;amp;"), u"&lt;&amp;");
}

TEST(ExcelCellsTest, LeadingApostropheMarksText) {
    // Only the first apostrophe is the mark, so a second one stays as text. Text without the mark
    // comes back unchanged, even when it looks like a formula.
    EXPECT_EQ(StoredStringText(u"'0571"), u"0571");
    EXPECT_EQ(StoredStringText(u"''x"), u"'x");
    EXPECT_EQ(StoredStringText(u"=1+1"), u"=1+1");
    EXPECT_EQ(StoredStringText(u""), u"");
}

} // namespace
} // namespace orvik
