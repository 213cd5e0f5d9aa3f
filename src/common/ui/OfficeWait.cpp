/*
 * Starts the office on a separate thread and runs a local event loop on the caller's thread until
 * the start has ended, then returns its result.
 */
#include "common/ui/OfficeWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <future>

#include "common/OfficeService.h"

namespace orvik {

bool WaitForOffice(OfficeService& office, const StatusTextFn& status) {
    if (office.IsReady())
        return true;
    if (status)
        status(kOfficeStartingText);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::future<bool> started = std::async(std::launch::async, [&office] { return office.Start(); });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // A zero wait only asks whether the result is there, so the event loop is not held up.
        if (started.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            loop.quit();
    });
    poll.start(30);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    if (status)
        status(QString());
    return started.get();
}

} // namespace orvik
