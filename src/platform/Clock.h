#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace orvik {

// Wall clock and tick count, passed to logic so tests can fix "now".
class Clock {
public:
    virtual ~Clock();
    virtual std::chrono::system_clock::time_point Now() const = 0;
    // Milliseconds on a clock that never jumps (for time-outs and intervals); the origin is arbitrary.
    virtual uint64_t TickMilliseconds() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point Now() const override;
    uint64_t TickMilliseconds() const override;
};

// For tests: time stands still until moved. Safe to read from another thread while a test moves it.
class FixedClock final : public Clock {
public:
    explicit FixedClock(std::chrono::system_clock::time_point now = {}, uint64_t tickMilliseconds = 0);

    std::chrono::system_clock::time_point Now() const override;
    uint64_t TickMilliseconds() const override;

    // Sets the wall clock only (it may go back, as a real one can); the tick count stays.
    void Set(std::chrono::system_clock::time_point now);
    void SetTick(uint64_t tickMilliseconds);
    // Moves both the wall clock and the tick count forward; a negative step throws std::invalid_argument
    // because a tick count never goes back.
    void Advance(std::chrono::milliseconds step);

private:
    std::atomic<std::chrono::system_clock::rep> now_;
    std::atomic<uint64_t> tick_;
};

struct LocalDateTime {
    int year;    // e.g. 2024
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-60 (a leap second where the time zone data has one)

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// The time in the local time zone (TZ), as the operator reads it; fractions of a second are dropped
// towards the past, so 23:59:59.9 is still 23:59:59.
LocalDateTime ToLocal(std::chrono::system_clock::time_point time);

} // namespace orvik
