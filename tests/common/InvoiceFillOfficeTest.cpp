// Proforma invoices filled from the stand-in server's samples (and a template
// of the test's own) in the real office: saved workbooks read back with xlrd
// (captions kept with the values behind them, text cells, the goods table one
// row below the description row, the totals), printed pages counted and
// their barcodes decoded, saved invoices left alone by prints, file names
// kept inside DATA_TEMP, a run over a list, and the lines of pre-entries
// fetched from the stand-in server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "common/ExcelAutomation.h"
#include "common/OfficeTestSupport.h"
#include "common/PrintTarget.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/InvoiceFill.h"
#include "printing/InvoiceLayout.h"
#include "printing/PrintJob.h"
#include "printing/PrintTemplate.h"
#include "server/BaseData.h"
#include "server/Login.h"
#include "shipment/Upload.h"
#include "storage/RecordText.h"
#include "support/TemplateSamples.h"
#include "support/PrintRunRecord.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

template <std::size_t N>
void Set(char (&field)[N], std::string_view utf8) {
    SetFieldText(field, Gbk(utf8));
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct Line {
    const char* description;
    int quantity;
    double price;
};

// A shipment to the United States with three goods lines (216.00 in all).
ShipmentToPrint Shipment(const std::string& number) {
    ShipmentToPrint s;
    ShipmentRecord& r = s.record;
    r.iid = 1;
    r.ddate = {2026, 12, 15};
    r.nitemtype = 1;
    r.iitem = 2;
    r.fweight = 2.5;
    r.idvalue = 12345;
    Set(r.cnum, number);
    Set(r.cno, "ZD998877");
    Set(r.crno, "RF7788");
    Set(r.ccno, "BG55667788");
    Set(r.czefkind, "国际快递");
    Set(r.cmoney, "USD");
    Set(r.corigin, "CN");
    Set(r.csname, "王小明");
    Set(r.csaddr, "杭州市文一西路 88 号");
    Set(r.csphone, "057188886666");
    Set(r.cspost, "310000");
    Set(r.crname, "John Smith");
    Set(r.craddr, "12 Main St, New York");
    Set(r.crphone, "2125550100");
    Set(r.crpost, "10001");
    Set(r.cgoods, "书籍");
    for (const Line& line : {Line{"书籍", 2, 10.5}, Line{"茶叶", 1, 60}, Line{"丝绸围巾", 3, 45}}) {
        GoodsRecord g{};
        g.id = static_cast<int>(s.goods.size()) + 1;
        g.ownerId = r.iid;
        Set(g.cgoods, line.description);
        g.iquantity = line.quantity;
        g.fprice = line.price;
        s.goods.push_back(g);
    }
    return s;
}

std::shared_ptr<const CInvoiceLayout> Layout(std::shared_ptr<const CPrintTemplate> invoice) {
    auto layout = std::make_shared<CInvoiceLayout>();
    EXPECT_TRUE(layout->BindInvoiceLayout(std::move(invoice)));
    return layout;
}

// The cells of a workbook's first sheet as xlrd reads them: "text\t\"...\"", "number\t12.0", ...
using Cells = std::map<std::pair<int, int>, std::string>;
Cells ReadCells(const std::filesystem::path& xls) {
    Cells cells;
    for (const std::string& fact : test::ReadXls(xls)) {
        std::istringstream in(fact);
        std::string what;
        int row = 0;
        int column = 0;
        if (std::getline(in, what, '\t') && what == "cell" && in >> row >> column) {
            in.get();
            std::string rest;
            std::getline(in, rest);
            cells[{row, column}] = rest;
        } else if (fact.rfind("reader failed", 0) == 0) {
            ADD_FAILURE() << fact;
        }
    }
    return cells;
}

// A text cell as ReadCells gives it (the texts here need no JSON escapes).
std::string Text(const std::string& utf8) { return "text\t\"" + utf8 + "\""; }

std::string At(const Cells& cells, int row, int column) {
    auto found = cells.find({row, column});
    return found == cells.end() ? std::string("(empty)") : found->second;
}

std::string Listed(const Cells& cells) {
    std::string out;
    for (const auto& [cell, value] : cells)
        out += std::to_string(cell.first) + "," + std::to_string(cell.second) + " " + value + "\n";
    return out;
}

// Every symbol zbarimg finds on the pages rendered at 300 dpi, as "TYPE:text" lines.
std::string Decoded(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
    test::RunCommand("pdftoppm -r 300 -gray " + test::Quoted(pdf) + " " + test::Quoted(folder / "page"));
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pgm")
            out += test::RunCommand("zbarimg -q " + test::Quoted(entry.path()) + " 2>/dev/null");
    return out;
}

int PdfPages(const std::filesystem::path& pdf) {
    const std::string info = test::RunCommand("pdfinfo " + test::Quoted(pdf) + " 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::vector<std::uint8_t> Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InvoiceFillOfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORVIK_NO_VIEWER", "1", 1);
        test::CopyTemplateSamples(ORVIK_TEMPLATE_SAMPLES, home);
        // The international kind prints three invoices; the standard one leaves it to the dialog.
        std::ofstream(home / "zefkind.txt", std::ios::binary)
            << Gbk("<快递类别顺序定义开始>\r\n国际快递=3\r\n标准快递\r\n<快递类别顺序定义结束>\r\n");
        base.LoadText("CD\nEMB\nE01\t" + Gbk("标准快递") + "\nE05\t" + Gbk("国际快递") +
                          "\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a",
                      home / "zefkind.txt");
        services.office = &test::TestOffice();
        services.prompt = &prompt;
        services.programFolder = home.path();
        services.baseData = &base;
        services.account = u"demo";
        options.today = {2026, 12, 16};
    }
    std::shared_ptr<const CInvoiceLayout> Sample(const char16_t* name) {
        auto invoice = LoadPrintTemplate(home.path(), TemplateKind::Invoice, name);
        EXPECT_NE(invoice, nullptr) << CodePage::Utf16ToUtf8(name);
        return Layout(invoice);
    }
    std::filesystem::path Saved(const ShipmentToPrint& s) {
        return SavedInvoicePath(home.path(), FieldText(s.record.cnum));
    }
    bool Save(const ShipmentToPrint& s, const std::shared_ptr<const CInvoiceLayout>& layout) {
        InvoiceFillOptions save = options;
        save.toFile = true;
        return static_cast<bool>(FillInvoice(s, layout, services, save));
    }
    // Prints into `run`, a PDF outside the program folder.
    bool Print(const ShipmentToPrint& s, const std::shared_ptr<const CInvoiceLayout>& layout, CPrintRun& run,
               int copiesCode) {
        services.print = [&run](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
        InvoiceFillOptions print = options;
        print.copiesCode = copiesCode;
        return static_cast<bool>(FillInvoice(s, layout, services, print));
    }
    // The files below the program folder outside DATA_MODEL, relative to it.
    std::set<std::string> ProgramFiles() {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
            if (entry.is_regular_file() && entry.path().parent_path() != home / "DATA_MODEL" &&
                entry.path() != home / "zefkind.txt")
                files.insert(std::filesystem::relative(entry.path(), home.path()).string());
        return files;
    }
    std::string Shown() const { return CodePage::Utf16ToUtf8(prompt.LastText()); }

    test::TempDir home;
    test::TempDir pages;
    CBaseData base;
    RecordingPrompt prompt;
    FillServices services;
    InvoiceFillOptions options;
};

// The default sample saved: each value behind its cell's caption, the six fields that must stay
// text (waybill number, weight, phones, postcodes) text cells though the phones and postcodes are
// digits only, the goods lines from row 15 (the description caption is on row 14), the totals.
TEST_F(InvoiceFillOfficeTest, ASavedInvoiceKeepsTheCaptionsWithTheValuesBehindThem) {
    const ShipmentToPrint s = Shipment("EC202612150051");
    ASSERT_TRUE(Save(s, Sample(u"默认形式发票"))) << Shown();
    ASSERT_EQ(Saved(s), home / "DATA_TEMP" / "INVOICE_EC202612150051.xls");
    const Cells cells = ReadCells(Saved(s));
    struct Expected {
        int row, column;
        const char* text;
    };
    const Expected expected[] = {
        {2, 1, "运单号 Waybill No.: EC202612150051"},   // field 0
        {22, 5, "重量 Weight: 2.500kg"},                 // field 1
        {12, 5, "电话 Phone: 2125550100"},               // field 8
        {10, 7, "邮编 Postcode: 10001"},                 // field 9
        {12, 1, "电话 Phone: 057188886666"},             // field 16
        {10, 3, "邮编 Postcode: 310000"},                // field 17
        {3, 1, "寄件日期 Date of Shipment: 12/15/2026"},
        {4, 1, "开票日期 Invoice Date: 12/16/2026"},
        {4, 5, "转单号 Tracking No.: ZD998877"},
        {6, 1, "姓名 Name: 王小明"},
        {6, 5, "姓名 Name: John Smith"},
        {8, 5, "地址 Address: 12 Main St, New York"},
        {23, 5, "申报价值 Declared Value: 123.45"},
        // The table: captions on row 14 as they were, the lines from row 15, placed columns only.
        {14, 1, "品名 Description"},
        {14, 4, "数量 Qty"},
        {15, 1, "书籍"}, {15, 4, "2"}, {15, 5, "CN"}, {15, 6, "USD10.50"}, {15, 7, "USD21.00"},
        {16, 1, "茶叶"}, {16, 4, "1"}, {16, 5, "CN"}, {16, 6, "USD60.00"}, {16, 7, "USD60.00"},
        {17, 1, "丝绸围巾"}, {17, 4, "3"}, {17, 5, "CN"}, {17, 6, "USD45.00"}, {17, 7, "USD135.00"},
        // Totals: 26 and 27 (the sample places neither 54 nor 55).
        {21, 7, "总计: USD216.00"},
        {22, 1, "件数 Pieces: 2"},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(At(cells, e.row, e.column), Text(e.text)) << e.row << "," << e.column << "\n" << Listed(cells);
    for (int column : {2, 3, 8})
        EXPECT_EQ(At(cells, 15, column), "(empty)") << column;
    EXPECT_EQ(At(cells, 18, 1), "(empty)");
    EXPECT_EQ(At(cells, 24, 1), Text("出口原因 Reason for Export: ")) << "nothing appended where the value is empty";
    EXPECT_TRUE(prompt.Entries().empty()) << Shown();
}

// Forty goods lines on the default sample (six goods rows): rows are inserted, every line is there,
// and the totals below the last one are whole and in their moved places; printed, every page of it
// goes out, the last line and the total too.
TEST_F(InvoiceFillOfficeTest, ALongInvoiceGetsRowsAndKeepsItsTotals) {
    ShipmentToPrint s = Shipment("EC202612150081");
    s.goods.clear();
    for (int k = 1; k <= 40; ++k) {
        GoodsRecord g{};
        g.id = k;
        g.ownerId = s.record.iid;
        Set(g.cgoods, "Item " + std::to_string(k));
        g.iquantity = 1;
        g.fprice = k;
        s.goods.push_back(g);
    }
    auto layout = Sample(u"默认形式发票");
    ASSERT_TRUE(Save(s, layout)) << Shown();
    const Cells cells = ReadCells(Saved(s));
    for (int k = 1; k <= 40; ++k) {
        EXPECT_EQ(At(cells, 14 + k, 1), Text("Item " + std::to_string(k))) << k;
        EXPECT_EQ(At(cells, 14 + k, 7), Text("USD" + Format("%.2f", k))) << k;
    }
    // 34 rows inserted before row 21: the totals from row 55 on, the captions and values whole.
    EXPECT_EQ(At(cells, 55, 7), Text("总计: USD820.00")) << Listed(cells);
    EXPECT_EQ(At(cells, 56, 1), Text("件数 Pieces: 2"));
    EXPECT_EQ(At(cells, 56, 5), Text("重量 Weight: 2.500kg"));
    EXPECT_EQ(At(cells, 57, 5), Text("申报价值 Declared Value: 123.45"));

    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    ASSERT_TRUE(Print(s, layout, run, 101)) << Shown();
    ASSERT_TRUE(run.Finish()) << CodePage::Utf16ToUtf8(run.ErrorText());
    const std::string text = test::PdfText(run.Output());
    for (const char* value : {"Item 1", "Item 40", "USD820.00"})
        EXPECT_NE(text.find(value), std::string::npos) << value;
}

// A template of the test's own with the description at C12 and no captions in the six text
// fields' cells: the lines start on row 13, and the values alone (digits only) stay text cells.
TEST_F(InvoiceFillOfficeTest, TheGoodsStartOneRowBelowTheDescriptionWhereverItIs) {
    const std::filesystem::path book = pages / "c12.xls";
    {
        CExcelAutomation xl(test::TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate(u"INVOICE", book, {}, false));
        xl.SetCellText(12, 3, u"品名");
        xl.SetCellText(20, 5, u"合计: ");
        ASSERT_TRUE(xl.SaveAndClose()) << CodePage::Utf16ToUtf8(xl.GetErrorText());
    }
    auto invoice = std::make_shared<CPrintTemplate>(TemplateKind::Invoice, u"C12");
    invoice->SetContents(Gbk("# 描述在 C12\r\n运单号=A1\r\n快件重量=B1\r\n收件人电话=A2\r\n收件人邮编=B2\r\n"
                             "寄件人电话=A3\r\n寄件人邮编=B3\r\n物品描述=C12\r\n物品数量=D12\r\n小计金额=E12\r\n"
                             "总计金额=E20\r\n"),
                         Bytes(book));
    invoice->ParseDefinitions();
    ShipmentToPrint s = Shipment("202612150061");
    ASSERT_TRUE(Save(s, Layout(invoice))) << Shown();
    const Cells cells = ReadCells(Saved(s));
    const Cells expected = {
        {{1, 1}, Text("202612150061")}, {{1, 2}, Text("2.500kg")},  {{2, 1}, Text("2125550100")},
        {{2, 2}, Text("10001")},        {{3, 1}, Text("057188886666")}, {{3, 2}, Text("310000")},
        {{12, 3}, Text("品名")},        {{13, 3}, Text("书籍")},     {{13, 4}, Text("2")},
        {{13, 5}, Text("USD21.00")},    {{14, 3}, Text("茶叶")},     {{14, 4}, Text("1")},
        {{14, 5}, Text("USD60.00")},    {{15, 3}, Text("丝绸围巾")}, {{15, 4}, Text("3")},
        {{15, 5}, Text("USD135.00")},   {{20, 5}, Text("合计: USD216.00")},
    };
    EXPECT_EQ(cells, expected) << Listed(cells);
}

// Printed: a page per copy. The kind's invoice copies (3) win over a plain code; a forced code
// wins over the kind's; a kind without copies prints the code's.
TEST_F(InvoiceFillOfficeTest, APrintMakesTheCopiesOfItsKindOrOfAForcedCode) {
    auto layout = Sample(u"默认形式发票");
    struct Case {
        int code;
        const char* kind;
        int pages;
    };
    for (const Case& c : {Case{2, "国际快递", 3}, Case{102, "国际快递", 2}, Case{2, "标准快递", 2}}) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.kind);
        ShipmentToPrint s = Shipment("EC202612150071");
        Set(s.record.czefkind, c.kind);
        test::TempDir folder;
        CPrintRun run(test::TestOffice(), {"", true}, folder.path());
        ASSERT_TRUE(Print(s, layout, run, c.code)) << Shown();
        ASSERT_TRUE(run.Finish()) << CodePage::Utf16ToUtf8(run.ErrorText());
        EXPECT_EQ(run.Pages(), c.pages);
        EXPECT_EQ(PdfPages(run.Output()), c.pages);
        if (c.code == 2 && c.pages == 3) {
            const std::string text = test::PdfText(run.Output());
            EXPECT_NE(text.find("Waybill No.: EC202612150071"), std::string::npos) << text;
            EXPECT_NE(text.find("USD216.00"), std::string::npos) << text;
        }
    }
}

