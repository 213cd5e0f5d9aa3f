// CExcelAutomation against the real LibreOffice; results are read back through the office and with an
// independent reader (python3-xlrd), printouts with pdftotext and pdftoppm.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "common/ExcelAutomation.h"
#include "common/OfficeService.h"
#include "common/OfficeTestSupport.h"
#include "common/ui/OfficeWait.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/PrintJob.h"
#include "support/PrintRunRecord.h"
#include "support/TempDir.h"
#include "support/TickWatch.h"

namespace orvik {
namespace {

using test::ReadXls;
using test::TempDir;
using test::TestOffice;

// Reads the file as raw bytes, with no conversion of line ends. A file that cannot be opened gives
// an empty string rather than an error, so a comparison with known contents also fails when the
// file is gone.
std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds one tab-separated fact in the form ReadXls reports it: Cell(3, 2, "number", "12.5") is
// "cell", 3, 2, "number", 12.5. Tests look facts up by exact match, so a number has to be spelt as
// the reader prints it, for example 12345678901.0 with its decimal part.
std::string Cell(int row, int column, const char* kind, const std::string& json) {
    return "cell\t" + std::to_string(row) + "\t" + std::to_string(column) + "\t" + kind + "\t" + json;
}

// Texts a spreadsheet is tempted to read as something else; each must stay exactly as written.
const std::u16string kTexts[] = {u".5",  u"(123)",     u"$5",     u"TRUE", u"00123", u"0571-1234", u"=1+1",
                                 u"'abc", u"abc",      u"1/2",    u"-5",   u"+5",    u"*x",        u"1E5",
                                 u"中文字段", u"12:30", u"2024-01-02", u" 7 "};

// Puts a text in quotes as the reader's JSON has it, with non-ASCII characters left as UTF-8. Only
// the quote and the backslash are escaped; a line feed passes through raw, and a caller with such
// a text has to replace it.
std::string Json(const std::u16string& text) {
    std::string out = "\"";
    // Going byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
    // above, so none of them can be taken for a quote or a backslash.
    for (char c : CodePage::Utf16ToUtf8(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Googletest builds a new fixture for each test, so folder and prompt start empty each time. The
// office behind TestOffice() is shared by the whole binary, and a test has to leave it usable for
// the next one.
class OfficeTest : public ::testing::Test {
protected:
    TempDir dir;
    // Takes the place of the operator: it records each question and answers with what Script() was
    // given. Empty Entries() therefore prove that nothing was asked.
    RecordingPrompt prompt;
};

TEST_F(OfficeTest, FilledWorkbookReadsBackThroughTheOfficeAndAnIndependentReader) {
    auto file = dir / "填写.xls";
    auto picture = dir / "pic.bmp";
    test::WriteBmp(picture, 40, 20, 255, 0, 0);
    {
        CExcelAutomation xl(TestOffice(), prompt);
        // The arguments are the sheet's name, the workbook to create and the template to copy. An
        // empty template path gives a blank workbook.
        ASSERT_TRUE(xl.OpenFromTemplate(u"LIST", file, {}, false)) << TestOffice().LastError();
        // The row follows the index in kTexts, so the 18 texts fill rows 1 to 18 of column 1. Both
        // read-backs below count in the same way and depend on this order.
        int row = 1;
        for (const auto& text : kTexts)
            EXPECT_TRUE(xl.SetCellText(row++, 1, text));
        // A caller's own leading apostrophe marks a text and is not kept; the rest stays as it is.
        EXPECT_TRUE(xl.SetCellString(1, 2, u"'0571"));
        // A string starting with "=" has to be stored as text; as a formula it would read back as
        // the value of A1.
        EXPECT_TRUE(xl.SetCellString(2, 2, u"=A1"));
        EXPECT_TRUE(xl.SetCell(3, 2, CellValue{12.5}));
        EXPECT_TRUE(xl.SetCell(4, 2, CellValue{true}));
        // The type held by the CellValue decides, not the look of the content: this TRUE stays a
        // text, while the bool one row above becomes a boolean cell.
        EXPECT_TRUE(xl.SetCell(5, 2, CellValue{std::u16string(u"TRUE")}));
        // The value is larger than 32 bits can hold (4294967295 at most), so it shows both a cut
        // to an integer type and a change to exponent form.
        EXPECT_TRUE(xl.SetCell(6, 2, CellValue{12345678901.0}));
        EXPECT_TRUE(xl.SetCellText(1, 3, u"Title"));
        EXPECT_TRUE(xl.MergeCells(1, 3, 1, 9));
        EXPECT_TRUE(xl.SetColumnWidth(1, 80));
        EXPECT_TRUE(xl.SetColumnWidth(2, 113));
        EXPECT_TRUE(xl.AddPictureAt(picture, 8, 3, -1, -1));
        EXPECT_TRUE(xl.SaveAndClose()) << CodePage::Utf16ToUtf8(xl.GetErrorText());
    }
    // No temporary file of the save is left beside the workbook.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    auto facts = ReadXls(file);
    EXPECT_TRUE(facts.count("sheet\t0\tLIST")) << *facts.begin();
    int row = 1;
    for (const auto& text : kTexts) {
        EXPECT_TRUE(facts.count(Cell(row, 1, "text", Json(text)))) << CodePage::Utf16ToUtf8(text);
        ++row;
    }
    for (const auto& fact : {Cell(1, 2, "text", "\"0571\""), Cell(2, 2, "text", "\"=A1\""), Cell(3, 2, "number", "12.5"),
                             Cell(4, 2, "bool", "true"), Cell(5, 2, "text", "\"TRUE\""),
                             Cell(6, 2, "number", "12345678901.0"), std::string("merged\t1\t3\t1\t9")})
        EXPECT_TRUE(facts.count(fact)) << fact << " among\n" << test::Joined(facts);
    // Widths in 1/256 characters: 80 pixels are 10 characters, 113 pixels 15. (A width of 9 characters is
    // not a good probe: the office writes it as the sheet's default width, without a width of its own.)
    EXPECT_NEAR(test::ColumnWidth(facts, 1) / 256.0, 10.0, 0.1) << test::Joined(facts);
    EXPECT_NEAR(test::ColumnWidth(facts, 2) / 256.0, 15.0, 0.1);

    // The second read-back goes through a new object and the file on disk, so nothing remembered
    // from the writing can hide a loss in the save.
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenExisting(file)) << CodePage::Utf16ToUtf8(xl.GetErrorText());
    row = 1;
    for (const auto& text : kTexts)
        EXPECT_EQ(xl.GetCellText(row++, 1), text);
    EXPECT_EQ(xl.GetCellText(1, 2), u"0571");
    EXPECT_EQ(xl.GetCellText(3, 2), u"12.5");
    // As text a boolean is "1" or "0"; only GetCell keeps its type.
    EXPECT_EQ(xl.GetCellText(4, 2), u"1");
    EXPECT_EQ(xl.GetCell(4, 2), CellValue{true});
    // The same cell that the independent reader prints as 12345678901.0 is given here without a
    // decimal part, because the value is whole.
    EXPECT_EQ(xl.GetCellText(6, 2), u"12345678901");
    // Lies outside everything written above (rows to 18, columns to 9): an untouched cell reads as
    // an empty text, not as an error.
    EXPECT_EQ(xl.GetCellText(20, 20), u"");
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST_F(OfficeTest, ReadingConvertsNumbersBooleansAndEntities) {
    auto file = dir / "read.xls";
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromTemplate({}, file, {}, false));
    // A whole number of 16 digits has to come back written out in full, not as 1.5E+15.
    xl.SetCell(1, 1, CellValue{1.5e15});
    xl.SetCell(2, 1, CellValue{false});
    // The entities are stored as plain characters. GetCellText returns them untouched, and only
    // GetCellTextDecoded turns them into the characters they stand for.
    xl.SetCellText(3, 1, u"a&nbsp;&lt;b&gt;&quot;&amp;lt;");
    // The emoji is a surrogate pair, two UTF-16 units, yet it has to become one question mark and
    // not two.
    xl.SetCellText(4, 1, u"😀x");
    EXPECT_EQ(xl.GetCellText(1, 1), u"1500000000000000");
    EXPECT_EQ(xl.GetCellText(2, 1), u"0");
    EXPECT_EQ(xl.GetCellText(3, 1), u"a&nbsp;&lt;b&gt;&quot;&amp;lt;");
    // Decoding makes a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to "<". The
    // "&nbsp;" comes out as an ordinary space.
    EXPECT_EQ(xl.GetCellTextDecoded(3, 1), u"a <b>\"&lt;");
    EXPECT_EQ(xl.GetCellTextDecoded(1, 1), u"1500000000000000");
    // Text passes through the system code page (GBK), as the operator's texts do everywhere.
    EXPECT_EQ(xl.GetCellText(4, 1), u"?x");
}

TEST_F(OfficeTest, BlockWritesKeepTextsAsText) {
    auto file = dir / "block.xls";
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate({}, file, {}, false));
        std::vector<std::vector<CellValue>> rows;
        for (const auto& text : kTexts)
            rows.push_back({CellValue{text}, CellValue{2.5}, CellValue{}});
        // Row 3, column 2 is the block's upper left cell, and each inner vector is one row. Text
        // number i (from 0) lands at row 3 + i, column 2, with 2.5 beside it in column 3.
        ASSERT_TRUE(xl.SetRange(3, 2, rows)) << CodePage::Utf16ToUtf8(xl.GetErrorText());
        ASSERT_TRUE(xl.SaveAndClose());
    }
    auto facts = ReadXls(file);
    int row = 3;
    for (const auto& text : kTexts) {
        EXPECT_TRUE(facts.count(Cell(row, 2, "text", Json(text)))) << CodePage::Utf16ToUtf8(text);
        EXPECT_TRUE(facts.count(Cell(row, 3, "number", "2.5")));
        ++row;
    }
}

// A batch of scattered writes, as a fill makes them: a table of neighbouring cells, single cells beside
// cells the workbook already holds, a cell written twice, a text of two lines. Each lands exactly where
// and as it was given; nothing else changes.
TEST_F(OfficeTest, BatchedCellTextsLandAsSingleWritesWould) {
    auto file = dir / "batch.xls";
    // Keyed by position, so a later entry for the same cell replaces the earlier one. This mirrors
    // the rule the batch has to keep: the last write to a cell wins.
    std::map<std::pair<int, int>, std::u16string> expected;
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate({}, file, {}, false));
        // Together with the number in column 4 this is what the workbook already holds. The batch
        // writes columns 1 and 3 of the same row, so writing the row as one block from 1 to 4
        // would destroy both cells.
        ASSERT_TRUE(xl.SetCellText(2, 2, u"收件人:"));
        ASSERT_TRUE(xl.SetCell(2, 4, CellValue{7.0}));
        std::vector<CellText> cells;
        // Three rows of four columns take the first 12 texts, ".5" to "+5". The remainder only
        // keeps the index in range should the table of cells outgrow the texts.
        int i = 0;
        for (int row = 5; row <= 7; ++row)
            for (int column = 1; column <= 4; ++column)
                cells.push_back({row, column, kTexts[i++ % std::size(kTexts)]});
        cells.push_back({6, 5, u"短"});     // a row's run longer than the block's
        cells.push_back({2, 3, u"王小明"}); // between two cells of the workbook
        cells.push_back({2, 1, u"首"});
        // The same cell is given twice on purpose; the second text is the one that has to remain.
        cells.push_back({9, 2, u"旧"});
        cells.push_back({9, 2, u"新"});
        cells.push_back({3, 3, u"第一行\n第二行"});
        for (const CellText& c : cells)
            expected[{c.row, c.column}] = c.text;
        ASSERT_TRUE(xl.SetCellTexts(cells)) << CodePage::Utf16ToUtf8(xl.GetErrorText());
        EXPECT_EQ(xl.GetCellText(3, 3), u"第一行\n第二行");
        // The first cell is valid and the second has row 0. All positions have to be checked
        // before anything is written, or "a" would already stand in the sheet when the batch is
        // refused.
        EXPECT_FALSE(xl.SetCellTexts({{1, 1, u"a"}, {0, 2, u"b"}}));
        EXPECT_EQ(xl.GetErrorText(), u"单元格超出工作表范围。");
        EXPECT_EQ(xl.GetCellText(1, 1), u"") << "a refused batch writes nothing";
        ASSERT_TRUE(xl.SaveAndClose());
    }
    auto facts = ReadXls(file);
    for (const auto& [at, text] : expected) {
        std::string json = Json(text);
        // Json() leaves the line feed raw. Replacing the first one is enough, since the only
        // two-line text here has a single break.
        if (auto lf = json.find('\n'); lf != std::string::npos)
            json.replace(lf, 1, "\\n"); // the reader writes JSON
        EXPECT_TRUE(facts.count(Cell(at.first, at.second, "text", json)))
            << at.first << "," << at.second << " " << CodePage::Utf16ToUtf8(text) << "\n" << test::Joined(facts);
    }
    EXPECT_TRUE(facts.count(Cell(2, 2, "text", Json(u"收件人:"))));
    EXPECT_TRUE(facts.count(Cell(2, 4, "number", "7.0")) || facts.count(Cell(2, 4, "number", "7"))) << test::Joined(facts);
    long cellFacts = 0;
    for (const auto& fact : facts)
        cellFacts += fact.rfind("cell\t", 0) == 0;
    // The batch has 18 entries but 17 different cells, because (9, 2) occurs twice. With the two
    // cells written beforehand that makes 19; a higher count means a stray cell was written.
    EXPECT_EQ(cellFacts, static_cast<long>(expected.size()) + 2) << test::Joined(facts);
}

