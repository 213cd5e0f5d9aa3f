#pragma once
// A query exchange runner that holds each reply until the test opens its
// gate, so that a test puts events in order across the exchange's thread
// without sleeping; told to, it answers with a failure, whose message shows
// on the page's prompt only if the reply is delivered.

#include <atomic>
#include <functional>
#include <memory>

#include "queries/ui/QueryExchange.h"
#include "support/Gate.h"

namespace orvik::test {

struct HeldRunner {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<int>> answered = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> fail = std::make_shared<std::atomic<bool>>(false);
    // Expires when every copy of the runner is gone: the page's with the page,
    // a thread's when the thread ends.
    std::weak_ptr<Gate> alive = gate;

    // `next` answers while the runner is not told to fail.
    std::function<QueryReply(const QueryRequest&)> Runner(std::function<QueryReply(const QueryRequest&)> next =
                                                             RunQueryExchange) const {
        return [gate = gate, answered = answered, fail = fail, next = std::move(next)](const QueryRequest& request) {
            gate->Pass();
            QueryReply reply = *fail ? QueryReply{-3, {}, false} : next(request);
            ++*answered;
            return reply;
        };
    }
};

} // namespace orvik::test
