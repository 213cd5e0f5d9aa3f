// The piece-weight and collect dialogs and the goods pop-up, on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <cstring>

#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "shipment/ui/CollectDlg.h"
#include "shipment/ui/PiecesDlg.h"
#include "support/Packed.h"

namespace orvik {
namespace {

// Looks a widget up by object name and type; the dialogs name their controls with numbers, such as
// "1027". A wrong name or type is reported with the id but does not stop the test, so callers,
// which use the result at once, need an id that exists.
template <class W>
W* Find(QWidget& dialog, const char* id) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Selecting everything first makes the typed text replace what the field holds. Real key events,
// unlike setText, also pass through validators and key handling.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

TEST(PiecesDlgTest, AddFiveOfThreeAndMoveOn) {
    CGoodsDictionary dictionary;
    RecordingPrompt prompt;
    CPiecesDlg dialog({}, 3, 'X', dictionary, prompt);
    dialog.show();
    // Qt gives keyboard focus only inside the active window, so without this the focus and key
    // steps below would not reach the edits.
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(Find<QLabel>(dialog, "1049")->text(), QStringLiteral("第 1 件/共 3 件"));
    EXPECT_EQ(Find<QLabel>(dialog, "1049")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    Type(Find<QLineEdit>(dialog, "1027"), QStringLiteral("1.5"));
    // Five pieces are asked for where the total is 3. Piece 1 is the one being entered, so only
    // two copies fit.
    Find<QSpinBox>(dialog, "1020")->setValue(5);
    Type(Find<QLineEdit>(dialog, "1065"), QStringLiteral("it's"));
    // Ctrl+S pressed inside the goods edit confirms the piece, just as ConfirmPiece() does in the
    // tests below.
    QTest::keyClick(Find<QLineEdit>(dialog, "1065"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialog.Pieces().size(), 3u); // 1 plus 2 copies, never above the total
    for (const PieceRecord& p : dialog.Pieces()) {
        // Weights are kept as whole thousandths of a kilogram: 1.5 becomes 1500.
        EXPECT_EQ(Packed(p.iweight), 1500);
        EXPECT_STREQ(p.cgoods, "it`s"); // the quote does not survive
    }
    EXPECT_FALSE(dialog.Adding());
    // The index counts from 0, so 1 is the piece that the title calls 第 2 件.
    EXPECT_EQ(dialog.CurrentIndex(), 1);
    EXPECT_EQ(Find<QLabel>(dialog, "1049")->text(), QStringLiteral("第 2 件/共 3 件"));
    // All three pieces exist now, so the dialog has gone from adding to editing, and the title
    // turns from green to dark red with it.
    EXPECT_EQ(Find<QLabel>(dialog, "1049")->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(Find<QLineEdit>(dialog, "1027")->text(), QStringLiteral("1.500"));
    // The sum covers the copies too: 3 × 1.500 = 4.500.
    EXPECT_EQ(Find<QLabel>(dialog, "1058")->text(), QStringLiteral("累计重量：4.500公斤"));
    EXPECT_EQ(Find<QTreeWidget>(dialog, "1000")->topLevelItemCount(), 3);
    EXPECT_TRUE(dialog.Changed());
    EXPECT_DOUBLE_EQ(dialog.Weight(), 4.5);
}

// The letter picks the divisor of length × width × height in whole centimetres. With 30 a side the
// volume is 27000: ÷5000 gives 5.4, ÷8000 gives 3.375 and ÷3000 gives 9. With 10 a side, 1000 ÷
// 6000 is 0.1666…, shown as 0.166, so the third decimal is cut off and not rounded. A zero letter
// gets the same divisor and colour as 'X'.
TEST(PiecesDlgTest, DivisorsAndWorkedWeights) {
    struct Case {
        char letter;
        const char* label;
        QColor colour;
        int size;
        const char* volume;
        double kilograms;
    } cases[] = {
        {'D', "÷5000", QColor(128, 128, 0), 30, "体积重:5.400公斤", 5.4},
        {'E', "÷8000", QColor(255, 0, 255), 30, "体积重:3.375公斤", 3.375},
        {'T', "÷3000", QColor(255, 0, 0), 30, "体积重:9.000公斤", 9.0},
        {'X', "÷6000", QColor(0, 128, 0), 10, "体积重:0.166公斤", 0.166},
        {'\0', "÷6000", QColor(0, 128, 0), 10, "体积重:0.166公斤", 0.166},
    };
    CGoodsDictionary dictionary;
    for (const Case& c : cases) {
        RecordingPrompt prompt;
        CPiecesDlg dialog({}, 1, c.letter, dictionary, prompt);
        EXPECT_EQ(Find<QLabel>(dialog, "1055")->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(Find<QLabel>(dialog, "1055")->palette().color(QPalette::WindowText), c.colour);
        // 0 kg and no size: refused, the focus back on the weight.
        dialog.show();
        EXPECT_FALSE(dialog.ConfirmPiece());
        // Setting the three sizes is enough to refresh the volume label; nothing has to be
        // confirmed first.
        for (const char* id : {"1052", "1053", "1054"})
            Find<QSpinBox>(dialog, id)->setValue(c.size);
        EXPECT_EQ(Find<QLabel>(dialog, "1056")->text(), QString::fromUtf8(c.volume)) << c.label;
        EXPECT_TRUE(dialog.ConfirmPiece());
        ASSERT_EQ(dialog.Pieces().size(), 1u);
        // The weight edit was left at 0, so the piece takes its volume weight, with the same cut
        // to three decimals as the label.
        EXPECT_DOUBLE_EQ(dialog.Weight(), c.kilograms);
    }
}

TEST(PiecesDlgTest, RefusesNegativeAndBoundsSizes) {
    CGoodsDictionary dictionary;
    RecordingPrompt prompt;
    CPiecesDlg dialog({}, 1, 'X', dictionary, prompt);
    dialog.show();
    Type(Find<QLineEdit>(dialog, "1027"), QStringLiteral("-2"));
    // The minus sign can be typed; it is the confirmation that turns the value down, with a
    // message.
    EXPECT_FALSE(dialog.ConfirmPiece());
    EXPECT_EQ(prompt.LastText(), kNegativeValueText);
    EXPECT_EQ(Find<QSpinBox>(dialog, "1050")->maximum(), 255);
    auto* length = Find<QSpinBox>(dialog, "1052");
    // A spin box clamps setValue to its range, so the oversized number ends at the upper bound
    // without a prompt.
    length->setValue(100000);
    EXPECT_EQ(length->value(), kLargestDimension);
    EXPECT_TRUE(dialog.Pieces().empty());
}

// Every case runs against a fee of 20. Settling 25 exceeds it and is refused, while a settle of 0
// with collect on means the whole fee, 20. In the same way a returned amount of 0 against goods
// worth 300 becomes 300, but 301 is over the total. A decimal comma does not make a number.
TEST(CollectDlgTest, RulesAndMessages) {
    struct Case {
        bool collect;
        const char* settle;
        const char* goodsTotal;
        const char* goodsReturned;
        std::u16string_view message;
        CollectAmounts taken;
    } cases[] = {
        {true, "25.00", "0", "0", kSettleTooLargeText, {}},
        {true, "0", "0", "0", {}, {20, 0, 0}},
        {false, "0", "300.00", "0", {}, {0, 300, 300}},
        {false, "0", "300", "301", kGoodsReturnedTooLargeText, {}},
        {false, "0", "-5", "0", kNegativeValueText, {}},
        {false, "0", "1,5", "0", kNotANumberText, {}},
    };
    for (const Case& c : cases) {
        // A new prompt for each case keeps the message of an earlier refusal out of the
        // comparison.
        RecordingPrompt prompt;
        CCollectDlg dialog(c.collect, 20.0, {}, prompt);
        dialog.show();
        EXPECT_EQ(Find<QLineEdit>(dialog, "1060")->isEnabled(), c.collect);
        EXPECT_EQ(Find<QLineEdit>(dialog, "1028")->text(), QStringLiteral("20.00"));
        // setText also works on a disabled edit, so the cases with collect off can fill this one
        // too.
        Find<QLineEdit>(dialog, "1060")->setText(QString::fromLatin1(c.settle));
        Find<QLineEdit>(dialog, "1065")->setText(QString::fromLatin1(c.goodsTotal));
        Find<QLineEdit>(dialog, "1062")->setText(QString::fromLatin1(c.goodsReturned));
        QTest::mouseClick(Find<QPushButton>(dialog, "1"), Qt::LeftButton);
        EXPECT_EQ(prompt.LastText(), c.message) << c.settle << " " << c.goodsTotal;
        // A refusal leaves the dialog unaccepted, so a message and an accepted result exclude each
        // other.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message.empty());
        if (c.message.empty()) {
            EXPECT_EQ(dialog.Amounts().settle, c.taken.settle);
            EXPECT_EQ(dialog.Amounts().goodsTotal, c.taken.goodsTotal);
            EXPECT_EQ(dialog.Amounts().goodsReturned, c.taken.goodsReturned);
        }
    }
}

TEST(CollectDlgTest, RewriteClearsAllButTheFee) {
    RecordingPrompt prompt;
    // The initial amounts are in the order settle, goods total, goods returned.
    CCollectDlg dialog(true, 20.0, {10, 300, 100}, prompt);
    EXPECT_EQ(Find<QLineEdit>(dialog, "1062")->text(), QStringLiteral("100.00"));
    QTest::mouseClick(Find<QPushButton>(dialog, "1013"), Qt::LeftButton);
    for (const char* id : {"1060", "1065", "1062"})
        EXPECT_EQ(Find<QLineEdit>(dialog, id)->text(), QStringLiteral("0.00"));
    EXPECT_EQ(Find<QLineEdit>(dialog, "1028")->text(), QStringLiteral("20.00"));
}

// Builds one dictionary record: code at byte 4, name at 20, alias at 148, everything else zero.
// The zeros end each text, so a code must stay under 16 bytes or it runs into the name.
std::string Record(const std::string& code, const std::string& name, const std::string& alias) {
    std::string r(CGoodsDictionary::kRecordSize, '\0');
    std::memcpy(r.data() + 4, code.data(), code.size());
    std::memcpy(r.data() + 20, name.data(), name.size());
    std::memcpy(r.data() + 148, alias.data(), alias.size());
    return r;
}

TEST(GoodsPopupTest, SuggestsWithoutTakingTheFocus) {
    CGoodsDictionary dictionary;
    // The records follow 8 leading bytes, and their Chinese names are in GBK, while the edits show
    // Unicode.
    dictionary.LoadBytes(std::string(8, '\0') + Record("TEA01", CodePage::Utf8ToGbk("茶叶"), "Green Tea") +
                         Record("TEA02", CodePage::Utf8ToGbk("茶杯"), "Tea Cup"));
    RecordingPrompt prompt;
    CPiecesDlg dialog({}, 1, 'X', dictionary, prompt);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto* description = Find<QLineEdit>(dialog, "1065");
    description->setFocus();
    QTest::keyClicks(description, "tea");
    EXPECT_EQ(QApplication::focusWidget(), description);
    // Ctrl with a digit takes the suggestion at that place, here the second, and fills name, alias
    // and code together.
    QTest::keyClick(description, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(description->text(), QStringLiteral("茶杯"));
    EXPECT_EQ(Find<QLineEdit>(dialog, "1234")->text(), QStringLiteral("Tea Cup"));
    EXPECT_EQ(Find<QLineEdit>(dialog, "1235")->text(), QStringLiteral("TEA02"));
    // Emptying the edit makes the next keys a new search instead of an addition to 茶杯.
    description->clear();
    QTest::keyClicks(description, "tea");
    QTest::keyClick(description, Qt::Key_Return); // takes the first and moves on
    EXPECT_EQ(description->text(), QStringLiteral("茶叶"));
    EXPECT_NE(QApplication::focusWidget(), description);
}

} // namespace
} // namespace orvik
