#pragma once
// A query exchange runner that holds each reply until the test opens its
// gate, so that a test puts events in order across the exchange's thread
// without sleeping; told to, it answers with a failure, whose message shows
// on the page's prompt only if the reply is delivered.

#include <atomic>
#include <functional>
#include <memory>

#include <QCoreApplication>

#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "queries/ui/QueryExchange.h"
#include "support/Gate.h"
#include "support/Wait.h"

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

// A page that goes while its exchange (of page 2) is held: the reply comes
// after the page went, reaches nothing (its failure message would show on
// `prompt`, which outlives the page), and the exchange's thread ends.
template <class Page>
void ExpectAReplyAfterThePageWentReachesNothing(HeldRunner& held, std::unique_ptr<Page>& page, RecordingPrompt& prompt) {
    held.gate->Shut();
    *held.fail = true;
    const int before = *held.answered;
    page->RunPage(2);
    ASSERT_TRUE(page->Exchange().Busy());
    ORVIK_ASSERT_WAIT(held.gate->Arrived() == before + 1, 20000);
    prompt.Clear();
    page.reset();
    EXPECT_EQ(*held.answered, before);
    held.gate->Open();
    held.gate.reset();
    ORVIK_ASSERT_WAIT(held.alive.expired(), 20000); // the thread held the last copy of the runner
    EXPECT_EQ(*held.answered, before + 1);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
}

} // namespace orvik::test
