#pragma once
// Waiting in a widget test: events are processed until a condition holds, and
// a time-out fails the test with the condition's text and the time waited.
// (Qt's QTRY_* macros end a test quietly under gtest: their failure never
// reaches it.)
//
//     ORVIK_ASSERT_WAIT(!view.UploadRunning(), 20000);
//     ORVIK_EXPECT_WAIT(list->RowCount() < 5, 10000);

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <string>

namespace orvik::test {

// Processes events (sleeping briefly between them) until `condition()` is true
// or `timeoutMs` passed; the failure names `text` and the time waited.
template <class Condition>
::testing::AssertionResult WaitUntil(Condition&& condition, int timeoutMs, const char* text) {
    const auto started = std::chrono::steady_clock::now();
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (condition())
            return ::testing::AssertionSuccess();
        if (deadline.hasExpired())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    return ::testing::AssertionFailure() << "waited " << waited << " ms and still not: " << text;
}

} // namespace orvik::test

#define ORVIK_ASSERT_WAIT(condition, timeoutMs) \
    ASSERT_TRUE(::orvik::test::WaitUntil([&] { return static_cast<bool>(condition); }, (timeoutMs), #condition))
#define ORVIK_EXPECT_WAIT(condition, timeoutMs) \
    EXPECT_TRUE(::orvik::test::WaitUntil([&] { return static_cast<bool>(condition); }, (timeoutMs), #condition))
