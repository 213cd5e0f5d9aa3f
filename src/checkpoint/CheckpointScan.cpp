/*
 * Turns the texts of a scan form into the fixed-size record of the data file and back, and words a
 * scan's list cells and an upload's result. BuildCheckpointRecord is the way in: it checks the
 * fields one after another, normalizes the business date, fills the information templates and
 * stops at the first refusal. LoadCheckpointForm is the way back for editing. Nothing is kept
 * between calls.
 */
#include "checkpoint/CheckpointScan.h"

#include <cstdio>
#include <span>

#include "common/FieldToText.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/HtmlText.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

void ShowError(Prompt& prompt, std::u16string_view text) { prompt.Message(text, kFieldErrorCaption, PromptIcon::Error); }

std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month indexes the table and must be 1 to 12; NormalizeBusinessTime tests that before it calls.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

template <std::size_t N>
std::u16string Decoded(const char (&field)[N]) {
    return DecodeHtmlText(FieldText(field));
}

// The field check of one text into its record field.
template <std::size_t N>
bool Check(std::u16string& text, char (&field)[N], int minimum, int maximum, std::u16string_view name,
           ReferenceMode mode, Prompt& prompt) {
    return FieldToText(text, std::span<char>(field, N), minimum, maximum, name, mode, prompt);
}

// The information of one language with its substitutions, then the place and
// the information into their fields. The form keeps its template.
template <std::size_t P, std::size_t I>
bool ConvertPair(std::u16string& place, const std::u16string& information, const CheckpointForm& form,
                 char (&placeField)[P], char (&infoField)[I], std::u16string_view placeName,
                 std::u16string_view infoName, Prompt& prompt) {
    // The place replaces its marker before its own field check has run, so a trimmed copy goes in:
    // " 上海 " fills in as "上海".
    std::u16string trimmedPlace = place;
    TrimBlanks(trimmedPlace);
    std::u16string filled = FillInformation(information, form.signer, form.nextStation, trimmedPlace);
    if (!Check(place, placeField, 0, 126, placeName, ReferenceMode::On, prompt))
        return false;
    // The limit is measured on the filled text, not the template, and the check works on this
    // local copy, so the form's text stays untouched.
    return Check(filled, infoField, 0, 254, infoName, ReferenceMode::On, prompt);
}

} // namespace

// Non-digits separate the parts: with withTime "2024-3-5 14:07" gives "2024.03.05 14:07:00",
// without it "2024.03.05 00:00:00". "20240305" is a single run, taken as a year far above 9999,
// and gives nothing.
std::optional<std::string> NormalizeBusinessTime(std::u16string_view text, bool withTime) {
    // A run longer than this is no part of a date; the cap keeps the sum small.
    constexpr long long kCap = 1'000'000;
    // Parts not found stay 0: a missing month or day then fails the range test, while a missing
    // hour, minute or second passes.
    std::array<long long, 6> parts{};
    const std::size_t wanted = withTime ? 6 : 3;
    std::size_t part = 0;
    for (std::size_t i = 0; part < wanted && i < text.size();) {
        if (text[i] < u'0' || text[i] > u'9') {
            ++i;
            continue;
        }
        // The whole run is consumed even once the value sits at the cap, so its tail can't become
        // the next part. The cap lies above every upper limit tested below.
        long long value = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            value = std::min(value * 10 + (text[i] - u'0'), kCap);
        parts[part++] = value;
    }
    auto [year, month, day, hour, minute, second] = parts;
    // The order matters: month is known to be 1 to 12 before DaysInMonth uses it. The time needs
    // no lower bounds, as parts built from digits can't be negative.
    if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(static_cast<int>(year), static_cast<int>(month)) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%d.%02d.%02d %02d:%02d:%02d", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour), static_cast<int>(minute),
                  static_cast<int>(second));
    return std::string(buffer);
}

std::u16string FillInformation(std::u16string_view information, std::u16string_view signer,
                               std::u16string_view nextStation, std::u16string_view place) {
    // One pass, so that a replacement that itself holds a marker stays as it is.
    static constexpr std::u16string_view kSigner = u"%s";
    static constexpr std::u16string_view kNext = u"[下一站]";
    static constexpr std::u16string_view kPlace = u"[地点]";
    std::u16string out;
    out.reserve(information.size());
    for (std::size_t i = 0; i < information.size();) {
        std::u16string_view rest = information.substr(i);
        if (rest.starts_with(kSigner)) {
            // With signer "[地点]" and place "上海", "%s[地点]" becomes "[地点]上海": the loop moves on in
            // the template and doesn't look at what was added.
            out += signer;
            i += kSigner.size();
        } else if (rest.starts_with(kNext)) {
            out += nextStation;
            i += kNext.size();
        } else if (rest.starts_with(kPlace)) {
            out += place;
            i += kPlace.size();
        } else {
            out += information[i++];
        }
    }
    return out;
}

