// Printing to a real spooler: a label, a waybill and an invoice sent to a
// cups-pdf queue of the binary's own arrive on the template's paper size and
// orientation, whole (every barcode scans, every value is there, the longest
// ones too); a queue that
// does not exist and a spooler that is down end a run once, with their
// message, and no record counts as printed.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "common/ExcelAutomation.h"
#include "common/OfficeTestSupport.h"
#include "common/PrintTarget.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/InvoiceFill.h"
#include "printing/InvoiceLayout.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintJob.h"
#include "printing/ShipmentFill.h"
#include "storage/RecordText.h"
#include "support/TemplateSamples.h"
#include "support/PrintRunRecord.h"
#include "support/PrivateCups.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

template <std::size_t N>
void Set(char (&field)[N], std::string_view utf8) {
    SetFieldText(field, Gbk(utf8));
}

ShipmentToPrint Shipment(const std::string& number) {
    ShipmentToPrint s;
    ShipmentRecord& r = s.record;
    r.iid = 1;
    r.ddate = {2026, 12, 15};
    r.nitemtype = 1;
    r.npayway = 2;
    r.iitem = 1;
    r.fweight = 2.5;
    r.famount = 66;
    // The longest values a cell must carry whole.
    r.idvalue = 2147483647;
    Set(r.cnum, number);
    Set(r.cno, "ZD998877");
    Set(r.cdes, "纽约");
    Set(r.csname, "王小明");
    Set(r.csphone, "05718888666677779999");
    Set(r.crpost, "100-0001");
    Set(r.crcity, "New York");
    Set(r.crname, "John Smith");
    Set(r.craddr, "12 Main St, New York");
    Set(r.crphone, "2125550100");
    Set(r.cgoods, "书籍");
    Set(r.cmoney, "USD");
    Set(r.czefkind, "国际快递");
    GoodsRecord g{};
    Set(g.cgoods, "书籍");
    g.iquantity = 2;
    g.fprice = 12.5;
    s.goods.push_back(g);
    return s;
}

// "W x H" of page 1 in whole points, as pdfinfo reads it.
std::string PageSize(const std::filesystem::path& pdf) {
    const std::string info = test::RunCommand("pdfinfo " + test::Quoted(pdf) + " 2>/dev/null");
    double width = 0;
    double height = 0;
    const std::size_t at = info.find("Page size:");
    if (at == std::string::npos || std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height) != 2)
        return "no page size in: " + info;
    return std::to_string(static_cast<int>(width + 0.5)) + " x " + std::to_string(static_cast<int>(height + 0.5));
}

std::string Decoded(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
    test::RunCommand("pdftoppm -r 300 -gray -f 1 -l 1 -singlefile " + test::Quoted(pdf) + " " +
                     test::Quoted(folder / "page"));
    return test::RunCommand("zbarimg -q " + test::Quoted(folder / "page.pgm") + " 2>/dev/null");
}

class SpoolerPrintOfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        cups = test::TestCups(why);
        if (cups == nullptr)
            GTEST_SKIP() << "no spooler could be started: " << why;
        test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
        services.office = &test::TestOffice();
        services.prompt = &prompt;
        services.programFolder = home.path();
        services.account = u"demo";
    }
    // Runs the waybills of `ids` to `printer` and waits for the run's report.
    PrintRunReport WaybillRun(const std::vector<int>& ids, const std::string& printer, std::vector<int>& printed) {
        auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
        test::PrintRunRecord record;
        PrintJobHooks hooks = record.Hooks([](int id, Prompt&) -> std::optional<ShipmentToPrint> {
            return Shipment("EC20261215006" + std::to_string(id));
        });
        CPrintJob job;
        EXPECT_TRUE(job.StartWaybills(ids, 1, waybill, nullptr, services, {printer, false}, hooks,
                                      std::chrono::milliseconds(0)));
        const bool ended = record.WaitEnded();
        EXPECT_TRUE(ended);
        job.Join();
        printed.insert(printed.end(), record.Printed().begin(), record.Printed().end());
        return ended ? record.Report() : PrintRunReport{};
    }

    test::PrivateCups* cups = nullptr;
    test::TempDir home;
    test::TempDir pages;
    RecordingPrompt prompt;
    FillServices services;
};

