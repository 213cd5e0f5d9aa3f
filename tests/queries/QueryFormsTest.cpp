// The query condition forms without windows: date and date-time
// normalization, the "日期:" button through the month, the checks on OK with
// a fixed clock, defaults and reset.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/CodePage.h"
#include "queries/QueryForms.h"

namespace orvik {
namespace {

// Turns form text and messages into UTF-8 for comparison with the narrow literals of the case
// tables.
std::string U8(std::u16string_view text) { return CodePage::Utf16ToUtf8(text); }
// Turns the typed text of a case into the UTF-16 the forms hold.
std::u16string W(std::string_view utf8) { return CodePage::Utf8ToUtf16(utf8); }

// A wall clock at a UTC time, read in UTC.
FixedClock At(int y, int m, int d, int h = 10, int mi = 0, int s = 0) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    using namespace std::chrono;
    // The day type needs its full name here because the variable being declared is also called day
    // and already hides it. The casts are there because month and day are built from unsigned
    // values.
    const sys_days day = year_month_day(year(y), month(static_cast<unsigned>(m)), std::chrono::day(static_cast<unsigned>(d)));
    // With the zone set to UTC above, the local date the forms work out is the one given here on
    // whatever machine the tests run.
    return FixedClock(day + hours(h) + minutes(mi) + seconds(s));
}

// Eight digits in a row are split as year, month and day; other input is read as three numbers
// with non-digits between them. Input that gives no date yields 1900.01.01, which callers
// recognize as the mark of a bad date. A day up to 31 is lowered to the month's length, but a
// larger one is refused.
TEST(QueryDateTest, DatesNormalizeToYearMonthDay) {
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"20130231", "2013.02.28"},        // eight digits, day lowered to February's length
        {"20120231", "2012.02.29"},        // leap year
        {"19000229", "1900.02.28"},        // a century is no leap year
        {"20000229", "2000.02.29"},        // but every fourth century is
        {"13.07.05", "2013.07.05"},        // a short year is of this century
        {"2013-7-5", "2013.07.05"},
        {"2013年7月5日", "2013.07.05"},
        {"2013.04.31", "2013.04.30"},
        {"2013.13.05", "2013.01.05"},      // a month that is none becomes January
        {"2013.00.05", "2013.01.05"},
        {"2013.07.45", "1900.01.01"},      // day 45 is no day
        {"2013.07.00", "1900.01.01"},
        {"2013.07.", "1900.01.01"},        // no day
        {"3001.01.01", "1900.01.01"},      // year beyond 3000
        {"20131301", "1900.01.01"},        // eight digits with month 13: read as one year run
        {"12.3", "1900.01.01"},            // 7 characters or fewer
        {"2013.7", "1900.01.01"},
        {"abcdefghij", "1900.01.01"},
        {"99999999999999999999.1.1", "1900.01.01"},
        {"0.1.2xxxxx", "2000.01.02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(NormalizeDate(W(c.typed))), c.expected) << c.typed;
}

// Reading starts from the lowest values and stops at the first one out of range, so what follows
// keeps month 1, day 1 or time 0. "2013.13.05 14:30:15" thus gives 2013.01.01 00:00:00, where the
// date-only reader keeps the day and gives 2013.01.05. A short year is not completed here. Text of
// unsuitable length returns 1900.01.01 without a time, so a bad value can take two shapes.
TEST(QueryDateTest, DateTimesReadUntilTheFirstValueOutOfRange) {
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"2013.07.05 14:30:15", "2013.07.05 14:30:15"},
        {"2013-7-5 8:5", "2013.07.05 08:05:00"},
        {"2013.02.30 10:00", "2013.02.28 10:00:00"},
        {"2013.07.05 24:30:15", "2013.07.05 00:00:00"}, // hour out of range: the rest is not read
        {"2013.07.05 14:60:15", "2013.07.05 14:00:00"},
        {"2013.07.05 14:30:60", "2013.07.05 14:30:00"},
        {"2013.07.32 14:30:15", "2013.07.01 00:00:00"},
        {"2013.13.05 14:30:15", "2013.01.01 00:00:00"},
        {"1999.07.05 14:30:15", "1900.01.01 00:00:00"}, // a year before 2000
        {"13.07.05 14:30", "1900.01.01 00:00:00"},
        {"2013.7", "1900.01.01"},                       // shorter than 8
        {"2013.07.05 14:30:15 and a long tail", "1900.01.01"}, // longer than 31
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(NormalizeDateTime(W(c.typed))), c.expected) << c.typed;
}

