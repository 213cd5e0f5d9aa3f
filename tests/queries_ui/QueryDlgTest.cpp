// The three query condition dialogs on the offscreen platform: what they show
// from the values and the clock, what they hand back, the date buttons and
// the date kind label, the checks on OK, the reset, the kind picker and the
// destination pop-up's keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "common/ui/ColourLabel.h"
#include "common/ui/ListPickDlg.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "queries/QueryConditions.h"
#include "queries/ui/PreEntryQueryDlg.h"
#include "queries/ui/QueryDlgParts.h"
#include "queries/ui/RecordQueryDlg.h"
#include "queries/ui/SettlementQueryDlg.h"
#include "server/BaseData.h"

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stand where QString
// does. The macros open Qt's namespace if Qt was built with one and are empty otherwise.
QT_BEGIN_NAMESPACE
// Failures show the text, not its bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace orvik {
namespace {

namespace q = querydlg;

// Base data is loaded as GBK text, so the Chinese names in it are converted before they go in.
std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }
QString S(std::u16string_view text) { return q::Q(text); }

// 15 characters of two bytes and one of one: the longest name a kind may have.
constexpr const char* kLongKind = "国际特快专递中东非洲地区经济线A";

class QueryDlgTest : public ::testing::Test {
protected:
    // The zone is set to UTC so that the fixed clock's noon is also noon in local time; in another
    // zone the times the dialogs write, such as 12:00:00, would shift and the expectations fail.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // Three kinds, one with a name of 31 bytes; two destinations, whose codes NYC and SZ both sort after "N".
        baseData.LoadText("CD\nEMB\nE01\t" + G("标准快递") + "\nE05\t" + G("国际快递") + "\nE09\t" + G(kLongKind) +
                              "\nEME\n\nGPB\n" +
                              "0 0\tSZ\t\t518000\t" + G("广东深圳") + "\tShenzhen\n" +
                              "2 0\tNYC\t\t\t" + G("美国纽约") + "\tNew York\n" + "GPE\n\nEPB\nEPE\n\a",
                          {});
    }

    // Shown and active, so that the keys and the pop-up behave as for the operator.
    void Show(QDialog& dialog) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Keys and focusWidget() depend on an active window, so the wait must end before a test
        // types or asks for the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // The dialogs name each control by its number, which makes the number enough to find it. The
    // same number may be a different sort of control in another dialog, as 1085 is a label in one
    // and an edit in another, so the type is tried in turn.
    static QString Text(QDialog& dialog, int number) {
        QWidget* w = dialog.findChild<QWidget*>(QString::number(number));
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return line->text();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->currentText();
        if (auto* label = qobject_cast<CColourLabel*>(w))
            return label->text();
        ADD_FAILURE() << "no text control " << number;
        return {};
    }
    // Gives null if the number belongs to no line edit, so it is meant for numbers known to be
    // one.
    static QLineEdit* Edit(QDialog& dialog, int number) { return dialog.findChild<QLineEdit*>(QString::number(number)); }
    static QCheckBox* Box(QDialog& dialog, int number) { return dialog.findChild<QCheckBox*>(QString::number(number)); }
    // click() works on a dialog that was never shown, which the date button and reset tests rely
    // on.
    static void Press(QDialog& dialog, int number) {
        dialog.findChild<QPushButton*>(QString::number(number))->click();
    }
    // Real key presses go through the field's validator as the operator's do, while setText would
    // pass it by; the refused letters in "x2y0" can be seen only this way.
    static void Type(QDialog& dialog, int number, const QString& text) {
        QLineEdit* edit = Edit(dialog, number);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Noon on 14 February 2025. Each default date and each date a button writes is reckoned from
    // it, so moving it changes expectations throughout.
    FixedClock clock{std::chrono::sys_days{std::chrono::year{2025} / 2 / 14} + std::chrono::hours{12}};
    // Messages are recorded here instead of being shown, so a refused OK does not block and its
    // text can be read afterwards. The entries stay until Clear().
    RecordingPrompt prompt;
    CBaseData baseData;
};

