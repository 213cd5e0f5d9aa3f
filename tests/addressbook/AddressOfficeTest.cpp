// The address book in the real office: the title workbook read back with
// python3-xlrd, and imports of workbooks written by python3-xlwt and by the
// office itself, with the record file read back by the independent reader.

#include "addressbook/AddressOffice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <signal.h>
#include <map>
#include <string>

#include <QLabel>
#include <QProgressDialog>
#include <QSignalSpy>

#include "addressbook/ui/AddressForm.h"
#include "addressbook/ui/AddressPage.h"
#include "app/ClientContext.h"
#include "common/ExcelAutomation.h"
#include "common/ui/ReportList.h"
#include "common/OfficeService.h"
#include "common/OfficeTestSupport.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/AddressFile.h"
#include "support/RunCommand.h"
#include "support/TickWatch.h"
#include "support/Wait.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

using test::Quoted;
using test::RunCommand;

std::u16string U(const char* utf8) { return CodePage::Utf8ToUtf16(utf8); }

// The independent reader's "index.field" lines of the address file.
std::map<std::string, std::string> ReadAddresses(const std::filesystem::path& file) {
    return test::KeyValueLines(RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS +
                                          "/read_records.py address " + Quoted(file) + " 2>&1"));
}

TEST(AddressOfficeTest, HeaderWorkbookHoldsTheElevenTitlesInRowOne) {
    test::TempDir dir;
    RecordingPrompt prompt;
    std::filesystem::path file = dir / "名录格式.xls";
    ASSERT_EQ(ExportAddressHeader(test::TestOffice(), prompt, file), std::nullopt);
    std::set<std::string> facts = test::ReadXls(file);
    EXPECT_TRUE(facts.count("sheet\t0\t名录格式")) << test::Joined(facts);
    const char* titles[] = {"编码", "姓名", "电话", "单位", "地址", "国家", "省州", "城市", "邮编", "电子邮箱", "短信电话"};
    int cells = 0;
    for (const auto& fact : facts)
        cells += fact.rfind("cell\t", 0) == 0;
    EXPECT_EQ(cells, 11) << test::Joined(facts);
    for (int c = 0; c < 11; ++c)
        EXPECT_TRUE(facts.count("cell\t1\t" + std::to_string(c + 1) + "\ttext\t\"" + titles[c] + "\""))
            << titles[c] << "\n" << test::Joined(facts);
    // 80 pixels are 10 characters, 200 pixels 25 (widths in 1/256 characters).
    EXPECT_NEAR(test::ColumnWidth(facts, 1), 10 * 256, 256);
    EXPECT_NEAR(test::ColumnWidth(facts, 4), 25 * 256, 256);
    // An existing file is replaced only when the operator agrees.
    prompt.Script(PromptAnswer::No);
    EXPECT_EQ(ExportAddressHeader(test::TestOffice(), prompt, file), std::u16string(kUserCancelled));
    EXPECT_TRUE(std::filesystem::exists(file));
}

class AddressImportOfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(book.Open(dir / "rsdata.dat"), 0);
        // One entry the workbook collides with.
        AddressForm form;
        form[AddressText::Name] = U("老王");
        form[AddressText::Code] = U("taken");
        form[AddressText::Phone] = U("010-1");
        form[AddressText::Address] = U("北京市东城区");
        ASSERT_TRUE(SaveAddress(store, form, prompt));
    }

    WorkbookImport Import(const std::filesystem::path& file) {
        return ImportAddressWorkbook(test::TestOffice(), prompt, file, store, {});
    }

    test::TempDir dir;
    CAddressFile book;
    std::mutex lock;
    AddressStore store{book, lock};
    RecordingPrompt prompt;
};

