// Dialog 155 and the copies code: the captions and defaults of each kind, the code the controls give
// when typed into and clicked, and how many copies a code prints.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "printing/Copies.h"
#include "printing/ui/PrintConfirmDlg.h"

namespace orvik {
namespace {

// Opens the dialog once per kind and reads the code without touching a control, so the codes are
// those of the defaults: a ticked box adds 100 to the count, making 1 into 101, while the unticked
// invoice gives plain 2.
TEST(PrintConfirmTest, EachKindHasItsCaptionAndDefaults) {
    const struct {
        PrintConfirmKind kind;
        const char16_t* caption;
        const char16_t* copies;
        bool forced;
        int code;
    } cases[] = {{PrintConfirmKind::Invoice, u"形式发票打印确认", u"2", false, 2},
                 {PrintConfirmKind::Label, u"标签打印确认", u"1", true, 101},
                 {PrintConfirmKind::Waybill, u"面单打印确认", u"1", true, 101}};
    for (const auto& c : cases) {
        // Adds the kind to each failure message, as the checks are the same for all three.
        SCOPED_TRACE(static_cast<int>(c.kind));
        CPrintConfirmDialog dialog(c.kind, QStringLiteral("共选中 3 条记录\r\n"));
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf16(c.caption));
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("1077"));
        ASSERT_NE(message, nullptr);
        // The message goes in with "\r\n" and is shown with "\n" alone.
        EXPECT_EQ(message->text(), QStringLiteral("共选中 3 条记录\n"));
        auto* copies = dialog.findChild<QLineEdit*>(QStringLiteral("1024"));
        ASSERT_NE(copies, nullptr);
        EXPECT_EQ(copies->text(), QString::fromUtf16(c.copies));
        auto* force = dialog.findChild<QCheckBox*>(QStringLiteral("1224"));
        ASSERT_NE(force, nullptr);
        EXPECT_EQ(force->text(), QStringLiteral("强制打印上面所设份数"));
        EXPECT_EQ(force->isChecked(), c.forced);
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("1"))->text(), QStringLiteral("确认打印 &S"));
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("2"))->text(), QStringLiteral("放弃退出 &C"));
        EXPECT_EQ(dialog.CopiesCode(), c.code);
    }
    // The labels around the count field are looked for by text among all labels, so their order
    // and names do not matter here.
    CPrintConfirmDialog dialog(PrintConfirmKind::Label, {});
    QStringList texts;
    for (auto* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("打印份数:"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("份(有效值:1-9)"))) << texts.join('|').toStdString();
}

TEST(PrintConfirmTest, TypedCountAndBoxGiveTheCode) {
    // The box only marks a count that is in range; out of range gives the nearest bound unmarked.
    const struct {
        const char* typed;
        bool forced;
        int code;
    } cases[] = {{"1", false, 1}, {"1", true, 101}, {"5", false, 5}, {"5", true, 105}, {"9", true, 109},
                 {"0", true, 1},  {"-3", false, 1}, {"10", true, 9}, {"99", false, 9}, {"", true, 1},
                 {"x", false, 1}, {" 4 ", true, 104}};
    // Each case gets a new dialog, so no text or tick carries over. For example, "5" with the box
    // gives 105, but "10" with the box is cut to 9 and stays 9, not 109.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.forced ? " forced" : ""));
        CPrintConfirmDialog dialog(PrintConfirmKind::Invoice, QStringLiteral("共选中 1 条记录\r\n"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* copies = dialog.findChild<QLineEdit*>(QStringLiteral("1024"));
        // The field opens with the default "2". Without clearing it, typing "5" would not leave
        // just "5".
        copies->selectAll();
        QTest::keyClick(copies, Qt::Key_Backspace);
        QTest::keyClicks(copies, QString::fromLatin1(c.typed));
        // An invoice dialog starts with the box clear, so one click ticks it. For a label or
        // waybill the same click would untick it.
        if (c.forced)
            QTest::mouseClick(dialog.findChild<QCheckBox*>(QStringLiteral("1224")), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.CopiesCode(), c.code);
        // The plain function must agree with the dialog. atoi gives 0 for "" and "x", which rises
        // to 1, and skips the leading blank of " 4 " to give 4.
        EXPECT_EQ(CopiesCode(std::atoi(c.typed), c.forced), c.code);
    }
    // The second button ends the dialog as rejected, which lets a caller tell giving up from a
    // confirmed count.
    CPrintConfirmDialog dialog(PrintConfirmKind::Waybill, {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// In these cases the last digit is the count: 105 prints 5 and 19 prints 9. A last digit of 0, as
// in 10 or 110, and any negative code here print one copy.
TEST(PrintConfirmTest, CodePrintsItsCountWithinOneToNine) {
    const struct {
        int code;
        int copies;
    } cases[] = {{1, 1}, {2, 2}, {9, 9}, {101, 1}, {105, 5}, {109, 9}, {0, 1},
                 {100, 1}, {10, 1}, {110, 1}, {-5, 1}, {-105, 1}, {19, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(PrintCopies(c.code), c.copies) << c.code;
    // Every code a confirmation can give prints the count that was confirmed.
    for (int count = 1; count <= 9; ++count)
        for (bool forced : {false, true})
            EXPECT_EQ(PrintCopies(CopiesCode(count, forced)), count) << count << forced;
}

} // namespace
} // namespace orvik
