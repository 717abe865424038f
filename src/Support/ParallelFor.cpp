#include "Support/ParallelFor.h"

#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace quorvane {

namespace {

// Not Qt's global pool: Qt's painting shares large fills out over that one and the window's
// thread waits for them.
struct LoopPool : QThreadPool {
    LoopPool() { setMaxThreadCount(int(loopPoolThreads())); }
};

QThreadPool& loopPool() {
    // At exit the pool waits for what it runs: a large list handed to it is freed before then.
    static LoopPool pool;
    return pool;
}

} // namespace

void startOnLoopPool(std::function<void()> task) {
    loopPool().start(std::move(task));
}

void runBesideCaller(std::size_t helpers, const std::function<void()>& run) {
    struct Loop {
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t running = 0;
        bool closed = false;
    };
    const auto loop = std::make_shared<Loop>();
    for (std::size_t started = 0; started < helpers; ++started) {
        loopPool().start([loop, &run] {
            {
                const std::lock_guard lock(loop->mutex);
                if (loop->closed)
                    return;
                ++loop->running;
            }
            run();
            {
                const std::lock_guard lock(loop->mutex);
                --loop->running;
            }
            loop->finished.notify_all();
        });
    }
    // The pool threads that joined read `run` and what it refers to: they are waited for even when
    // the caller's own share throws.
    const auto closeAndWait = [&loop] {
        std::unique_lock lock(loop->mutex);
        loop->closed = true;
        loop->finished.wait(lock, [&] { return loop->running == 0; });
    };
    try {
        run();
    } catch (...) {
        closeAndWait();
        throw;
    }
    closeAndWait();
}

} // namespace quorvane