// From today the button goes to the month so far, then to the whole previous month, then back to
// today. On the first of a month the month so far would equal today, so that step is skipped and
// two spans alternate; the third press then repeats the first.
TEST(QueryDateTest, DateButtonCyclesThroughTodayTheMonthAndThePreviousMonth) {
    const struct {
        const char* name;
        FixedClock clock;
        const char* steps[3][2]; // after each press, from today to today
    } cases[] = {
        {"mid-month", At(2013, 7, 15),
         {{"2013.07.01", "2013.07.15"}, {"2013.06.01", "2013.06.30"}, {"2013.07.15", "2013.07.15"}}},
        {"on the first", At(2013, 7, 1),
         {{"2013.06.01", "2013.06.30"}, {"2013.07.01", "2013.07.01"}, {"2013.06.01", "2013.06.30"}}},
        {"in January", At(2013, 1, 20),
         {{"2013.01.01", "2013.01.20"}, {"2012.12.01", "2012.12.31"}, {"2013.01.20", "2013.01.20"}}},
        {"leap February before March", At(2012, 3, 9),
         {{"2012.03.01", "2012.03.09"}, {"2012.02.01", "2012.02.29"}, {"2012.03.09", "2012.03.09"}}},
    };
    for (const auto& c : cases) {
        RecordQueryForm record = DefaultRecordQueryForm(c.clock);
        // The default span starts thirty days back. Setting the start to the end puts the form on
        // today, where the cycle begins.
        record.dateFrom = record.dateTo;
        SettlementQueryForm settlement = DefaultSettlementQueryForm(c.clock);
        settlement.dateFrom = settlement.dateTo;
        // The forms are kept between presses because the next span is worked out from the dates
        // they hold.
        for (const auto& step : c.steps) {
            PressDateButton(record, c.clock);
            PressDateButton(settlement, c.clock);
            EXPECT_EQ(U8(record.dateFrom), step[0]) << c.name;
            EXPECT_EQ(U8(record.dateTo), step[1]) << c.name;
            // The record form was just checked against literal dates, so comparing the settlement
            // form with it is enough to show that both cycle alike.
            EXPECT_EQ(settlement.dateFrom, record.dateFrom) << c.name;
            EXPECT_EQ(settlement.dateTo, record.dateTo) << c.name;
        }
    }
}

TEST(QueryDateTest, DateButtonFromEmptyOrOldStartGivesToday) {
    const FixedClock clock = At(2013, 7, 15);
    // A start that is empty, unreadable or before the first of this month leads to today. The
    // third press of the cycle fits the same rule, since its start lies in the previous month. The
    // old end of July 3 plays no part and is overwritten.
    for (const char* start : {"", "2013.06.30", "garbage"}) {
        RecordQueryForm form;
        form.dateFrom = W(start);
        form.dateTo = u"2013.07.03";
        PressDateButton(form, clock);
        EXPECT_EQ(U8(form.dateFrom), "2013.07.15") << start;
        EXPECT_EQ(U8(form.dateTo), "2013.07.15") << start;
    }
}

TEST(QueryDateTest, TimeKindsAndPreEntryFormTakeTheirOwnSpans) {
    // Shortly after one in the morning on the first of a month, so that a span of two hours
    // reaches back over both midnight and the month's end.
    const FixedClock clock = At(2013, 7, 1, 1, 5, 9);
    RecordQueryForm form = DefaultRecordQueryForm(clock);
    CycleDateKind(form, clock);
    EXPECT_EQ(form.dateKind, DateKind::Entry);
    // Changing the kind also replaces the dates: a time kind gets the last two hours, written with
    // a time of day, in place of the default thirty days.
    EXPECT_EQ(U8(form.dateFrom), "2013.06.30 23:05:09");
    EXPECT_EQ(U8(form.dateTo), "2013.07.01 01:05:09");
    EXPECT_EQ(U8(DateKindLabel(form.dateKind).text), "▼日期为录单日期时间");
    CycleDateKind(form, clock);
    EXPECT_EQ(DateColumn(form.dateKind), "dsenddate");
    EXPECT_EQ(DateKindLabel(form.dateKind).red, 128);
    CycleDateKind(form, clock);
    EXPECT_EQ(form.dateKind, DateKind::Business);
    EXPECT_EQ(DateColumn(form.dateKind), "ddate");
    // Back to dates: the times are older than the month's first day.
    EXPECT_EQ(U8(form.dateFrom), "2013.07.01");
    EXPECT_EQ(U8(form.dateTo), "2013.07.01");

    PreEntryQueryForm pre;
    // The pre-entry form starts empty, and its button gives a span from two days ago to today,
    // here over the month's end.
    PressDateButton(pre, clock);
    EXPECT_EQ(U8(pre.dateFrom), "2013.06.29");
    EXPECT_EQ(U8(pre.dateTo), "2013.07.01");
}

