/*
 * Checks the test doubles RecordingPrompt and FixedClock, along with SystemClock and the
 * conversion to local time. The prompt is given scripted answers, then asked questions, and its
 * record is compared as a whole. The fixed clock holds a wall time and a tick count that advance
 * together but can be set apart. Conversions run under a TZ value that lasts for one case, since
 * the time zone is state of the whole process.
 */
#include "platform/Clock.h"
#include "platform/Prompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvik {
namespace {

using namespace std::chrono_literals;
using Entry = RecordingPrompt::Entry;

TEST(PromptTest, RecordsEveryPromptAndAnswersFromScriptOrFirstButton) {
    RecordingPrompt prompt;
    EXPECT_EQ(prompt.LastText(), u"");

    prompt.Message(u"保存成功");
    prompt.Message(u"网络连接失败", u"提示", PromptIcon::Error);
    EXPECT_TRUE(prompt.AskYesNo(u"确定删除?", u"确认"));
    // Scripted answers queue up and are used in order: No goes to the next prompt and Cancel to
    // the one after. Once the queue is empty, the first button answers again, Yes for YesNoCancel
    // and Ok for OkCancel.
    prompt.Script(PromptAnswer::No);
    prompt.Script(PromptAnswer::Cancel);
    EXPECT_FALSE(prompt.AskYesNo(u"打印面单?", u"打印", PromptIcon::Warning));
    EXPECT_EQ(prompt.Show(u"上传", u"", PromptIcon::Information, PromptButtons::OkCancel), PromptAnswer::Cancel);
    EXPECT_EQ(prompt.Show(u"退出?", u"", PromptIcon::Question, PromptButtons::YesNoCancel), PromptAnswer::Yes);
    EXPECT_EQ(prompt.Show(u"继续?", u"", PromptIcon::None, PromptButtons::OkCancel), PromptAnswer::Ok);

    // Also pins the defaults: Message without an icon records None, and AskYesNo without one
    // records Question.
    const std::vector<Entry> expected = {
        {u"保存成功", u"", PromptIcon::None, PromptButtons::Ok, PromptAnswer::Ok},
        {u"网络连接失败", u"提示", PromptIcon::Error, PromptButtons::Ok, PromptAnswer::Ok},
        {u"确定删除?", u"确认", PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes},
        {u"打印面单?", u"打印", PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::No},
        {u"上传", u"", PromptIcon::Information, PromptButtons::OkCancel, PromptAnswer::Cancel},
        {u"退出?", u"", PromptIcon::Question, PromptButtons::YesNoCancel, PromptAnswer::Yes},
        {u"继续?", u"", PromptIcon::None, PromptButtons::OkCancel, PromptAnswer::Ok},
    };
    EXPECT_EQ(prompt.Entries(), expected);
    EXPECT_EQ(prompt.LastText(), u"继续?");
    EXPECT_EQ(prompt.Pending(), 0u);

    // Left in the queue, this No would turn the last AskYesNo false.
    prompt.Script(PromptAnswer::No);
    prompt.Clear();
    EXPECT_TRUE(prompt.Entries().empty());
    EXPECT_EQ(prompt.LastText(), u"");
    EXPECT_TRUE(prompt.AskYesNo(u"x", u""));  // the cleared script no longer answers
}

TEST(PromptTest, ScriptedAnswerThatIsNotOfferedThrows) {
    struct Case {
        PromptAnswer answer;
        PromptButtons buttons;
        bool offered;
    };
    const std::vector<Case> cases = {
        {PromptAnswer::Ok, PromptButtons::Ok, true},           {PromptAnswer::Cancel, PromptButtons::Ok, false},
        {PromptAnswer::Yes, PromptButtons::Ok, false},         {PromptAnswer::Cancel, PromptButtons::OkCancel, true},
        {PromptAnswer::No, PromptButtons::OkCancel, false},    {PromptAnswer::No, PromptButtons::YesNo, true},
        {PromptAnswer::Ok, PromptButtons::YesNo, false},       {PromptAnswer::Cancel, PromptButtons::YesNo, false},
        {PromptAnswer::Cancel, PromptButtons::YesNoCancel, true}, {PromptAnswer::Ok, PromptButtons::YesNoCancel, false},
    };
    for (const Case& c : cases) {
        // Packs both enumerators into one number for the failure trace: tens for the answer, units
        // for the buttons.
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + static_cast<int>(c.buttons));
        RecordingPrompt prompt;
        prompt.Script(c.answer);
        if (c.offered) {
            EXPECT_EQ(prompt.Show(u"问", u"", PromptIcon::Question, c.buttons), c.answer);
        } else {
            EXPECT_THROW(prompt.Show(u"问", u"", PromptIcon::Question, c.buttons), std::logic_error);
            // A refused answer must leave no entry behind.
            EXPECT_TRUE(prompt.Entries().empty());
        }
    }
}

