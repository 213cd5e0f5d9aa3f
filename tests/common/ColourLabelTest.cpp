// CColourLabel: colours, blinking, the mail link.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "common/ui/ColourLabel.h"

namespace orvik {
namespace {

// Checks that a colour label blinks, takes colours and a font height, and opens a mail link on a
// click. BlinkStep is called by hand, so the test need not wait for a timer; what a step changes
// depends on the mode last given to SetBlink.
TEST(ColourLabelTest, BlinkModes) {
    CColourLabel label;
    label.setText("注意");
    label.SetBackground(QColor(0, 255, 0));
    label.SetBlink(1);
    EXPECT_EQ(label.ShownText(), "注意");
    label.BlinkStep();
    EXPECT_EQ(label.ShownText(), "");
    label.BlinkStep();
    EXPECT_EQ(label.ShownText(), "注意");

    // Mode 2 keeps the text and swaps the background with the colour given here, so green turns
    // red and then green again.
    label.SetBlink(2, 500, QColor(255, 0, 0));
    EXPECT_EQ(label.BackgroundColour(), QColor(0, 255, 0));
    label.BlinkStep();
    EXPECT_EQ(label.BackgroundColour(), QColor(255, 0, 0));
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(label.ShownText(), "注意");
    label.BlinkStep();
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(0, 255, 0));
    label.SetBlink(0);
    // In mode 0 a step leaves the background as it is.
    label.BlinkStep();
    EXPECT_EQ(label.BackgroundColour(), QColor(0, 255, 0));
}

TEST(ColourLabelTest, ColoursAndFont) {
    CColourLabel label;
    label.SetTextColour(QColor(1, 2, 3));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(1, 2, 3));
    label.SetFontHeight(20, QFont::Bold);
    EXPECT_EQ(label.font().pixelSize(), 20);
    EXPECT_TRUE(label.font().bold());
}

TEST(ColourLabelTest, ClickOpensMailOnlyForAsciiTexts) {
    struct Case {
        const char* text;
        bool hyperlink;
        QString opened;
    };
    // Two conditions have to hold, the hyperlink flag and a text in ASCII; an empty opened means
    // no link was passed on, while clicked fires in all three cases.
    const Case cases[] = {{"ops@example.com", true, "mailto:ops@example.com"},
                          {"联系我们", true, ""},
                          {"ops@example.com", false, ""}};
    for (const auto& c : cases) {
        CColourLabel label;
        label.setText(c.text);
        label.SetHyperlink(c.hyperlink);
        QString opened;
        label.SetLinkOpener([&](const QString& link) { opened = link; });
        label.resize(200, 30);
        label.show();
        QSignalSpy clicked(&label, &CColourLabel::clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_EQ(opened, c.opened) << c.text;
    }
}

} // namespace
} // namespace orvik