TEST(QueryFormTest, DefaultsStartThirtyDaysBack) {
    // Thirty days before March 5 in a year without a leap day: five days reach February 28 and
    // another twenty-five reach February 3.
    const FixedClock clock = At(2013, 3, 5);
    const RecordQueryForm record = DefaultRecordQueryForm(clock);
    EXPECT_EQ(U8(record.dateFrom), "2013.02.03");
    EXPECT_EQ(U8(record.dateTo), "2013.03.05");
    EXPECT_EQ(record.status, kStatusAll);
    // kStatusAll is also an index into the choices, so inserting a status before it must move the
    // constant as well.
    EXPECT_EQ(U8(kStatusChoices[kStatusAll]), "全部");
    const SettlementQueryForm settlement = DefaultSettlementQueryForm(clock);
    EXPECT_EQ(settlement.dateFrom, record.dateFrom);
    EXPECT_EQ(settlement.dateTo, record.dateTo);
}

TEST(QueryFormTest, ResetKeepsTheDatesOfRecordAndSettlementForms) {
    RecordQueryForm record;
    // Values are moved off their defaults before the reset, so that a field it forgets shows up
    // below.
    record.dateFrom = u"2013.01.01";
    record.dateTo = u"2013.01.31";
    record.dateKind = DateKind::Send;
    record.itemTypes = {false, true, false};
    record.regions = {false, false, false};
    record.payways = {true, false, false};
    record.uncollected = false;
    record.status = 3;
    record.settlement = u"PP";
    record.waybill = u"AB1";
    record.pieces = -2;
    record.weightTo = 5;
    record.reserveText = u"x";
    ResetForm(record);
    // A default form with the two dates and their kind carried over. These three belong together,
    // since the kind decides whether the dates are read as days or as times.
    RecordQueryForm expected;
    expected.dateFrom = u"2013.01.01";
    expected.dateTo = u"2013.01.31";
    expected.dateKind = DateKind::Send;
    EXPECT_EQ(record.itemTypes, expected.itemTypes);
    EXPECT_EQ(record.regions, expected.regions);
    EXPECT_EQ(record.payways, expected.payways);
    EXPECT_TRUE(record.uncollected && record.collected);
    EXPECT_EQ(record.status, kStatusAll);
    EXPECT_TRUE(record.settlement.empty() && record.waybill.empty() && record.reserveText.empty());
    EXPECT_EQ(record.pieces, 0);
    EXPECT_EQ(record.weightTo, 0);
    EXPECT_EQ(record.dateFrom, expected.dateFrom);
    EXPECT_EQ(record.dateTo, expected.dateTo);
    EXPECT_EQ(record.dateKind, DateKind::Send);

    // The values follow the order in which the struct declares its fields, so a field added in the
    // middle would shift the ones after it.
    SettlementQueryForm settlement{u"INV", u"2013.01.01", u"2013.01.31", false, false, 3, 4, u"王"};
    ResetForm(settlement);
    EXPECT_TRUE(settlement.verified && settlement.paid);
    EXPECT_EQ(settlement.amountFrom + settlement.amountTo, 0);
    EXPECT_TRUE(settlement.invoice.empty() && settlement.handler.empty());
    EXPECT_EQ(U8(settlement.dateFrom), "2013.01.01");

    PreEntryQueryForm pre;
    pre.dateFrom = u"2013.01.01";
    pre.waybill = u"A";
    ResetForm(pre);
    // Here the dates are cleared too, unlike in the other two forms. Empty dates are this form's
    // normal state and leave its query without a date range.
    EXPECT_TRUE(pre.dateFrom.empty() && pre.waybill.empty());
}

