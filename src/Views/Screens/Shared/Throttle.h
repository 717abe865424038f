#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quorvane {

// Runs an action at most once per interval: a request within the interval after the last run is
// put off to its end, and the requests meanwhile fold into that one run.
class Throttle : public QObject {
    Q_OBJECT
public:
    Throttle(std::chrono::milliseconds interval, std::function<void()> action, QObject* parent = nullptr);

    void request();

private:
    void run();

    std::chrono::milliseconds m_interval;
    std::function<void()> m_action;
    QTimer m_timer;
    QElapsedTimer m_lastRun;
};

} // namespace quorvane