TEST_F(OfficeTest, TemplateIsCopiedAndBytesOfLengthZeroMakeAnEmptyWorkbook) {
    auto templ = dir / "template.xls";
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate(u"模板", templ, {}, false));
        xl.SetCellText(2, 2, u"from template");
        ASSERT_TRUE(xl.SaveAndClose());
    }
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "copy.xls", templ, false));
        EXPECT_EQ(xl.GetCellText(2, 2), u"from template");
    }
    // Read after the template was saved and closed, so these are the bytes of a finished workbook.
    std::string bytes = Bytes(templ);
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromBytes(u"P", dir / "bytes.xls", bytes.data(), bytes.size(), false));
        EXPECT_EQ(xl.GetCellText(2, 2), u"from template");
    }
    {
        CExcelAutomation xl(TestOffice(), prompt);
        // The pointer is valid but the length is 0: the length alone has to decide that an empty
        // workbook is made.
        ASSERT_TRUE(xl.OpenFromBytes({}, dir / "empty.xls", bytes.data(), 0, false));
        EXPECT_EQ(xl.GetCell(1, 1), CellValue{});
    }
    // This workbook was opened but not saved, so the file read here was already put on disk by the
    // open itself.
    auto facts = ReadXls(dir / "empty.xls");
    int sheets = 0;
    for (const auto& fact : facts) {
        EXPECT_NE(fact.rfind("cell", 0), 0u) << fact;
        sheets += fact.rfind("sheet", 0) == 0;
    }
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST_F(OfficeTest, ReplaceQuestionDecidesOverAnExistingFile) {
    auto file = dir / "old.xls";
    const std::string old = "old contents";
    // One round of the table. "ask" sets the option and scripts the answer; "opened" and "asked"
    // are the expected results. Where "ask" is false the answer is not scripted and plays no part.
    struct Case {
        const char* name;
        bool fromBytes;
        bool ask;
        PromptAnswer answer;
        bool opened;
        bool asked;
    };
    const Case cases[] = {
        {"template, refused", false, true, PromptAnswer::No, false, true},
        {"template, accepted", false, true, PromptAnswer::Yes, true, true},
        {"bytes, refused", true, true, PromptAnswer::No, false, true},
        {"bytes, not asked", true, false, PromptAnswer::No, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, because a round that goes ahead replaces the file. The
        // unnamed stream is closed at the end of the statement, so the contents are on disk before
        // the open.
        std::ofstream(file, std::ios::binary) << old;
        // Drops the entries of the round before, so that the count below is that of this round
        // alone.
        prompt.Clear();
        if (c.ask)
            prompt.Script(c.answer);
        CExcelAutomation xl(TestOffice(), prompt);
        xl.SetAskReplace(c.ask);
        bool opened = c.fromBytes ? xl.OpenFromBytes({}, file, nullptr, 0, false)
                                  : xl.OpenFromTemplate({}, file, {}, false);
        EXPECT_EQ(opened, c.opened);
        // An ASSERT, because entry 0 is read right after it and must exist.
        ASSERT_EQ(prompt.Entries().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(prompt.Entries()[0].text, u"文件:\"" + CodePage::Utf8ToUtf16(file.string()) + u"\"已经存在,\r\n替换掉吗?");
            EXPECT_EQ(prompt.Entries()[0].icon, PromptIcon::Question);
            EXPECT_EQ(prompt.Entries()[0].buttons, PromptButtons::YesNo);
        }
        if (!c.opened) {
            // Refusing counts as a failed open with a text of its own, and the old file has to
            // keep every byte.
            EXPECT_EQ(xl.GetErrorText(), u"用户选择放弃操作。");
            EXPECT_EQ(Bytes(file), old);
        } else {
            // Nothing is saved in this test: the open alone replaces the old contents.
            EXPECT_NE(Bytes(file), old);
        }
    }
}

TEST_F(OfficeTest, CloseActsOnceAndTheOfficeStays) {
    pid_t before = 0;
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "c.xls", {}, false));
        // Taken while a workbook is open, so the office is certainly running and the number can be
        // compared after the close.
        before = TestOffice().ProcessId();
        xl.SetCellText(1, 1, u"unsaved");
        xl.Close();
        EXPECT_FALSE(xl.IsOpen());
        xl.Close();
        // The counter counts calls, including the second one, which finds nothing left to close.
        EXPECT_EQ(xl.CloseCount(), 2);
        EXPECT_FALSE(xl.SetCellText(1, 1, u"x"));
    }
    EXPECT_EQ(TestOffice().ProcessId(), before);
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenExisting(dir / "c.xls"));
    EXPECT_EQ(xl.GetCellText(1, 1), u"");  // closed without saving
}

