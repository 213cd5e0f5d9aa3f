/*
 * Holds one process-wide beep function under a mutex.
 */
#include "platform/Beeper.h"

#include <mutex>

namespace orvik {

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

BeepFunction& Installed() {
    static BeepFunction beep;
    return beep;
}

} // namespace

void SetBeepFunction(BeepFunction beep) {
    std::lock_guard guard(Lock());
    Installed() = std::move(beep);
}

void Beep(int hertz, int milliseconds) {
    BeepFunction beep;
    {
        std::lock_guard guard(Lock());
        // Called from a copy after unlocking, so a long beep cannot hold up SetBeepFunction or
        // deadlock by calling it.
        beep = Installed();
    }
    if (beep)
        beep(hertz, milliseconds);
}

} // namespace orvik