TEST_F(QueryDlgTest, FormsOpenWithTheirDefaultsAndLimits) {
    // The record and settlement forms take their defaults from the clock, while the pre-entry form
    // starts from an empty one. Only the first two take a prompt, as they have something to
    // refuse.
    CRecordQueryDlg record(DefaultRecordQueryForm(clock), clock, prompt, &baseData);
    CSettlementQueryDlg settlement(DefaultSettlementQueryForm(clock), clock, prompt);
    CPreEntryQueryDlg preEntry(PreEntryQueryForm{}, clock, &baseData);
    EXPECT_EQ(record.windowTitle(), QStringLiteral("快件记录查询条件输入"));
    EXPECT_EQ(settlement.windowTitle(), QStringLiteral("快件结算记录查询条件输入"));
    EXPECT_EQ(preEntry.windowTitle(), QStringLiteral("预录快件记录查询条件输入"));

    struct Shown {
        QDialog* dialog;
        int number;
        const char* text;
    };
    // The start lies thirty days before the clock's day: 14 February back to 15 January. The
    // pre-entry form opens with both dates blank.
    for (const Shown& s : std::initializer_list<Shown>{
             {&record, 1082, "2025.01.15"}, {&record, 1083, "2025.02.14"}, {&record, 1085, "▼日期为业务日期"},
             {&record, 1070, "全部"}, {&record, 1069, ""}, {&record, 1020, "0"}, {&record, 1099, "0"},
             {&record, 1104, "0"}, {&record, 1024, ""}, {&settlement, 1082, "2025.01.15"},
             {&settlement, 1083, "2025.02.14"}, {&settlement, 1084, "0"}, {&settlement, 1085, "0"},
             {&preEntry, 1082, ""}, {&preEntry, 1083, ""}})
        EXPECT_EQ(Text(*s.dialog, s.number), QString::fromUtf8(s.text)) << s.dialog->objectName().toStdString() << " "
                                                                         << s.number;
    // Green goes with business dates; the label has another colour for each of its other two
    // kinds.
    EXPECT_EQ(static_cast<CColourLabel*>(record.Control(1085))->TextColour(), QColor(0, 128, 0));
    for (int number : {1092, 1093, 1094, 1095, 1096, 1097, 1087, 1088, 1089, 1090, 1091})
        EXPECT_TRUE(Box(record, number)->isChecked()) << number;
    for (int number : {1132, 1133})
        EXPECT_TRUE(Box(settlement, number)->isChecked()) << number;
    auto* status = static_cast<QComboBox*>(record.Control(1070));
    ASSERT_EQ(status->count(), 15);
    EXPECT_EQ(status->itemText(14), QStringLiteral("所有异常件"));
    auto* settle = static_cast<QComboBox*>(record.Control(1069));
    // The settlement box takes typed text besides its four entries, and the limit of three
    // characters sits on its inner line edit.
    EXPECT_TRUE(settle->isEditable());
    EXPECT_EQ(settle->count(), 4);
    EXPECT_EQ(settle->lineEdit()->maxLength(), 3);

    struct Limit {
        QDialog* dialog;
        int number;
        int maxLength;
    };
    // The limits belong to the form as well as the number. The record form's date fields take 30
    // characters since they may hold a date with its time, 19 characters as in "2025.02.14
    // 10:00:00"; the 10 of the other two forms fits a bare date such as "2025.02.14".
    for (const Limit& l : std::initializer_list<Limit>{
             {&record, 1024, 30}, {&record, 1082, 30}, {&record, 1083, 30}, {&record, 1023, 63},
             {&record, 1098, 30}, {&record, 1059, 30}, {&record, 1100, 60}, {&record, 1101, 63},
             {&record, 1039, 15}, {&record, 1134, 30}, {&record, 1135, 30}, {&record, 1136, 30},
             {&record, 1137, 30}, {&settlement, 1134, 22}, {&settlement, 1082, 10}, {&settlement, 1083, 10},
             {&settlement, 1131, 30}, {&preEntry, 1024, 30}, {&preEntry, 1134, 30}, {&preEntry, 1135, 30},
             {&preEntry, 1136, 30}, {&preEntry, 1137, 30}, {&preEntry, 1082, 10}, {&preEntry, 1083, 10},
             {&preEntry, 1025, 31}, {&preEntry, 1023, 63}, {&preEntry, 1098, 30}, {&preEntry, 1059, 30},
             {&preEntry, 1100, 62}, {&preEntry, 1101, 63}, {&preEntry, 1039, 15}})
        EXPECT_EQ(Edit(*l.dialog, l.number)->maxLength(), l.maxLength)
            << l.dialog->objectName().toStdString() << " " << l.number;
}

