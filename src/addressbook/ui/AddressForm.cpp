/*
 * Builds the editors for one entry and passes its texts between the controls and m_form, on which
 * the lookup, save, copy and paste functions work. Typed text stays in the controls until ReadForm
 * fetches it, and a change to m_form is unseen until ShowForm, so the actions read first and show
 * afterwards. m_form.currentId tells a stored entry from a new one, for which it is below 0. Keys
 * arrive through an event filter set on each editor, and the page learns of saves and deletions by
 * signal.
 */
#include "addressbook/ui/AddressForm.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/ui/ColourLabel.h"
#include "platform/Prompt.h"

namespace orvik {

namespace {

using T = AddressText;

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

const QColor kNewColour(0, 128, 0);
const QColor kEditColour(255, 0, 0);

// text picks the slot in m_editors, while the place in kPlaces fixes the grid row and the walking
// order. An AddressText left out of the table would leave a null editor, which TextOf and
// SetTextOf would then use.
struct FieldPlace {
    AddressText text;
    const char16_t* label;
    bool multiLine;
    const char* objectName;
};
// The fields from top to bottom: the order Enter and the arrows walk.
constexpr FieldPlace kPlaces[] = {
    {T::Code, u"编码:", false, "code"},         {T::Name, u"姓名:", false, "name"},
    {T::Phone, u"电话:", false, "phone"},       {T::Company, u"单位:", false, "company"},
    {T::Address, u"地址:", true, "address"},    {T::City, u"城市:", false, "city"},
    {T::Province, u"省州:", false, "province"}, {T::Country, u"国家:", false, "country"},
    {T::Postcode, u"邮编:", false, "postcode"}, {T::Email, u"邮箱:", false, "email"},
    {T::Sms, u"短信:", false, "sms"},           {T::Remark, u"备注:", true, "remark"},
};

} // namespace

CAddressForm::CAddressForm(AddressStore store, Prompt& prompt, QWidget* parent)
    : QWidget(parent), m_store(store), m_prompt(prompt) {
    setObjectName(QString::number(addressctl::Dialog));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    m_status = new CColourLabel(this);
    m_status->setObjectName(QString::number(addressctl::Status));
    m_status->SetFontHeight(14, QFont::Bold);
    auto* hide = new QPushButton(QStringLiteral("C"), this);
    hide->setObjectName(QStringLiteral("C"));
    hide->setFixedWidth(24);
    hide->setFocusPolicy(Qt::NoFocus);
    hide->setToolTip(QStringLiteral("只显示列表"));
    connect(hide, &QPushButton::clicked, this, [this] { emit HideRequested(); });
    grid->addWidget(m_status, 0, 0, 1, 2);
    grid->addWidget(hide, 0, 2);
    // Row 0 holds the status line and "C". The twelve fields take rows 1 to 12, the export button
    // row 13, and the empty row 14 gets the stretch, so spare height gathers below the controls.
    int row = 1;
    for (const FieldPlace& place : kPlaces) {
        auto* label = new QLabel(Q(place.label), this);
        QWidget* editor;
        if (place.multiLine) {
            auto* edit = new QPlainTextEdit(this);
            edit->setTabChangesFocus(true);
            edit->setFixedHeight(place.text == T::Address ? 60 : 80);
            editor = edit;
        } else {
            auto* edit = new QLineEdit(this);
            edit->setMaxLength(RuleOf(place.text).maximum);
            editor = edit;
        }
        editor->setObjectName(QString::fromLatin1(place.objectName));
        editor->installEventFilter(this);
        label->setBuddy(editor);
        grid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignRight);
        grid->addWidget(editor, row, 1, 1, 2);
        m_editors[static_cast<std::size_t>(place.text)] = editor;
        m_order.push_back(editor);
        ++row;
    }
    auto* exportHeader = new QPushButton(QStringLiteral("导出Excel表头"), this);
    exportHeader->setObjectName(QString::number(addressctl::ExportHeader));
    exportHeader->setFocusPolicy(Qt::NoFocus);
    connect(exportHeader, &QPushButton::clicked, this, [this] { emit ExportHeaderRequested(); });
    grid->addWidget(exportHeader, row++, 1, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    // Tab follows the same order as Enter. The two buttons stay out of it through Qt::NoFocus,
    // which also keeps the focus in the field when one is clicked.
    for (std::size_t i = 1; i < m_order.size(); ++i)
        setTabOrder(m_order[i - 1], m_order[i]);
}

QString CAddressForm::TextOf(AddressText text) const {
    QWidget* w = Editor(text);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    // The constructor makes no other kind of editor than these two, which the unchecked cast
    // relies on; a third kind needs a branch here and in SetTextOf.
    return static_cast<QPlainTextEdit*>(w)->toPlainText();
}

void CAddressForm::SetTextOf(AddressText text, const QString& value) {
    QWidget* w = Editor(text);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(value);
    else
        static_cast<QPlainTextEdit*>(w)->setPlainText(value);
}

// Reads the controls first, so the caller sees what is typed now. The reference is to m_form
// itself, whose contents change with the next load, paste or clear.
const AddressForm& CAddressForm::Form() {
    ReadForm();
    return m_form;
}

void CAddressForm::ReadForm() {
    for (int t = 0; t < kAddressTextCount; ++t)
        m_form.texts[static_cast<std::size_t>(t)] = TextOf(static_cast<AddressText>(t)).toStdU16String();
}

void CAddressForm::ShowForm() {
    for (int t = 0; t < kAddressTextCount; ++t)
        SetTextOf(static_cast<AddressText>(t), Q(m_form.texts[static_cast<std::size_t>(t)]));
}

void CAddressForm::NewEntry() {
    ClearAddressForm(m_form);
    ShowForm();
    m_status->setText(Q(kNewEntryStatus));
    m_status->SetTextColour(kNewColour);
    Editor(T::Code)->setFocus();
}

void CAddressForm::Show(const AddressRecord& record) {
    LoadAddressForm(m_form, record);
    ShowForm();
    m_status->setText(Q(EditEntryStatus(record.id)));
    m_status->SetTextColour(kEditColour);
    Editor(T::Code)->setFocus();
}

bool CAddressForm::LoadEntry(int id) {
    std::optional<AddressRecord> record = CopyAddress(m_store, id);
    if (!record)
        return false;
    Show(*record);
    return true;
}

bool CAddressForm::RefuseWhileImporting() {
    if (!m_importRunning)
        return false;
    m_prompt.Message(kImportRunningText, {}, PromptIcon::Information);
    return true;
}

bool CAddressForm::SaveEntry() {
    if (RefuseWhileImporting())
        return false;
    ReadForm();
    std::optional<AddressRecord> saved = SaveAddress(m_store, m_form, m_prompt);
    // The form shows the trimmed texts and the code it was given, saved or not.
    ShowForm();
    if (!saved)
        return false;
    emit Saved(*saved);
    NewEntry();
    return true;
}

void CAddressForm::DeleteEntry() {
    // The id is tested first: a new entry has none, and the command then ends without a word even
    // while an import runs.
    if (m_form.currentId < 0 || RefuseWhileImporting())
        return;
    if (!m_prompt.AskYesNo(kDeleteOneQuestion, kDeleteOneCaption, PromptIcon::Question))
        return;
    int id = m_form.currentId;
    RemoveAddresses(m_store, {id});
    emit Deleted(id);
    NewEntry();
}

void CAddressForm::CopyTexts() {
    ReadForm();
    m_copy = CopyAddressTexts(m_form);
    m_hasCopy = true;
}

void CAddressForm::PasteTexts() {
    if (!m_hasCopy)
        return;
    // Read first, or ShowForm would put back the texts of the last read and lose what was typed
    // since.
    ReadForm();
    PasteAddressTexts(m_form, m_copy);
    ShowForm();
}

void CAddressForm::MoveOn(bool forward) {
    auto it = std::find(m_order.begin(), m_order.end(), focusWidget());
    if (it == m_order.end())
        return;
    std::ptrdiff_t i = it - m_order.begin();
    // Wraps at both ends: with 12 fields, forward from 11 gives 12 % 12 = 0, and back from 0 gives
    // (0 + 12 - 1) % 12 = 11. Adding the size first keeps the left side of % from going negative.
    i = forward ? (i + 1) % static_cast<std::ptrdiff_t>(m_order.size())
                : (i + static_cast<std::ptrdiff_t>(m_order.size()) - 1) % static_cast<std::ptrdiff_t>(m_order.size());
    m_order[static_cast<std::size_t>(i)]->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(m_order[static_cast<std::size_t>(i)]))
        line->selectAll();
}

