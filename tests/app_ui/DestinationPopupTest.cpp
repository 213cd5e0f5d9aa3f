/*
 * Drives a suggestion popup through the line edit it is attached to, with base data loaded from a
 * string. Keys go to the field, not to the popup, so typing, taking a row and losing the focus are
 * checked as a user meets them. The steps share one field and depend on the text the step before
 * left in it.
 */
#include "server/ui/DestinationPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "platform/CodePage.h"

namespace orvik {
namespace {

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

TEST(DestinationPopupTest, TypingSuggestsAndKeysTakeARow) {
    CBaseData data;
    std::string places;
    const char* names[][2] = {{"HA", "哈尔滨"}, {"HB", "合肥"}, {"HC", "杭州"}, {"HD", "海口"}, {"HE", "邯郸"},
                              {"HF", "呼和浩特"}, {"SH", "上海"}};
    for (auto& [code, name] : names)
        places += std::string("0 0\t") + code + "\tK\t100000\t" + G(name) + "\tCity\n";
    // The last block lists the places that kind E01 serves, here just 杭州. That entry is why row 2
    // is valid below while row 0, 哈尔滨, is suggested but not valid.
    data.LoadText(std::string("CD\nEMB\nE01\tA\nEME\n\nGPB\n") + places + "GPE\n\nEPB\nE01\n" + G("杭州") + "\nEPE\n\a",
                  {});

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    CDestinationPopup popup(data, field);
    popup.SetKind(data.FindKindByCode("E01"));
    field->setFocus();

    QTest::keyClicks(field, "h");
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field); // the field keeps the focus
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(popup.Row(i), nullptr) << i;
    EXPECT_EQ(popup.Row(0)->code, "HA");
    EXPECT_FALSE(popup.RowValid(0));
    EXPECT_TRUE(popup.RowValid(2)); // the kind serves 杭州

    // The shortcut counts from 1 and the rows from 0: Ctrl+3 takes row 2, code HC.
    QTest::keyClick(field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("杭州"));
    EXPECT_FALSE(popup.isVisible());

    // A taken name stays in the field, so without clearing it "hb" would be typed after 杭州.
    field->clear();
    QTest::keyClicks(field, "hb");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("合肥"));

    QTest::keyClicks(field, "x"); // "合肥x": nothing matches
    EXPECT_FALSE(popup.isVisible());
    field->clear();
    QTest::keyClicks(field, "s");
    EXPECT_TRUE(popup.isVisible());
    other->setFocus(); // leaving the field hides it
    EXPECT_FALSE(popup.isVisible());
}

} // namespace
} // namespace orvik
