// The import rules over sheets held in memory: titles, the required columns,
// rows skipped and why, the empty-name rule around row 10, conversions that
// end the import, and the report of what was written.

#include "addressbook/AddressImport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "storage/AddressFile.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }
std::u16string U(const char* utf8) { return CodePage::Utf8ToUtf16(utf8); }

using Rows = std::vector<std::vector<std::u16string>>;

// A sheet of texts; rows and columns from 1.
class TableSheet : public SheetSource {
public:
    explicit TableSheet(Rows rows) : m_rows(std::move(rows)) {}
    bool UsedArea(int& lastRow, int& lastColumn) override {
        lastRow = static_cast<int>(m_rows.size());
        lastColumn = 0;
        for (const auto& r : m_rows)
            lastColumn = std::max(lastColumn, static_cast<int>(r.size()));
        return true;
    }
    bool ReadRows(int firstRow, int lastRow, int lastColumn, Rows& rows) override {
        ++reads;
        rows.clear();
        for (int r = firstRow; r <= lastRow; ++r) {
            std::vector<std::u16string> row(static_cast<std::size_t>(lastColumn));
            const auto& source = m_rows[static_cast<std::size_t>(r - 1)];
            for (std::size_t c = 0; c < row.size() && c < source.size(); ++c)
                row[c] = source[c];
            rows.push_back(std::move(row));
        }
        return true;
    }
    std::u16string ErrorText() const override { return u"read failed"; }
    int reads = 0;

private:
    Rows m_rows;
};

std::vector<std::u16string> Row(std::initializer_list<const char*> cells) {
    std::vector<std::u16string> row;
    for (const char* c : cells)
        row.push_back(U(c));
    return row;
}

class AddressImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(file.Open(dir / "rsdata.dat"), 0); }

    ImportResult Import(Rows rows, int blockRows = kImportBlockRows) {
        TableSheet sheet(std::move(rows));
        ImportObserver observer;
        observer.written = [this](const AddressRecord& r) { notified.push_back(r.id); };
        return ImportAddresses(sheet, store, observer, blockRows);
    }

    std::string Name(int i) { return std::string(FieldText(file.RecordAt(i)->name)); }
    std::string Code(int i) { return std::string(FieldText(file.RecordAt(i)->code)); }

    test::TempDir dir;
    CAddressFile file;
    std::mutex lock;
    AddressStore store{file, lock};
    std::vector<int> notified;
};

TEST_F(AddressImportTest, TitlesInAnyOrderUnknownOnesIgnored) {
    ImportColumns columns = MatchImportTitles(Row({"备注", " 地址 ", "其他", "姓名", "电话", "姓名"}));
    EXPECT_EQ(columns[1], 4); // 姓名: the first column with the title
    EXPECT_EQ(columns[2], 5);
    EXPECT_EQ(columns[4], 2);
    EXPECT_EQ(columns[11], 1);
    EXPECT_EQ(columns[0], 0);
    EXPECT_TRUE(HasRequiredTitles(columns));
    for (const char* missing : {"姓名", "电话", "地址"}) {
        std::vector<std::u16string> titles = Row({"姓名", "电话", "地址"});
        std::erase(titles, U(missing));
        EXPECT_FALSE(HasRequiredTitles(MatchImportTitles(titles))) << missing;
        ImportResult r = Import({titles, Row({"张三", "1", "北京"})});
        EXPECT_FALSE(r.started);
        EXPECT_TRUE(r.failure.empty());
        EXPECT_EQ(file.GetCount(), 0);
    }
}