std::optional<CheckpointRecord> BuildCheckpointRecord(CheckpointForm& form, Prompt& prompt) {
    // Zeroed first, so fields that the kind or language leaves out are stored empty.
    CheckpointRecord record{};
    record.id = form.id;
    const int kind = form.kind >= kArrival && form.kind <= kException ? form.kind : kArrival;
    const int language = form.language >= kChinese && form.language <= kBilingual ? form.language : kChinese;

    if (!Check(form.time, record.timeText, 8, 30, u"业务日期", ReferenceMode::Off, prompt))
        return std::nullopt;
    // Only a signing keeps its time of day; for the other kinds "2024-03-05 14:07" becomes
    // "2024.03.05 00:00:00", while timeText still holds the form's text.
    std::optional<std::string> business = NormalizeBusinessTime(form.time, kind == kSigning);
    if (!business) {
        ShowError(prompt, kCheckpointBadDateText);
        return std::nullopt;
    }
    SetFieldText(record.businessTime, *business);

    // Folded before it is upper-cased: the field check would fold "é" to a
    // lower-case "e" after it.
    for (char16_t& c : form.waybill) {
        c = FoldAccentedLetter(c);
        // The store compares numbers byte for byte, so upper-casing here makes "ab12345" and
        // "AB12345" the same number to it.
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    if (!Check(form.waybill, record.waybill, 7, 30, u"运单号", ReferenceMode::Off, prompt))
        return std::nullopt;

    record.language = static_cast<std::uint8_t>(language);
    record.flightPosition = static_cast<std::uint8_t>(form.flightPosition == kAfterFlight ? kAfterFlight : kBeforeFlight);
    record.kind = static_cast<std::uint8_t>(kind);

    // Delivery may leave the name empty, signing may not. For the other kinds it isn't stored but
    // still trimmed, since it can replace "%s" in the information. This has to come before
    // ConvertPair, which reads form.signer.
    if (kind == kDelivery) {
        if (!Check(form.signer, record.signer, 0, 15, u"派件人", ReferenceMode::Off, prompt))
            return std::nullopt;
    } else if (kind == kSigning) {
        if (!Check(form.signer, record.signer, 1, 15, u"签收人", ReferenceMode::On, prompt))
            return std::nullopt;
    } else {
        TrimBlanks(form.signer);
    }

    // Trimmed for every kind because "[下一站]" is filled from it below, though only departure and
    // exception store the station.
    TrimBlanks(form.nextStation);
    if (kind == kDeparture || kind == kException) {
        if (!Check(form.nextStation, record.nextStation, 0, 15, u"下一站", ReferenceMode::Off, prompt))
            return std::nullopt;
    }

    if (language == kChinese || language == kBilingual) {
        if (!ConvertPair(form.placeCn, form.infoCn, form, record.placeCn, record.infoCn, u"中文_地点", u"中文_信息",
                         prompt))
            return std::nullopt;
    }
    if (language == kEnglish || language == kBilingual) {
        if (!ConvertPair(form.placeEn, form.infoEn, form, record.placeEn, record.infoEn, u"英文_地点", u"英文_信息",
                         prompt))
            return std::nullopt;
    }

    // Positions 1 to 7 become states 4 to 10: "超时" at 1 is stored as 4, "销毁" at 7 as 10. Position
    // 0 or one beyond the list leaves 0.
    if (kind == kException && form.exceptionIndex > 0 &&
        form.exceptionIndex < static_cast<int>(kExceptionStateNames.size()))
        record.exceptionState = static_cast<std::uint8_t>(form.exceptionIndex + 3);
    return record;
}

// The information comes back as it was stored, with its markers already replaced, so a later
// change of signer or place in the form doesn't reach into it.
CheckpointForm LoadCheckpointForm(const CheckpointRecord& record) {
    CheckpointForm form;
    form.id = record.id;
    form.language = record.language <= kBilingual ? record.language : kChinese;
    form.kind = record.kind <= kException ? record.kind : kArrival;
    form.flightPosition = record.flightPosition == kAfterFlight ? kAfterFlight : kBeforeFlight;
    form.exceptionIndex = record.exceptionState >= 4 && record.exceptionState <= 10 ? record.exceptionState - 3 : 0;
    form.waybill = CodePage::GbkToUtf16(FieldText(record.waybill));
    form.nextStation = CodePage::GbkToUtf16(FieldText(record.nextStation));
    form.time = CodePage::GbkToUtf16(FieldText(record.timeText));
    form.signer = Decoded(record.signer);
    form.placeCn = Decoded(record.placeCn);
    form.infoCn = Decoded(record.infoCn);
    form.placeEn = Decoded(record.placeEn);
    form.infoEn = Decoded(record.infoEn);
    return form;
}

std::array<std::u16string, kCheckpointRowTexts> CheckpointRowTexts(const CheckpointRecord& record) {
    std::string_view business = FieldText(record.businessTime);
    // Unsigned, so the one comparison below covers the range: a kind above 4 gives an empty cell,
    // not an index past the names.
    const unsigned kind = record.kind;
    return {CodePage::GbkToUtf16(FieldText(record.waybill)),
            CodePage::GbkToUtf16(FieldText(record.nextStation)),
            CodePage::GbkToUtf16(FieldText(record.timeText)),
            Decoded(record.placeCn),
            Decoded(record.infoCn),
            Decoded(record.placeEn),
            Decoded(record.infoEn),
            kind < kCheckpointKindNames.size() ? std::u16string(kCheckpointKindNames[kind]) : std::u16string(),
            Decoded(record.signer),
            CodePage::GbkToUtf16(business.substr(0, 16))};
}

// The two named codes are tested before the ranges. 0 counts as an error, "错误[0]"; -8 gives
// "错误[-8]" and -9 "通讯错-9".
std::u16string CheckpointResultText(int result) {
    if (result > 0)
        return {};
    if (result == -2)
        return u"不存在";
    if (result == -3)
        return u"已送达";
    std::string number = std::to_string(result);
    if (result < -8)
        return u"通讯错" + Widen(number);
    return u"错误[" + Widen(number) + u"]";
}

std::u16string CheckpointTimeText(const LocalDateTime& now) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", now.year, now.month, now.day, now.hour,
                  now.minute);
    return Widen(buffer);
}

} // namespace orvik