TEST_F(QueryDlgTest, ValuesTypedComeBackWithTheCheckedDates) {
    // The dialog is opened on a form that already has a value, to show that OK hands back
    // untouched fields along with those typed.
    RecordQueryForm kept = DefaultRecordQueryForm(clock);
    kept.sender = u"张三"; // what the page kept from the last query stays
    CRecordQueryDlg dialog(kept, clock, prompt, &baseData);
    Show(dialog);
    EXPECT_EQ(Text(dialog, 1098), QStringLiteral("张三"));
    // The quote comes back as typed: the dialog hands on plain text and does no escaping for the
    // query.
    Type(dialog, 1024, QStringLiteral("O'Reilly"));
    // A minus sign is allowed in this field, and the form keeps the number negative.
    Type(dialog, 1020, QStringLiteral("-2"));
    Type(dialog, 1099, QStringLiteral("1.5"));
    Type(dialog, 1102, QStringLiteral("x2y0")); // letters are not taken
    Type(dialog, 1103, QStringLiteral("-"));    // no number yet: 0
    Type(dialog, 1101, QStringLiteral("0755"));
    // 1093 is the second of the three item types, hence {true, false, true} below; 1087 clears the
    // uncollected flag and leaves collected alone.
    Box(dialog, 1093)->click();
    Box(dialog, 1087)->click();
    // The position in the list is itself the status value, so entry 13 comes back as 13.
    static_cast<QComboBox*>(dialog.Control(1070))->setCurrentIndex(13);
    static_cast<QComboBox*>(dialog.Control(1069))->setEditText(QStringLiteral("COD"));
    Press(dialog, q::Ok);

    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.Entries().empty());
    const RecordQueryForm& form = dialog.Form();
    EXPECT_EQ(form.waybill, u"O'Reilly");
    EXPECT_EQ(form.pieces, -2);
    EXPECT_EQ(form.weightFrom, 1.5);
    EXPECT_EQ(form.weightTo, 20);
    EXPECT_EQ(form.feeFrom, 0);
    EXPECT_EQ(form.recipientPhone, u"0755");
    EXPECT_EQ(form.sender, u"张三");
    EXPECT_EQ(form.itemTypes, (std::array<bool, 3>{true, false, true}));
    EXPECT_FALSE(form.uncollected);
    EXPECT_TRUE(form.collected);
    EXPECT_EQ(form.status, 13);
    EXPECT_EQ(form.settlement, u"COD");
    // Bare dates are widened to whole days: the start gets 0:0:0.0 and the end 23:59:59.998, so
    // that records of the last day are still within the range.
    EXPECT_EQ(dialog.Dates().from, u"2025.01.15 0:0:0.0");
    EXPECT_EQ(dialog.Dates().to, u"2025.02.14 23:59:59.998");

    SettlementQueryForm settleKept = DefaultSettlementQueryForm(clock);
    CSettlementQueryDlg settlement(settleKept, clock, prompt);
    Show(settlement);
    Type(settlement, 1134, QStringLiteral("INV7"));
    Type(settlement, 1084, QStringLiteral("100"));
    // The lower amount is above the upper one, and the form takes the pair as typed; the order of
    // dates is checked on OK, that of amounts is not.
    Type(settlement, 1085, QStringLiteral("50.25"));
    // 1133 is the paid box, so unticking it leaves verified set.
    Box(settlement, 1133)->click();
    Press(settlement, q::Ok);
    ASSERT_EQ(settlement.result(), QDialog::Accepted);
    EXPECT_EQ(settlement.Form().invoice, u"INV7");
    EXPECT_EQ(settlement.Form().amountFrom, 100);
    EXPECT_EQ(settlement.Form().amountTo, 50.25);
    EXPECT_TRUE(settlement.Form().verified);
    EXPECT_FALSE(settlement.Form().paid);
    EXPECT_EQ(settlement.Dates().from, u"2025.01.15 0:0:0.0");

    CPreEntryQueryDlg preEntry(PreEntryQueryForm{}, clock, &baseData);
    Show(preEntry);
    Type(preEntry, 1136, QStringLiteral("C-9"));
    Type(preEntry, 1082, QStringLiteral("anything")); // this form checks nothing
    Press(preEntry, q::Ok);
    ASSERT_EQ(preEntry.result(), QDialog::Accepted);
    EXPECT_EQ(preEntry.Form().customsNo, u"C-9");
    EXPECT_EQ(preEntry.Form().dateFrom, u"anything");
}