TEST_F(AddressImportTest, RowsSkippedWithTheirReasonsAndCounted) {
    // An entry in the book already.
    AddressRecord old{};
    SetFieldText(old.code, "old");
    SetFieldText(old.name, G("老王"));
    SetFieldText(old.phone, "999");
    ASSERT_EQ(file.Append(&old), 1);
    file.RebuildIndexes();

    std::u16string longText(300, u'x');
    ImportResult r = Import({
        Row({"电话", "其他", "地址", "姓名", "编码", "单位"}),
        Row({"100", "x", "北京", "张三", "", "公司"}),      // 2: written, code made: zs
        Row({"101", "", "上海", "张三", "", ""}),          // 3: name in an earlier row
        Row({"102", "", "上海", "老王", "", ""}),          // 4: name in the book
        Row({"100", "", "上海", "李四", "", ""}),          // 5: phone of an earlier row
        Row({"999", "", "上海", "李五", "", ""}),          // 6: phone in the book
        Row({"103", "", "上海", "赵六", "OLD", ""}),       // 7: code in the book, any case
        Row({"104", "", "上海", "赵七", "ZS", ""}),        // 8: code of an earlier row
        Row({"", "", "上海", "钱八", "", ""}),             // 9: no phone
        {U("105"), u"", longText, U("孙九"), u"", u""},     // 10: a 300-character address counts as empty
        Row({"106", "", "深圳", "周十", "zs", ""}),        // 11: code taken (made for row 2)
        Row({"107", "", "广州", "张三丰", "", ""}),        // 12: written, zsf
        Row({"108", "", "天津", "赵顺", "", ""}),          // 13: written, zs0
        Row({"109", "", "A", "한국어 이름", "", ""}),       // 14: refused: GBK holds no Korean
        Row({"110", "", "A", "Ann", "", ""}),               // 15: written; a 1-byte address is enough
    });
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.written, 4);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::NotHeld)], 1);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::NameTaken)], 2);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::PhoneTaken)], 2);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::CodeTaken)], 3);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::Missing)], 2);
    EXPECT_EQ(r.stopRow, 0);
    EXPECT_EQ(r.lastRow, 15);
    ASSERT_EQ(file.GetCount(), 5);
    EXPECT_EQ(Name(1), G("张三"));
    EXPECT_EQ(Code(1), "zs");
    EXPECT_EQ(std::string(FieldText(file.RecordAt(1)->company)), G("公司"));
    EXPECT_EQ(Code(2), "zsf");
    EXPECT_EQ(Code(3), "zs0");
    EXPECT_EQ(Name(4), "Ann");
    EXPECT_EQ(std::string(FieldText(file.RecordAt(4)->address)), "A");
    EXPECT_FALSE(Code(4).empty());
    EXPECT_EQ(notified, (std::vector<int>{2, 3, 4, 5}));
    // The key indexes were rebuilt at the end.
    EXPECT_EQ(file.IndexSize(AddressKey::Code), 5);
    EXPECT_TRUE(file.IsCodeTaken("zs0", 0));
    EXPECT_EQ(ImportReport(r), U("本次导入共成功写入4条名录。\r\n未导入 10 行：缺少姓名、电话或地址 2 行，姓名已存在 2 行，"
                                 "编码已被使用 3 行，电话号码已存在 2 行，含有无法保存的字符 1 行。\r\n"
                                 "第 14 行 [姓名] 含有无法保存的字符"));
}

// A code cell is stored in lower case whatever it holds: an accented capital
// folds to a capital in the conversion and is lowered after it; two cells
// that differ only so share one code, and the second row is skipped.
TEST_F(AddressImportTest, CodesAreStoredInLowerCaseWhateverTheCellHolds) {
    ImportResult r = Import({
        Row({"电话", "地址", "姓名", "编码"}),
        Row({"201", "北京", "甲", "Éva"}),
        Row({"202", "上海", "乙", "EVA"}),
        Row({"203", "广州", "丙", "ÀB张"}),
    });
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::CodeTaken)], 1);
    ASSERT_EQ(file.GetCount(), 2);
    EXPECT_EQ(Code(0), "eva");
    EXPECT_EQ(Code(1), G("ab张"));
}

// The book keeps GBK only: a Korean name or address is never stored as "???". Its row is refused and
// named in the report with the field's title; accented Latin letters fold and are kept; the count of
// rows written is what the file holds.
TEST_F(AddressImportTest, ATextTheBookCannotHoldIsRefusedAndNamedNeverStoredAsQuestionMarks) {
    ImportResult r = Import({
        Row({"姓名", "电话", "地址", "备注"}),
        Row({"김민준", "301", "서울시 강남구 1", ""}),
        Row({"José", "302", "Calle Mayor 1", ""}),
        Row({"王五", "303", "杭州", "메모"}),
    });
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::NotHeld)], 2);
    ASSERT_EQ(file.GetCount(), 1);
    EXPECT_EQ(Name(0), "Jose");
    EXPECT_EQ(r.refusals, (std::vector<std::u16string>{u"第 2 行 [姓名]", u"第 4 行 [备注]"}));
    EXPECT_EQ(ImportReport(r), u"本次导入共成功写入1条名录。\r\n未导入 2 行：含有无法保存的字符 2 行。"
                               u"\r\n第 2 行 [姓名] 含有无法保存的字符\r\n第 4 行 [备注] 含有无法保存的字符");
}

