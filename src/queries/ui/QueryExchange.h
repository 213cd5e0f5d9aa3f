#pragma once
// The exchanges of the query pages, off the window's thread. Each exchange
// runs on a thread of its own with its own request record and buffer, so the
// window stays free for as long as the server takes; the reply comes back on
// the window's thread. A page runs one exchange at a time: what it asks for
// meanwhile waits in line, and a newer request of the same kind takes the
// place of one still waiting. When the page goes (or the program ends) a
// running exchange is left to finish on its own and its reply is dropped:
// nothing waits for it.

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "server/Http.h"

class QWidget;

namespace orvik {

struct QueryRequest {
    enum class Way {
        Web,  // the web client (long list replies: chunked, compressed)
        Post, // a transaction POST into a buffer of `bufferSize`
    };
    Way way = Way::Web;
    std::string host;
    int port = 80;
    std::string path;
    std::string body;
    int bufferSize = 0; // Post only
    HttpTimeouts timeouts = kTransactionTimeouts;
};

struct QueryReply {
    int result = 0;    // what the exchange returned: the body length, or its failure code
    std::string body;  // the body as received (empty on failure)
    bool filled = false; // the body reached the buffer's end: it may have been cut
};

// Runs an exchange now, on the calling thread. The runner calls it on its threads.
QueryReply RunQueryExchange(const QueryRequest& request);

class CQueryExchange : public QObject {
    Q_OBJECT
public:
    // The owner shows the busy cursor while an exchange runs.
    explicit CQueryExchange(QWidget* owner);
    ~CQueryExchange() override;

    using Done = std::function<void(const QueryReply&)>;
    // Runs `request` now, or after the running one; a request of the same
    // `kind` still waiting is dropped for it. `done` is called on this thread.
    void Start(int kind, QueryRequest request, Done done);
    // Drops the waiting requests of `kind`.
    void DropWaiting(int kind);
    void DropAllWaiting() { m_waiting.clear(); }
    bool Busy() const { return m_running; }
    // For tests and benchmarks: how the exchange is run (default RunQueryExchange).
    void SetRunner(std::function<QueryReply(const QueryRequest&)> runner) { m_runner = std::move(runner); }

signals:
    // The line ran empty.
    void Idle();

private:
    struct Waiting {
        int kind;
        QueryRequest request;
        Done done;
    };
    struct Mailbox;
    void RunNext();
    void Finished(const QueryReply& reply);
    void SetBusyCursor(bool busy);

    QPointer<QWidget> m_owner;
    std::deque<Waiting> m_waiting;
    Done m_runningDone;
    bool m_running = false;
    bool m_cursorSet = false;
    std::shared_ptr<Mailbox> m_mailbox;
    std::function<QueryReply(const QueryRequest&)> m_runner;
};

} // namespace orvik
