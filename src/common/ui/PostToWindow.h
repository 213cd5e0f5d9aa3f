#pragma once
// From a worker to the window: `work` runs later on the window's thread with
// `target`, if `target` still exists then. The call is posted to the
// application object, which outlives every window; the pointer is read only
// on the window's thread, where windows are deleted.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace orvik {

template <class T, class Work>
void PostToWindow(QPointer<T> target, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target = std::move(target), work = std::move(work)]() mutable {
            if (target)
                work(*target);
        },
        Qt::QueuedConnection);
}

} // namespace orvik