TEST_F(AddressImportTest, EmptyNamesUpToRowTenArePassedOverAboveItTheImportEnds) {
    struct Case {
        int emptyRow; // the row without a name
        int written;
        int stopRow;
    };
    const Case cases[] = {{5, 10, 0}, {10, 10, 0}, {11, 9, 11}, {2, 10, 0}};
    for (const Case& c : cases) {
        file.Close();
        std::filesystem::remove(dir / "rsdata.dat");
        ASSERT_EQ(file.Open(dir / "rsdata.dat"), 0);
        Rows rows = {Row({"姓名", "电话", "地址"})};
        for (int r = 2; r <= 12; ++r) {
            std::string n = std::to_string(r);
            rows.push_back(r == c.emptyRow ? Row({"", "", ""}) : Row({("name" + n).c_str(), n.c_str(), "addr"}));
        }
        ImportResult r = Import(rows, 3);
        EXPECT_EQ(r.written, c.written) << c.emptyRow;
        EXPECT_EQ(r.stopRow, c.stopRow) << c.emptyRow;
        if (c.stopRow == 0) {
            EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::NoName)], 1) << c.emptyRow;
        }
        // Row 6 of the first case stands in the file after row 4's.
        if (c.emptyRow == 5) {
            EXPECT_EQ(Name(3), "name6");
        }
    }
    ImportResult stopped;
    stopped.written = 9;
    stopped.stopRow = 11;
    EXPECT_EQ(ImportReport(stopped), U("本次导入共成功写入9条名录。\r\n第 11 行姓名为空，导入到此结束。"));
}

TEST_F(AddressImportTest, AFieldThatDoesNotFitEndsTheImportAndTheReportSaysWhere) {
    ImportResult r = Import({
        Row({"姓名", "电话", "地址", "邮编"}),
        Row({"张三", "1", "北京", "100000"}),
        Row({"李四", "2", "上海", "1234567890123456"}),
        Row({"王五", "3", "广州", ""}),
    });
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.stopRow, 3);
    EXPECT_EQ(r.failure, u"[邮编]长度不得超过 15 字符。");
    EXPECT_EQ(file.GetCount(), 1);
    EXPECT_EQ(ImportReport(r), U("本次导入共成功写入1条名录。\r\n导入在第 3 行停止：\r\n[邮编]长度不得超过 15 字符。"));
    // A stop asked for by the operator between rows.
    file.Close();
    std::filesystem::remove(dir / "rsdata.dat");
    ASSERT_EQ(file.Open(dir / "rsdata.dat"), 0);
    TableSheet sheet({Row({"姓名", "电话", "地址"}), Row({"a", "1", "x"}), Row({"b", "2", "x"}), Row({"c", "3", "x"})});
    int polls = 0;
    ImportObserver observer;
    observer.stopRequested = [&] { return ++polls > 2; };
    ImportResult s = ImportAddresses(sheet, store, observer);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.written, 2);
    EXPECT_EQ(ImportReport(s), U("本次导入共成功写入2条名录。\r\n导入在第 3 行后被中止。"));
}

TEST_F(AddressImportTest, ReadsTheSheetInBlocksOfOnlyTheTitledColumns) {
    Rows rows = {Row({"姓名", "电话", "地址"})};
    for (int i = 0; i < 25; ++i) {
        std::string n = std::to_string(i);
        rows.push_back(Row({("n" + n).c_str(), n.c_str(), "addr"}));
    }
    TableSheet sheet(rows);
    ImportObserver observer;
    std::vector<int> progress;
    observer.progress = [&](int row, int last) {
        progress.push_back(row);
        EXPECT_EQ(last, 26);
    };
    ImportResult r = ImportAddresses(sheet, store, observer, 10);
    EXPECT_EQ(r.written, 25);
    EXPECT_EQ(sheet.reads, 4); // the titles, then 10 + 10 + 5 rows
    EXPECT_EQ(progress, (std::vector<int>{11, 21, 26}));
}

} // namespace
} // namespace orvik
