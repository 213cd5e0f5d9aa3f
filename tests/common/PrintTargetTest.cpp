// The print target against the real LibreOffice: a run's pages in one PDF, in order, read back with
// pdfinfo and pdftotext; a barcode placed in a workbook still scans from the PDF (pdftoppm + zbarimg)
// and keeps its own pixels (pdfimages); failures come back as false with a reason.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/ExcelAutomation.h"
#include "common/OfficeService.h"
#include "common/OfficeTestSupport.h"
#include "common/PrintTarget.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/barcode/Code128Picture.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

using test::Quoted;
using test::RunCommand;
using test::TempDir;
using test::TestOffice;

std::string Utf8(const std::u16string& text) {
    return CodePage::Utf16ToUtf8(text);
}

int PdfPages(const std::filesystem::path& pdf) {
    std::istringstream in(RunCommand("pdfinfo " + Quoted(pdf) + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::stoi(line.substr(6));
    return -1;
}

// Per page (pdftotext's form feeds), the markers found on it, joined by "+".
std::vector<std::string> PageMarkers(const std::filesystem::path& pdf, const std::vector<std::string>& markers) {
    std::string text = RunCommand("pdftotext " + Quoted(pdf) + " - 2>/dev/null");
    std::vector<std::string> pages;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\f', begin)) != std::string::npos; begin = end + 1) {
        std::string page = text.substr(begin, end - begin);
        std::string found;
        for (const auto& marker : markers)
            if (page.find(marker) != std::string::npos)
                found += (found.empty() ? "" : "+") + marker;
        pages.push_back(found);
    }
    return pages;
}

class PrintTargetTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingPrompt prompt;
};

TEST_F(PrintTargetTest, PdfRunJoinsEveryCopyInPrintOrderIntoOneShownFile) {
    CPrintRun run(TestOffice(), {.printer = {}, .pdf = true}, dir / "temp");
    ASSERT_TRUE(run.ToPdf());
    const struct {
        const char16_t* text;
        int copies;
    } sheets[] = {{u"SheetOne", 1}, {u"SheetTwo", 2}, {u"SheetThree", 1}};
    int number = 0;
    for (const auto& sheet : sheets) {
        CExcelAutomation xl(TestOffice(), prompt);
        ASSERT_TRUE(xl.OpenFromTemplate({}, dir / ("BILL_" + std::to_string(++number) + ".xls"), {}, false));
        ASSERT_TRUE(xl.SetCellText(1, 1, sheet.text));
        // A second page that no printer of page 1 would get.
        ASSERT_TRUE(xl.SetCellText(200, 1, u"NotPrinted"));
        ASSERT_TRUE(run.Print(xl, sheet.copies)) << Utf8(run.ErrorText());
    }
    EXPECT_EQ(run.Pages(), 4);
    ASSERT_TRUE(run.Finish()) << Utf8(run.ErrorText());
    std::filesystem::path joined = run.Output();
    ASSERT_FALSE(joined.empty());
    EXPECT_EQ(test::LastPreview(), joined);
    EXPECT_TRUE(run.Shown());
    EXPECT_EQ(PdfPages(joined), 4);
    EXPECT_EQ(PageMarkers(joined, {"SheetOne", "SheetTwo", "SheetThree", "NotPrinted"}),
              (std::vector<std::string>{"SheetOne", "SheetTwo", "SheetTwo", "SheetThree"}));
    // Only the joined file stays, beside where the run's folder was.
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "temp"))
        left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{joined});

    // The run is over: a later Print is refused, Finish repeats its answer.
    CExcelAutomation late(TestOffice(), prompt);
    ASSERT_TRUE(late.OpenFromTemplate({}, dir / "late.xls", {}, false));
    EXPECT_FALSE(run.Print(late, 1));
    EXPECT_TRUE(run.Finish());
    EXPECT_EQ(PdfPages(run.Output()), 4);
}