TEST_F(AddressImportOfficeTest, XlsFromXlwtWithTitlesInAnotherOrder) {
    std::filesystem::path xls = dir / "addresses.xls";
    int status = 0;
    // The sample of tests/tools/address_sample.py: a name twice, a phone of the book's entry, a
    // code in use, a 300-character address, Korean text, a phone typed as a number.
    std::string out = RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS + "/address_sample.py " +
                                     Quoted(xls) + " 2>&1",
                                 &status);
    ASSERT_EQ(status, 0) << out;

    WorkbookImport run = Import(xls);
    ASSERT_TRUE(run.opened) << CodePage::Utf16ToUtf8(run.openError);
    const ImportResult& r = run.result;
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::NotHeld)], 1); // the Korean row
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::NameTaken)], 1);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::PhoneTaken)], 1);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::CodeTaken)], 1);
    EXPECT_EQ(r.skipped[static_cast<int>(RowSkip::Missing)], 1); // the 300-character address
    EXPECT_EQ(r.lastRow, 8);

    std::map<std::string, std::string> records = ReadAddresses(dir / "rsdata.dat");
    EXPECT_EQ(records["count"], "3");
    EXPECT_EQ(records["1.name"], "\"张三\"");
    EXPECT_EQ(records["1.code"], "\"zs\"");
    EXPECT_EQ(records["1.phone"], "\"13800138000\""); // a number cell reads as its digits
    EXPECT_EQ(records["1.address"], "\"上海市浦东新区\"");
    EXPECT_EQ(records["1.city"], "\"上海\"");
    EXPECT_EQ(records["1.remark"], "\"第一行\\r\\n第二行\"");
    // Hangul is outside GBK: that row is refused and named, never stored as question marks.
    EXPECT_NE(ImportReport(r).find(u"[姓名] 含有无法保存的字符"), std::u16string::npos)
        << CodePage::Utf16ToUtf8(ImportReport(r));
    EXPECT_EQ(records["2.name"], "\"张三丰\"");
    EXPECT_EQ(records["2.code"], "\"zsf\"");
    // The indexes know the new entries.
    EXPECT_TRUE(book.IsCodeTaken("zsf", 0));
}

TEST_F(AddressImportOfficeTest, OdsWrittenByTheOfficeAndAWorkbookWithoutTheTitles) {
    std::filesystem::path ods = dir / "addresses.ods";
    {
        CExcelAutomation xl(test::TestOffice(), prompt);
        std::vector<std::vector<CellValue>> rows = {
            {U("姓名"), U("电话"), U("地址"), U("邮编")},
            {U("陈一"), U("1"), U("南京市鼓楼区"), U("210000")},
            {},
            {U("陈二"), U("2"), U("南京市玄武区"), U("210001")},
        };
        for (int r = 5; r <= 10; ++r)
            rows.push_back({});
        rows.push_back({U("陈十一"), U("11"), U("无锡"), U("")}); // row 11 has a name
        rows.push_back({});                                        // row 12: the end
        rows.push_back({U("陈十三"), U("13"), U("苏州"), U("")});
        ASSERT_TRUE(xl.OpenWithRows(u"s", ods, rows)) << CodePage::Utf16ToUtf8(xl.GetErrorText());
        ASSERT_TRUE(xl.SaveAndClose());
    }
    WorkbookImport run = Import(ods);
    ASSERT_TRUE(run.opened) << CodePage::Utf16ToUtf8(run.openError);
    EXPECT_EQ(run.result.written, 3);
    EXPECT_EQ(run.result.stopRow, 12);
    std::map<std::string, std::string> records = ReadAddresses(dir / "rsdata.dat");
    EXPECT_EQ(records["count"], "4");
    EXPECT_EQ(records["1.postcode"], "\"210000\"");
    EXPECT_EQ(records["3.name"], "\"陈十一\"");

    // Titles missing: nothing is read past them.
    std::filesystem::path other = dir / "other.xls";
    {
        CExcelAutomation xl(test::TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenWithRows(u"s", other, {{U("姓名"), U("地址")}, {U("周"), U("某地某处")}}));
        ASSERT_TRUE(xl.SaveAndClose());
    }
    run = Import(other);
    EXPECT_TRUE(run.opened);
    EXPECT_FALSE(run.result.started);
    // A file that is not there.
    run = Import(dir / "missing.xls");
    EXPECT_FALSE(run.opened);
    EXPECT_EQ(run.openError, kFileMissing);
    EXPECT_EQ(book.GetCount(), 4);
}

