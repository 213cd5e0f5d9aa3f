#pragma once
// Checkpoint scans without their window: the scan form's texts, the record
// built from them, the business date rule, the list row texts and the result
// texts of an upload. The store (CheckpointStore.h) keeps the records; the
// upload call is CheckpointUpload.h.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "checkpoint/CheckpointRecord.h"
#include "platform/Clock.h"

namespace orvik {

class Prompt;

enum CheckpointKind : int { kArrival = 0, kDeparture = 1, kDelivery = 2, kSigning = 3, kException = 4 };
enum CheckpointLanguage : int { kChinese = 0, kEnglish = 1, kBilingual = 2 };
inline constexpr int kBeforeFlight = 1;
inline constexpr int kAfterFlight = 51;

inline constexpr std::array<std::u16string_view, 5> kCheckpointKindNames = {u"到站", u"出站", u"派送", u"签收", u"异常"};
// The exception list; position + 3 is the stored state (position 0 is none).
inline constexpr std::array<std::u16string_view, 8> kExceptionStateNames = {
    u"选择状态", u"超时", u"扣关", u"地址错误", u"快件丢失", u"退件", u"其它异常", u"销毁"};

inline constexpr std::u16string_view kCheckpointBadDateText = u"业务日期数据不合法。";
inline constexpr std::u16string_view kCheckpointDuplicateText = u"相同运单号的扫描记录已经存在。";
// An edited scan that an upload removed in the meantime.
inline constexpr std::u16string_view kCheckpointGoneText =
    u"该扫描记录已经不存在（可能已上传或被删除），未保存。\r\n输入的数据仍在面板上。";
inline constexpr std::u16string_view kCheckpointWriteFailedText = u"扫描记录写入失败，未保存。";
inline constexpr std::u16string_view kCheckpointDeleteQuestion =
    u"记录数据删除后不能恢复！\r\n━━━━━━━━━━━━\r\n想好了要删除吗？请确认！";
inline constexpr std::u16string_view kCheckpointDeleteCaption = u"确认提示";

// What the scan form holds: texts as the operator typed them (line breaks as
// the editors hold them do not occur: every text is one line).
struct CheckpointForm {
    int id = 0; // 0 new, above 0 the scan being edited
    int language = kChinese;
    int kind = kArrival;
    int flightPosition = kBeforeFlight;
    int exceptionIndex = 0; // position in kExceptionStateNames
    std::u16string waybill;
    std::u16string nextStation; // for arrival, delivery and signing: the checkpoint station
    std::u16string signer;
    std::u16string time;
    std::u16string placeCn, infoCn, placeEn, infoEn;
};

// The normalized business date and time, "%d.%02d.%02d %02d:%02d:%02d", from
// the runs of digits of `text`: year, month, day, and for `withTime` hours,
// minutes and seconds (missing ones 0). Empty unless it is a calendar date of
// a four-digit year and a time of day; runs of any length are safe.
std::optional<std::string> NormalizeBusinessTime(std::u16string_view text, bool withTime);

// Every "%s", "[下一站]" and "[地点]" of the template replaced as plain text.
std::u16string FillInformation(std::u16string_view information, std::u16string_view signer,
                               std::u16string_view nextStation, std::u16string_view place);

// The record of a save, checks in the order the operator meets them; the
// first refusal is shown through `prompt` and gives nothing. The form gets
// the trimmed texts and the upper-cased number; its information templates
// stay as typed.
std::optional<CheckpointRecord> BuildCheckpointRecord(CheckpointForm& form, Prompt& prompt);

// The form of a stored scan (texts decoded), for editing.
CheckpointForm LoadCheckpointForm(const CheckpointRecord& record);

// The list's texts of a scan after its row number: waybill number, next
// station, time as typed, the four place and information texts, kind name,
// signer, business date and time to the minute.
inline constexpr int kCheckpointRowTexts = 10;
std::array<std::u16string, kCheckpointRowTexts> CheckpointRowTexts(const CheckpointRecord& record);

// The "下一站" cell of a refused scan: "通讯错%d" below -8, "不存在" -2,
// "已送达" -3, "错误[%d]" otherwise; empty above 0.
std::u16string CheckpointResultText(int result);

// Now as the time field shows it, "%Y-%m-%d %H:%M".
std::u16string CheckpointTimeText(const LocalDateTime& now);

} // namespace orvik
