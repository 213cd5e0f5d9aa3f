/*
 * Runs requests one after another, each on a detached thread, and hands the reply back on the
 * thread of the object that asked. Start queues a request, RunNext takes the front one and spawns
 * its thread, the thread posts Finished, and Finished calls the callback and RunNext again until
 * the queue is empty. The queue, the running flag and the cursor belong to the object's own
 * thread. The mailbox is the one thing both sides share, and its target is read or cleared under
 * its lock.
 */
#include "queries/ui/QueryExchange.h"

#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "server/WebClient.h"

namespace orvik {

QueryReply RunQueryExchange(const QueryRequest& request) {
    QueryReply reply;
    if (request.way == QueryRequest::Way::Web) {
        std::vector<char> buffer;
        CWebRequest web;
        if (!AllocateNetworkBuffer(buffer, web)) {
            reply.result = -1;
            return reply;
        }
        SetupWebRequest(web, web.area, static_cast<unsigned>(request.port), false);
        web.cookies[0] = 0;
        web.host = request.host;
        web.path = request.path;
        // Only a pointer to the body is kept, so `request` must outlive the send; the runner
        // thread holds it until the reply is made.
        web.body = &request.body;
        web.sendTimeoutMs = request.timeouts.sendReceiveMs;
        web.receiveTimeoutMs = request.timeouts.sendReceiveMs;
        web.connectWaitMs = request.timeouts.connectMs;
        reply.result = SendWebRequest(web);
        if (reply.result > 0)
            reply.body.assign(web.area, static_cast<std::size_t>(reply.result));
        return reply;
    }
    // A request that left bufferSize at 0 still gets a 64-byte buffer.
    const int size = std::max(request.bufferSize, 64);
    std::vector<char> buffer(static_cast<std::size_t>(size));
    reply.result = PostTransaction(request.host, request.port, request.path, request.body, buffer.data(), size,
                                   request.timeouts);
    if (reply.result > 0) {
        reply.body.assign(buffer.data(), static_cast<std::size_t>(reply.result));
        // With a size of 64, a reply of 63 bytes counts as filled and one of 62 does not.
        reply.filled = reply.result >= size - 1;
    }
    return reply;
}

// Where a finished exchange hands its reply: the runner while it lives.
struct CQueryExchange::Mailbox {
    std::mutex lock;
    CQueryExchange* target = nullptr;
};

CQueryExchange::CQueryExchange(QWidget* owner)
    : QObject(owner), m_owner(owner), m_mailbox(std::make_shared<Mailbox>()), m_runner(RunQueryExchange) {
    m_mailbox->target = this;
}

CQueryExchange::~CQueryExchange() {
    // Taking the lock waits out a thread that is just posting its reply. Later threads find a null
    // target, and a call already posted is discarded by Qt along with the object.
    std::lock_guard guard(m_mailbox->lock);
    m_mailbox->target = nullptr;
}

void CQueryExchange::Start(int kind, QueryRequest request, Done done) {
    // The newer request joins the end of the line: with kinds 1, 2 waiting, Start(1) leaves 2, 1.
    // The running exchange is not touched, even if it is of the same kind.
    DropWaiting(kind);
    m_waiting.push_back({kind, std::move(request), std::move(done)});
    if (!m_running)
        RunNext();
}

void CQueryExchange::DropWaiting(int kind) {
    std::erase_if(m_waiting, [kind](const Waiting& w) { return w.kind == kind; });
}

void CQueryExchange::RunNext() {
    if (m_waiting.empty()) {
        m_running = false;
        SetBusyCursor(false);
        emit Idle();
        return;
    }
    Waiting next = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_running = true;
    m_runningDone = std::move(next.done);
    SetBusyCursor(true);
    // The thread owns its request and its share of the mailbox: nothing of
    // this object is touched there, so the page may go while it runs.
    std::thread([mailbox = m_mailbox, runner = m_runner, request = std::move(next.request)] {
        QueryReply reply = runner(request);
        std::lock_guard guard(mailbox->lock);
        // The lock is held across the post so that the target cannot be destroyed between the test
        // and the call. The queued connection only posts, so Finished itself runs later and
        // without the lock.
        if (mailbox->target != nullptr) {
            CQueryExchange* target = mailbox->target;
            QMetaObject::invokeMethod(
                target, [target, reply = std::move(reply)] { target->Finished(reply); }, Qt::QueuedConnection);
        }
    }).detach();
}

void CQueryExchange::Finished(const QueryReply& reply) {
    // The callback is moved out first because it may call Start. m_running is still true at that
    // point, so Start only queues, and RunNext below picks the request up.
    Done done = std::move(m_runningDone);
    m_runningDone = nullptr;
    if (done)
        done(reply);
    RunNext();
}

void CQueryExchange::SetBusyCursor(bool busy) {
    if (m_owner.isNull() || busy == m_cursorSet)
        return;
    m_cursorSet = busy;
    if (busy)
        m_owner->setCursor(Qt::BusyCursor);
    else
        m_owner->unsetCursor();
}

} // namespace orvik
