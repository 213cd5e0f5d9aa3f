// Labels and waybills filled from the stand-in server's sample templates in
// the real office and printed into one PDF: the pages a printer would get,
// the values on them, and barcodes and a QR code that a reader decodes.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include "common/ExcelAutomation.h"
#include "common/OfficeTestSupport.h"
#include "common/PrintTarget.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintJob.h"
#include "printing/PrintTemplate.h"
#include "printing/PrintValues.h"
#include "printing/ShipmentFill.h"
#include "storage/RecordText.h"
#include "support/TemplateSamples.h"
#include "support/PrintRunRecord.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

template <std::size_t N>
void Set(char (&field)[N], std::string_view utf8) {
    SetFieldText(field, Gbk(utf8));
}

ShipmentToPrint Shipment(int id, const std::string& number, int pieces) {
    ShipmentToPrint s;
    ShipmentRecord& r = s.record;
    r.iid = id;
    r.ddate = {2026, 12, 15};
    r.nitemtype = 1;
    r.npayway = 2;
    r.iitem = pieces;
    r.fweight = 2.5;
    r.famount = 66;
    Set(r.cnum, number);
    Set(r.cno, "ZD998877");
    Set(r.cdes, "纽约");
    Set(r.caddrfrom, "杭州");
    Set(r.csname, "王小明");
    Set(r.csaddr, "杭州市文一西路 88 号");
    Set(r.csphone, "0571-88886666");
    Set(r.crname, "John Smith");
    Set(r.craddr, "12 Main St, New York");
    Set(r.crphone, "2125550100");
    Set(r.cgoods, "书籍");
    Set(r.czefkind, "国际快递");
    for (int k = 1; k <= 6; ++k) {
        GoodsRecord g{};
        g.ownerId = id;
        Set(g.cgoods, "货物" + std::to_string(k));
        g.iquantity = k;
        g.fprice = 10.5 * k;
        s.goods.push_back(g);
    }
    return s;
}

// Every symbol zbarimg finds on the pages, as "TYPE:text" lines.
std::string Decoded(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
    test::RunCommand("pdftoppm -r 300 -gray " + test::Quoted(pdf) + " " + test::Quoted(folder / "page"));
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pgm")
            out += test::RunCommand("zbarimg -q " + test::Quoted(entry.path()) + " 2>/dev/null");
    return out;
}

class ShipmentFillOfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORVIK_NO_VIEWER", "1", 1);
        test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
        services.office = &test::TestOffice();
        services.prompt = &prompt;
        services.programFolder = home.path();
        services.account = u"demo";
    }
    // Nothing of a fill stays in DATA_TEMP.
    void ExpectNoWorkingFiles() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "DATA_TEMP"))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
    test::TempDir home;
    test::TempDir pages;
    RecordingPrompt prompt;
    FillServices services;
};

TEST_F(ShipmentFillOfficeTest, AWaybillPrintsItsValuesGoodsAndBarcodes) {
    auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
    ASSERT_NE(waybill, nullptr);
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
    ShipmentToPrint one = Shipment(1, "EC202612150001", 1);
    ShipmentToPrint two = Shipment(2, "../a/b", 1);
    ASSERT_TRUE(FillWaybill(one, waybill, services, 102)) << CodePage::Utf16ToUtf8(prompt.LastText());
    ASSERT_TRUE(FillWaybill(two, waybill, services, 1));
    ASSERT_TRUE(run.Finish()) << CodePage::Utf16ToUtf8(run.ErrorText());
    EXPECT_EQ(run.Pages(), 3);
    std::string info = test::RunCommand("pdfinfo " + test::Quoted(run.Output()));
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    std::string text = test::PdfText(run.Output());
    for (const char* value : {"EC202612150001", "John Smith", "王小明", "2.500kg", "2026-12-15", "货物1", "货物6",
                              "63.00", "*EC202612150001*"})
        EXPECT_NE(text.find(value), std::string::npos) << value;
    std::string symbols = Decoded(run.Output(), pages.path());
    EXPECT_NE(symbols.find("CODE-128:EC202612150001"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("CODE-128:ZD998877"), std::string::npos) << symbols;
    // The number with a path in it wrote nothing outside DATA_TEMP, and nothing stays there.
    EXPECT_FALSE(std::filesystem::exists(home / "a"));
    ExpectNoWorkingFiles();
}

// A record of many pieces prints a page per piece; a stop ends it between two pages.
TEST_F(ShipmentFillOfficeTest, AStopEndsAManyPieceWaybillBetweenTwoPages) {
    auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"全字段面单");
    ASSERT_NE(waybill, nullptr);
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    int printed = 0;
    services.print = [&](CExcelAutomation& xl, int copies, int pages) {
        ++printed;
        return run.Print(xl, copies, pages);
    };
    services.stopRequested = [&] { return printed >= 2; };
    const FillResult result = FillWaybill(Shipment(1, "EC202612150031", 300), waybill, services, 1);
    EXPECT_EQ(result.status, FillResult::Status::Stopped);
    EXPECT_EQ(run.Pages(), 2);
    ExpectNoWorkingFiles();
}

