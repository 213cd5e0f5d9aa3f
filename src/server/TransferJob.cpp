/*
 * Works through a queue of record numbers: builds an envelope for each, exchanges it with the
 * server and reports the answer through the notices. A start call joins the previous worker, fills
 * the queue and hands the loop to Launch, which runs it on a new thread or on the caller's. During
 * a run the loop owns queue, current and envelope, while the atomic flags may be touched from
 * outside. The notices are held by reference and must outlive the run.
 */
#include "server/TransferJob.h"

#include <cmath>

#include "server/Envelope.h"

namespace orvik {

CTransferJob::CTransferJob() {
    envelope.reserve(kEnvelopeSize);
    m_exchange = [](std::string_view host, int port, std::string_view body, char* reply, int size) {
        return PostTransaction(host, port, kTransactionPath, body, reply, size);
    };
}

// The worker uses this object, and destroying a thread that is still joinable would terminate the
// program.
CTransferJob::~CTransferJob() { Join(); }

void CTransferJob::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void CTransferJob::Launch(std::function<void()> work, bool wait) {
    Join();
    if (wait) {
        work();
        return;
    }
    // Set before the thread starts: set afterwards, it could overwrite the clearing done by a
    // worker that has already finished.
    m_active = true;
    m_thread = std::thread([this, work = std::move(work)] {
        work();
        m_active = false;
    });
}

void CTransferJob::StartUpload(int jobKind, std::vector<int> records, ServerAddress address, Builder builder,
                               TransferNotices& notices, bool wait) {
    // An earlier worker may still be reading the queue, so it has to end before the members below
    // change.
    Join();
    kind = jobKind;
    queue.assign(records.begin(), records.end());
    queued = static_cast<int>(records.size());
    // The host in force is copied once: a redirect during the job does not move it.
    Launch([this, address = std::move(address), builder = std::move(builder), &notices] {
        RunUpload(address, builder, notices);
    }, wait);
}

void CTransferJob::StartPricing(std::vector<int> records, ServerAddress address, Builder builder,
                                TransferNotices& notices, bool wait) {
    Join();
    queue.assign(records.begin(), records.end());
    queued = static_cast<int>(records.size());
    Launch([this, address = std::move(address), builder = std::move(builder), &notices] {
        RunPricing(address, builder, notices);
    }, wait);
}

void CTransferJob::RunUpload(const ServerAddress& address, const Builder& builder, TransferNotices& notices) {
    continueFlag = 1;
    const std::string host = GetServerHost(address);
    int ok = 0;
    int failed = 0;
    bool stopped = false;
    char reply[1024];
    while (!queue.empty()) {
        current = queue.front();
        queue.pop_front();
        envelope.clear();
        if (!builder(*this, current, envelope)) {
            notices.PagePost(current, -1);
            ++failed;
            continue;
        }
        std::fill(std::begin(reply), std::end(reply), 0);
        int result = m_exchange(host, address.port, envelope, reply, static_cast<int>(sizeof reply));
        if (result <= 0) {
            continueFlag = 0;
            notices.ViewNotice(result, 0);
            return;
        }
        int answer = LeadingInt(reply);
        if (answer > 0)
            ++ok;
        else
            ++failed;
        notices.ViewNotice(ok, failed);
        notices.PageSend(current, answer);
        if (answer < -9)
            break; // a server-wide refusal: every later record would be refused too
        if (continueFlag == 0) {
            stopped = true;
            break;
        }
    }
    // Catches a stop that arrived while the last records were skipped as not buildable, or during
    // a refused exchange; both pass by the check inside the loop.
    if (continueFlag == 0)
        stopped = true;
    // A negative second value marks a stopped run and still carries the count: no failures give
    // -1, three give -4.
    notices.ViewNotice(ok, stopped ? -1 - failed : failed);
    notices.PagePost(0, -1);
    continueFlag = 0;
}

int PriceInHundredths(double price) {
    // Beyond an int once scaled, infinite, not a number or negative: as
    // unreadable as a reply without a number.
    if (!std::isfinite(price) || price < 0)
        return 0;
    // The small addition keeps truncation from losing a hundredth: 0.29 * 100 falls just below 29
    // in binary and would give 28, while 0.291 * 100 gives 29.
    double scaled = (price + 0.001) * 100;
    if (!(scaled < 2147483648.0))
        return 0;
    return static_cast<int>(scaled);
}

void CTransferJob::RunPricing(const ServerAddress& address, const Builder& builder, TransferNotices& notices) {
    const std::string host = GetServerHost(address);
    char reply[1024];
    while (!queue.empty()) {
        current = queue.front();
        queue.pop_front();
        envelope.clear();
        if (!builder(*this, current, envelope)) {
            notices.PriceNotice(current, -1);
            continue;
        }
        std::fill(std::begin(reply), std::end(reply), 0);
        int result = m_exchange(host, address.port, envelope, reply, static_cast<int>(sizeof reply));
        if (result <= 0) {
            // Cleared before the notice, so that whoever handles the failure finds the flag down.
            busy = false;
            notices.PriceNotice(-1, 0);
            return;
        }
        notices.PriceNotice(current, PriceInHundredths(LeadingReal(reply)));
    }
    busy = false;
}

} // namespace orvik