// The multi-piece sample anchors all four barcodes: inner, transfer, reference and customs numbers.
TEST_F(InvoiceFillOfficeTest, TheFourBarcodesOfTheMultiPieceSampleScan) {
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    ASSERT_TRUE(Print(Shipment("EC202612150081"), Sample(u"多件形式发票"), run, 101)) << Shown();
    ASSERT_TRUE(run.Finish()) << CodePage::Utf16ToUtf8(run.ErrorText());
    EXPECT_EQ(run.Pages(), 1);
    const std::string symbols = Decoded(run.Output(), pages.path());
    for (const char* symbol : {"CODE-128:EC202612150081", "CODE-128:ZD998877", "CODE-128:RF7788",
                               "CODE-128:BG55667788"})
        EXPECT_NE(symbols.find(symbol), std::string::npos) << symbol << "\n" << symbols;
}

// A print works on files of its own: the saved invoice of the same shipment stays byte for byte,
// and only it is left in DATA_TEMP (the barcode pictures go with their fill).
TEST_F(InvoiceFillOfficeTest, APrintLeavesTheSavedInvoiceOfTheShipmentAsItWas) {
    auto layout = Sample(u"默认形式发票");
    const ShipmentToPrint s = Shipment("EC202612150091");
    ASSERT_TRUE(Save(s, layout)) << Shown();
    const std::vector<std::uint8_t> saved = Bytes(Saved(s));
    ASSERT_FALSE(saved.empty());
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    ASSERT_TRUE(Print(s, layout, run, 101)) << Shown();
    ASSERT_TRUE(run.Finish()) << CodePage::Utf16ToUtf8(run.ErrorText());
    EXPECT_EQ(run.Pages(), 1);
    EXPECT_TRUE(Bytes(Saved(s)) == saved) << "the saved invoice changed";
    EXPECT_EQ(ProgramFiles(), (std::set<std::string>{"DATA_TEMP/INVOICE_EC202612150091.xls"}));
}

