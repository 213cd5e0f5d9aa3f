// The printers of the three kinds chosen from the system's list: stored in
// orvik.ini and in the link settings at once; a stored queue the system no
// longer lists stays offered and chosen.

#include <gtest/gtest.h>

#include <QComboBox>

#include <fstream>

#include "app/ui/PrinterSettingsDlg.h"
#include "platform/Prompt.h"
#include "server/LinkSettings.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

TEST(PrinterSettingsDlgTest, EachKindGetsItsQueueOrTheDefault) {
    test::TempDir dir;
    // Sets a general printer, no entry for labels or waybills, and an invoice queue that is
    // missing from the system list given below.
    std::ofstream(dir / kLinkSettingsFile) << "server_host = 10.0.0.5\nprinter = Office-A4\nprinter_invoice = Gone\n";
    LinkSettings link = LoadLinkSettings(dir.path());
    RecordingPrompt prompt;
    CPrinterSettingsDlg dialog(link, {QStringLiteral("Zebra-100x150"), QStringLiteral("Office-A4")}, dir.path(), prompt);
    QComboBox* label = dialog.Choice(0);
    QComboBox* waybill = dialog.Choice(1);
    QComboBox* invoice = dialog.Choice(2);
    // The default entry plus the two listed queues. The missing queue is added only where it was
    // stored, in the invoice box.
    ASSERT_EQ(label->count(), 3);
    EXPECT_EQ(label->itemText(0), QStringLiteral("默认打印机 (Office-A4)"));
    EXPECT_EQ(label->currentIndex(), 0);
    EXPECT_EQ(invoice->currentText(), QStringLiteral("Gone (未找到)"));

    // Searched by the entry's data, which is the bare queue name; the visible text can carry a
    // note such as "(未找到)".
    label->setCurrentIndex(label->findData(QStringLiteral("Zebra-100x150")));
    waybill->setCurrentIndex(waybill->findData(QStringLiteral("Office-A4")));
    // The first entry means no queue of its own, so the invoice falls back to the general printer,
    // Office-A4.
    invoice->setCurrentIndex(0);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.Entries().empty());
    // Checks the settings in memory and those read back from the file with the same expectations.
    for (const LinkSettings& s : {link, LoadLinkSettings(dir.path())}) {
        EXPECT_EQ(PrinterFor(s, PrinterUse::Label), "Zebra-100x150");
        EXPECT_EQ(PrinterFor(s, PrinterUse::Waybill), "Office-A4");
        EXPECT_EQ(PrinterFor(s, PrinterUse::Invoice), "Office-A4") << "unset: the printer of every print";
        // Saving the printers must leave the other entries of the file as they were.
        EXPECT_EQ(s.serverHost, "10.0.0.5");
    }
}

TEST(PrinterSettingsDlgTest, ASaveThatFailsIsSaidAndTheDialogStays) {
    test::TempDir dir;
    // A folder occupies the name the save writes to, so the file cannot be opened and the save
    // fails.
    std::filesystem::create_directory(dir / "orvik.ini.saving");
    LinkSettings link;
    RecordingPrompt prompt;
    CPrinterSettingsDlg dialog(link, {QStringLiteral("Zebra")}, dir.path(), prompt);
    // Entry 0 is the default, so 1 is the Zebra queue: a real change that must not reach the
    // settings when the save fails.
    dialog.Choice(0)->setCurrentIndex(1);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.LastText(), u"打印机设置未能保存: " + (dir / kLinkSettingsFile).u16string());
    EXPECT_EQ(link.printerLabel, "") << "the settings in memory follow only what was saved";
}

} // namespace
} // namespace orvik
