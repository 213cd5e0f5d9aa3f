#pragma once
// Dialog 143 "快件记录查询条件输入": the conditions of the shipment record
// query. It opens with the values the page kept from the last query and hands
// back, on OK, the values and the dates the check passed on. OK with a date
// that is not one shows the messages and keeps the dialog open; an end later
// than today is cut back to today in the field as well.

#include <QDialog>

#include <optional>

#include "queries/QueryForms.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace orvik {

class CBaseData;
class CColourLabel;
class Clock;
class Prompt;

namespace recordqry {
inline constexpr int Dialog = 143;
inline constexpr int Waybill = 1024, Pieces = 1020, DateFrom = 1082, DateTo = 1083, DateKindLabel = 1085;
inline constexpr int Kind = 1025, Destination = 1023;
inline constexpr int Document = 1092, Parcel = 1093, Pak = 1094;
inline constexpr int Mainland = 1095, ChineseArea = 1096, ForeignArea = 1097;
inline constexpr int Uncollected = 1087, Collected = 1088;
inline constexpr int Monthly = 1089, Prepaid = 1090, Collect = 1091;
inline constexpr int Status = 1070, Settlement = 1069;
inline constexpr int Sender = 1098, Department = 1059, Recipient = 1100, RecipientPhone = 1101;
inline constexpr int WeightFrom = 1099, WeightTo = 1102, FeeFrom = 1103, FeeTo = 1104;
inline constexpr int Label = 1039, TransferNo = 1134, ReferenceNo = 1135, CustomsNo = 1136, Reserve = 1137;
} // namespace recordqry

class CRecordQueryDlg : public QDialog {
    Q_OBJECT
public:
    struct Accepted {
        RecordQueryForm form;
        QueryDates dates;
    };

    // `baseData` feeds the kind list and the destination pop-up; may be null.
    CRecordQueryDlg(const RecordQueryForm& form, const Clock& clock, Prompt& prompt, const CBaseData* baseData,
                    QWidget* parent = nullptr);

    // Shows the dialog modally; the accepted values, or nothing on cancel.
    std::optional<Accepted> Run();

    QWidget* Control(int number) const;
    // What the controls hold now.
    RecordQueryForm ReadForm() const;
    // Valid after OK.
    const RecordQueryForm& Form() const { return m_form; }
    const QueryDates& Dates() const { return m_dates; }

    // The "日期:" button, a click on the date kind label, "重新输入 &Z".
    void PressDate();
    void CycleKind();
    void Reset();

    void accept() override;

private:
    void ShowForm(const RecordQueryForm& form);
    void ShowDates(const RecordQueryForm& form);

    const Clock& m_clock;
    Prompt& m_prompt;
    const CBaseData* m_baseData;
    RecordQueryForm m_form;
    QueryDates m_dates;
    DateKind m_dateKind;

    QLineEdit* m_pieces;
    QLineEdit* m_dateFrom;
    QLineEdit* m_dateTo;
    CColourLabel* m_kindLabel;
    QCheckBox* m_itemTypes[3];
    QCheckBox* m_regions[3];
    QCheckBox* m_uncollected;
    QCheckBox* m_collected;
    QCheckBox* m_payways[3];
    QComboBox* m_status;
    QComboBox* m_settlement;
    QLineEdit* m_ranges[4];
};

} // namespace orvik
