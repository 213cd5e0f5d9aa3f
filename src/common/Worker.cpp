/*
 * Keeps a locked list of callbacks describing the program's work, and runs single jobs on threads
 * of their own. A CWorker offers itself to the board through Entry, and the Registration returned
 * by Add takes the entry off again when it dies. On leaving, BeginExit asks the entries to stop
 * and AllEnded is polled until they have. The board calls the callbacks while holding its
 * non-recursive lock, so a callback must not add or remove entries.
 */
#include "common/Worker.h"

#include <algorithm>
#include <utility>

namespace orvik {

CWorkBoard::Registration& CWorkBoard::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        Reset();
        // Emptying the source leaves one owner per entry, so the moved-from object's destructor
        // removes nothing.
        m_board = std::exchange(other.m_board, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CWorkBoard::Registration::Reset() {
    if (m_board != nullptr)
        m_board->Remove(m_id);
    m_board = nullptr;
    m_id = 0;
}

CWorkBoard::Registration CWorkBoard::Add(WorkEntry entry) {
    std::lock_guard lock(m_lock);
    Registration registration;
    registration.m_board = this;
    registration.m_id = m_nextId++;
    m_entries.push_back({registration.m_id, std::move(entry)});
    return registration;
}

void CWorkBoard::Remove(int id) {
    std::lock_guard lock(m_lock);
    m_entries.remove_if([id](const Listed& listed) { return listed.id == id; });
}

std::vector<std::u16string> CWorkBoard::RunningNames() const {
    std::lock_guard lock(m_lock);
    std::vector<std::u16string> names;
    for (const Listed& listed : m_entries)
        if (listed.entry.running && listed.entry.running() &&
            std::find(names.begin(), names.end(), listed.entry.name) == names.end())
            names.push_back(listed.entry.name);
    return names;
}

void CWorkBoard::BeginExit() {
    // Set before the first stop call, so a job that is asked to stop already finds Exiting true.
    m_exiting = true;
    std::lock_guard lock(m_lock);
    for (const Listed& listed : m_entries)
        if (listed.entry.stop)
            listed.entry.stop();
}

bool CWorkBoard::AllEnded() const {
    std::lock_guard lock(m_lock);
    for (const Listed& listed : m_entries) {
        const WorkEntry& e = listed.entry;
        // Without an `ended` function, an entry counts as ended when `running` is unset or returns
        // false.
        const bool ended = e.ended ? e.ended() : !(e.running && e.running());
        if (!ended)
            return false;
    }
    return true;
}

CWorker::~CWorker() {
    RequestStop();
    Join();
}

void CWorker::Join() {
    // A thread cannot join itself, so a call from the job's own thread returns without waiting.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool CWorker::Start(std::function<void(StopToken)> job, std::function<void()> ended) {
    if (m_running)
        return false;
    // The last job's thread stays joinable after it ends, and assigning to a joinable std::thread
    // would terminate the program.
    Join();
    m_stop = false;
    // Set before the thread exists, so Running is true from the start and a quick job cannot have
    // its false overwritten.
    m_running = true;
    m_thread = std::thread([this, job = std::move(job), ended = std::move(ended)] {
        job(m_stop);
        m_running = false;
        if (ended)
            ended();
    });
    return true;
}

WorkEntry CWorker::Entry(std::u16string name) {
    // The functions hold a bare pointer to this worker, which must outlive the entry's
    // registration.
    return {std::move(name), [this] { return Running(); }, [this] { RequestStop(); }, {}};
}

} // namespace orvik
