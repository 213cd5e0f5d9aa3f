// The query pages' print commands over their selection, against the stand-in
// server and the real office: waybills and labels of uploaded pre-entries,
// each fetched when its turn comes, into one PDF whose barcodes scan; their
// proforma invoices saved.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/ClientContext.h"
#include "common/OfficeService.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/PrintJob.h"
#include "printing/ui/PrintTriggers.h"
#include "server/Login.h"
#include "support/TemplateSamples.h"
#include "support/DevServer.h"
#include "support/PrintedPdf.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace orvik {
namespace {

// "iid cnum" lines of the demo account's waiting pre-entries.
std::vector<std::pair<int, std::string>> WaitingPreEntries(const std::filesystem::path& db, int count) {
    // Reads the server's database directly through a short Python script, with the path passed as
    // its argument. Ordering by iid makes the choice of rows repeatable, and numbers shorter than
    // 8 characters are left out.
    std::string out = test::RunCommand(std::string(ORVIK_PYTHON) +
                                       " -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                       "[print(i, n) for i, n in c.execute('SELECT iid, cnum FROM rec_pre_input "
                                       "WHERE icid=1001 AND irid=0 AND length(cnum)>=8 ORDER BY iid LIMIT " +
                                       std::to_string(count) + "')]\" '" + db.string() + "'");
    std::vector<std::pair<int, std::string>> rows;
    std::istringstream in(out);
    int id = 0;
    std::string number;
    // Reads blank-separated pairs until one cannot be read, so empty output gives an empty list.
    // The caller checks the size before using any row.
    while (in >> id >> number)
        rows.emplace_back(id, number);
    return rows;
}

// Renders each page of the PDF to a 300 dpi grey image, scans the images for barcodes and returns
// the findings joined, in lines such as "CODE-128:number". Every .pgm in the folder is scanned, so
// each PDF needs an empty folder of its own.
std::string Symbols(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
    test::RunCommand("pdftoppm -r 300 -gray '" + pdf.string() + "' '" + (folder / "page").string() + "'");
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pgm")
            out += test::RunCommand("zbarimg -q '" + entry.path().string() + "' 2>/dev/null");
    return out;
}

TEST(PrintTriggersTest, UploadedPreEntriesPrintTheirWaybillsAndLabels) {
    ::setenv("ORVIK_NO_VIEWER", "1", 1);
    test::DevServer server;
    test::TempDir home;
    // The samples must be in place before LoadDefaultTemplates looks for them.
    test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
    ClientContext context(home.path());
    context.server.port = server.Port();
    // With preview on, the runs produce PDF files that the test can open; the last part turns it
    // off to reach the printer lookup.
    context.link.printPreview = true;
    context.templates.LoadDefaultTemplates();
    // The login comes before any print, since the pre-entries are fetched from the server for the
    // logged-in account.
    ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);
    std::vector<std::pair<int, std::string>> waiting = WaitingPreEntries(server.Database(), 2);
    ASSERT_EQ(waiting.size(), 2u);

    OfficeService office;
    RecordingPrompt prompt;
    QWidget page;
    CPrintJob job;
    // Empty while a run is going, then true or false for whether everything was printed. Each new
    // run needs it reset, or the wait would end at once on the old value.
    std::optional<bool> ended;
    PrintTrigger trigger{context, prompt, &page, &office, job,
                         [&](const PrintRunReport& report) { ended = report.AllPrinted(); }, {}, {}, {}, {}};
    // Replaces the copies dialog with a fixed answer of one copy, so no window waits for a user.
    trigger.askCopies = [](PrintConfirmKind, const QString&) -> std::optional<int> { return 1; };
    auto runToEnd = [&] {
        ORVIK_ASSERT_WAIT(ended.has_value(), 120000);
    };
    auto newestPdf = [&] { return test::NewestPrintPdf(home / "DATA_TEMP"); };

    // Waybills of two: asked with the current template's name, fetched one by one.
    ASSERT_TRUE(PrintUploadedWaybills({waiting[0].first, waiting[1].first}, trigger));
    // A print call returns true once the run has started. The outcome arrives later through the
    // callback, which this waits for.
    runToEnd();
    EXPECT_EQ(ended, true) << CodePage::Utf16ToUtf8(prompt.LastText());
    ASSERT_FALSE(prompt.Entries().empty());
    EXPECT_EQ(prompt.Entries()[0].text, u"共选中 2 条记录，\r\n要批量打印[默认面单]面单吗? \r\n请确认！");
    std::filesystem::path waybills = newestPdf();
    ASSERT_FALSE(waybills.empty());
    // Two waybills at one copy each make two pages in a single file.
    EXPECT_NE(test::RunCommand("pdfinfo '" + waybills.string() + "'").find("Pages:           2"), std::string::npos);
    test::TempDir pages;
    std::string symbols = Symbols(waybills, pages.path());
    for (const auto& [id, number] : waiting)
        EXPECT_NE(symbols.find("CODE-128:" + number), std::string::npos) << number << "\n" << symbols;

    // Labels of the first, as the pre-entry list prints them.
    ended.reset();
    // Clears the earlier messages so that the ones read next belong to this run.
    prompt.Clear();
    ASSERT_TRUE(PrintUploadedLabels({waiting[0].first}, trigger));
    runToEnd();
    EXPECT_EQ(ended, true) << CodePage::Utf16ToUtf8(prompt.LastText());
    std::filesystem::path labels = newestPdf();
    // Must be a new file; otherwise the newest PDF is still the waybills' and the barcode check
    // would prove nothing about labels.
    ASSERT_NE(labels, waybills);
    test::TempDir labelPages;
    EXPECT_NE(Symbols(labels, labelPages.path()).find("CODE-128:" + waiting[0].second), std::string::npos);

    // Nothing selected: the page's message, no run.
    prompt.Clear();
    // An empty selection returns false, so there is no run to wait for.
    EXPECT_FALSE(PrintUploadedLabels({}, trigger));
    EXPECT_EQ(prompt.LastText(), u"没有在列表中选中要打印标签的记录。");

    // Invoices of both saved after the question, each under its waybill number.
    ended.reset();
    prompt.Clear();
    ASSERT_TRUE(PrintInvoices({waiting[0].first, waiting[1].first}, 2, true, trigger));
    runToEnd();
    EXPECT_EQ(ended, true);
    // Exactly two messages: the question before the run and the folder's location after it.
    ASSERT_EQ(prompt.Entries().size(), 2u) << CodePage::Utf16ToUtf8(prompt.LastText());
    EXPECT_EQ(prompt.Entries()[0].text,
              u"共选中 2 条记录，\r\n─────────────────\r\n要保存形式发票[默认形式发票]吗? \r\n请确认！");
    EXPECT_EQ(prompt.Entries()[1].text, u"共处理 2 条记录，\r\n─────────────────\r\n保存形式发票位置: \r\n" +
                                            (home / "DATA_TEMP").u16string() + u"/");
    for (const auto& [id, number] : waiting)
        EXPECT_GT(std::filesystem::file_size(home / "DATA_TEMP" / ("INVOICE_" + number + ".xls")), 0u) << number;

    // Each kind of print goes to its own printer: here none the office knows, so each run ends with
    // that printer's name.
    context.link.printPreview = false;
    // The print calls use the link settings as they stand when called, so these changes take
    // effect on the trigger built earlier.
    context.link.printerLabel = "Orvik-Label-Queue";
    context.link.printerWaybill = "Orvik-Waybill-Queue";
    context.link.printerInvoice = "Orvik-Invoice-Queue";
    // Pairs each print call with the queue it should look for. Three different names make a mix-up
    // between kinds visible in the message.
    const struct {
        std::function<bool()> start;
        const char16_t* printer;
    } kinds[] = {
        {[&] { return PrintUploadedLabels({waiting[0].first}, trigger); }, u"Orvik-Label-Queue"},
        {[&] { return PrintUploadedWaybills({waiting[0].first}, trigger); }, u"Orvik-Waybill-Queue"},
        {[&] { return PrintInvoices({waiting[0].first}, 1, false, trigger); }, u"Orvik-Invoice-Queue"},
    };
    for (const auto& kind : kinds) {
        ended.reset();
        prompt.Clear();
        ASSERT_TRUE(kind.start());
        runToEnd();
        // A failed run still reports its end, with false, so the wait above finishes.
        EXPECT_EQ(ended, false);
        EXPECT_EQ(prompt.LastText(), std::u16string(u"找不到打印机: ") + kind.printer + u"\r\n已打印 0 条，未打印 1 条。");
    }
}

} // namespace
} // namespace orvik