TEST_F(QueryDlgTest, DateButtonsAndTheKindLabelWriteTheFields) {
    CRecordQueryDlg record(DefaultRecordQueryForm(clock), clock, prompt, &baseData);
    // 1085 is the label that names the date kind; clicking it changes the kind and rewrites both
    // date fields.
    auto* label = static_cast<CColourLabel*>(record.Control(1085));
    struct Step {
        std::function<void()> act;
        const char* from;
        const char* to;
        const char* kindText; // nullptr: unchanged
        QColor colour;
    };
    // The steps run on one dialog and each starts from the dates the last one left, so their order
    // matters. The button looks at the start: 15 January leads to today, today to the first of the
    // month, the first to the whole month before. A kind of times spans the two hours up to the
    // clock, 10:00 to 12:00. Going back to business dates meets 14 February at both ends, which
    // leads to the month so far.
    const std::initializer_list<Step> steps = {
        // From a start before this month: today, the month so far, the previous month.
        {[&] { Press(record, q::DateButton); }, "2025.02.14", "2025.02.14", nullptr, {}},
        {[&] { Press(record, q::DateButton); }, "2025.02.01", "2025.02.14", nullptr, {}},
        {[&] { Press(record, q::DateButton); }, "2025.01.01", "2025.01.31", nullptr, {}},
        {[&] { emit label->clicked(); }, "2025.02.14 10:00:00", "2025.02.14 12:00:00", "▼日期为录单日期时间", {0, 0, 128}},
        {[&] { emit label->clicked(); }, "2025.02.14 10:00:00", "2025.02.14 12:00:00", "▼日期为发送日期时间", {128, 0, 0}},
        // Back to business dates: start and end are the same day, not the first.
        {[&] { emit label->clicked(); }, "2025.02.01", "2025.02.14", "▼日期为业务日期", {0, 128, 0}},
    };
    int i = 0;
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Text(record, 1082), QString::fromUtf8(step.from)) << "step " << i;
        EXPECT_EQ(Text(record, 1083), QString::fromUtf8(step.to)) << "step " << i;
        // The button leaves the kind alone, so its steps carry no text and the label is not looked
        // at.
        if (step.kindText != nullptr) {
            EXPECT_EQ(label->text(), QString::fromUtf8(step.kindText)) << "step " << i;
            EXPECT_EQ(label->TextColour(), step.colour) << "step " << i;
        }
        ++i;
    }

    // A kind of times goes back with the times as the check passed them on.
    emit label->clicked();
    // One more click on the label has moved it from business dates to the entry kind, which the
    // form must report.
    Press(record, q::Ok);
    ASSERT_EQ(record.result(), QDialog::Accepted);
    EXPECT_EQ(record.Form().dateKind, DateKind::Entry);
    // A start that already has a time is passed on unchanged; no 0:0:0.0 is added to it.
    EXPECT_EQ(record.Dates().from, u"2025.02.14 10:00:00");

    CSettlementQueryDlg settlement(DefaultSettlementQueryForm(clock), clock, prompt);
    Press(settlement, q::DateButton);
    // The settlement button follows the same cycle: the first press gives today, the second the
    // month so far.
    Press(settlement, q::DateButton);
    EXPECT_EQ(Text(settlement, 1082), QStringLiteral("2025.02.01"));
    EXPECT_EQ(Text(settlement, 1083), QStringLiteral("2025.02.14"));
    CPreEntryQueryDlg preEntry(PreEntryQueryForm{}, clock, &baseData);
    // From blank dates the pre-entry button writes three days ending today, 12 to 14 February.
    Press(preEntry, q::DateButton);
    EXPECT_EQ(Text(preEntry, 1082), QStringLiteral("2025.02.12"));
    EXPECT_EQ(Text(preEntry, 1083), QStringLiteral("2025.02.14"));
}

