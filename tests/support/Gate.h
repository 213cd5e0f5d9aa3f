#pragma once
// A gate a worker thread stops at until the test opens it, so that a test
// orders events across threads without sleeping: it sees the worker arrive,
// does what must happen while the worker is held, then lets it through.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvik::test {

class Gate {
public:
    // On the worker: counts the arrival, then waits until the gate is open.
    // False when it stayed shut for `limitMs` (the worker goes on regardless,
    // so that a broken test ends instead of hanging).
    bool Pass(int limitMs = 30000) {
        std::unique_lock lock(m_lock);
        ++m_arrived;
        m_changed.notify_all();
        const bool opened =
            m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_open; });
        ++m_passed;
        return opened;
    }
    void Open() {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Holds the workers that come next.
    void Shut() {
        std::lock_guard lock(m_lock);
        m_open = false;
    }
    int Arrived() const {
        std::lock_guard lock(m_lock);
        return m_arrived;
    }
    int Passed() const {
        std::lock_guard lock(m_lock);
        return m_passed;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_arrived = 0;
    int m_passed = 0;
};

} // namespace orvik::test
