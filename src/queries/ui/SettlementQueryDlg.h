#pragma once
// Dialog 145 "快件结算记录查询条件输入": the conditions of the settlement
// record query. It opens with the values the page kept and hands back, on OK,
// the values and the whole days the check passed on; a date that is not one
// keeps it open with the messages.

#include <QDialog>

#include <optional>

#include "queries/QueryForms.h"

class QCheckBox;
class QLineEdit;

namespace orvik {

class Clock;
class Prompt;

namespace settleqry {
inline constexpr int Dialog = 145;
inline constexpr int Invoice = 1134, DateFrom = 1082, DateTo = 1083;
inline constexpr int Verified = 1132, Paid = 1133;
inline constexpr int AmountFrom = 1084, AmountTo = 1085, Handler = 1131;
} // namespace settleqry

class CSettlementQueryDlg : public QDialog {
    Q_OBJECT
public:
    struct Accepted {
        SettlementQueryForm form;
        QueryDates dates;
    };

    CSettlementQueryDlg(const SettlementQueryForm& form, const Clock& clock, Prompt& prompt,
                        QWidget* parent = nullptr);

    // Shows the dialog modally; the accepted values, or nothing on cancel.
    std::optional<Accepted> Run();

    QWidget* Control(int number) const;
    SettlementQueryForm ReadForm() const;
    // Valid after OK.
    const SettlementQueryForm& Form() const { return m_form; }
    const QueryDates& Dates() const { return m_dates; }

    // The "缴款日期:" button and "重新输入 &Z".
    void PressDate();
    void Reset();

    void accept() override;

private:
    void ShowForm(const SettlementQueryForm& form);

    const Clock& m_clock;
    Prompt& m_prompt;
    SettlementQueryForm m_form;
    QueryDates m_dates;

    QLineEdit* m_invoice;
    QLineEdit* m_dateFrom;
    QLineEdit* m_dateTo;
    QCheckBox* m_verified;
    QCheckBox* m_paid;
    QLineEdit* m_amountFrom;
    QLineEdit* m_amountTo;
    QLineEdit* m_handler;
};

} // namespace orvik
