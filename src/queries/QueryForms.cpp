/*
 * Fills, resets and checks the date fields of the query forms, and names the date column to search
 * by. Typed dates are brought by NormalizeDate or NormalizeDateTime into one zero-padded form,
 * year first, so that comparing two texts compares the dates; the checks and the button cycle
 * depend on this. CheckForm returns the dates to send together with the messages, and fills in the
 * dates even when there are messages. The current time comes in through the Clock that is passed
 * along.
 */
#include "queries/QueryForms.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

namespace orvik {

namespace {

struct Day {
    int year, month, day;
};

// The Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; callers clamp or check it first.
int MonthLength(int year, int month) {
    static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kLengths[month - 1];
}

void AppendNumber(std::u16string& out, long long value, int width) {
    std::u16string digits;
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest long long cannot be negated as signed.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    // The width counts digits without the sign: 7 at width 2 becomes "07".
    while (static_cast<int>(digits.size()) < width)
        digits.insert(digits.begin(), u'0');
    if (negative)
        out += u'-';
    out += digits;
}

std::u16string FormatDay(const Day& d) {
    std::u16string out;
    AppendNumber(out, d.year, 4);
    out += u'.';
    AppendNumber(out, d.month, 2);
    out += u'.';
    AppendNumber(out, d.day, 2);
    return out;
}

std::u16string FormatDateTime(int year, int month, int day, int hour, int minute, int second) {
    std::u16string out;
    // The year is not padded, which still sorts correctly because NormalizeDateTime produces only
    // 1900 or 2000 to 9999.
    AppendNumber(out, year, 1);
    for (int v : {month, day}) {
        out += u'.';
        AppendNumber(out, v, 2);
    }
    out += u' ';
    AppendNumber(out, hour, 2);
    for (int v : {minute, second}) {
        out += u':';
        AppendNumber(out, v, 2);
    }
    return out;
}

std::u16string FormatLocal(const LocalDateTime& t) {
    return FormatDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

Day Today(const Clock& clock) {
    const LocalDateTime now = ToLocal(clock.Now());
    return {now.year, now.month, now.day};
}

Day AddDays(const Day& d, int days) {
    using namespace std::chrono;
    // Goes through a count of days, so month ends and leap years come out right: 2024.03.01 less
    // 30 days is 2024.01.31. The type is written std::chrono::days because the parameter hides the
    // short name.
    const sys_days moved = sys_days(year_month_day(year(d.year), month(static_cast<unsigned>(d.month)),
                                                   day(static_cast<unsigned>(d.day)))) +
                           std::chrono::days(days);
    const year_month_day ymd(moved);
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// The runs of ASCII digits, each capped so that no run overflows.
std::vector<long long> DigitRuns(std::u16string_view text, std::size_t most) {
    std::vector<long long> runs;
    bool inRun = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            // Any character other than 0-9 ends a run, so "2024年3月5日" gives 2024, 3 and 5. Reading
            // stops when one run more than wanted begins.
            if (!inRun) {
                if (runs.size() == most)
                    break;
                runs.push_back(0);
                inRun = true;
            }
            long long& v = runs.back();
            v = std::min(v * 10 + (c - u'0'), 1000000000LL);
        } else {
            inRun = false;
        }
    }
    return runs;
}

// The "日期:" cycle of business dates: today, the month so far, the
// previous month.
void CycleDays(std::u16string& from, std::u16string& to, const Clock& clock) {
    const Day today = Today(clock);
    const std::u16string first = FormatDay({today.year, today.month, 1});
    const std::u16string start = NormalizeDate(from);
    // The fields themselves hold the cycle's state. An empty start or one before this month leads
    // to today; today leads to the month so far; and that, its start differing from its end, leads
    // to the previous month, which leads back to today.
    if (from.empty() || start < first) {
        from = to = FormatDay(today);
    } else if (start != NormalizeDate(to) || start == first) {
        // In January the previous month is December of the year before.
        const int year = today.month == 1 ? today.year - 1 : today.year;
        const int month = today.month == 1 ? 12 : today.month - 1;
        from = FormatDay({year, month, 1});
        to = FormatDay({year, month, MonthLength(year, month)});
    } else {
        from = first;
        to = FormatDay(today);
    }
}

// Business dates on OK: the whole days from the start to the end, an end
// beyond today cut back to today.
FormCheck CheckDays(std::u16string& typedTo, std::u16string_view typedFrom, const Clock& clock) {
    FormCheck check;
    std::u16string from = NormalizeDate(typedFrom);
    std::u16string to = NormalizeDate(typedTo);
    if (!IsValidNormalized(from))
        check.messages += kBadStartText;
    if (!IsValidNormalized(to))
        check.messages += kBadEndText;
    const std::u16string today = FormatDay(Today(clock));
    // The typed field is changed too, so the form shows the date that is really sent. A start
    // beyond today is not moved and then fails the order test below.
    if (to > today) {
        to = today;
        typedTo = today;
    }
    check.dates.from = from + u" 0:0:0.0";
    check.dates.to = to + u" 23:59:59.998";
    // Dates of equal length decide the comparison first. For a single day, " 0" sorts before " 2",
    // so the start never counts as later than its own end.
    if (check.dates.from > check.dates.to)
        check.messages += kEndBeforeStartText;
    return check;
}

} // namespace

RecordQueryForm DefaultRecordQueryForm(const Clock& clock) {
    RecordQueryForm form;
    const Day today = Today(clock);
    // With today included, the range covers 31 days.
    form.dateFrom = FormatDay(AddDays(today, -30));
    form.dateTo = FormatDay(today);
    return form;
}

SettlementQueryForm DefaultSettlementQueryForm(const Clock& clock) {
    SettlementQueryForm form;
    const Day today = Today(clock);
    form.dateFrom = FormatDay(AddDays(today, -30));
    form.dateTo = FormatDay(today);
    return form;
}

void ResetForm(RecordQueryForm& form) {
    // The dates and their kind survive a reset; the other fields return to their defaults.
    RecordQueryForm fresh;
    fresh.dateFrom = std::move(form.dateFrom);
    fresh.dateTo = std::move(form.dateTo);
    fresh.dateKind = form.dateKind;
    form = std::move(fresh);
}

void ResetForm(SettlementQueryForm& form) {
    SettlementQueryForm fresh;
    fresh.dateFrom = std::move(form.dateFrom);
    fresh.dateTo = std::move(form.dateTo);
    form = std::move(fresh);
}

// Here the dates are cleared as well, which removes the date clause from the query.
void ResetForm(PreEntryQueryForm& form) { form = PreEntryQueryForm{}; }

void PressDateButton(RecordQueryForm& form, const Clock& clock) {
    if (form.dateKind == DateKind::Business) {
        CycleDays(form.dateFrom, form.dateTo, clock);
        return;
    }
    // Read once, so that the two ends are exactly two hours apart. The subtraction is made on the
    // clock's time before conversion, so it carries over midnight and month ends.
    const auto now = clock.Now();
    form.dateTo = FormatLocal(ToLocal(now));
    form.dateFrom = FormatLocal(ToLocal(now - std::chrono::hours(2)));
}

void PressDateButton(SettlementQueryForm& form, const Clock& clock) { CycleDays(form.dateFrom, form.dateTo, clock); }

void PressDateButton(PreEntryQueryForm& form, const Clock& clock) {
    const Day today = Today(clock);
    form.dateFrom = FormatDay(AddDays(today, -2));
    form.dateTo = FormatDay(today);
}

void CycleDateKind(RecordQueryForm& form, const Clock& clock) {
    // Wraps from 2 to 0, which relies on the kinds being numbered 0 to 2. The dates are refilled
    // because business dates are days and the other kinds need times. On the way back to business
    // dates, the cycle continues from the day part of the times left in the fields.
    form.dateKind = static_cast<DateKind>((static_cast<int>(form.dateKind) + 1) % 3);
    PressDateButton(form, clock);
}

DateKindLook DateKindLabel(DateKind kind) {
    switch (kind) {
    case DateKind::Entry: return {u"▼日期为录单日期时间", 0, 0, 128};
    case DateKind::Send: return {u"▼日期为发送日期时间", 128, 0, 0};
    default: return {u"▼日期为业务日期", 0, 128, 0};
    }
}

// The result goes into the query text unescaped, so it must remain one of these fixed names.
std::string_view DateColumn(DateKind kind) {
    switch (kind) {
    case DateKind::Entry: return "dsysdate";
    case DateKind::Send: return "dsenddate";
    default: return "ddate";
    }
}

std::u16string NormalizeDate(std::u16string_view text) {
    // The shortest text accepted has 8 characters, as in "2024.3.5"; "24.3.15" has 7 and is
    // refused.
    if (text.size() <= 7)
        return std::u16string(kInvalidDate);
    // Eight bare digits need their own branch, since DigitRuns would see a single run. "20240231"
    // becomes 2024.02.29. If a part is out of range, the text falls through and is refused for
    // having fewer than three runs.
    if (text.size() == 8 && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        auto number = [&](std::size_t at, std::size_t n) {
            int v = 0;
            for (std::size_t i = at; i < at + n; ++i)
                v = v * 10 + (text[i] - u'0');
            return v;
        };
        const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
        if (day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1900)
            return FormatDay({year, month, std::min(day, MonthLength(year, month))});
    }
    const std::vector<long long> runs = DigitRuns(text, 3);
    if (runs.size() < 3)
        return std::u16string(kInvalidDate);
    long long year = runs[0];
    // Short years count from 2000, so 24 becomes 2024.
    if (year < 1000)
        year += 2000;
    if (year > 3000)
        return std::u16string(kInvalidDate);
    int month = static_cast<int>(runs[1]);
    // A month out of range becomes January, unlike a bad day.
    if (runs[1] < 1 || runs[1] > 12)
        month = 1;
    // A day that is no day makes the whole date invalid.
    if (runs[2] < 1 || runs[2] > 31)
        return std::u16string(kInvalidDate);
    const int y = static_cast<int>(year);
    // A day from 1 to 31 that the month lacks moves to its last day: 2023.2.30 becomes 2023.02.28.
    return FormatDay({y, month, std::min(static_cast<int>(runs[2]), MonthLength(y, month))});
}

std::u16string NormalizeDateTime(std::u16string_view text) {
    if (text.size() < 8 || text.size() > 31)
        return std::u16string(kInvalidDate);
    const std::vector<long long> runs = DigitRuns(text, 6);
    auto in = [&](std::size_t i, long long low, long long high) {
        return i < runs.size() && runs[i] >= low && runs[i] <= high;
    };
    // Each part is taken only if those before it were good; from the first bad one on, these
    // defaults stay. "2024.13.5 10:00" gives 2024.01.01 00:00:00, and "2024.3.5 25:10" gives
    // 2024.03.05 00:00:00. A bad year leaves 1900, which is how the text is later known to be
    // invalid.
    int v[6] = {1900, 1, 1, 0, 0, 0};
    if (in(0, 2000, 9999)) {
        v[0] = static_cast<int>(runs[0]);
        if (in(1, 1, 12)) {
            v[1] = static_cast<int>(runs[1]);
            if (in(2, 1, 31)) {
                v[2] = std::min(static_cast<int>(runs[2]), MonthLength(v[0], v[1]));
                static constexpr int kHighest[] = {23, 59, 59};
                for (std::size_t i = 3; i < 6 && in(i, 0, kHighest[i - 3]); ++i)
                    v[i] = static_cast<int>(runs[i]);
            }
        }
    }
    return FormatDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Compares only the leading date, so one test serves both dates and date-times with a time behind
// them.
bool IsValidNormalized(std::u16string_view normalized) { return normalized.substr(0, kInvalidDate.size()) != kInvalidDate; }

FormCheck CheckForm(RecordQueryForm& form, const Clock& clock) {
    FormCheck check;
    if (form.dateKind == DateKind::Business) {
        // Replaces the whole result, so the message about pieces has to be added afterwards.
        check = CheckDays(form.dateTo, form.dateFrom, clock);
    } else {
        // Times go as they are, but get the same messages as dates: an
        // invalid one would otherwise be sent as 1900.01.01.
        check.dates.from = NormalizeDateTime(form.dateFrom);
        check.dates.to = NormalizeDateTime(form.dateTo);
        if (!IsValidNormalized(check.dates.from))
            check.messages += kBadStartText;
        if (!IsValidNormalized(check.dates.to))
            check.messages += kBadEndText;
        if (check.dates.from > check.dates.to)
            check.messages += kEndBeforeStartText;
    }
    if (form.pieces < kPiecesMinimum)
        check.messages += kBadPiecesText;
    return check;
}

FormCheck CheckForm(SettlementQueryForm& form, const Clock& clock) { return CheckDays(form.dateTo, form.dateFrom, clock); }

} // namespace orvik
