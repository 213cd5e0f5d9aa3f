#pragma once
// The values of the three query condition forms (143 shipment records, 145
// settlement records, 159 uploaded pre-entries) without their windows: the
// defaults, the "日期:" button, the reset, and the checks on OK. Dates are
// typed freely and normalized here; "1900.01.01" is how a normalization says
// "not a date". "Now" always comes from the caller's clock.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace orvik {

// Form 143's date column: business date, entry time, send time.
enum class DateKind : int { Business = 0, Entry = 1, Send = 2 };

inline constexpr std::u16string_view kInvalidDate = u"1900.01.01";
inline constexpr std::u16string_view kDateErrorTitle = u"日期错误提示：";
inline constexpr std::u16string_view kBadStartText = u"起始日期不对\r\n";
inline constexpr std::u16string_view kBadEndText = u"结束日期不对\r\n";
inline constexpr std::u16string_view kEndBeforeStartText = u"结束日期早于起始日期";
// The pieces field cannot take a number whose "not" cannot be written.
inline constexpr std::u16string_view kBadPiecesText = u"件数不对\r\n";
inline constexpr int kPiecesMinimum = -2147483647;

// Positions of form 143's status list.
inline constexpr int kStatusAll = 11;
inline constexpr std::array<std::u16string_view, 15> kStatusChoices = {
    u"未发送", u"已发送", u"转运中", u"送达", u"超时", u"扣关", u"地址错误", u"快件丢失",
    u"退件", u"其它异常", u"销毁", u"全部", u"所有已发送", u"未送达正常件", u"所有异常件"};

struct RecordQueryForm {
    std::u16string waybill;         // 1024, up to 30
    int pieces = 0;                 // 1020; below 0 means "not"
    std::u16string dateFrom;        // 1082
    std::u16string dateTo;          // 1083
    DateKind dateKind = DateKind::Business; // 1085
    std::u16string kindName;        // 1025
    std::array<bool, 3> itemTypes{true, true, true}; // 1092-1094 文件 包裹 防水袋
    std::u16string destination;     // 1023
    std::array<bool, 3> regions{true, true, true};   // 1095-1097 大陆 华语 外语
    bool uncollected = true;        // 1087 未核收
    bool collected = true;          // 1088 已核收
    std::array<bool, 3> payways{true, true, true};   // 1089-1091 月结 现付 到付
    int status = kStatusAll;        // 1070, positions 0-14
    std::u16string settlement;      // 1069
    std::u16string sender;          // 1098
    std::u16string department;      // 1059
    std::u16string recipient;       // 1100
    std::u16string recipientPhone;  // 1101
    double weightFrom = 0;          // 1099
    double weightTo = 0;            // 1102
    double feeFrom = 0;             // 1103
    double feeTo = 0;               // 1104
    std::u16string label;           // 1039
    std::u16string transferNo;      // 1134
    std::u16string referenceNo;     // 1135
    std::u16string customsNo;       // 1136
    std::u16string reserveText;     // 1137
};

struct SettlementQueryForm {
    std::u16string invoice;   // 1134, up to 22
    std::u16string dateFrom;  // 1082
    std::u16string dateTo;    // 1083
    bool verified = true;     // 1132 核收
    bool paid = true;         // 1133 清缴
    double amountFrom = 0;    // 1084
    double amountTo = 0;      // 1085
    std::u16string handler;   // 1131
};

struct PreEntryQueryForm {
    std::u16string waybill;        // 1024
    std::u16string transferNo;     // 1134
    std::u16string referenceNo;    // 1135
    std::u16string customsNo;      // 1136
    std::u16string reserveText;    // 1137 留用
    std::u16string dateFrom;       // 1082
    std::u16string dateTo;         // 1083
    std::u16string kindName;       // 1025
    std::u16string destination;    // 1023
    std::u16string sender;         // 1098
    std::u16string department;     // 1059
    std::u16string recipient;      // 1100
    std::u16string recipientPhone; // 1101
    std::u16string label;          // 1039
};

// Defaults as the forms open: 143 and 145 from today less 30 days to today.
RecordQueryForm DefaultRecordQueryForm(const Clock& clock);
SettlementQueryForm DefaultSettlementQueryForm(const Clock& clock);

// "重新输入 &Z": 143 keeps its dates (and date kind); 159 empties everything.
void ResetForm(RecordQueryForm& form);
void ResetForm(SettlementQueryForm& form);
void ResetForm(PreEntryQueryForm& form);

// The "日期:" button.
void PressDateButton(RecordQueryForm& form, const Clock& clock);
void PressDateButton(SettlementQueryForm& form, const Clock& clock);
void PressDateButton(PreEntryQueryForm& form, const Clock& clock);

// A click on the date kind label: the next kind, then the "日期:" button.
void CycleDateKind(RecordQueryForm& form, const Clock& clock);

struct DateKindLook {
    std::u16string_view text;
    std::uint8_t red, green, blue;
};
DateKindLook DateKindLabel(DateKind kind);
// The column the kind selects: ddate, dsysdate, dsenddate.
std::string_view DateColumn(DateKind kind);

// "%Y.%m.%d", or "1900.01.01".
std::u16string NormalizeDate(std::u16string_view text);
// "%d.%02d.%02d %02d:%02d:%02d", or one starting "1900.01.01" (a valid one
// never has the year 1900).
std::u16string NormalizeDateTime(std::u16string_view text);
// False for a date or date-time that starts "1900.01.01".
bool IsValidNormalized(std::u16string_view normalized);

// What an accepted form passes on to its condition.
struct QueryDates {
    std::u16string from;
    std::u16string to;
};

struct FormCheck {
    std::u16string messages; // empty: the form closes
    QueryDates dates;
};

// The checks on OK. An end later than today becomes today in the form.
FormCheck CheckForm(RecordQueryForm& form, const Clock& clock);
FormCheck CheckForm(SettlementQueryForm& form, const Clock& clock);

} // namespace orvik
