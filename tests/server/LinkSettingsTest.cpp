// orvik.ini: the printers of the three kinds of print, read with their
// fallback and written back without touching the operator's other lines.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "server/LinkSettings.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LinkSettingsTest, EachKindFallsBackToThePrinterThenToTheDefault) {
    test::TempDir dir;
    std::ofstream(dir / kLinkSettingsFile) << "printer = Office-A4\nprinter_label = Zebra-100x150\n";
    LinkSettings s = LoadLinkSettings(dir.path());
    EXPECT_EQ(PrinterFor(s, PrinterUse::Label), "Zebra-100x150");
    EXPECT_EQ(PrinterFor(s, PrinterUse::Waybill), "Office-A4");
    EXPECT_EQ(PrinterFor(s, PrinterUse::Invoice), "Office-A4");
    EXPECT_EQ(PrinterFor(LinkSettings{}, PrinterUse::Invoice), "");
}

TEST(LinkSettingsTest, SavingThePrintersKeepsEveryOtherLine) {
    test::TempDir dir;
    const std::string before = "# the courier's server\r\nserver_host = 10.0.0.5\r\nprinter_label = Old\r\n"
                               "; note\r\nprint_preview = 0\r\nprinter_label = Older\r\n";
    std::ofstream(dir / kLinkSettingsFile, std::ios::binary) << before;
    ASSERT_TRUE(SaveKindPrinters(dir.path(), "Zebra", "", "Office-A4"));
    EXPECT_EQ(FileText(dir / kLinkSettingsFile),
              "# the courier's server\r\nserver_host = 10.0.0.5\r\nprinter_label = Zebra\r\n; note\r\n"
              "print_preview = 0\r\nprinter_waybill = \nprinter_invoice = Office-A4\n");
    LinkSettings s = LoadLinkSettings(dir.path());
    EXPECT_EQ(s.serverHost, "10.0.0.5");
    EXPECT_EQ(PrinterFor(s, PrinterUse::Label), "Zebra");
    EXPECT_EQ(PrinterFor(s, PrinterUse::Waybill), "");
    EXPECT_EQ(PrinterFor(s, PrinterUse::Invoice), "Office-A4");

    // No file yet: one with the three keys.
    test::TempDir empty;
    ASSERT_TRUE(SaveKindPrinters(empty.path(), "", "W", ""));
    EXPECT_EQ(FileText(empty / kLinkSettingsFile), "printer_label = \nprinter_waybill = W\nprinter_invoice = \n");

    // A name that would break the file, or not read back the same, is refused and nothing is written.
    for (const char* bad : {"A\nserver_host = evil", "A\r", " Lead", "Trail "}) {
        EXPECT_FALSE(SaveKindPrinters(empty.path(), bad, "", "")) << bad;
        EXPECT_FALSE(UsablePrinterName(bad)) << bad;
    }
    EXPECT_EQ(FileText(empty / kLinkSettingsFile), "printer_label = \nprinter_waybill = W\nprinter_invoice = \n");

    // The new file cannot be written (a folder stands where it would go): false, the old file as it was.
    const std::string saved = FileText(dir / kLinkSettingsFile);
    std::filesystem::create_directory(dir / "orvik.ini.saving");
    EXPECT_FALSE(SaveKindPrinters(dir.path(), "X", "Y", "Z"));
    EXPECT_EQ(FileText(dir / kLinkSettingsFile), saved);
}

} // namespace
} // namespace orvik