// A waybill number with a path in it names files inside DATA_TEMP only, saved or printed.
TEST_F(InvoiceFillOfficeTest, ANumberWithAPathWritesNothingOutsideDataTemp) {
    auto layout = Sample(u"多件形式发票");
    const ShipmentToPrint s = Shipment("../x/y");
    ASSERT_TRUE(Save(s, layout)) << Shown();
    CPrintRun run(test::TestOffice(), {"", true}, pages.path());
    ASSERT_TRUE(Print(s, layout, run, 101)) << Shown();
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(Saved(s), home / "DATA_TEMP" / "INVOICE_~2E~2E~2Fx~2Fy.xls");
    EXPECT_EQ(ProgramFiles(), (std::set<std::string>{"DATA_TEMP/INVOICE_~2E~2E~2Fx~2Fy.xls"}));
    std::set<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        top.insert(entry.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"DATA_MODEL", "DATA_TEMP", "zefkind.txt"}));
    EXPECT_FALSE(std::filesystem::exists(home.path().parent_path() / "x" / "y"));
    const Cells cells = ReadCells(Saved(s));
    EXPECT_EQ(At(cells, 3, 1), Text("运单号 Waybill No.: ../x/y")) << "the cell keeps the number as it is";

    // Numbers that differ only in such a character are saved apart, neither replacing the other.
    const ShipmentToPrint slash = Shipment("A/1");
    const ShipmentToPrint underscore = Shipment("A_1");
    ASSERT_TRUE(Save(slash, layout)) << Shown();
    ASSERT_TRUE(Save(underscore, layout)) << Shown();
    ASSERT_NE(Saved(slash), Saved(underscore));
    EXPECT_EQ(At(ReadCells(Saved(slash)), 3, 1), Text("运单号 Waybill No.: A/1"));
    EXPECT_EQ(At(ReadCells(Saved(underscore)), 3, 1), Text("运单号 Waybill No.: A_1"));
}