TEST_F(OfficeTest, OpenExistingRefusesMissingFilesAndNonWorkbooks) {
    CExcelAutomation missing(TestOffice(), prompt);
    EXPECT_FALSE(missing.OpenExisting(dir / "none.xls"));
    EXPECT_EQ(missing.GetErrorText(), u"文件不存在。");

    // The office can import plain text as a table whatever the file's name is, so a load that
    // succeeds does not prove a workbook; the kind of file has to be checked as well.
    std::ofstream(dir / "text.xls") << "just,some\ntext,lines\n";
    CExcelAutomation text(TestOffice(), prompt);
    EXPECT_FALSE(text.OpenExisting(dir / "text.xls"));
    EXPECT_EQ(text.GetErrorText(), kNotWorkbook);
}

TEST_F(OfficeTest, LeftoverLockFileDoesNotMakeTheWorkbookReadOnly) {
    auto file = dir / "locked.xls";
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate({}, file, {}, false));
        ASSERT_TRUE(xl.SaveAndClose());
    }
    // The name follows LibreOffice's own pattern for lock files, ".~lock.", the file's name and
    // "#", and the content names another user. If the office heeded it, the workbook would count
    // as in use elsewhere and the save below would fail.
    std::ofstream(dir / ".~lock.locked.xls#") << "someone,else,host,1234,01.01.2024 10:00;\n";
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenExisting(file));
        xl.SetCellText(1, 1, u"written");
        ASSERT_TRUE(xl.SaveAndClose()) << CodePage::Utf16ToUtf8(xl.GetErrorText());
    }
    EXPECT_TRUE(ReadXls(file).count(Cell(1, 1, "text", "\"written\"")));
}