// The page: the title workbook where the desktop folder is, then that workbook
// filled in and imported on the import's thread, the list following.
TEST(AddressPageOfficeTest, HeaderWorkbookFilledInAndImportedThroughThePage) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA");
    std::filesystem::create_directories(dir / "DATA_TEMP");
    ClientContext context(dir.path());
    ASSERT_EQ(context.OpenRecordFiles(), std::nullopt);
    context.OpenStore();
    RecordingPrompt prompt;
    CAddressPage page(context, prompt);
    page.List()->SetExportServices(&test::TestOffice(), &prompt);
    page.resize(1200, 700);
    page.InitPage();
    page.show();

    // No desktop folder: the program folder's DATA_TEMP.
    page.SetDesktopFolder(dir / "no-desktop");
    std::filesystem::path header = dir / "DATA_TEMP" / "名录格式.xls";
    EXPECT_EQ(page.HeaderFile(), header);
    // The office died meanwhile: the export starts it again on its worker,
    // while the window keeps going; a second request meanwhile is ignored.
    if (const pid_t office = test::TestOffice().ProcessId(); office > 0) {
        ASSERT_EQ(::kill(office, SIGKILL), 0);
        ORVIK_ASSERT_WAIT(!test::TestOffice().IsReady(), 10000);
    }
    const int starts = test::TestOffice().StartCount();
    {
        test::TickWatch window;
        page.ExportHeader();
        EXPECT_TRUE(page.HeaderExportRunning());
        page.ExportHeader();
        ORVIK_ASSERT_WAIT(!page.HeaderExportRunning(), 60000);
        EXPECT_LT(window.LongestGapMs(), 500) << "the window waited for the office";
    }
    EXPECT_EQ(test::TestOffice().StartCount(), starts + 1);
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.LastText(), HeaderSavedText(header.u16string()));
    ASSERT_TRUE(std::filesystem::exists(header));

    // The operator fills rows in below the titles.
    std::filesystem::path filled = dir / "filled.xls";
    {
        CExcelAutomation xl(test::TestOffice(), prompt);
        std::vector<std::vector<CellValue>> rows(1, std::vector<CellValue>(kExportedTitles));
        for (int c = 0; c < kExportedTitles; ++c)
            rows[0][static_cast<std::size_t>(c)] = std::u16string(kAddressTitles[static_cast<std::size_t>(c)]);
        for (int i = 0; i < 30; ++i) {
            std::vector<CellValue> row(5);
            row[1] = CodePage::Utf8ToUtf16("客户" + std::to_string(i));
            row[2] = 13800000000.0 + i; // a phone typed as a number
            row[4] = CodePage::Utf8ToUtf16("某市某区" + std::to_string(i) + "号");
            rows.push_back(std::move(row));
        }
        ASSERT_TRUE(xl.OpenWithRows(u"名录格式", filled, rows));
        ASSERT_TRUE(xl.SaveAndClose());
    }
    prompt.Clear();
    page.SetImportChooser([&] { return std::optional<std::filesystem::path>(filled); });
    QSignalSpy ended(&page, &CAddressPage::ImportEnded);
    page.Import();
    EXPECT_TRUE(page.ImportRunning());
    // Meanwhile the form waits for the import's end.
    page.Save();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_FALSE(page.ImportRunning());
    ASSERT_EQ(prompt.Entries().size(), 2u);
    EXPECT_EQ(prompt.Entries()[0].text, kImportRunningText);
    EXPECT_EQ(prompt.Entries()[1].text, u"本次导入共成功写入30条名录。");
    EXPECT_EQ(page.List()->RowCount(), 30);
    EXPECT_EQ(page.CaptionLabel()->text(), QStringLiteral("●收/发件人记录列表  共 30 条记录"));
    EXPECT_EQ(page.List()->ItemText(29, 2), QStringLiteral("客户29"));
    EXPECT_EQ(page.List()->ItemText(29, 5), QStringLiteral("13800000029"));
    EXPECT_EQ(page.List()->ItemText(0, 1), QStringLiteral("kh"));
    EXPECT_EQ(page.List()->ItemText(1, 1), QStringLiteral("kh0"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.findChildren<QProgressDialog*>().size(), 0);

    // The title workbook as it was written imports nothing; one without "电话" is refused.
    std::filesystem::path noPhone = dir / "no-phone.xls";
    {
        CExcelAutomation xl(test::TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenWithRows(u"s", noPhone, {{std::u16string(u"姓名"), std::u16string(u"地址")}}));
        ASSERT_TRUE(xl.SaveAndClose());
    }
    for (const auto& [file, message] : {std::pair{header, std::u16string(u"本次导入共成功写入0条名录。")},
                                        std::pair{noPhone, std::u16string(kMissingTitlesText)}}) {
        prompt.Clear();
        page.SetImportChooser([file = file] { return std::optional<std::filesystem::path>(file); });
        page.Import();
        ASSERT_TRUE(ended.wait(60000));
        EXPECT_EQ(prompt.LastText(), message);
    }
    EXPECT_EQ(page.List()->RowCount(), 30);
}

} // namespace
} // namespace orvik