// A save run over three ids, one of them gone: two invoices saved and reported, the end not all.
TEST_F(InvoiceFillOfficeTest, ASaveRunSkipsAShipmentItCannotFetch) {
    std::map<int, ShipmentToPrint> shipments = {{1, Shipment("EC202612150101")}, {3, Shipment("EC202612150103")}};
    test::PrintRunRecord record;
    PrintJobHooks hooks = record.Hooks([&](int id, Prompt&) -> std::optional<ShipmentToPrint> {
        auto found = shipments.find(id);
        if (found == shipments.end())
            return std::nullopt;
        return found->second;
    });
    InvoiceFillOptions save = options;
    save.toFile = true;
    CPrintJob job;
    ASSERT_TRUE(job.StartInvoices({1, 2, 3}, save, Sample(u"默认形式发票"), services, {"", true}, hooks,
                                  std::chrono::milliseconds(0)));
    ASSERT_TRUE(record.WaitEnded());
    job.Join();
    const PrintRunReport* ended = &record.Report();
    EXPECT_EQ(record.Printed(), (std::vector<int>{1, 3}));
    EXPECT_FALSE(ended->AllPrinted());
    EXPECT_EQ(ended->printed, 2);
    EXPECT_EQ(ended->skipped.size(), 1u);
    EXPECT_TRUE(prompt.Entries().empty()) << Shown();
    EXPECT_EQ(ProgramFiles(), (std::set<std::string>{"DATA_TEMP/INVOICE_EC202612150101.xls",
                                                     "DATA_TEMP/INVOICE_EC202612150103.xls"}));
    EXPECT_EQ(At(ReadCells(home / "DATA_TEMP" / "INVOICE_EC202612150103.xls"), 2, 1),
              Text("运单号 Waybill No.: EC202612150103"));
}