TEST_F(OfficeTest, CellsBeyondTheSheetFailWithoutException) {
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "limits.xls", {}, false));
    // Rows and columns count from 1, so 0 and negative numbers are outside as well as positions
    // past the sheet's last row or column.
    const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {-3, 2}, {2000000, 1}, {1, 100000}};
    for (auto [row, column] : outside) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        EXPECT_FALSE(xl.SetCellText(row, column, u"x"));
        EXPECT_EQ(xl.GetErrorText(), u"单元格超出工作表范围。");
        EXPECT_FALSE(xl.SetCell(row, column, CellValue{1.0}));
        // Reads have no success flag: outside the sheet they give the same empty value as an empty
        // cell.
        EXPECT_EQ(xl.GetCell(row, column), CellValue{});
        EXPECT_EQ(xl.GetCellText(row, column), u"");
        // The first corner is valid, so the second one has to be checked too.
        EXPECT_FALSE(xl.MergeCells(1, 1, row, column));
        EXPECT_FALSE(xl.SetRange(row, column, {{CellValue{1.0}}}));
    }
    EXPECT_FALSE(xl.SetColumnWidth(100000, 80));
    EXPECT_FALSE(xl.SetColumnWidth(0, 80));
    EXPECT_FALSE(xl.AddPictureAt(dir / "none.bmp", 1, 1, -1, -1));
    // The workbook is still usable.
    EXPECT_TRUE(xl.SetCellText(1, 1, u"ok"));
    EXPECT_EQ(xl.GetCellText(1, 1), u"ok");
}

