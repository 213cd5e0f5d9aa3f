// The stand-in server's sample print templates (devserver/templates/) opened in the office from their
// workbook bytes, as a print opens a template, and exported to PDF: each prints on exactly one page of its
// paper and shows its captions.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "common/ExcelAutomation.h"
#include "common/OfficeService.h"
#include "common/OfficeTestSupport.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// One print template with the result expected of it. The captions are compared as UTF-8 bytes with
// the text taken from the PDF, so each must appear there exactly as spelled here.
struct Sample {
    const char* id;    // the test's name
    const char* file;  // without ".xls"
    double width;      // page size in points, as it prints
    double height;
    std::vector<const char*> captions;
};

// Each paper's long side is the short side of the next larger one, so kA5Short also serves as A6's
// height, and kA4Short by kA5Short is A5 landscape.
constexpr double kA4Short = 595.3, kA4Long = 841.9, kA5Short = 419.6, kA6Short = 297.6;

// Width comes before height as the page prints, so a landscape sheet has the larger number first:
// PiecesInvoice is 841.9 x 595.3.
const Sample kSamples[] = {
    {"Label", "LBL_默认标签", kA6Short, kA5Short, {"快件标签", "件序", "运单号", "收件人", "物品名称"}},
    {"TenLabels", "LBL_A4十签", kA4Short, kA4Long, {"快件标签", "运单号", "寄件人"}},
    {"Waybill", "TAB_默认面单", kA4Short, kA5Short, {"快件运单", "寄件人", "收件人", "防水袋", "物品名称"}},
    {"InternationalWaybill", "TAB_国际面单", kA4Short, kA4Long,
     {"INTERNATIONAL WAYBILL", "FROM (SHIPPER)", "Description of Contents"}},
    {"AllFieldsWaybill", "TAB_全字段面单", kA4Short, kA4Long, {"全字段面单", "发件单位简称", "内单号39码", "二维码位图"}},
    {"Invoice", "IVC_默认形式发票", kA4Short, kA4Long, {"PROFORMA INVOICE", "Waybill No.", "DESCRIPTION OF GOODS"}},
    {"PiecesInvoice", "IVC_多件形式发票", kA4Long, kA4Short, {"PROFORMA INVOICE", "PIECES", "长宽高"}},
};

// GoogleTest finds this by argument-dependent lookup and names the file in its messages; without
// it, it would dump the struct's raw bytes.
void PrintTo(const Sample& sample, std::ostream* os) { *os << sample.file; }

// A file that cannot be opened gives an empty string, which the test rejects before it starts the
// office.
std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pages and page size of a PDF, from pdfinfo.
struct PdfPages {
    // Stays -1 when pdfinfo fails or prints no page count, so the comparison with 1 page fails.
    int count = -1;
    double width = 0, height = 0;
};

PdfPages PdfInfo(const std::filesystem::path& pdf) {
    PdfPages info;
    std::string out = test::RunCommand("pdfinfo " + test::Quoted(pdf) + " 2>/dev/null");
    auto at = out.find("Pages:");
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at, "Pages: %d", &info.count);
    at = out.find("Page size:");
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at, "Page size: %lf x %lf", &info.width, &info.height);
    return info;
}

class TemplateSamplesOfficeTest : public ::testing::TestWithParam<Sample> {
protected:
    test::TempDir dir;
    RecordingPrompt prompt;
};

TEST_P(TemplateSamplesOfficeTest, PrintsOnePageWithItsCaptions) {
    const Sample& sample = GetParam();
    std::string book = Bytes(std::filesystem::path(ORVIK_TEMPLATE_SAMPLES) / (std::string(sample.file) + ".xls"));
    ASSERT_FALSE(book.empty()) << sample.file;
    CExcelAutomation xl(test::TestOffice(), prompt);
    ASSERT_TRUE(xl.OpenFromBytes(u"BILL", dir / "BILL_1.xls", book.data(), book.size(), false))
        << CodePage::Utf16ToUtf8(xl.GetErrorText());
    ASSERT_TRUE(xl.PrintOut(0, 0, 1, true)) << CodePage::Utf16ToUtf8(xl.GetErrorText());

    PdfPages pages = PdfInfo(xl.PreviewFile());
    EXPECT_EQ(pages.count, 1);
    // Two points absorb rounding, as in 595 x 842 against 595.3 x 841.9, yet a turned page or
    // Letter paper (612 x 792) still fails.
    EXPECT_NEAR(pages.width, sample.width, 2.0);
    EXPECT_NEAR(pages.height, sample.height, 2.0);
    std::string text = test::PdfText(xl.PreviewFile());
    for (const char* caption : sample.captions)
        EXPECT_NE(text.find(caption), std::string::npos) << caption << " in\n" << text;
    EXPECT_TRUE(prompt.Entries().empty());
}

// GoogleTest allows only ASCII letters, digits and underscores in a test name, so the id is used,
// not the file name with its Chinese characters.
INSTANTIATE_TEST_SUITE_P(Samples, TemplateSamplesOfficeTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.id); });

} // namespace
} // namespace orvik
