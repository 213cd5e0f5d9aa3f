#pragma once
// The background transfer job: uploads (or prices) queued local records one
// exchange at a time on a worker thread, and reports through notices that
// the window side delivers to the view and the page.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/Http.h"
#include "server/LoginState.h"

namespace orvik {

// Where the job's notices go. Called on the worker thread.
class TransferNotices {
public:
    virtual ~TransferNotices() = default;
    // To the view: progress (ok, failed), the end, or a failed exchange (code, 0).
    virtual void ViewNotice(int a, int b) = 0;
    // To the page, handled later: (record, -1) not buildable, (0, -1) the job ended.
    virtual void PagePost(int record, int result) = 0;
    // To the page, handled before this returns: the server's result for a record.
    virtual void PageSend(int record, int result) = 0;
    // Pricing: (record, hundredths), (record, -1) not priceable, (-1, 0) failure.
    virtual void PriceNotice(int record, int price) = 0;
};

// A priced reply's amount in hundredths for the page; 0 (which changes
// nothing) when it is not a finite, non-negative amount that fits an int.
int PriceInHundredths(double price);

class CTransferJob {
public:
    enum Kind { kShipmentUpload = 0, kCheckpointUpload = 2 };
    static constexpr std::size_t kEnvelopeSize = 64000;

    // Builds the envelope for a record into `envelope`; false when it cannot be sent.
    using Builder = std::function<bool(CTransferJob& job, int record, std::string& envelope)>;
    // One exchange; PostTransaction unless a test says otherwise.
    using Exchange = std::function<int(std::string_view host, int port, std::string_view envelope, char* reply,
                                       int size)>;

    CTransferJob();
    ~CTransferJob();
    CTransferJob(const CTransferJob&) = delete;
    CTransferJob& operator=(const CTransferJob&) = delete;

    int kind = kShipmentUpload;
    int queued = 0;
    int current = 0;
    std::deque<int> queue;
    std::string envelope;

    // Set by the command that starts a job; it refuses to start while set.
    std::atomic<bool> busy{false};
    // 1 while an upload runs; cleared at its end or by the operator's stop.
    std::atomic<int> continueFlag{0};

    // Queues the records and starts the upload thread (or runs it on this
    // thread when `wait`); the busy flag must have been set by the caller.
    void StartUpload(int jobKind, std::vector<int> records, ServerAddress address, Builder builder,
                     TransferNotices& notices, bool wait = false);
    void StartPricing(std::vector<int> records, ServerAddress address, Builder builder, TransferNotices& notices,
                      bool wait = false);
    void RequestStop() { continueFlag = 0; }
    // Waits for the worker thread to end.
    void Join();
    // The worker thread is at work (it may still be telling its end).
    bool Active() const { return m_active; }

    void SetExchange(Exchange exchange) { m_exchange = std::move(exchange); }

private:
    void RunUpload(const ServerAddress& address, const Builder& builder, TransferNotices& notices);
    void RunPricing(const ServerAddress& address, const Builder& builder, TransferNotices& notices);
    void Launch(std::function<void()> work, bool wait);

    Exchange m_exchange;
    std::thread m_thread;
    std::atomic<bool> m_active{false};
};

} // namespace orvik