// Runs ahead of the editors' own key handling; true means the key is used up and does not reach
// them. The order of the tests matters: saving and Escape come before the multi-line test and so
// work in every field, while Enter and the arrows below it concern the line edits.
bool CAddressForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers() & Qt::ControlModifier;
    if (control && (key->key() == Qt::Key_S || key->key() == Qt::Key_F4)) {
        SaveEntry();
        return true;
    }
    if (key->key() == Qt::Key_Escape)
        return true;
    if (qobject_cast<QPlainTextEdit*>(watched) != nullptr)
        return QWidget::eventFilter(watched, event); // Enter starts a new line, the arrows move in the text
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (watched == Editor(T::Name) || watched == Editor(T::Phone))) {
        ReadForm();
        std::optional<AddressRecord> found = watched == Editor(T::Name) ? LookUpName(m_store, m_form, m_prompt)
                                                                        : LookUpPhone(m_store, m_form, m_prompt);
        // Show fills the whole form and puts the focus on the code, so the focus is given back to
        // the field where Enter was pressed; MoveOn starts from the focused widget and would
        // otherwise go on from the code. With no match the step forward happens all the same.
        if (found) {
            QWidget* from = static_cast<QWidget*>(watched);
            Show(*found);
            from->setFocus();
        }
        MoveOn(true);
        return true;
    }
    if (enter || (key->key() == Qt::Key_Down && !control)) {
        MoveOn(true);
        return true;
    }
    if (key->key() == Qt::Key_Up && !control) {
        MoveOn(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvik
