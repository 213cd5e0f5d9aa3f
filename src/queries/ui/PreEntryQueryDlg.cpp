/*
 * Lays out the pre-entry query dialog and moves its texts to and from a PreEntryQueryForm. Each
 * edit carries its control number as object name, and the table kTexts ties that number to a form
 * member, so ReadForm and ShowForm are plain loops over the table. The date and reset buttons read
 * the form, change it and show it again. accept stores the typed values in m_form before the
 * dialog closes, and Run hands them out only after an accepted close.
 */
#include "queries/ui/PreEntryQueryDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "queries/ui/QueryDlgParts.h"

namespace orvik {

using namespace querydlg;

namespace {

// Ties a control to the form member it edits through a pointer to member, so reading and showing
// use the same pairing.
struct TextField {
    int number;
    std::u16string PreEntryQueryForm::*member;
    int maxLength;
};

// Every number listed here must have a QLineEdit made in the constructor: ReadForm and ShowForm
// cast the control found without testing it. The lengths count characters as QLineEdit does, and
// it cuts longer text on setText as well as while typing.
constexpr TextField kTexts[] = {
    {preentryqry::Waybill, &PreEntryQueryForm::waybill, 30},
    {preentryqry::TransferNo, &PreEntryQueryForm::transferNo, 30},
    {preentryqry::ReferenceNo, &PreEntryQueryForm::referenceNo, 30},
    {preentryqry::CustomsNo, &PreEntryQueryForm::customsNo, 30},
    {preentryqry::DateFrom, &PreEntryQueryForm::dateFrom, 10},
    {preentryqry::DateTo, &PreEntryQueryForm::dateTo, 10},
    {preentryqry::Kind, &PreEntryQueryForm::kindName, 31}, // a kind name is up to 31 bytes: never cut
    {preentryqry::Destination, &PreEntryQueryForm::destination, 63},
    {preentryqry::Sender, &PreEntryQueryForm::sender, 30},
    {preentryqry::Department, &PreEntryQueryForm::department, 30},
    {preentryqry::Recipient, &PreEntryQueryForm::recipient, 62},
    {preentryqry::Phone, &PreEntryQueryForm::recipientPhone, 63},
    {preentryqry::Label, &PreEntryQueryForm::label, 15},
    {preentryqry::Reserve, &PreEntryQueryForm::reserveText, 30},
};

// A number not in the table gives 0, which AddEdit takes as leaving Qt's own limit in place.
int MaxLength(int number) {
    for (const TextField& t : kTexts)
        if (t.number == number)
            return t.maxLength;
    return 0;
}

} // namespace

CPreEntryQueryDlg::CPreEntryQueryDlg(const PreEntryQueryForm& form, const Clock& clock, const CBaseData* baseData,
                                     QWidget* parent)
    : QDialog(parent), m_clock(clock), m_baseData(baseData), m_form(form) {
    // The clock and base data are kept by reference and pointer, so both must outlive the dialog.
    setObjectName(QString::number(preentryqry::Dialog));
    setWindowTitle(QStringLiteral("预录快件记录查询条件输入"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    int row = 0;
    auto edit = [&](int number) { return AddEdit(this, number, MaxLength(number)); };
    // Puts a label and its edit side by side in the current row. The row is captured by reference,
    // so each ++row below moves the following pairs down.
    auto pair = [&](const QString& text, int number, int column) {
        grid->addWidget(new QLabel(text, this), row, column, Qt::AlignRight | Qt::AlignVCenter);
        QLineEdit* field = edit(number);
        grid->addWidget(field, row, column + 1);
        return field;
    };

    pair(QStringLiteral("运单号:"), preentryqry::Waybill, 0);
    pair(QStringLiteral("转单号:"), preentryqry::TransferNo, 2);
    ++row;
    pair(QStringLiteral("参考号:"), preentryqry::ReferenceNo, 0);
    pair(QStringLiteral("报关号:"), preentryqry::CustomsNo, 2);
    ++row;
    QPushButton* dateButton = AddLabelButton(this, DateButton, QStringLiteral("日期:"));
    grid->addWidget(dateButton, row, 0);
    auto* dates = new QHBoxLayout;
    // Qt's default Tab order follows the order in which widgets are created, so making the edits
    // in reading order gives the Tab order. Moving these calls changes it.
    dates->addWidget(edit(preentryqry::DateFrom), 1);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(edit(preentryqry::DateTo), 1);
    grid->addLayout(dates, row++, 1);
    QPushButton* kindButton = AddLabelButton(this, KindButton, QStringLiteral("(渠道)类别:"));
    grid->addWidget(kindButton, row, 0);
    // Made without pair because its label is the button that opens the kind list. The pointer is
    // kept for that button and for InstallKeys.
    QLineEdit* kind = edit(preentryqry::Kind);
    grid->addWidget(kind, row, 1);
    QLineEdit* destination = pair(QStringLiteral("目的地:"), preentryqry::Destination, 2);
    ++row;
    pair(QStringLiteral("发件人:"), preentryqry::Sender, 0);
    pair(QStringLiteral("部门:"), preentryqry::Department, 2);
    ++row;
    pair(QStringLiteral("收件人:"), preentryqry::Recipient, 0);
    pair(QStringLiteral("电话:"), preentryqry::Phone, 2);
    ++row;
    // "标签:" and "留用:" are plain labels: the prompt-phrase list they would
    // open is not part of this program yet.
    pair(QStringLiteral("标签:"), preentryqry::Label, 0);
    pair(QStringLiteral("留用:"), preentryqry::Reserve, 2);
    ++row;

    grid->setRowMinimumHeight(row++, 4);
    QPushButton* reset = AddQueryButtons(this, grid, row, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Columns 1 and 3 hold the edits; equal stretch and minimum width keep both halves the same as
    // the dialog widens.
    for (int column : {1, 3})
        grid->setColumnMinimumWidth(column, 190);

    connect(dateButton, &QPushButton::clicked, this, &CPreEntryQueryDlg::PressDate);
    connect(kindButton, &QPushButton::clicked, this, [this, kind] { PickKind(m_baseData, kind, this); });
    connect(reset, &QPushButton::clicked, this, &CPreEntryQueryDlg::Reset);

    // The kind and destination fields are linked here, before ShowForm fills them, so with base
    // data the kind text set there reaches the destination pop-up through textChanged.
    InstallKeys(this, baseData, destination, kind);
    ShowForm(form);
    Control(preentryqry::Waybill)->setFocus();
}

// Searches the whole tree below the dialog, so control numbers must be unique within it. The
// result is null for a number no child has.
QWidget* CPreEntryQueryDlg::Control(int number) const { return findChild<QWidget*>(QString::number(number)); }

// Starts from a default form, so a member without a row in kTexts keeps its default value.
PreEntryQueryForm CPreEntryQueryDlg::ReadForm() const {
    PreEntryQueryForm form;
    for (const TextField& t : kTexts)
        form.*t.member = U(static_cast<QLineEdit*>(Control(t.number))->text());
    return form;
}

void CPreEntryQueryDlg::ShowForm(const PreEntryQueryForm& form) {
    for (const TextField& t : kTexts)
        static_cast<QLineEdit*>(Control(t.number))->setText(Q(form.*t.member));
}

// The date rule works on a form value rather than on widgets, so the typed texts are read out,
// changed and written back.
void CPreEntryQueryDlg::PressDate() {
    PreEntryQueryForm form = ReadForm();
    PressDateButton(form, m_clock);
    ShowForm(form);
}

// ResetForm gets the values as typed, not a blank form, so what survives a reset is decided there.
void CPreEntryQueryDlg::Reset() {
    PreEntryQueryForm form = ReadForm();
    ResetForm(form);
    ShowForm(form);
}

// The confirm button is connected to QDialog::accept, which is virtual, so the click arrives here.
// The values have to be stored before the base call ends the modal loop; after a cancel m_form
// still holds the values from before.
void CPreEntryQueryDlg::accept() {
    m_form = ReadForm();
    QDialog::accept();
}

std::optional<PreEntryQueryForm> CPreEntryQueryDlg::Run() {
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_form;
}

} // namespace orvik
