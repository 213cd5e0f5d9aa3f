/*
 * Supplies wall time and a tick count, either from the system's clocks or from two atomics moved
 * by hand, and splits a time point into local calendar fields.
 */
#include "platform/Clock.h"

#include <ctime>
#include <stdexcept>

namespace orvik {

using std::chrono::system_clock;

Clock::~Clock() = default;

system_clock::time_point SystemClock::Now() const { return system_clock::now(); }

uint64_t SystemClock::TickMilliseconds() const {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

FixedClock::FixedClock(system_clock::time_point now, uint64_t tickMilliseconds)
    : now_(now.time_since_epoch().count()), tick_(tickMilliseconds) {}

system_clock::time_point FixedClock::Now() const {
    return system_clock::time_point(system_clock::duration(now_.load()));
}

uint64_t FixedClock::TickMilliseconds() const { return tick_.load(); }

void FixedClock::Set(system_clock::time_point now) { now_.store(now.time_since_epoch().count()); }

void FixedClock::SetTick(uint64_t tickMilliseconds) { tick_.store(tickMilliseconds); }

void FixedClock::Advance(std::chrono::milliseconds step) {
    if (step.count() < 0) throw std::invalid_argument("FixedClock::Advance: negative step");
    // The two values move in separate atomic steps, so a reader between them sees the new wall
    // time with the old tick count.
    now_.fetch_add(std::chrono::duration_cast<system_clock::duration>(step).count());
    tick_.fetch_add(static_cast<uint64_t>(step.count()));
}

LocalDateTime ToLocal(system_clock::time_point time) {
    // floor, not to_time_t: before 1970 the latter rounds towards zero, i.e. into the next second.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    // Half a second before the epoch gives -1 here, where rounding towards zero would give 0.
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace orvik