TEST(QueryFormTest, OkChecksCollectTheMessagesAndPassDatesOn) {
    const FixedClock clock = At(2013, 7, 15);
    const struct {
        const char* name;
        // The kind chooses how the dates are read. Business dates are normalized to days and
        // extended to the day's first and last moment; entry and send times are passed on exactly
        // as normalized.
        DateKind kind;
        const char* from;
        const char* to;
        // A negative count means "not this many" and is negated for the query. INT_MIN has no
        // positive counterpart in an int and is refused, while INT_MIN + 1 becomes 2147483647.
        int pieces;
        // Messages add up instead of stopping at the first. A refused end turns into 1900.01.01
        // and so may also come before a good start, which gives two messages; when both dates are
        // bad they fall on the same day and the order message stays out.
        const char* messages;
        // Dates are passed on even when there are messages, so a caller must look at the messages
        // before using them. The mark of a bad date is 1900.01.01 itself and not its year:
        // 1900.01.02 goes through.
        const char* passedFrom;
        const char* passedTo;
        // The check writes to the form when it replaces an end after today: 2014.01.01 becomes
        // 2013.07.15. Otherwise the typed text stays as it was, even where a normalized date is
        // passed on.
        const char* formTo; // the end as the form shows it afterwards
    } cases[] = {
        {"whole days", DateKind::Business, "13.07.05", "2013-7-10", 0, "", "2013.07.05 0:0:0.0",
         "2013.07.10 23:59:59.998", "2013-7-10"},
        {"one day", DateKind::Business, "2013.07.10", "2013.07.10", 0, "", "2013.07.10 0:0:0.0",
         "2013.07.10 23:59:59.998", "2013.07.10"},
        {"end next year becomes today", DateKind::Business, "2013.07.01", "2014.01.01", 0, "",
         "2013.07.01 0:0:0.0", "2013.07.15 23:59:59.998", "2013.07.15"},
        {"short start", DateKind::Business, "13.7.", "2013.07.10", 0, "起始日期不对\r\n", "1900.01.01 0:0:0.0",
         "2013.07.10 23:59:59.998", "2013.07.10"},
        {"both bad, and the end sorts first", DateKind::Business, "2013.07.45", "x", 0,
         "起始日期不对\r\n结束日期不对\r\n", "1900.01.01 0:0:0.0", "1900.01.01 23:59:59.998", "x"},
        {"end before start", DateKind::Business, "2013.07.10", "2013.07.09", 0, "结束日期早于起始日期",
         "2013.07.10 0:0:0.0", "2013.07.09 23:59:59.998", "2013.07.09"},
        {"times pass as normalized", DateKind::Entry, "2013.07.05 8:00", "2013.07.05 9:30:01", 0, "",
         "2013.07.05 08:00:00", "2013.07.05 09:30:01", "2013.07.05 9:30:01"},
        {"an invalid time is refused, not sent as 1900", DateKind::Send, "1999.07.05 8:00", "2013.07.05 9:30", 0,
         "起始日期不对\r\n", "1900.01.01 00:00:00", "2013.07.05 09:30:00", "2013.07.05 9:30"},
        {"times out of order", DateKind::Entry, "2013.07.05 10:00", "2013.07.05 9:00", 0, "结束日期早于起始日期",
         "2013.07.05 10:00:00", "2013.07.05 09:00:00", "2013.07.05 9:00"},
        {"a time too short", DateKind::Entry, "2013.07.05 8:00", "2013", 0, "结束日期不对\r\n结束日期早于起始日期",
         "2013.07.05 08:00:00", "1900.01.01", "2013"},
        {"1900 is a year like others for dates", DateKind::Business, "19000102", "2013.07.10", 0, "",
         "1900.01.02 0:0:0.0", "2013.07.10 23:59:59.998", "2013.07.10"},
        {"pieces that cannot be negated", DateKind::Business, "2013.07.10", "2013.07.10", INT_MIN, "件数不对\r\n",
         "2013.07.10 0:0:0.0", "2013.07.10 23:59:59.998", "2013.07.10"},
        {"the lowest pieces that can", DateKind::Business, "2013.07.10", "2013.07.10", INT_MIN + 1, "",
         "2013.07.10 0:0:0.0", "2013.07.10 23:59:59.998", "2013.07.10"},
    };
    for (const auto& c : cases) {
        RecordQueryForm form;
        form.dateKind = c.kind;
        form.dateFrom = W(c.from);
        form.dateTo = W(c.to);
        form.pieces = c.pieces;
        const FormCheck check = CheckForm(form, clock);
        EXPECT_EQ(U8(check.messages), c.messages) << c.name;
        EXPECT_EQ(U8(check.dates.from), c.passedFrom) << c.name;
        EXPECT_EQ(U8(check.dates.to), c.passedTo) << c.name;
        EXPECT_EQ(U8(form.dateTo), c.formTo) << c.name;
        if (c.kind == DateKind::Business) {
            // The settlement form checks its dates the same way.
            SettlementQueryForm settlement;
            // Filled from the case again and not from the record form, whose end date the check
            // may already have changed. Messages are not compared, as the cases with a bad piece
            // count give the record form one that has no counterpart here.
            settlement.dateFrom = W(c.from);
            settlement.dateTo = W(c.to);
            const FormCheck same = CheckForm(settlement, clock);
            EXPECT_EQ(same.dates.from, check.dates.from) << c.name;
            EXPECT_EQ(same.dates.to, check.dates.to) << c.name;
            EXPECT_EQ(settlement.dateTo, form.dateTo) << c.name;
        }
    }
}

} // namespace
} // namespace orvik