// A printer that is not there ends the run at its first record, said once at the end: no record
// counts as printed and nothing is asked on the way.
TEST_F(ShipmentFillOfficeTest, AnUnknownPrinterEndsTheRunOnceWithItsName) {
    auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
    ASSERT_NE(waybill, nullptr);
    int fetched = 0; // read once the job is joined
    test::PrintRunRecord record;
    PrintJobHooks hooks = record.Hooks([&](int id, Prompt&) -> std::optional<ShipmentToPrint> {
        ++fetched;
        return Shipment(id, "EC20261215005" + std::to_string(id), 1);
    });
    CPrintJob job;
    ASSERT_TRUE(job.StartWaybills({1, 2, 3}, 1, waybill, nullptr, services, {"Orvik-No-Such-Printer", false}, hooks,
                                  std::chrono::milliseconds(0)));
    ASSERT_TRUE(record.WaitEnded());
    job.Join();
    EXPECT_EQ(fetched, 1);
    EXPECT_TRUE(record.Printed().empty());
    EXPECT_EQ(CodePage::Utf16ToUtf8(PrintRunReportText(record.Report())),
              "找不到打印机: Orvik-No-Such-Printer\r\n已打印 0 条，未打印 3 条。");
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
    ExpectNoWorkingFiles();
}

// The desktop's locale reaches the process's C library (the toolkit sets LC_NUMERIC from it): under a
// decimal-comma locale a waybill and a label print the same numbers, and the label's QR code the same
// bytes, as under C.
TEST_F(ShipmentFillOfficeTest, PrintsAreTheSameUnderADecimalCommaLocale) {
    auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
    auto layout = std::make_shared<CLabelSheetLayout>();
    ASSERT_TRUE(layout->BindTemplate(LoadPrintTemplate(home.path(), TemplateKind::Label, u"默认标签")));
    const ShipmentToPrint s = Shipment(1, "EC202612150091", 1);
    // The label's QR code and the waybill's text, printed under the locale in force.
    auto print = [&](const char* name, std::string& qr, std::string& text) {
        test::TempDir out;
        CPrintRun run(test::TestOffice(), {"", true}, out.path());
        services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
        ASSERT_TRUE(FillLabelSheet({{&s, {1, 1, 1}}}, layout, services, 1)) << name;
        ASSERT_TRUE(FillWaybill(s, waybill, services, 1)) << name;
        ASSERT_TRUE(run.Finish()) << name;
        test::TempDir scan;
        test::RunCommand("pdftoppm -r 300 -gray -f 1 -l 1 -singlefile " + test::Quoted(run.Output()) + " " +
                         test::Quoted(scan / "label"));
        qr = test::RunCommand("zbarimg -q --raw -Sdisable -Sqrcode.enable " + test::Quoted(scan / "label.pgm") +
                              " 2>/dev/null");
        text = test::PdfText(run.Output());
    };
    std::string qrC, textC, qrGerman, textGerman;
    print("C", qrC, textC);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup installs the de_DE.UTF-8 locale";
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%.1f", 1.5);
    const std::string inForce = formatted;
    print("de_DE", qrGerman, textGerman);
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(inForce, "1,5") << "the decimal-comma locale was not in force";
    ASSERT_FALSE(qrC.empty());
    EXPECT_EQ(qrGerman, qrC);
    for (const char* value : {"2.500kg", "10.50", "66.00"})
        EXPECT_NE(textGerman.find(value), std::string::npos) << value << " in:\n" << textGerman;
    for (const char* comma : {"2,500", "10,50", "66,00"})
        EXPECT_EQ(textGerman.find(comma), std::string::npos) << comma;
    ExpectNoWorkingFiles();
}

