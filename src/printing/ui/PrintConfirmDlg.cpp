/*
 * Builds a modal question for a copy count and a force flag, and turns the two controls into a
 * single copies code. The kind decides the title and the starting values. Accepting or rejecting
 * just closes the dialog; the code is worked out from the controls when asked for, so the caller
 * has to read it while the dialog object still exists.
 */
#include "printing/ui/PrintConfirmDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "printing/Copies.h"

namespace orvik {

namespace {

QString Id(int id) {
    return QString::number(id);
}

} // namespace

CPrintConfirmDialog::CPrintConfirmDialog(PrintConfirmKind kind, const QString& message, QWidget* parent)
    : QDialog(parent) {
    // Object names are the numeric ids written as text, so the dialog is found as "155" and its
    // count field as "1024".
    setObjectName(Id(kPrintConfirmDialogId));
    switch (kind) {
    case PrintConfirmKind::Label:
        setWindowTitle(QStringLiteral("标签打印确认"));
        break;
    case PrintConfirmKind::Waybill:
        setWindowTitle(QStringLiteral("面单打印确认"));
        break;
    case PrintConfirmKind::Invoice:
        setWindowTitle(QStringLiteral("形式发票打印确认"));
        break;
    }
    // Defaults: an invoice two copies, not forced; a label or waybill one copy, forced.
    const bool invoice = kind == PrintConfirmKind::Invoice;

    // The copy is needed because replace changes the string in place and message is const.
    m_message = new QLabel(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    m_message->setObjectName(Id(kPrintConfirmMessageId));
    m_message->setWordWrap(true);

    auto* copiesLabel = new QLabel(QStringLiteral("打印份数:"), this);
    m_copies = new QLineEdit(QString::number(invoice ? 2 : 1), this);
    m_copies->setObjectName(Id(kPrintConfirmCopiesId));
    m_copies->setMaximumWidth(48);
    copiesLabel->setBuddy(m_copies);
    auto* note = new QLabel(QStringLiteral("份(有效值:1-9)"), this);

    m_force = new QCheckBox(QStringLiteral("强制打印上面所设份数"), this);
    m_force->setObjectName(Id(kPrintConfirmForceId));
    m_force->setChecked(!invoice);

    auto* ok = new QPushButton(QStringLiteral("确认打印 &S"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("放弃退出 &C"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* count = new QHBoxLayout;
    count->addWidget(copiesLabel);
    count->addWidget(m_copies);
    count->addWidget(note);
    count->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addLayout(count);
    layout->addWidget(m_force);
    layout->addLayout(buttons);

    m_copies->setFocus();
    // With the preset count selected, the first digit typed replaces it instead of being added to
    // it.
    m_copies->selectAll();
}

int CPrintConfirmDialog::CopiesCode() const {
    bool ok = false;
    int count = m_copies->text().trimmed().toInt(&ok);
    // Empty text, "abc" or "2.5" goes on as 0, while 12 goes on as 12: the range shown beside the
    // field is not enforced here. The orvik:: prefix is needed because the plain name would find
    // this member function, which takes no arguments.
    return orvik::CopiesCode(ok ? count : 0, m_force->isChecked());
}

} // namespace orvik
