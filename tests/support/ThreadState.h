#pragma once
// What another thread of this process is doing, read from /proc: whether it
// is blocked on a given mutex (in the futex call on the mutex's own word).
// Lets a test see a thread wait on a lock instead of guessing with a sleep.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace orvik::test {

// True while thread `tid` (gettid) sleeps in futex(2) on `mutex` (x86-64:
// call 202, the first argument the address of the mutex's lock word).
inline bool WaitsOnMutex(pid_t tid, const std::mutex& mutex) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    std::string address;
    if (!(in >> call >> address) || call != 202)
        return false;
    const std::uintptr_t word = std::stoull(address, nullptr, 16);
    return word == reinterpret_cast<std::uintptr_t>(&mutex);
}

// Waits until thread `tid` (0 until the thread has written it) waits on
// `mutex`, or `passed()` says it went past without waiting; true when it
// waits. Gives up after `limitMs`.
template <class Passed>
bool SeeThreadWaitOn(const std::atomic<pid_t>& tid, const std::mutex& mutex, Passed passed, int limitMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (tid != 0 && WaitsOnMutex(tid, mutex))
            return true;
        if (passed() || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace orvik::test
