#pragma once
// What a print run tells on its own thread, recorded for a test: the records
// printed, the progress, the end's report; and a wait for that end that fails
// on a time-out.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "printing/PrintJob.h"

namespace orvik::test {

class PrintRunRecord {
public:
    // Hooks that record into this object; `fetch` as the run should see it.
    PrintJobHooks Hooks(std::function<std::optional<ShipmentToPrint>(int id, Prompt& notes)> fetch = {}) {
        PrintJobHooks hooks;
        hooks.fetch = std::move(fetch);
        hooks.printed = [this](int id) {
            std::lock_guard guard(m_lock);
            m_printed.push_back(id);
        };
        hooks.progress = [this](int done, int total) {
            std::lock_guard guard(m_lock);
            m_progress.emplace_back(done, total);
        };
        hooks.ended = [this](const PrintRunReport& report) {
            std::lock_guard guard(m_lock);
            m_ended = report;
            m_done.notify_all();
        };
        return hooks;
    }
    // Waits for the run's end; false when it did not come in time.
    bool WaitEnded(std::chrono::seconds timeout = std::chrono::seconds(120)) {
        std::unique_lock guard(m_lock);
        return m_done.wait_for(guard, timeout, [this] { return m_ended.has_value(); });
    }
    // Read once the run ended (the job joined).
    const std::vector<int>& Printed() const { return m_printed; }
    const std::vector<std::pair<int, int>>& Progress() const { return m_progress; }
    const PrintRunReport& Report() const { return *m_ended; }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    std::vector<int> m_printed;
    std::vector<std::pair<int, int>> m_progress;
    std::optional<PrintRunReport> m_ended;
};

} // namespace orvik::test
