#pragma once
// Work beside the window. A CWorker runs one job at a time on a thread of its
// own; the job works on copies of what it needs, checks its stop token between
// steps, and tells its owner what happened through functions the owner gave it
// (the window side posts them to its own thread). The board lists every kind
// of work of a program run, so that leaving can name what runs, ask each to
// stop, and wait a bounded time for each to say it has.
//
// The rules every job keeps:
//   1. It owns copies of its inputs; it touches a record file only under the store lock.
//   2. It reports progress, messages and its end through its hooks; nothing it reports blocks it.
//   3. It asks a question only through a prompt that answers "cancel" once leaving has begun.
//   4. It checks its stop token between steps and ends soon after a stop is asked for.
//   5. Its owner waits for its end (Join, or the board's bounded wait) before the job's hooks go.

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvik {

// One kind of work the board knows: its name in the leaving question, and
// how to see it run, ask it to stop, and see that it ended.
struct WorkEntry {
    std::u16string name;
    std::function<bool()> running;
    std::function<void()> stop;
    std::function<bool()> ended; // unset: ended when no longer running
};

class CWorkBoard {
public:
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept { *this = std::move(other); }
        Registration& operator=(Registration&& other) noexcept;
        ~Registration() { Reset(); }
        void Reset();

    private:
        friend class CWorkBoard;
        CWorkBoard* m_board = nullptr;
        int m_id = 0;
    };

    // The entry stays listed while the registration lives.
    [[nodiscard]] Registration Add(WorkEntry entry);

    // The names of the work running now, each once, in the order added.
    std::vector<std::u16string> RunningNames() const;
    // Leaving begins: every prompt of a job answers "cancel" from now on,
    // and every running job is asked to stop.
    void BeginExit();
    bool Exiting() const { return m_exiting; }
    // True when every job asked to stop has ended.
    bool AllEnded() const;
    // For tests that reuse one board: leaving is called off.
    void ResetExit() { m_exiting = false; }

private:
    struct Listed {
        int id;
        WorkEntry entry;
    };
    void Remove(int id);

    mutable std::mutex m_lock;
    std::list<Listed> m_entries;
    int m_nextId = 1;
    std::atomic<bool> m_exiting{false};
};

class CWorker {
public:
    CWorker() = default;
    ~CWorker(); // asks the job to stop and waits for it
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;

    // The stop token a job reads between its steps.
    using StopToken = const std::atomic<bool>&;
    // Runs `job` on a new thread; false while a job runs. `ended` (optional)
    // is called on the job's thread after the job, once the worker counts
    // as free again.
    bool Start(std::function<void(StopToken)> job, std::function<void()> ended = {});
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    bool Running() const { return m_running; }
    // Waits for the job's thread (a running job should have been asked to stop).
    void Join();
    // The board's view of this worker under `name`.
    WorkEntry Entry(std::u16string name);

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
};

} // namespace orvik
