/*
 * Checks the dialog that edits the program's stored defaults: what it shows on opening, what
 * confirming writes to memory and to prgset.dat, and how the keyboard moves through it. The
 * fixture fills a few settings before building the dialog, because the fields are loaded from
 * them, and each test then works on the controls by number. Saved results are read back from the
 * file, while the closing case checks that neither the settings nor the disk changed.
 */
#include "app/ui/ProgramSettingsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/Settings.h"
#include "platform/Prompt.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

class ProgramSettingsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.programNumber = 3;
        SetWideFieldText(settings.senderName, u"张三");
        // Stored with "\r\n" but shown in the text field with "\n". Confirming has to turn the
        // breaks back, which a later test checks.
        SetWideFieldText(settings.senderAddress, u"第一行\r\n第二行");
        dialog = std::make_unique<CProgramSettingsDlg>(settings, dir.path(), prompt);
        dialog->show();
        // Focus moves only within an active window, and the key tests depend on it.
        QApplication::setActiveWindow(dialog.get());
    }
    // Gives null when no line edit has that number, so a wrong number shows up in the limits test
    // as a failed check.
    QLineEdit* Edit(int control) { return dialog->findChild<QLineEdit*>(QString::number(control)); }

    test::TempDir dir;
    ProgramSettings settings{};
    RecordingPrompt prompt;
    std::unique_ptr<CProgramSettingsDlg> dialog;
};

TEST_F(ProgramSettingsDlgTest, OpensWithTheStoredValuesAndLimits) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("设置本程序运行默认数据"));
    EXPECT_EQ(Edit(1169)->text(), QStringLiteral("3"));
    EXPECT_EQ(Edit(1002)->text(), QStringLiteral("张三"));
    EXPECT_EQ(dialog->AddressField()->toPlainText(), QStringLiteral("第一行\n第二行"));
    // Pairs of control number and the longest text it accepts: control 1011, for example, stops at
    // 22 characters.
    const std::pair<int, int> limits[] = {{1022, 63}, {1002, 30}, {1059, 30}, {1005, 63}, {1009, 15}, {1003, 127},
                                          {1006, 63}, {1007, 30}, {1008, 30}, {1010, 63}, {1011, 22}};
    for (auto [control, limit] : limits) {
        ASSERT_NE(Edit(control), nullptr) << control;
        EXPECT_EQ(Edit(control)->maxLength(), limit) << control;
    }
}

TEST_F(ProgramSettingsDlgTest, ConfirmStoresAndSavesWithProgramNumberOutOfRangeAsZero) {
    // The stored 3 is accepted as it is, but 12 is out of range and is saved as 0 rather than
    // refused.
    Edit(1169)->setText(QStringLiteral("12"));
    Edit(1008)->setText(QStringLiteral("上海市"));
    dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settings.programNumber, 0);
    EXPECT_EQ(WideFieldText(settings.senderCity), u"上海市");
    EXPECT_EQ(WideFieldText(settings.senderAddress), u"第一行\r\n第二行");
    EXPECT_EQ(prompt.LastText(), u"设置数据已保存。");
    // Loads the file anew, so these checks cover what was written and not just the settings in
    // memory.
    ProgramSettings saved = LoadProgramSettings(dir.path());
    EXPECT_EQ(WideFieldText(saved.senderCity), u"上海市");
    EXPECT_EQ(saved.programNumber, 0);
}

// Enter walks every control up to the OK button and changes nothing: the file
// saved after the walk is byte for byte the file saved without it.
TEST_F(ProgramSettingsDlgTest, EnterThroughEveryControlChangesNothing) {
    auto savedBytes = [this] {
        std::ifstream in(dir / "prgset.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    QPushButton* ok = dialog->findChild<QPushButton*>(QStringLiteral("1"));
    // Saves the untouched dialog to get the bytes to compare with, and closes it.
    ok->click();
    const std::string direct = savedBytes();
    // The file is exactly one settings structure in size, so the byte comparison covers every
    // field.
    ASSERT_EQ(direct.size(), sizeof(ProgramSettings));
    // Removed so that the bytes read at the end can only come from the second dialog's save.
    std::filesystem::remove(dir / "prgset.dat");

    CProgramSettingsDlg again(settings, dir.path(), prompt);
    again.show();
    QApplication::setActiveWindow(&again);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    QPushButton* againOk = again.findChild<QPushButton*>(QStringLiteral("1"));
    again.findChild<QLineEdit*>(QStringLiteral("1169"))->setFocus();
    // The limit of 40 presses ends the walk if the focus goes round without reaching the button.
    int presses = 0;
    // The address field keeps Enter: Tab leaves it.
    while (QApplication::focusWidget() != againOk && presses < 40) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, qobject_cast<QPlainTextEdit*>(at) != nullptr ? Qt::Key_Tab : Qt::Key_Return);
        ++presses;
    }
    ASSERT_EQ(QApplication::focusWidget(), againOk) << "Enter did not reach the OK button in " << presses;
    EXPECT_TRUE(again.isVisible());
    // On the button itself Enter presses it, which saves and closes; in the fields before it,
    // Enter only moved on.
    QTest::keyClick(againOk, Qt::Key_Return);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(savedBytes(), direct);
}

TEST_F(ProgramSettingsDlgTest, KeysMoveBetweenFieldsAndEscapeIsIgnored) {
    Edit(1002)->setFocus();
    QTest::keyClick(Edit(1002), Qt::Key_Return);
    // Enter and Down both go to the next field and Up goes back: 1002 to 1059 to 1005, then 1059
    // again.
    EXPECT_EQ(QApplication::focusWidget(), Edit(1059));
    QTest::keyClick(Edit(1059), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Edit(1005));
    QTest::keyClick(Edit(1005), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), Edit(1059));

    // The address field keeps Enter for its own line breaks.
    QPlainTextEdit* address = dialog->AddressField();
    address->setFocus();
    // Puts the cursor behind the last line, so the new break and the "x" form a third line instead
    // of splitting the text.
    address->moveCursor(QTextCursor::End);
    QTest::keyClick(address, Qt::Key_Return);
    QTest::keyClicks(address, "x");
    EXPECT_EQ(address->toPlainText(), QStringLiteral("第一行\n第二行\nx"));

    QTest::keyClick(Edit(1002), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    dialog->findChild<QPushButton*>(QStringLiteral("2"))->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settings.programNumber, 3); // closed without saving
    // The file was never there in this test's folder, so its absence shows that closing with the
    // second button writes nothing.
    EXPECT_FALSE(std::filesystem::exists(dir / "prgset.dat"));
}

} // namespace
} // namespace orvik