TEST_F(QueryDlgTest, DatesThatAreNoDatesKeepTheFormOpen) {
    struct Case {
        const char* from;
        const char* to;
        const char* message; // empty: accepted
        const char* toShown;
    };
    // A start that cannot be read gives its own message alone, while an unreadable end is also
    // reported as earlier than the start, both in one text. The last case shows that a two-digit
    // year and a date without dots are accepted and that the end field keeps the spelling typed.
    const Case cases[] = {
        {"12345", "2025.02.14", "起始日期不对\r\n", "2025.02.14"},
        {"2025.01.01", "2025.1", "结束日期不对\r\n结束日期早于起始日期", "2025.1"},
        {"2025.02.10", "2025.02.01", "结束日期早于起始日期", "2025.02.01"},
        // An end next year becomes today, in the field too.
        {"2025.02.10", "2026.03.01", "", "2025.02.14"},
        {"13.07.05", "20250214", "", "20250214"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + std::string(" - ") + c.to);
        // The two numbers merely choose the dialog to build. The pre-entry form is left out, as it
        // does not check its dates.
        for (int form : {143, 145}) {
            // The prompt is shared by all rounds of the test, so entries of an earlier round would
            // spoil the count of one below.
            prompt.Clear();
            std::unique_ptr<QDialog> dialog;
            if (form == 143)
                dialog = std::make_unique<CRecordQueryDlg>(DefaultRecordQueryForm(clock), clock, prompt, &baseData);
            else
                dialog = std::make_unique<CSettlementQueryDlg>(DefaultSettlementQueryForm(clock), clock, prompt);
            Show(*dialog);
            // The texts are set directly, since the check on OK is under test here and not the
            // typing.
            Edit(*dialog, 1082)->setText(QString::fromUtf8(c.from));
            Edit(*dialog, 1083)->setText(QString::fromUtf8(c.to));
            Press(*dialog, q::Ok);
            EXPECT_EQ(Text(*dialog, 1083), QString::fromUtf8(c.toShown)) << form;
            if (*c.message == '\0') {
                EXPECT_EQ(dialog->result(), QDialog::Accepted) << form;
                EXPECT_TRUE(prompt.Entries().empty()) << form;
                // An accepted form has nothing more to show; the checks below are for a refused
                // one.
                continue;
            }
            // Being refused means that the dialog stays open for correction, which can be seen
            // only because it was shown before.
            EXPECT_TRUE(dialog->isVisible()) << form;
            EXPECT_NE(dialog->result(), QDialog::Accepted) << form;
            ASSERT_EQ(prompt.Entries().size(), 1u) << form;
            EXPECT_EQ(S(prompt.Entries()[0].text), QString::fromUtf8(c.message)) << form;
            EXPECT_EQ(prompt.Entries()[0].caption, kDateErrorTitle) << form;
        }
    }
}

TEST_F(QueryDlgTest, PiecesWhoseNotCannotBeWrittenAreRefused) {
    // The first number fits an int, but its negative, 2147483648, does not; the second fits
    // neither way. A small negative such as -2 is accepted, as the test of typed values shows.
    for (const char* typed : {"-2147483648", "99999999999"}) {
        prompt.Clear();
        CRecordQueryDlg dialog(DefaultRecordQueryForm(clock), clock, prompt, &baseData);
        Show(dialog);
        Type(dialog, 1020, QString::fromLatin1(typed));
        Press(dialog, q::Ok);
        EXPECT_NE(dialog.result(), QDialog::Accepted) << typed;
        // The default dates pass their check, so the one entry must be about the pieces.
        ASSERT_EQ(prompt.Entries().size(), 1u) << typed;
        EXPECT_EQ(prompt.Entries()[0].text, kBadPiecesText) << typed;
    }
}

