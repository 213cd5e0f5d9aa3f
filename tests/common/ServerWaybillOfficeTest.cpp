// The waybill of a shipment record held on the server, filled in the real
// office: the record read from an operation 7 reply prints its values, the
// date as sent, the transfer number in Code 39, and the transfer, reference
// and customs numbers only as barcodes; no goods names. A run fetches over
// the link it copied and finds the template by the kind's code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "common/ExcelAutomation.h"
#include "common/OfficeTestSupport.h"
#include "common/PrintTarget.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/PrintJob.h"
#include "printing/ServerWaybill.h"
#include "printing/TemplateStore.h"
#include "server/BaseData.h"
#include "support/TemplateSamples.h"
#include "support/PrintRunRecord.h"
#include "support/RunCommand.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

std::string Field(std::string_view tag, std::string_view utf8) {
    return "\a<" + std::string(tag) + ">" + Gbk(utf8) + "</" + std::string(tag) + ">\a";
}

// An operation 7 reply as the server writes it, with the tags the waybill
// does not read among the others.
std::string RecordReply(const char* number) {
    return "7\n" + Field("RID", "7") + Field("DATE", "2026-03-05") + Field("ITEMTYPE", "1") +
           Field("PAYWAY", "2") + Field("ZEFKIND", "E05") + Field("ADDRFROM", "杭州") + Field("DES", "纽约") +
           Field("NUM", number) + Field("NO", "ZD55667788") + Field("RNO", "REF12345") + Field("CNO", "BG7654321") +
           Field("WEIGHT", "2.500") + Field("WEIGHTB", "2.750") + Field("AMOUNT", "66.00") +
           Field("SNAME", "王小明") + Field("SADDR", "杭州市文一西路 88 号") + Field("SPHONE", "0571-88886666") +
           Field("RNAME", "John Smith") + Field("RADDR", "12 Main St, New York") + Field("RPHONE", "2125550100") +
           Field("GOODS", "书籍") + Field("QUANTITY", "2") + Field("ITEM", "1") + Field("MONEY", "USD") +
           Field("GOODSA", "ALIASNAME") + Field("GCODEA", "CODEAAA") + Field("GCUSTOM", "3.50") +
           Field("GCRATE", "0.1300") + Field("BY1", "SPAREONE") + Field("GOODSITEM_DETAIL", "1\t2.00\t\tBOOK\n");
}

std::string HttpReply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Decoded(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
    test::RunCommand("pdftoppm -r 300 -gray " + test::Quoted(pdf) + " " + test::Quoted(folder / "page"));
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pgm")
            out += test::RunCommand("zbarimg -q " + test::Quoted(entry.path()) + " 2>/dev/null");
    return out;
}

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

class ServerWaybillOfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORVIK_NO_VIEWER", "1", 1);
        test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
        std::ofstream(home / "zefkind.txt", std::ios::binary)
            << Gbk("<快递类别顺序定义开始>\r\n国际快递=1=国际面单\r\n标准快递=1\r\n<快递类别顺序定义结束>\r\n");
        base.LoadText("CD\nEMB\nE01\t" + Gbk("标准快递") + "\nE05\t" + Gbk("国际快递") +
                          "\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a",
                      home / "zefkind.txt");
        services.office = &test::TestOffice();
        services.prompt = &prompt;
        services.programFolder = home.path();
        services.baseData = &base;
        services.account = u"direct";
    }
    test::TempDir home;
    test::TempDir pages;
    CBaseData base;
    RecordingPrompt prompt;
    FillServices services;
};