TEST_F(SpoolerPrintOfficeTest, EachKindArrivesWholeOnItsOwnPaper) {
    CPrintRun run(test::TestOffice(), {cups->Queue(), false}, home / "DATA_TEMP");
    services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };

    auto labelTemplate = LoadPrintTemplate(home.path(), TemplateKind::Label, u"默认标签");
    auto layout = std::make_shared<CLabelSheetLayout>();
    ASSERT_TRUE(layout->BindTemplate(labelTemplate));
    const ShipmentToPrint label = Shipment("EC202612150071");
    EXPECT_TRUE(FillLabelSheet({{&label, {1, 1, 1}}}, layout, services, 1)) << CodePage::Utf16ToUtf8(run.ErrorText());

    auto waybill = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
    EXPECT_TRUE(FillWaybill(Shipment("EC202612150072"), waybill, services, 1)) << CodePage::Utf16ToUtf8(run.ErrorText());

    auto invoiceLayout = std::make_shared<CInvoiceLayout>();
    ASSERT_TRUE(invoiceLayout->BindInvoiceLayout(LoadPrintTemplate(home.path(), TemplateKind::Invoice, u"默认形式发票")));
    InvoiceFillOptions invoice;
    invoice.today = {2026, 12, 16};
    EXPECT_TRUE(FillInvoice(Shipment("EC202612150073"), invoiceLayout, services, invoice))
        << CodePage::Utf16ToUtf8(run.ErrorText());
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(run.Pages(), 3);

    const std::vector<std::filesystem::path> pdfs = cups->WaitForPdfs(3, std::chrono::seconds(120));
    ASSERT_EQ(pdfs.size(), 3u);
    struct Expected {
        const char* what;
        const char* number;
        const char* sent;      // the page the office laid out and sent, in points
        const char* paper;     // the sheet the printer put it on
        std::vector<std::string> values;
    };
    const Expected expected[] = {
        // The recipient block's four lines, the phone last.
        {"label (A6)", "EC202612150071", "298 x 420", "298 x 420",
         {"EC202612150071", "John Smith", "12 Main St, New York", "100-0001", "2125550100", "1/1"}},
        // A landscape A5 page goes onto A5 paper turned, as a printer feeds it.
        {"waybill (A5 landscape)", "EC202612150072", "595 x 421", "421 x 595",
         {"EC202612150072", "John Smith", "王小明", "2.500kg", "05718888666677779999", "100-0001", "21474836.47"}},
        {"invoice (A4 portrait)", "EC202612150073", "595 x 842", "595 x 842",
         {"EC202612150073", "John Smith", "21474836.47"}},
    };
    for (std::size_t i = 0; i < pdfs.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        // The spooler names the job after what is printed (cups-pdf keeps its Latin letters and digits).
        EXPECT_NE(pdfs[i].filename().string().find(expected[i].number), std::string::npos) << pdfs[i];
        const std::filesystem::path sent = cups->SubmittedDocument(pdfs[i]);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(PageSize(sent), expected[i].sent);
        EXPECT_EQ(PageSize(pdfs[i]), expected[i].paper);
        const std::string text = test::PdfText(sent);
        for (const std::string& value : expected[i].values)
            EXPECT_NE(text.find(value), std::string::npos) << value << " in:\n" << text;
        test::TempDir scan;
        EXPECT_NE(Decoded(pdfs[i], scan.path()).find(std::string("CODE-128:") + expected[i].number), std::string::npos)
            << "on the printed page";
    }
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
}

// Last: it stops the spooler, and starts it again for any test after it.
TEST_F(SpoolerPrintOfficeTest, AnUnknownQueueAndASpoolerThatIsDownEndTheRunOnce) {
    std::vector<int> printed;
    PrintRunReport unknown = WaybillRun({1, 2}, "Orvik-No-Such-Queue", printed);
    EXPECT_EQ(CodePage::Utf16ToUtf8(PrintRunReportText(unknown)),
              "找不到打印机: Orvik-No-Such-Queue\r\n已打印 0 条，未打印 2 条。");
    EXPECT_TRUE(printed.empty());

    cups->Stop();
    PrintRunReport down = WaybillRun({1, 2, 3}, cups->Queue(), printed);
    std::string why;
    const bool again = cups->Start(why);
    EXPECT_EQ(down.printed, 0);
    EXPECT_EQ(CodePage::Utf16ToUtf8(down.error), "打印失败: 打印服务没有接受打印任务，请检查打印服务(CUPS)是否运行。");
    EXPECT_TRUE(down.skipped.empty()) << "the run ended at its first record";
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
    EXPECT_TRUE(again) << why;
}

} // namespace
} // namespace orvik