TEST_F(OfficeTest, PreviewWritesAPdfWithTheCellsAndThePicture) {
    auto picture = dir / "pic.bmp";
    test::WriteBmp(picture, 60, 30, 255, 0, 0);
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "print.xls", {}, false));
    xl.SetCellText(1, 1, u"Waybill");
    xl.SetCellText(2, 1, u"0571-1234");
    xl.SetCellText(3, 2, u"收件人");
    // A width and height of -1 keep the picture's own size, which the pixel count at the end
    // relies on.
    ASSERT_TRUE(xl.AddPictureAt(picture, 5, 2, -1, -1));
    // The last argument asks for a preview, which goes to a PDF instead of a printer.
    ASSERT_TRUE(xl.PrintOut(1, 1, 1, true)) << CodePage::Utf16ToUtf8(xl.GetErrorText());
    // LastPreview() is set by the openDocument hook of the test's main, so equal paths show that
    // the file was really handed over for viewing.
    ASSERT_EQ(test::LastPreview(), xl.PreviewFile());
    std::string text = test::PdfText(xl.PreviewFile());
    for (const char* expected : {"Waybill", "0571-1234", "收件人"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    // 60 x 30 pixels at 96 dpi are 45 x 22.5 points: about 1000 red pixels at 72 dpi.
    long red = test::CountPixels(xl.PreviewFile(), 1, 255, 0, 0);
    // The exact area is 45 x 22.5 = 1012.5. The bounds leave room for the picture's edges, where a
    // pixel may be only partly red.
    EXPECT_GT(red, 800);
    EXPECT_LT(red, 1300);
}

TEST_F(OfficeTest, PrintingWithoutAPrinterReportsFailure) {
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "noprinter.xls", {}, false));
    xl.SetCellText(1, 1, u"x");
    // The test's main points CUPS at a socket that does not exist unless it has a spooler of its
    // own. The failure has to arrive as a result with an error text; the wording is left open.
    EXPECT_FALSE(xl.PrintOut(1, 1, 1, false));
    EXPECT_FALSE(xl.GetErrorText().empty());
}