TEST_F(ServerWaybillOfficeTest, ARecordsWaybillPrintsItsNumbersAsBarcodesAndNoGoodsNames) {
    auto everyField = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"全字段面单");
    ASSERT_NE(everyField, nullptr);
    std::string reply = RecordReply("EC202603050001");
    ServerWaybillRecord record;
    int answer = 0;
    ASSERT_EQ(ReadServerWaybillReply(reply.data(), 7, record, answer), ServerWaybillReply::Record);
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
    ASSERT_TRUE(FillServerWaybill(record, everyField, services, 1)) << CodePage::Utf16ToUtf8(prompt.LastText());
    ASSERT_TRUE(run.Finish()) << CodePage::Utf16ToUtf8(run.ErrorText());
    EXPECT_EQ(run.Pages(), 1);

    std::string text = test::PdfText(run.Output());
    for (const char* value : {"EC202603050001", "*EC202603050001*", "*ZD55667788*", "2026-03-", "John Smith",
                              "王小明", "2.500kg", "2.750kg", "国际快递", "纽约", "书籍"})
        EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
    // The three numbers print as barcodes only (the transfer number in Code 39 too).
    EXPECT_EQ(Count(text, "ZD55667788"), Count(text, "*ZD55667788*")) << text;
    // The apostrophe that marks a value as text is not printed.
    EXPECT_EQ(text.find("'2026"), std::string::npos) << text;
    for (const char* absent : {"REF12345", "BG7654321", "ALIASNAME", "CODEAAA", "3.50", "0.0000", "SPAREONE", "BOOK"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;

    std::string symbols = Decoded(run.Output(), pages.path());
    for (const char* symbol : {"CODE-128:EC202603050001", "CODE-128:ZD55667788", "CODE-128:REF12345",
                               "CODE-128:BG7654321"})
        EXPECT_NE(symbols.find(symbol), std::string::npos) << symbol << "\n" << symbols;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "DATA_TEMP"))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(ServerWaybillOfficeTest, ARunFetchesEachRecordAndUsesItsKindsTemplate) {
    CTemplateStore store(home.path());
    store.LoadKindTemplates(base);
    auto current = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"默认面单");
    ASSERT_NE(current, nullptr);
    // Record 7, then a number the server has no record of.
    test::ScriptedPeer peer({HttpReply(RecordReply("EC202603050007")), HttpReply("0")});
    LoginState login;
    login.account = "direct";
    login.workPeriod = 31;
    ServerAddress server;
    server.port = peer.Port();

    test::PrintRunRecord record;
    PrintJobHooks hooks = record.Hooks();
    CPrintJob job;
    ASSERT_TRUE(job.StartServerWaybills({7, 8}, 1, current, &store, login, server, services, {"", true}, hooks,
                                        std::chrono::milliseconds(0)));
    // Changed after the start: the run keeps what it copied.
    login.workPeriod = 0;
    server.port = 1;
    ASSERT_TRUE(record.WaitEnded());
    job.Join();
    const PrintRunReport* ended = &record.Report();
    EXPECT_EQ(record.Printed(), std::vector<int>{7});
    // Record 8 was not there: the server's answer is its reason, told at the end and not on the way.
    EXPECT_EQ(ended->printed, 1);
    ASSERT_EQ(ended->skipped.size(), 1u);
    EXPECT_EQ(ended->skipped[0].id, 8);
    EXPECT_EQ(ended->skipped[0].reason, u"没有符合条件的记录。");
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
    std::vector<std::string> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("<AC>direct</AC><OP>7</OP><ID>7</ID><NUMBER>1</NUMBER><LCID>2052</LCID><RAND>31</RAND>"
                               "<DATA> FROM orvik.dbo.client_rec WHERE irid=7\a</DATA>\n"),
              std::string::npos)
        << requests[0];

    const std::filesystem::path pdf = ended->preview;
    ASSERT_FALSE(pdf.empty());
    std::string text = test::PdfText(pdf);
    // The kind's own template (国际面单) upper-cases the names; the current one would not.
    EXPECT_NE(text.find("JOHN SMITH"), std::string::npos) << text;
    EXPECT_NE(text.find("EC202603050007"), std::string::npos) << text;
}

} // namespace
} // namespace orvik