TEST_F(QueryDlgTest, ResetEmptiesWhatEachFormEmpties) {
    // The fields are set away from their defaults, so that a reset that misses one of those
    // checked below shows up.
    RecordQueryForm filled = DefaultRecordQueryForm(clock);
    filled.waybill = u"A1";
    filled.pieces = 3;
    filled.kindName = u"国际快递";
    filled.itemTypes = {false, false, true};
    filled.collected = false;
    filled.status = 2;
    filled.settlement = u"PP";
    filled.feeTo = 9.5;
    filled.reserveText = u"r";
    CRecordQueryDlg record(filled, clock, prompt, &baseData);
    Press(record, q::Reset);
    // ReadForm() takes the values from the controls as they are now, without OK having been
    // pressed.
    const RecordQueryForm afterReset = record.ReadForm();
    // A fresh form stands for what a reset leaves, except for the dates: these are kept as they
    // were, and so are copied from the filled form.
    RecordQueryForm expected;
    expected.dateFrom = filled.dateFrom;
    expected.dateTo = filled.dateTo;
    EXPECT_EQ(afterReset.waybill, u"");
    EXPECT_EQ(afterReset.kindName, u"");
    EXPECT_EQ(afterReset.reserveText, u"");
    EXPECT_EQ(afterReset.pieces, 0);
    EXPECT_EQ(afterReset.itemTypes, expected.itemTypes);
    EXPECT_TRUE(afterReset.collected);
    // The status goes back to its entry for all, not to an empty choice.
    EXPECT_EQ(afterReset.status, kStatusAll);
    EXPECT_EQ(afterReset.settlement, u"");
    EXPECT_EQ(afterReset.feeTo, 0);
    EXPECT_EQ(afterReset.dateFrom, expected.dateFrom);
    EXPECT_EQ(afterReset.dateTo, expected.dateTo);

    SettlementQueryForm paid = DefaultSettlementQueryForm(clock);
    paid.invoice = u"I";
    paid.paid = false;
    paid.amountFrom = 5;
    paid.handler = u"h";
    CSettlementQueryDlg settlement(paid, clock, prompt);
    Press(settlement, q::Reset);
    const SettlementQueryForm settled = settlement.ReadForm();
    EXPECT_EQ(settled.invoice, u"");
    // A reset ticks the box again, as in the default form; it does not clear it.
    EXPECT_TRUE(settled.paid);
    EXPECT_EQ(settled.amountFrom, 0);
    EXPECT_EQ(settled.handler, u"");
    EXPECT_EQ(settled.dateFrom, paid.dateFrom);

    // This form differs from the other two in that its reset empties the dates as well.
    PreEntryQueryForm pre;
    pre.waybill = u"W";
    pre.dateFrom = u"2025.02.01";
    pre.dateTo = u"2025.02.02";
    pre.label = u"L";
    CPreEntryQueryDlg preEntry(pre, clock, &baseData);
    Press(preEntry, q::Reset);
    for (int number : {1024, 1082, 1083, 1039})
        EXPECT_EQ(Text(preEntry, number), QString()) << number;
}

TEST_F(QueryDlgTest, APickedKindFillsTheKindFieldWhole) {
    // Fifteen characters of two bytes and one of a single byte make 31. If the encoded length were
    // different, the picks below would no longer test the longest name.
    ASSERT_EQ(G(kLongKind).size(), 31u);
    CRecordQueryDlg record(DefaultRecordQueryForm(clock), clock, prompt, &baseData);
    CPreEntryQueryDlg preEntry(PreEntryQueryForm{}, clock, &baseData);
    for (QDialog* dialog : {static_cast<QDialog*>(&record), static_cast<QDialog*>(&preEntry)}) {
        // The first pick is the kind with a short name and the second the one with the longest;
        // the second comes last, so its name is still in the field for the condition at the end.
        for (int pick : {1, 2}) {
            Show(*dialog);
            // Filled from inside the picker's loop; it stays empty if no picker came up, and the
            // comparison after the press then fails.
            QString title;
            // Double-clicks a kind in the picker; whatever goes wrong, the
            // picker is closed so that its loop ends.
            QTimer::singleShot(0, [&title, pick] {
                QWidget* modal = QApplication::activeModalWidget();
                auto* picker = qobject_cast<CListPickDlg*>(modal);
                // Some other modal window would hold the press below just as the picker does, so
                // it is closed too before giving up.
                if (picker == nullptr) {
                    ADD_FAILURE() << "no kind picker";
                    if (modal != nullptr)
                        modal->close();
                    return;
                }
                title = picker->windowTitle();
                QListWidget* list = picker->List();
                EXPECT_EQ(list->count(), 3);
                // With fewer entries item(pick) could be null, so the clicks are left out when the
                // count is wrong.
                if (list->count() == 3) {
                    const QPoint row = list->visualItemRect(list->item(pick)).center();
                    // A real double click begins with a single one, so that comes first; both go
                    // to the viewport, which is what receives a list's mouse events.
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
                    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
                }
                // Normally the double click has already closed the picker. If it has not, this
                // ends the loop and lets the test fail on its checks instead of hanging.
                if (picker->isVisible())
                    picker->reject();
            });
            // The press returns only after the picker has closed. The timer had to be set
            // beforehand, as its function runs within the picker's own event loop.
            Press(*dialog, q::KindButton);
            EXPECT_EQ(title, QStringLiteral("快递类别列表（双击选取！）"));
            EXPECT_EQ(Text(*dialog, 1025), QString::fromUtf8(pick == 1 ? "国际快递" : kLongKind))
                << dialog->objectName().toStdString();
            dialog->hide();
        }
    }
    // The long name reaches the pre-entry condition as its kind's code.
    LoginState login;
    login.clientNumber = 42;
    // The condition needs the code, so the name is looked up in the base data; a name cut short in
    // the field would not be found as E09.
    const std::string condition = PreEntryQueryCondition(preEntry.ReadForm(), login, &baseData);
    EXPECT_NE(condition.find(" AND czefkind='E09'"), std::string::npos) << condition;
}