// ---------------------------------------------------------------------------
// Against the stand-in server: a seeded pre-entry with several goods and piece lines, fetched
// with operation 11, saved with both samples; the rows are the lines the server's database holds.

// Tab-separated rows of a query on the server's database.
std::vector<std::vector<std::string>> Rows(const std::filesystem::path& db, const std::string& sql) {
    const std::string out = test::RunCommand(
        std::string(ORVIK_PYTHON) +
        " -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
        "[print('\\t'.join(str(v) for v in r)) for r in c.execute(sys.argv[2])]\" " +
        test::Quoted(db) + " " + test::Quoted(sql));
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(InvoiceFillOfficeTest, ASeededPreEntrysLinesFillBothFormsOfTheTable) {
    test::DevServer server;
    LoginState login;
    ServerAddress address;
    address.port = server.Port();
    ASSERT_TRUE(PerformLogin(login, address, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);
    ASSERT_EQ(login.memberType, 0);
    const auto picked = Rows(server.Database(),
                             "SELECT iid, cnum, cmoney, iitem, corigin FROM rec_pre_input p WHERE icid=1001 AND irid=0 "
                             "AND (SELECT count(*) FROM rec_pre_input_goods g WHERE g.iid=p.iid) >= 3 "
                             "AND (SELECT count(*) FROM rec_pre_input_item i WHERE i.iid=p.iid) >= 3 "
                             "ORDER BY iid LIMIT 1");
    ASSERT_EQ(picked.size(), 1u) << "the seed has no pre-entry with several goods and piece lines";
    ASSERT_EQ(picked[0].size(), 5u);
    const int iid = std::stoi(picked[0][0]);
    const std::string number = picked[0][1];
    const std::string money = picked[0][2];
    const std::string origin = picked[0][4];
    const std::string where = " WHERE iid=" + picked[0][0] + " ORDER BY wpos, id";
    const auto goods = Rows(server.Database(), "SELECT cgoods, iquantity, fprice FROM rec_pre_input_goods" + where);
    const auto pieces = Rows(server.Database(),
                             "SELECT cgoods, iquantity, iprice, iweight, ilong, iwidth, iheight, cgoodsa, cgcodea, "
                             "cgcodeb, cgcodec, fgcustom, fgcrate FROM rec_pre_input_item" + where);
    ASSERT_GE(goods.size(), 3u);
    ASSERT_GE(pieces.size(), 3u);

    FetchedShipment fetched;
    ASSERT_EQ(FetchUploaded(login, address, iid, fetched, 11, prompt), iid) << Shown();
    ShipmentToPrint s;
    s.record = fetched.record;
    s.goods = fetched.goods;
    s.pieces = fetched.pieces;
    ASSERT_EQ(FieldText(s.record.cnum), number);
    const std::filesystem::path saved = Saved(s);

    // One row per piece from row 17 (the description caption is on row 16), every placed column.
    ASSERT_TRUE(Save(s, Sample(u"多件形式发票"))) << Shown();
    Cells cells = ReadCells(saved);
    double amount = 0;
    double duty = 0;
    double weight = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        ASSERT_EQ(p.size(), 13u);
        const int row = 17 + static_cast<int>(i);
        const double price = std::stoi(p[2]) / 100.0;
        const double subtotal = static_cast<double>(std::stoll(p[2]) * std::stoi(p[1])) / 100.0;
        const double grams = std::stoi(p[3]) / 1000.0;
        const double pieceDuty = std::stod(p[11]);
        amount += subtotal;
        duty += pieceDuty;
        weight += grams;
        const std::map<int, std::string> columns = {
            {1, p[0]},  {2, p[1]}, {3, money + Format("%.2f", price)}, {4, origin},
            {5, money + Format("%.2f", subtotal)}, {6, p[7]}, {7, p[8]}, {8, p[9]}, {9, p[10]},
            {10, Format("%.2f", pieceDuty)}, {11, Format("%.4f", std::stod(p[12]))}, {12, Format("%.3f", grams)},
            {13, p[4] + "*" + p[5] + "*" + p[6]}};
        for (const auto& [column, text] : columns)
            EXPECT_EQ(At(cells, row, column), Text(text)) << "piece " << i << " column " << column << "\n"
                                                          << Listed(cells);
    }
    EXPECT_EQ(At(cells, 17 + static_cast<int>(pieces.size()), 1), "(empty)");
    EXPECT_EQ(At(cells, 25, 5), Text("金额 Amount: " + money + Format("%.2f", amount)));
    EXPECT_EQ(At(cells, 25, 9), Text("关税 Duty: " + Format("%.2f", duty)));
    EXPECT_EQ(At(cells, 25, 13), Text("称重 Weight: " + Format("%.3f", weight)));
    EXPECT_EQ(At(cells, 11, 1), Text("件数 Pieces: " + picked[0][3]));
    EXPECT_EQ(At(cells, 3, 1), Text("运单号 Waybill No.: " + number));

    // The default sample has no pieces flag: one row per goods line from row 15.
    ASSERT_TRUE(Save(s, Sample(u"默认形式发票"))) << Shown();
    cells = ReadCells(saved);
    amount = 0;
    for (std::size_t i = 0; i < goods.size(); ++i) {
        const auto& g = goods[i];
        ASSERT_EQ(g.size(), 3u);
        const int row = 15 + static_cast<int>(i);
        // As the client reads the price: from the two decimals the server sends.
        const double price = std::stod(Format("%.2f", std::stod(g[2])));
        const double subtotal = std::stoi(g[1]) * price;
        amount += subtotal;
        EXPECT_EQ(At(cells, row, 1), Text(g[0])) << i << "\n" << Listed(cells);
        EXPECT_EQ(At(cells, row, 4), Text(g[1])) << i;
        EXPECT_EQ(At(cells, row, 6), Text(money + Format("%.2f", price))) << i;
        EXPECT_EQ(At(cells, row, 7), Text(money + Format("%.2f", subtotal))) << i;
    }
    EXPECT_EQ(At(cells, 15 + static_cast<int>(goods.size()), 1), "(empty)");
    EXPECT_EQ(At(cells, 21, 7), Text("总计: " + money + Format("%.2f", amount)));
    EXPECT_TRUE(prompt.Entries().empty()) << Shown();
}

} // namespace
} // namespace orvik
