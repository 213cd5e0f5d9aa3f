#pragma once
// Dialog 159 "预录快件记录查询条件输入": the conditions of the uploaded
// pre-entry query. It has no checks: OK hands the values back as typed.

#include <QDialog>

#include <optional>

#include "queries/QueryForms.h"

class QLineEdit;

namespace orvik {

class CBaseData;
class Clock;

namespace preentryqry {
inline constexpr int Dialog = 159;
inline constexpr int Waybill = 1024, TransferNo = 1134, ReferenceNo = 1135, CustomsNo = 1136, Reserve = 1137;
inline constexpr int DateFrom = 1082, DateTo = 1083, Kind = 1025, Destination = 1023;
inline constexpr int Sender = 1098, Department = 1059, Recipient = 1100, Phone = 1101, Label = 1039;
} // namespace preentryqry

class CPreEntryQueryDlg : public QDialog {
    Q_OBJECT
public:
    // `baseData` feeds the kind list and the destination pop-up; may be null.
    CPreEntryQueryDlg(const PreEntryQueryForm& form, const Clock& clock, const CBaseData* baseData,
                      QWidget* parent = nullptr);

    // Shows the dialog modally; the accepted values, or nothing on cancel.
    std::optional<PreEntryQueryForm> Run();

    QWidget* Control(int number) const;
    PreEntryQueryForm ReadForm() const;
    // Valid after OK.
    const PreEntryQueryForm& Form() const { return m_form; }

    // The "日期:" button and "重新输入 &Z".
    void PressDate();
    void Reset();

    void accept() override;

private:
    void ShowForm(const PreEntryQueryForm& form);

    const Clock& m_clock;
    const CBaseData* m_baseData;
    PreEntryQueryForm m_form;
};

} // namespace orvik