TEST(ClockTest, FixedClockMovesOnlyWhenTold) {
    const auto start = std::chrono::system_clock::time_point(1700000000s);
    FixedClock clock(start, 1000);
    EXPECT_EQ(clock.Now(), start);
    EXPECT_EQ(clock.TickMilliseconds(), 1000u);

    // Advance moves both readings by the same step: the wall time by 1.5 s and the ticks from 1000
    // to 2500.
    clock.Advance(1500ms);
    EXPECT_EQ(clock.Now(), start + 1500ms);
    EXPECT_EQ(clock.TickMilliseconds(), 2500u);

    clock.Set(start - 1h);  // a wall clock set back leaves the tick count alone
    EXPECT_EQ(clock.Now(), start - 1h);
    EXPECT_EQ(clock.TickMilliseconds(), 2500u);

    clock.SetTick(7);
    EXPECT_EQ(clock.TickMilliseconds(), 7u);
    // A negative step is rejected before anything moves, so the wall time is still the one set
    // above.
    EXPECT_THROW(clock.Advance(-1ms), std::invalid_argument);
    EXPECT_EQ(clock.Now(), start - 1h);
}

TEST(ClockTest, SystemClockReadsTheRealClocks) {
    const SystemClock clock;
    const auto before = std::chrono::system_clock::now();
    const auto now = clock.Now();
    // The reading must lie between two direct readings of the system clock, which holds as long as
    // that clock is not set back in between.
    EXPECT_LE(before, now);
    EXPECT_LE(now, std::chrono::system_clock::now());
    const uint64_t tick = clock.TickMilliseconds();
    EXPECT_LE(tick, clock.TickMilliseconds());
}

// Sets TZ for one scope and puts the old value back.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // Copied into a string before setenv, which may invalidate the pointer. old_ stays empty
        // if TZ was not set, and the destructor then removes the variable.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ; localtime_r, for one, is not required to reread
        // it.
        tzset();
    }
    ~TimeZone() {
        if (old_) setenv("TZ", old_->c_str(), 1); else unsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

TEST(ClockTest, ToLocalUsesTheTimeZone) {
    struct Case {
        const char* tz;
        std::chrono::milliseconds sinceEpoch;
        LocalDateTime local;
    };
    // POSIX offsets count westwards, so CST-8 is eight hours ahead of UTC: 22:13:20 becomes
    // 06:13:20 the next day. Fractions round down, also before the epoch: -500 ms is 23:59:59 on
    // 31 December 1969, not midnight. The EST5EDT rows are both 12:00 UTC, read as 08:00 in July
    // with daylight time and 07:00 in January.
    const std::vector<Case> cases = {
        {"UTC0", 1700000000000ms, {2023, 11, 14, 22, 13, 20}},
        {"CST-8", 1700000000000ms, {2023, 11, 15, 6, 13, 20}},
        {"CST-8", 1704038399999ms, {2023, 12, 31, 23, 59, 59}},
        {"CST-8", 1704038400000ms, {2024, 1, 1, 0, 0, 0}},
        {"UTC0", 951782400000ms, {2000, 2, 29, 0, 0, 0}},
        {"UTC0", -500ms, {1969, 12, 31, 23, 59, 59}},
        {"EST5EDT,M3.2.0,M11.1.0", 1719835200000ms, {2024, 7, 1, 8, 0, 0}},
        {"EST5EDT,M3.2.0,M11.1.0", 1704110400000ms, {2024, 1, 1, 7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.sinceEpoch.count()));
        // Must be in place before ToLocal runs, and is undone at the end of each pass.
        const TimeZone zone(c.tz);
        const LocalDateTime local = ToLocal(std::chrono::system_clock::time_point(c.sinceEpoch));
        EXPECT_EQ(local, c.local) << local.year << '-' << local.month << '-' << local.day << ' ' << local.hour
                                  << ':' << local.minute << ':' << local.second;
    }
}

} // namespace
} // namespace orvik
