/*
 * Lets the user edit a settlement amount and two goods amounts beside a read-only fee, and hands
 * them back only once they pass the checks. EditCollect runs the dialog modally and copies the
 * amounts out after acceptance, so cancelling leaves the caller's values alone. In between, accept
 * parses the three fields, asks CheckCollect about the combination and replaces m_amounts only
 * when both steps succeed.
 */
#include "shipment/ui/CollectDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/DialogKeys.h"
#include "common/FieldToText.h"
#include "platform/Prompt.h"

namespace orvik {

namespace {

QString Money(double v) { return QString::number(v, 'f', 2); }

QLineEdit* AmountEdit(const char* id, double value, QWidget* parent) {
    auto* edit = new QLineEdit(Money(value), parent);
    edit->setObjectName(QString::fromLatin1(id));
    return edit;
}

} // namespace

CCollectDlg::CCollectDlg(bool collect, double fee, const CollectAmounts& amounts, Prompt& prompt, QWidget* parent)
    : QDialog(parent), m_collect(collect), m_fee(fee), m_amounts(amounts), m_prompt(prompt) {
    setObjectName(QStringLiteral("136"));
    setWindowTitle(QStringLiteral("到付运费及代收货款管理"));
    auto* form = new QFormLayout(this);
    auto* feeEdit = AmountEdit("1028", fee, this);
    feeEdit->setReadOnly(true);
    // Without collect the field starts at 0.00 and is disabled, but accept still parses it, so the
    // settlement comes back as 0.
    m_settle = AmountEdit("1060", collect ? amounts.settle : 0, this);
    m_settle->setEnabled(collect);
    m_goodsTotal = AmountEdit("1065", amounts.goodsTotal, this);
    m_goodsReturned = AmountEdit("1062", amounts.goodsReturned, this);
    form->addRow(QStringLiteral("到付总运费:"), feeEdit);
    form->addRow(QStringLiteral("向客户结算:"), m_settle);
    form->addRow(QStringLiteral("代收总货款:"), m_goodsTotal);
    form->addRow(QStringLiteral("向客户结算:"), m_goodsReturned);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    auto* rewrite = new QPushButton(QStringLiteral("重写"), this);
    rewrite->setObjectName(QStringLiteral("1013"));
    auto* cancel = new QPushButton(QStringLiteral("退出"), this);
    cancel->setObjectName(QStringLiteral("2"));
    for (QPushButton* b : {ok, rewrite, cancel}) {
        // Qt makes push buttons in a dialog auto-default; turning this off keeps Enter in a field
        // from clicking one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &CCollectDlg::accept);
    connect(rewrite, &QPushButton::clicked, this, &CCollectDlg::Rewrite);
    connect(cancel, &QPushButton::clicked, this, &CCollectDlg::reject);
    new DialogKeys(this);
}

// Only the field texts are zeroed. m_amounts keeps its values until accept succeeds.
void CCollectDlg::Rewrite() {
    for (QLineEdit* e : {m_settle, m_goodsTotal, m_goodsReturned})
        e->setText(Money(0));
}

void CCollectDlg::accept() {
    CollectAmounts typed;
    std::optional<double> values[3];
    // The order here fixes which index belongs to which amount in the assignments after the loop.
    QLineEdit* edits[3] = {m_settle, m_goodsTotal, m_goodsReturned};
    for (int i = 0; i < 3; ++i) {
        values[i] = ParseAmount(edits[i]->text().toStdU16String());
        if (!values[i]) {
            m_prompt.Message(kNotANumberText, kFieldErrorCaption, PromptIcon::Error);
            edits[i]->setFocus();
            return;
        }
    }
    typed.settle = *values[0];
    typed.goodsTotal = *values[1];
    typed.goodsReturned = *values[2];
    std::u16string_view message = CheckCollect(m_collect, m_fee, typed);
    // An empty message means the combination is accepted; otherwise the dialog stays open with the
    // typed texts in place.
    if (!message.empty()) {
        m_prompt.Message(message, {}, PromptIcon::Warning);
        return;
    }
    m_amounts = typed;
    QDialog::accept();
}

bool EditCollect(bool collect, double fee, CollectAmounts& amounts, Prompt& prompt, QWidget* parent) {
    CCollectDlg dialog(collect, fee, amounts, prompt, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    amounts = dialog.Amounts();
    return true;
}

} // namespace orvik
