#pragma once
// What another thread of this process is doing, read from /proc: whether it
// is blocked on a given mutex (in the futex call on the mutex's own word).
// Lets a test see a thread wait on a lock instead of guessing with a sleep.

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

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

} // namespace orvik::test