TEST_F(QueryDlgTest, DestinationKeysTakeASuggestionAndMoveOn) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool withBaseData;
        const char* shown;
    };
    // After "N" the pop-up offers New York first and Shenzhen second. Enter takes the first and
    // Ctrl+2 the second. Without base data there is nothing to offer, so the typed letter stays
    // and Enter just moves on.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true, "美国纽约"},
        {Qt::Key_2, Qt::ControlModifier, true, "广东深圳"},
        {Qt::Key_Return, Qt::NoModifier, false, "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // A null pointer stands for base data that has not been loaded; both dialogs have to open
        // and work with it.
        const CBaseData* data = c.withBaseData ? &baseData : nullptr;
        CRecordQueryDlg record(DefaultRecordQueryForm(clock), clock, prompt, data);
        CPreEntryQueryDlg preEntry(PreEntryQueryForm{}, clock, data);
        // The field after the destination in each form's reading order.
        const std::pair<QDialog*, int> forms[] = {{&record, 1092}, {&preEntry, 1098}};
        for (auto [dialog, next] : forms) {
            Show(*dialog);
            QLineEdit* destination = Edit(*dialog, 1023);
            destination->setFocus();
            QTest::keyClicks(destination, "N");
            // The key goes to the edit even while suggestions are offered, because the typing
            // stays there; the one key both takes the suggestion and moves the focus on.
            QTest::keyClick(destination, c.key, c.modifiers);
            EXPECT_EQ(destination->text(), QString::fromUtf8(c.shown)) << dialog->objectName().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QWidget*>(QString::number(next)))
                << dialog->objectName().toStdString();
            dialog->hide();
        }
    }
}

TEST_F(QueryDlgTest, EnterWalksTheFieldsAndEscapeIsIgnored) {
    CRecordQueryDlg record(DefaultRecordQueryForm(clock), clock, prompt, &baseData);
    Show(record);
    Edit(record, 1024)->setFocus();
    // Through the check boxes without ticking them off.
    const int walk[] = {1020, 1082, 1083, 1025, 1023};
    for (int number : walk) {
        // The key goes to whatever has the focus at that moment, so each press goes on from where
        // the last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // A wrong stop ends the test, since the following keys would land in other controls.
        ASSERT_EQ(QApplication::focusWidget(), record.Control(number)) << number;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), record.Control(1092));
    // On a check box Enter moves to the next one as well and leaves the tick as it was; in a plain
    // QDialog it would press the default button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), record.Control(1093));
    EXPECT_TRUE(Box(record, 1092)->isChecked());
    // The up arrow takes the same path backwards.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), record.Control(1092));
    // QDialog closes on Escape by default; here the key must do nothing, so that what was entered
    // is not lost.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(record.isVisible());
}

} // namespace
} // namespace orvik
