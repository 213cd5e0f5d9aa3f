/*
 * Lays out the query conditions and moves their values between the widgets and a
 * SettlementQueryForm. ReadForm and ShowForm are the two directions of that copy; the date button
 * and the reset read the widgets, let a shared function change the form and write the result back.
 * OK arrives in accept, which stores the form and the checked days only when the check has no
 * messages, and Run returns both after the modal loop ends.
 */
#include "queries/ui/SettlementQueryDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Prompt.h"
#include "queries/ui/QueryDlgParts.h"

namespace orvik {

using namespace querydlg;

CSettlementQueryDlg::CSettlementQueryDlg(const SettlementQueryForm& form, const Clock& clock, Prompt& prompt,
                                         QWidget* parent)
    : QDialog(parent), m_clock(clock), m_prompt(prompt), m_form(form) {
    setObjectName(QString::number(settleqry::Dialog));
    setWindowTitle(QStringLiteral("快件结算记录查询条件输入"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    int row = 0;
    // Does not move to the next row: the field put beside the label in column 1 does that, so a
    // label call must be followed by its field.
    auto label = [&](const QString& text) {
        grid->addWidget(new QLabel(text, this), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    };
    // Two fields with "至" between them.
    auto span = [&](QLineEdit* from, QLineEdit* to) {
        auto* line = new QHBoxLayout;
        line->addWidget(from, 1);
        line->addWidget(new QLabel(QStringLiteral("至"), this));
        line->addWidget(to, 1);
        grid->addLayout(line, row++, 1);
    };

    label(QStringLiteral("发票号:"));
    m_invoice = AddEdit(this, settleqry::Invoice, 22);
    grid->addWidget(m_invoice, row++, 1);
    // A button takes the label's place in column 0; span then advances the row.
    QPushButton* dateButton = AddLabelButton(this, DateButton, QStringLiteral("缴款日期:"));
    grid->addWidget(dateButton, row, 0);
    m_dateFrom = AddEdit(this, settleqry::DateFrom, 10);
    m_dateTo = AddEdit(this, settleqry::DateTo, 10);
    span(m_dateFrom, m_dateTo);
    label(QStringLiteral("类别:"));
    m_verified = AddCheck(this, settleqry::Verified, QStringLiteral("核收"));
    m_paid = AddCheck(this, settleqry::Paid, QStringLiteral("清缴"));
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(m_verified);
    kinds->addWidget(m_paid);
    kinds->addStretch();
    grid->addLayout(kinds, row++, 1);
    label(QStringLiteral("金额:"));
    m_amountFrom = AddRealEdit(this, settleqry::AmountFrom);
    m_amountTo = AddRealEdit(this, settleqry::AmountTo);
    span(m_amountFrom, m_amountTo);
    label(QStringLiteral("经办人:"));
    m_handler = AddEdit(this, settleqry::Handler, 30);
    grid->addWidget(m_handler, row++, 1);

    grid->setRowMinimumHeight(row++, 4);
    QPushButton* reset = AddQueryButtons(this, grid, row, 2);
    grid->setColumnMinimumWidth(1, 240);
    grid->setColumnStretch(1, 1);

    connect(dateButton, &QPushButton::clicked, this, &CSettlementQueryDlg::PressDate);
    connect(reset, &QPushButton::clicked, this, &CSettlementQueryDlg::Reset);

    InstallKeys(this, nullptr, nullptr, nullptr);
    ShowForm(form);
    m_invoice->setFocus();
}

// The number in decimal is the object name looked for, so 1134 finds the child named "1134", and
// the result is null when no child has it.
QWidget* CSettlementQueryDlg::Control(int number) const { return findChild<QWidget*>(QString::number(number)); }

SettlementQueryForm CSettlementQueryDlg::ReadForm() const {
    SettlementQueryForm form;
    form.invoice = U(m_invoice->text());
    form.dateFrom = U(m_dateFrom->text());
    form.dateTo = U(m_dateTo->text());
    form.verified = m_verified->isChecked();
    form.paid = m_paid->isChecked();
    form.amountFrom = ReadReal(m_amountFrom->text());
    form.amountTo = ReadReal(m_amountTo->text());
    form.handler = U(m_handler->text());
    return form;
}

void CSettlementQueryDlg::ShowForm(const SettlementQueryForm& form) {
    m_invoice->setText(Q(form.invoice));
    m_dateFrom->setText(Q(form.dateFrom));
    m_dateTo->setText(Q(form.dateTo));
    m_verified->setChecked(form.verified);
    m_paid->setChecked(form.paid);
    m_amountFrom->setText(RealText(form.amountFrom));
    m_amountTo->setText(RealText(form.amountTo));
    m_handler->setText(Q(form.handler));
}

void CSettlementQueryDlg::PressDate() {
    SettlementQueryForm form = ReadForm();
    PressDateButton(form, m_clock);
    // Only the two dates go back; the other fields keep exactly what was typed.
    m_dateFrom->setText(Q(form.dateFrom));
    m_dateTo->setText(Q(form.dateTo));
}

void CSettlementQueryDlg::Reset() {
    // Starts from the current values, so a field that ResetForm leaves alone stays as it is on
    // screen.
    SettlementQueryForm form = ReadForm();
    ResetForm(form);
    ShowForm(form);
}

void CSettlementQueryDlg::accept() {
    SettlementQueryForm form = ReadForm();
    FormCheck check = CheckForm(form, m_clock);
    // Written back before the messages are looked at, so the end date on screen is the one the
    // check left in the form even when the dialog stays open.
    m_dateTo->setText(Q(form.dateTo));
    if (!check.messages.empty()) {
        m_prompt.Message(check.messages, kDateErrorTitle);
        return;
    }
    // Reached only without messages: until then m_form holds the values given to the constructor,
    // also after a refused OK.
    m_form = std::move(form);
    m_dates = std::move(check.dates);
    QDialog::accept();
}

std::optional<CSettlementQueryDlg::Accepted> CSettlementQueryDlg::Run() {
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Accepted{m_form, m_dates};
}

} // namespace orvik