// A long preview run keeps few files open: its pages are joined a hundred at a time, so that it ends
// whole under a small open-file limit, and its working folder goes.
TEST_F(PrintTargetTest, ALongRunEndsInOneFileUnderASmallOpenFileLimit) {
    CPrintRun run(TestOffice(), {.printer = {}, .pdf = true}, dir / "temp");
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "long.xls", {}, false));
    ASSERT_TRUE(xl.SetCellText(1, 1, u"LongRun"));
    ASSERT_TRUE(run.Print(xl, 1100)) << Utf8(run.ErrorText());
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    const bool finished = run.Finish();
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(finished) << Utf8(run.ErrorText());
    EXPECT_EQ(PdfPages(run.Output()), 1100);
    EXPECT_FALSE(std::filesystem::exists(run.Folder()));
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "temp"))
        left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{run.Output()});

    // The stages themselves: three parts two at a time come out in order, and no stage is left.
    std::u16string error;
    std::vector<std::filesystem::path> parts;
    for (const char16_t* text : {u"PartA", u"PartB", u"PartC"}) {
        CExcelAutomation part(TestOffice(), prompt);
        ASSERT_TRUE(part.OpenFromTemplate({}, dir / (Utf8(text) + ".xls"), {}, false));
        ASSERT_TRUE(part.SetCellText(1, 1, text));
        parts.push_back(dir / (Utf8(text) + ".pdf"));
        ASSERT_TRUE(part.ExportPdf(1, 1, parts.back())) << Utf8(part.GetErrorText());
    }
    std::filesystem::create_directories(dir / "joined");
    ASSERT_TRUE(JoinPdfFiles(parts, dir / "joined" / "all.pdf", error, 2)) << Utf8(error);
    EXPECT_EQ(PageMarkers(dir / "joined" / "all.pdf", {"PartA", "PartB", "PartC"}),
              (std::vector<std::string>{"PartA", "PartB", "PartC"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "joined"), std::filesystem::directory_iterator()),
              1);
}

TEST_F(PrintTargetTest, BarcodeInTheExportedPdfScansAndKeepsItsPixels) {
    const std::string number = "ORV2024061500123";
    CCode128Picture code;
    ASSERT_TRUE(code.Encode(number, 60, 0, false, 0, nullptr, 0));
    auto picture = dir / "N1.bmp";
    ASSERT_TRUE(code.Save(CodePage::Utf8ToUtf16(picture.string())));

    CPrintRun run(TestOffice(), {.printer = {}, .pdf = true}, dir / "temp");
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "barcode.xls", {}, false));
    ASSERT_TRUE(xl.SetCellText(1, 1, u"Waybill"));
    ASSERT_TRUE(xl.AddPictureAt(picture, 3, 2, -1, -1)) << Utf8(xl.GetErrorText());
    ASSERT_TRUE(run.Print(xl, 1)) << Utf8(run.ErrorText());
    ASSERT_TRUE(run.Finish()) << Utf8(run.ErrorText());

    auto rendered = dir / "scan";
    RunCommand("pdftoppm -r 300 -gray -singlefile " + Quoted(run.Output()) + " " + Quoted(rendered));
    EXPECT_EQ(RunCommand("zbarimg --raw -q -Sdisable -Scode128.enable " + Quoted(rendered.string() + ".pgm") +
                         " 2>/dev/null"),
              number + "\n");
    // The picture went in with its own pixel size and without JPEG: no module was smeared or dropped.
    std::string images = RunCommand("pdfimages -list " + Quoted(run.Output()) + " 2>/dev/null");
    std::istringstream lines(images);
    std::string line;
    std::getline(lines, line);  // header
    std::getline(lines, line);  // rule
    bool found = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc;
        fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
        if (type != "image")
            continue;
        found = true;
        EXPECT_EQ(width, std::to_string(code.Width())) << images;
        EXPECT_EQ(height, std::to_string(code.Height())) << images;
        EXPECT_NE(enc, "jpeg") << images;
    }
    EXPECT_TRUE(found) << images;
}

