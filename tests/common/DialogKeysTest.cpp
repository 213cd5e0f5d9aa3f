// DialogKeys: Enter moves on from every kind of control, never ticking a
// check box or choosing a radio button; it presses the dialog's buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include "common/ui/DialogKeys.h"

namespace orvik {
namespace {

TEST(DialogKeysTest, EnterMovesOnWithoutChangingAChoiceAndPressesTheButtons) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    auto* ticked = new QCheckBox(QStringLiteral("已选"), &dialog);
    ticked->setChecked(true);
    auto* clear = new QCheckBox(QStringLiteral("未选"), &dialog);
    auto* radio = new QRadioButton(QStringLiteral("单选"), &dialog);
    auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, ticked, clear, radio, ok})
        layout->addWidget(w);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    new DialogKeys(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    edit->setFocus();
    const QWidget* walk[] = {ticked, clear, radio, ok};
    for (const QWidget* next : walk) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    EXPECT_TRUE(ticked->isChecked());
    EXPECT_FALSE(clear->isChecked());
    EXPECT_FALSE(radio->isChecked());
    EXPECT_TRUE(dialog.isVisible());
    // Space still ticks.
    QTest::keyClick(clear, Qt::Key_Space);
    EXPECT_TRUE(clear->isChecked());
    // Enter on the button presses it.
    QTest::keyClick(ok, Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
} // namespace orvik