TEST_F(OfficeTest, NextJobWorksAfterTheOfficeWasKilled) {
    {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "before.xls", {}, false));
    }
    pid_t pid = TestOffice().ProcessId();
    int starts = TestOffice().StartCount();
    // Must hold before the kill: a process number of 0 would send the signal to the test's own
    // process group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Until it is gone (a zombie waiting for its parent counts as gone).
    for (int i = 0; i < 500; ++i) {
        // The file starts with the process number, the name in brackets and the state letter. If
        // it cannot be read, the process is gone. The loop gives up after 500 rounds of 10 ms,
        // about 5 seconds.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidField, name, state;
        if (!(stat >> pidField >> name >> state) || state == "Z")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The service sees the death itself: the next user starts it again through
    // the wait that keeps the window going, not in a call on the window's thread.
    EXPECT_FALSE(TestOffice().IsReady());
    {
        // Measures the longest pause between ticks of the window's event loop, so a start that
        // blocks this thread shows up as a gap.
        test::TickWatch window;
        QStringList texts;
        ASSERT_TRUE(WaitForOffice(TestOffice(), [&texts](const QString& text) { texts << text; }));
        EXPECT_LT(window.LongestGapMs(), 500) << "the window waited for the office's start";
        // The caller is told twice: the starting text when the wait begins, and an empty text at
        // the end, which clears it.
        EXPECT_EQ(texts, (QStringList{kOfficeStartingText, QString()}));
    }
    EXPECT_TRUE(TestOffice().IsReady());
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "after.xls", {}, false)) << CodePage::Utf16ToUtf8(xl.GetErrorText());
    EXPECT_TRUE(xl.SetCellText(1, 1, u"again"));
    EXPECT_TRUE(xl.SaveAndClose());
    // Exactly one new start: the open has to use the office that WaitForOffice brought up and not
    // start another.
    EXPECT_EQ(TestOffice().StartCount(), starts + 1);
    EXPECT_NE(TestOffice().ProcessId(), pid);
    EXPECT_TRUE(ReadXls(dir / "after.xls").count(Cell(1, 1, "text", "\"again\"")));
}