// A label run counts its progress in the sheets of every piece: a record of three pieces on a label of
// its own per sheet is "1/3", "2/3", "3/3", never more done than in all.
TEST_F(ShipmentFillOfficeTest, ALabelRunCountsThePiecesOfItsRecords) {
    auto layout = std::make_shared<CLabelSheetLayout>();
    ASSERT_TRUE(layout->BindTemplate(LoadPrintTemplate(home.path(), TemplateKind::Label, u"默认标签")));
    test::PrintRunRecord record;
    PrintJobHooks hooks = record.Hooks([](int id, Prompt&) -> std::optional<ShipmentToPrint> {
        return Shipment(id, "EC20261215010" + std::to_string(id), id == 1 ? 3 : 0);
    });
    CPrintJob job;
    ASSERT_TRUE(job.StartLabels({1, 2}, 1, layout, services, {"", true}, hooks, std::chrono::milliseconds(0)));
    ASSERT_TRUE(record.WaitEnded());
    job.Join();
    // Record 2 (no pieces: one label) is counted as one until it is read.
    EXPECT_EQ(record.Progress(), (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(record.Printed(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(record.Report().AllPrinted());
    EXPECT_NE(test::RunCommand("pdfinfo " + test::Quoted(record.Report().preview)).find("Pages:           4"),
              std::string::npos);
}

TEST_F(ShipmentFillOfficeTest, LabelSheetsCarryEachPieceAndAQrCode) {
    auto labelTemplate = LoadPrintTemplate(home.path(), TemplateKind::Label, u"默认标签");
    ASSERT_NE(labelTemplate, nullptr);
    auto layout = std::make_shared<CLabelSheetLayout>();
    ASSERT_TRUE(layout->BindTemplate(labelTemplate));
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
    // A record of 0 pieces has one label, "1/1".
    std::map<int, ShipmentToPrint> shipments = {{1, Shipment(1, "EC202612150011", 2)},
                                                {2, Shipment(2, "EC202612150012", 1)},
                                                {3, Shipment(3, "EC202612150013", 0)}};
    int column = 0;
    int row = 0;
    const bool pieces = labelTemplate->FindField(Gbk("分单序"), column, row);
    ASSERT_TRUE(pieces) << "the sample label places the piece sequence";
    CLabelQueue queue({1, 2, 3}, layout->LabelsPerSheet(), pieces);
    int sheets = 0;
    while (!queue.Empty()) {
        std::vector<LabelToPrint> labels;
        for (const LabelSlot& slot : queue.NextSheet([&](int id) { return shipments.at(id).record.iitem; }))
            labels.push_back({&shipments.at(slot.record), slot});
        ASSERT_TRUE(FillLabelSheet(labels, layout, services, 1)) << CodePage::Utf16ToUtf8(prompt.LastText());
        ++sheets;
    }
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(run.Pages(), sheets);
    EXPECT_EQ(sheets, 4);
    std::string text = test::PdfText(run.Output());
    EXPECT_NE(text.find("EC202612150011"), std::string::npos);
    EXPECT_NE(text.find("2/2"), std::string::npos) << text;
    EXPECT_EQ(text.find("1/0"), std::string::npos) << text;
    std::string symbols = Decoded(run.Output(), pages.path());
    EXPECT_NE(symbols.find("CODE-128:EC202612150012"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("QR-Code:"), std::string::npos) << symbols;
    ExpectNoWorkingFiles();
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

TEST_F(ShipmentFillOfficeTest, ABatchRunsOnItsThreadAndReportsEachRecordPrinted) {
    auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
    ASSERT_NE(waybill, nullptr);
    std::map<int, ShipmentToPrint> shipments = {{1, Shipment(1, "EC202612150021", 1)},
                                                {3, Shipment(3, "EC202612150023", 2)}};
    test::PrintRunRecord record;
    PrintJobHooks hooks = record.Hooks([&](int id, Prompt&) -> std::optional<ShipmentToPrint> {
        auto found = shipments.find(id);
        if (found == shipments.end())
            return std::nullopt; // deleted meanwhile
        return found->second;
    });
    CPrintJob job;
    ASSERT_TRUE(job.StartWaybills({1, 2, 3}, 1, waybill, nullptr, services, {"", true}, hooks,
                                  std::chrono::milliseconds(0)));
    EXPECT_FALSE(job.StartWaybills({1}, 1, waybill, nullptr, services, {"", true}, hooks)) << "one run at a time";
    ASSERT_TRUE(record.WaitEnded());
    job.Join();
    const PrintRunReport* ended = &record.Report();
    EXPECT_EQ(record.Printed(), (std::vector<int>{1, 3}));
    EXPECT_EQ(record.Progress(), (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    // Record 2 was gone: skipped, and said so once, at the end.
    EXPECT_EQ(ended->records, 3);
    EXPECT_EQ(ended->printed, 2);
    ASSERT_EQ(ended->skipped.size(), 1u);
    EXPECT_EQ(ended->skipped[0].position, 2);
    EXPECT_EQ(ended->skipped[0].reason, kRecordGoneText);
    EXPECT_TRUE(ended->error.empty());
    EXPECT_EQ(CodePage::Utf16ToUtf8(PrintRunReportText(*ended)), "已打印 2 条，未打印 1 条。\r\n第 2 条记录: 记录已不存在。");
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
    // One PDF for the run, a page per waybill printed (the sample places no piece sequence); nothing
    // else of the run is left in DATA_TEMP.
    EXPECT_EQ(test::LastPreview(), ended->preview);
    EXPECT_NE(test::RunCommand("pdfinfo " + test::Quoted(ended->preview)).find("Pages:           2"),
              std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(home / "DATA_TEMP"))
        EXPECT_EQ(entry.path(), ended->preview) << "left behind";
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

// A symbol zbarimg found: its type, which way up it was read, and its text.
struct Symbol {
    std::string type;
    std::string orientation;
    std::string data;
};

// Every symbol on page 1 rendered at 300 dpi, read with the zbarimg options given.
std::vector<Symbol> Symbols(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                            const std::string& options = {}) {
    test::RunCommand("pdftoppm -r 300 -gray -f 1 -l 1 -singlefile " + test::Quoted(pdf) + " " +
                     test::Quoted(folder / "symbols"));
    std::string xml = test::RunCommand("zbarimg -q --xml " + options + " " + test::Quoted(folder / "symbols.pgm") +
                                       " 2>/dev/null");
    std::vector<Symbol> found;
    static const std::regex symbol(
        "<symbol type='([^']*)'[^>]*orientation='([^']*)'[^>]*><data><!\\[CDATA\\[([^\\]]*)\\]\\]></data>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), symbol), end; it != end; ++it)
        found.push_back({(*it)[1], (*it)[2], (*it)[3]});
    return found;
}

std::string Listed(const std::vector<Symbol>& symbols) {
    std::string out;
    for (const Symbol& s : symbols)
        out += s.type + " " + s.orientation + " " + s.data + "\n";
    return out;
}

// A waybill template of the test's own: the four barcode sources, each turned its own way, and a QR
// code, on an otherwise empty A4 sheet.
std::shared_ptr<const CPrintTemplate> BarcodeTemplate(const std::filesystem::path& folder) {
    const std::filesystem::path book = folder / "barcodes.xls";
    {
        RecordingPrompt prompt;
        CExcelAutomation xl(test::TestOffice(), prompt);
        EXPECT_TRUE(xl.OpenFromTemplate(u"BILL", book, {}, false));
        xl.SetCellText(40, 7, u"·"); // page 1 reaches beyond every picture
        EXPECT_TRUE(xl.SaveAndClose()) << CodePage::Utf16ToUtf8(xl.GetErrorText());
    }
    std::ifstream in(book, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const char* definition =
        "内单条码方向=0\r\n内单条码宽=200\r\n内单条码像素宽=300\r\n内单条码像素高=50\r\n"
        "转单条码方向=1\r\n转单条码宽=170\r\n转单条码像素宽=260\r\n转单条码像素高=40\r\n"
        "参考号条码方向=2\r\n参考号条码宽=170\r\n参考号条码像素宽=260\r\n参考号条码像素高=40\r\n"
        "报关号条码方向=3\r\n报关号条码宽=170\r\n报关号条码像素宽=260\r\n报关号条码像素高=40\r\n"
        "二维码宽=100\r\n"
        "<二维码定义开始>\r\n运单号:[运单号]\r\n目的地:[目的地]\r\n收件人:[收件人姓名]\r\n<二维码定义结束>\r\n"
        "<列表定义开始>\r\n内单条码位图=A1\r\n参考号条码位图=A8\r\n转单条码位图=E1\r\n报关号条码位图=G1\r\n"
        "二维码位图=A16\r\n<列表定义结束>\r\n";
    auto t = std::make_shared<CPrintTemplate>(TemplateKind::Waybill, u"条码测试");
    t->SetContents(Gbk(definition), std::move(bytes));
    t->ParseDefinitions();
    return t;
}

// Each source's barcode is read back with its own text and turned as its direction key says; the QR
// code holds exactly the GBK bytes of the template's QR text.
TEST_F(ShipmentFillOfficeTest, EveryBarcodeSourceScansTurnedItsWayAndTheQrHoldsTheGbkText) {
    auto waybill = BarcodeTemplate(pages.path());
    ASSERT_FALSE(waybill->Workbook().empty());
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
    ShipmentToPrint s = Shipment(1, "EC202612150031", 1);
    Set(s.record.crno, "RF7788");
    Set(s.record.ccno, "BG55667788");
    ASSERT_TRUE(FillWaybill(s, waybill, services, 1)) << CodePage::Utf16ToUtf8(prompt.LastText());
    ASSERT_TRUE(run.Finish()) << CodePage::Utf16ToUtf8(run.ErrorText());

    std::vector<Symbol> symbols = Symbols(run.Output(), pages.path());
    std::map<std::string, std::string> turned;
    for (const Symbol& symbol : symbols)
        if (symbol.type == "CODE-128")
            turned[symbol.data] = symbol.orientation;
    // 0 upright, 1 a quarter turn clockwise (read from the right), 2 upside down, 3 read from the left.
    const std::map<std::string, std::string> expected = {
        {"EC202612150031", "UP"}, {"ZD998877", "RIGHT"}, {"RF7788", "DOWN"}, {"BG55667788", "LEFT"}};
    EXPECT_EQ(turned, expected) << Listed(symbols);

    const std::string qrText = QrText(waybill->GetSection(Gbk("二维码定义")), s.record, nullptr);
    ASSERT_NE(qrText.find(Gbk("目的地:纽约")), std::string::npos) << "the QR text holds Chinese as GBK";
    std::string raw = test::RunCommand("zbarimg -q --raw -Sdisable -Sqrcode.enable -Sbinary " +
                                       test::Quoted(pages / "symbols.pgm") + " 2>/dev/null");
    if (!raw.empty() && raw.back() == '\n' && qrText.back() != '\n')
        raw.pop_back();
    EXPECT_EQ(raw, qrText);
    ExpectNoWorkingFiles();
}

// The default waybill prints the number in its Code 39 cell with the barcode font the program
// installs; a reader takes it for the symbol between the asterisks. The cell (G3:L3, about 9.6 cm)
// holds a fourteen-character waybill number in the font at 18 points (16 glyphs with the stars,
// 0.8 em each: 8.1 cm) with room for the quiet zones.
TEST_F(ShipmentFillOfficeTest, TheCode39CellOfTheDefaultWaybillScans) {
    ASSERT_NE(test::RunCommand("fc-list").find("3 of 9 Barcode"), std::string::npos)
        << "the barcode font is not installed for the office";
    auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
    ASSERT_NE(waybill, nullptr);
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
    ASSERT_TRUE(FillWaybill(Shipment(1, "EC202612150041", 1), waybill, services, 1));
    ASSERT_TRUE(run.Finish()) << CodePage::Utf16ToUtf8(run.ErrorText());
    std::vector<Symbol> symbols = Symbols(run.Output(), pages.path(), "-Scode39.enable");
    bool code39 = false;
    for (const Symbol& symbol : symbols)
        code39 = code39 || (symbol.type == "CODE-39" && symbol.data == "EC202612150041");
    EXPECT_TRUE(code39) << Listed(symbols);
    // The face the PDF carries is the installed one, not a substitute.
    EXPECT_NE(test::RunCommand("pdffonts " + test::Quoted(run.Output())).find("3of9Barcode"), std::string::npos)
        << test::RunCommand("pdffonts " + test::Quoted(run.Output()));
}

} // namespace
} // namespace orvik
