/*
 * Shared building blocks of the query dialogs: string conversion between Qt and UTF-16, numbered
 * edits and buttons, number parsing, and keyboard handling. Controls get their number as object
 * name, which is how a dialog finds them again. InstallKeys ties a kind field to a destination
 * field: each change of the kind text is looked up in the base data and passed to the pop-up, and
 * FieldKeys lets Enter or Ctrl with a digit take an entry and move on. PickKind fills the same
 * kind field from a list, so its choice reaches the pop-up by the same signal.
 */
#include "queries/ui/QueryDlgParts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <charconv>
#include <climits>

#include "common/ui/DialogKeys.h"
#include "common/ui/ListPickDlg.h"
#include "platform/CodePage.h"
#include "server/BaseData.h"
#include "server/ui/DestinationPopup.h"

namespace orvik::querydlg {

namespace {

// The same move as Tab from `from`.
void MoveOn(QWidget* from) {
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // It passes through the event filters again; FieldKeys lets Tab through, so there is no loop.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(from, &tab);
}

bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// Installed after the dialog keys and the pop-up, so it sees the keys first.
class FieldKeys : public QObject {
public:
    FieldKeys(QObject* parent, CDestinationPopup* popup, QLineEdit* destination)
        : QObject(parent), m_popup(popup), m_destination(destination) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (watched == m_destination) {
            // Ctrl+1 to Ctrl+5 choose entries 0 to 4: for Ctrl+3, Key_3 - Key_1 gives 2. Plain
            // Enter takes entry 0.
            const bool pick = (key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_1 &&
                              key->key() <= Qt::Key_5;
            if (!IsEnter(key) && !pick)
                return false;
            // With the pop-up hidden nothing is taken, but the focus still moves on and the key is
            // still used up.
            if (m_popup->isVisible())
                m_popup->Take(pick ? key->key() - Qt::Key_1 : 0);
            MoveOn(widget);
            // Returning true stops the key here, so neither the filters installed earlier nor the
            // edit itself act on it again.
            return true;
        }
        return false;
    }

private:
    CDestinationPopup* m_popup;
    QLineEdit* m_destination;
};

} // namespace

// The length is passed along, so the view needs no terminating zero.
QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

std::u16string U(const QString& text) {
    // The braces build a string that owns its copy, so it stays valid after the QString is gone.
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

QLineEdit* AddEdit(QWidget* parent, int number, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(number));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QLineEdit* AddRealEdit(QWidget* parent, int number) {
    QLineEdit* edit = AddEdit(parent, number, 16);
    // The pattern accepts unfinished input such as a lone minus or point, since the user has to
    // pass through it while typing; ReadReal turns such text into 0. The edit owns the validator.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*\\.?[0-9]*")), edit));
    return edit;
}

QLineEdit* AddIntegerEdit(QWidget* parent, int number) {
    // Eleven characters are just enough for -2147483648. They also allow numbers too large for an
    // int, which ReadInteger catches.
    QLineEdit* edit = AddEdit(parent, number, 11);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), edit));
    return edit;
}

QCheckBox* AddCheck(QWidget* parent, int number, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(number));
    return box;
}

QPushButton* AddLabelButton(QWidget* parent, int number, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(number));
    // Without focus the button stays out of the Tab order, and without autoDefault Enter in a
    // field does not press it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

// Fifteen significant digits keep 0.1 as 0.1 instead of showing the rounding error of its binary
// form.
QString RealText(double value) { return QString::number(value, 'g', 15); }

// Parsed without the locale: the fields hold a decimal point, whatever
// LC_NUMERIC says.
double ReadReal(const QString& text) {
    const std::string ascii = text.trimmed().toStdString();
    double value = 0;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text has to be used up: 12.5 gives 12.5, while an empty text, a lone minus or
    // 1.2.3 gives 0.
    return error == std::errc() && end == last ? value : 0;
}

int ReadInteger(const QString& text) {
    const std::string ascii = text.trimmed().toStdString();
    // Nothing typed, or only a sign, counts as 0. Other text that is no int gives INT_MIN:
    // 3000000000 fits the long long but fails the range test. The typed number -2147483648 gives
    // that same value.
    if (ascii.empty() || ascii == "-")
        return 0;
    long long value = 0;
    const char* last = ascii.data() + ascii.size();
    const auto [end, error] = std::from_chars(ascii.data(), last, value);
    if (error != std::errc() || end != last || value < INT_MIN || value > INT_MAX)
        return INT_MIN;
    return static_cast<int>(value);
}

QPushButton* AddQueryButtons(QDialog* dialog, QGridLayout* grid, int row, int columns) {
    auto* ok = new QPushButton(QStringLiteral("确认查询 &S"), dialog);
    ok->setObjectName(QString::number(Ok));
    auto* reset = new QPushButton(QStringLiteral("重新输入 &Z"), dialog);
    reset->setObjectName(QString::number(Reset));
    auto* cancel = new QPushButton(QStringLiteral("取消关闭 &C"), dialog);
    cancel->setObjectName(QString::number(Cancel));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ok, reset, cancel}) {
        // Push buttons in a QDialog are autoDefault unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addLayout(buttons, row, 0, 1, columns);
    // QDialog::accept is virtual, so a dialog's own override runs. The reset button is returned
    // unconnected, because what a reset means is up to each dialog.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return reset;
}

void InstallKeys(QDialog* dialog, const CBaseData* baseData, QLineEdit* destination, QLineEdit* kind) {
    new DialogKeys(dialog);
    CDestinationPopup* popup = nullptr;
    if (baseData != nullptr) {
        // The pop-up is the context object of the connection, so the connection ends with it. The
        // base data is used on each change and must live as long.
        popup = new CDestinationPopup(*baseData, destination);
        QObject::connect(kind, &QLineEdit::textChanged, popup, [popup, baseData](const QString& name) {
            popup->SetKind(baseData->FindKindByName(CodePage::Utf16ToGbk(U(name))));
        });
        // textChanged reports only later changes, so the text already in the field is passed on
        // once here.
        popup->SetKind(baseData->FindKindByName(CodePage::Utf16ToGbk(U(kind->text()))));
    }
    auto* keys = new FieldKeys(dialog, popup, popup != nullptr ? destination : nullptr);
    if (popup != nullptr)
        destination->installEventFilter(keys);
}

void PickKind(const CBaseData* baseData, QLineEdit* field, QWidget* parent) {
    // Without base data the list still opens, only with no names in it.
    QStringList names;
    if (baseData != nullptr)
        for (const std::u16string& name : baseData->KindNames())
            names << Q(name);
    std::optional<QString> chosen = PickFromList(Q(kKindListTitle), names, parent);
    // When nothing or an empty name comes back, the field keeps its text. Otherwise setText fires
    // textChanged, and the destination pop-up follows the new kind.
    if (chosen && !chosen->isEmpty())
        field->setText(*chosen);
}

} // namespace orvik::querydlg
