/*
 * Folds bursts of request() into runs at least one interval apart, with a single-shot timer
 * holding the one deferred run.
 */
#include "Views/Screens/Shared/Throttle.h"

namespace quorvane {

Throttle::Throttle(std::chrono::milliseconds interval, std::function<void()> action, QObject* parent)
    : QObject(parent), m_interval(interval), m_action(std::move(action)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Throttle::run);
}

void Throttle::request() {
    if (m_timer.isActive())
        return;
    // No run yet counts as a full interval ago. At 200 ms with the last run 50 ms back, the timer
    // waits 150.
    const qint64 since = m_lastRun.isValid() ? m_lastRun.elapsed() : m_interval.count();
    if (since >= m_interval.count())
        run();
    else
        m_timer.start(static_cast<int>(m_interval.count() - since));
}

void Throttle::run() {
    m_lastRun.start();
    m_action();
}

} // namespace quorvane