TEST_F(PrintTargetTest, FailuresComeBackWithAReason) {
    // An export with nothing open, and one where no file can be written (a file stands where the folder
    // should be).
    CExcelAutomation closed(TestOffice(), prompt);
    EXPECT_FALSE(closed.ExportPdf(1, 1, dir / "a.pdf"));
    EXPECT_FALSE(closed.GetErrorText().empty());
    CExcelAutomation xl(TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromTemplate({}, dir / "fail.xls", {}, false));
    ASSERT_TRUE(xl.SetCellText(1, 1, u"x"));
    std::ofstream(dir / "blocker") << "x";
    EXPECT_FALSE(xl.ExportPdf(1, 1, dir / "blocker" / "a.pdf"));
    EXPECT_FALSE(xl.GetErrorText().empty());

    // A run whose export fails has no page and says why; its Finish shows nothing.
    {
        CPrintRun run(TestOffice(), {.printer = {}, .pdf = true}, dir / "temp");
        EXPECT_FALSE(run.Print(closed, 2));
        EXPECT_FALSE(run.ErrorText().empty());
        EXPECT_EQ(run.Pages(), 0);
        std::filesystem::path before = test::LastPreview();
        EXPECT_TRUE(run.Finish());
        EXPECT_TRUE(run.Output().empty());
        EXPECT_EQ(test::LastPreview(), before);
    }
    // A run folder that cannot be made: a file stands where its parent should be.
    {
        CPrintRun run(TestOffice(), {.printer = {}, .pdf = true}, dir / "blocker" / "temp");
        EXPECT_TRUE(run.Folder().empty());
        EXPECT_FALSE(run.Print(xl, 1));
        EXPECT_NE(Utf8(run.ErrorText()).find("blocker"), std::string::npos) << Utf8(run.ErrorText());
        EXPECT_FALSE(run.Finish());
    }
    // A preview no viewer opens is still whole; the run says so rather than failing.
    {
        CPrintRun run(TestOffice(), {.printer = {}, .pdf = true}, dir / "unseen");
        ASSERT_TRUE(run.Print(xl, 1));
        test::RefuseNextPreview();
        EXPECT_TRUE(run.Finish());
        EXPECT_FALSE(run.Shown());
        EXPECT_EQ(PdfPages(run.Output()), 1);
    }
    // Printers: the default one cannot be reached here, and a name the office does not know is refused
    // rather than printed to the default.
    for (const std::string printer : {"", "Orvik-No-Such-Printer"}) {
        CPrintRun run(TestOffice(), {.printer = printer, .pdf = false}, dir / "temp");
        EXPECT_FALSE(run.ToPdf());
        EXPECT_FALSE(run.Print(xl, 1)) << printer;
        EXPECT_FALSE(run.ErrorText().empty()) << printer;
        EXPECT_EQ(run.Pages(), 0);
        EXPECT_TRUE(run.Finish());
        EXPECT_TRUE(run.Output().empty());
    }
    EXPECT_FALSE(xl.PrintOn("Orvik-No-Such-Printer", 1, 1, 1));
    EXPECT_NE(Utf8(xl.GetErrorText()).find("Orvik-No-Such-Printer"), std::string::npos);

    // Joining: a part that is not a PDF brings the tool's own message.
    std::ofstream(dir / "broken.pdf") << "not a pdf";
    std::u16string error;
    EXPECT_FALSE(JoinPdfFiles({dir / "broken.pdf"}, dir / "joined.pdf", error));
    EXPECT_NE(Utf8(error).find("broken.pdf"), std::string::npos) << Utf8(error);
    EXPECT_FALSE(std::filesystem::exists(dir / "joined.pdf"));
    EXPECT_FALSE(JoinPdfFiles({}, dir / "joined.pdf", error));
}

} // namespace
} // namespace orvik
