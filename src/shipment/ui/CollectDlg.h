#pragma once
// Dialog 136 "到付运费及代收货款管理": the freight settled with the customer
// on collect shipments and the collect-on-delivery amounts.

#include <QDialog>

#include "shipment/LineRules.h"

class QLineEdit;

namespace orvik {

class Prompt;

class CCollectDlg : public QDialog {
    Q_OBJECT
public:
    CCollectDlg(bool collect, double fee, const CollectAmounts& amounts, Prompt& prompt, QWidget* parent = nullptr);
    // The amounts taken on OK.
    const CollectAmounts& Amounts() const { return m_amounts; }

    void accept() override;

private:
    void Rewrite();

    bool m_collect;
    double m_fee;
    CollectAmounts m_amounts;
    Prompt& m_prompt;
    QLineEdit* m_settle;
    QLineEdit* m_goodsTotal;
    QLineEdit* m_goodsReturned;
};

// Collect shipments may settle; others have fsettle cleared before opening.
bool EditCollect(bool collect, double fee, CollectAmounts& amounts, Prompt& prompt, QWidget* parent);

} // namespace orvik
