#pragma once
// A 10 ms timer of the window's thread that notes its longest gap: a window
// that waited for a slow peer shows a gap as long as the wait.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace orvik::test {

class TickWatch {
public:
    TickWatch() {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_timer.start();
    }
    qint64 LongestGapMs() const { return m_longest; }
    int Ticks() const { return m_ticks; }
    qint64 ElapsedMs() const { return m_clock.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

} // namespace orvik::test