// The program leaves while the office makes its first profile (an office
// that never finishes it here): the service gives the start up at once
// instead of waiting out the start time-out.
TEST_F(OfficeTest, LeavingDuringTheFirstStartDoesNotWaitForIt) {
    const std::filesystem::path folder = dir / "slow-office";
    std::filesystem::create_directories(folder);
    {
        std::ofstream script(folder / "soffice.bin");
        // With exec the shell is replaced by sleep, so the process the service started is the
        // sleeping one itself and ending it leaves no child behind. The inner block closes the
        // script first; Linux refuses to run a file still open for writing.
        script << "#!/bin/sh\nexec sleep 30\n";
    }
    std::filesystem::permissions(folder / "soffice.bin", std::filesystem::perms::owner_all);
    OfficeSettings settings;
    settings.programFolder = folder;
    settings.workFolder = dir / "work";
    // Held by pointer so that the destructor can be run, and timed, at a chosen moment.
    auto office = std::make_unique<OfficeService>(settings);
    office->StartInBackground();
    // Until the first run of the office is under way.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir / "work") ; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The work folder may appear shortly before the process is started; the pause lets the start
    // get going, so that leaving really interrupts it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto leaving = std::chrono::steady_clock::now();
    office.reset();
    // Three seconds lie far below the 30 the script sleeps, so a destructor that waits for it
    // cannot pass.
    EXPECT_LT(std::chrono::steady_clock::now() - leaving, std::chrono::seconds(3))
        << "leaving waited for the office's first start";
}

TEST_F(OfficeTest, OfficeThatCannotStartGivesTheMessage) {
    OfficeSettings settings;
    settings.programFolder = dir / "no-office";
    settings.workFolder = dir / "work";
    OfficeService none(settings);
    CExcelAutomation fromTemplate(none, prompt);
    EXPECT_FALSE(fromTemplate.OpenFromTemplate({}, dir / "a.xls", {}, false));
    // The message is only kept as error text; showing it is left to the caller, so the prompt
    // stays empty.
    EXPECT_EQ(fromTemplate.GetErrorText(), u"无法启动Excel服务器!\r\n请在本机上安装Excel !");
    EXPECT_TRUE(prompt.Entries().empty());
    CExcelAutomation fromBytes(none, prompt);
    EXPECT_FALSE(fromBytes.OpenFromBytes({}, dir / "b.xls", nullptr, 0, false));
    EXPECT_EQ(fromBytes.GetErrorText(), u"无法启动Excel服务器!\r\n请在本机上安装Excel !");
    EXPECT_TRUE(prompt.Entries().empty());
    // A failed open must not leave a target file behind, or the next attempt would find an
    // existing file to ask about.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.xls"));

    // A print run fails once, at its first record, with the one message; nothing is asked on the way.
    auto waybill = std::make_shared<CPrintTemplate>(TemplateKind::Waybill, u"默认面单");
    int fetched = 0; // read once the job is joined
    test::PrintRunRecord record;
    // Stands in for the lookup of a shipment: each id gives a record carrying that id, and the
    // count shows how far the run got.
    PrintJobHooks hooks = record.Hooks([&](int id, Prompt&) -> std::optional<ShipmentToPrint> {
        ++fetched;
        ShipmentToPrint s;
        s.record.iid = id;
        return s;
    });
    FillServices services;
    // The services hold plain pointers to objects of this test. They are declared before the job
    // and so are destroyed after it.
    services.office = &none;
    services.prompt = &prompt;
    services.programFolder = dir / "program";
    CPrintJob job;
    ASSERT_TRUE(job.StartWaybills({1, 2, 3}, 1, waybill, nullptr, services, {"", true}, hooks,
                                  std::chrono::milliseconds(0)));
    ASSERT_TRUE(record.WaitEnded(std::chrono::seconds(60)));
    // The counter is an ordinary int written on the job's side; joining is what makes reading it
    // here valid.
    job.Join();
    // Of the three ids only the first is fetched: the run ends when the office fails, instead of
    // repeating the same error for 2 and 3.
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(record.Report().printed, 0);
    EXPECT_EQ(record.Report().error, u"无法启动Excel服务器!\r\n请在本机上安装Excel !");
    EXPECT_TRUE(prompt.Entries().empty());
}

} // namespace
} // namespace orvik
