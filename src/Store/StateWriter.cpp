#include "Store/StateWriter.h"

#include <QMetaObject>
#include <QPointer>

namespace quorvane {

StateWriter::StateWriter(Write write, Post post, QObject* parent)
    : QObject(parent), m_write(std::move(write)), m_post(std::move(post)) {
    if (!m_post)
        m_thread = std::thread([this] { run(); });
}

StateWriter::~StateWriter() {
    if (m_post) {
        std::unique_lock lock(m_mutex);
        writePending(lock);
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void StateWriter::submit(PersistedInventory state, qint64 reservedBytes, Completion completion) {
    bool post = false;
    {
        const std::lock_guard lock(m_mutex);
        m_pending = std::move(state);
        m_pendingReservedBytes = reservedBytes;
        if (completion)
            m_pendingCompletions.push_back(std::move(completion));
        post = m_post && !std::exchange(m_posted, true);
    }
    m_changed.notify_all();
    if (post)
        // The work takes in whatever is pending when it runs, as the thread does when it wakes.
        m_post([writer = QPointer<StateWriter>(this)] {
            if (!writer)
                return;
            std::unique_lock lock(writer->m_mutex);
            writer->m_posted = false;
            writer->writePending(lock);
        });
}

void StateWriter::waitForIdle() {
    // A completion may hand over a newer state; idle means nothing is left to write or to deliver.
    while (!isIdle()) {
        waitForWrites();
        deliverFinished();
    }
}

bool StateWriter::isIdle() const {
    const std::lock_guard lock(m_mutex);
    return !m_pending && !m_writing && m_finished.empty();
}

void StateWriter::waitForWrites() {
    std::unique_lock lock(m_mutex);
    if (m_post) {
        // Nothing else would write it.
        writePending(lock);
        return;
    }
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
}

void StateWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending)
            return;
        writePending(lock);
    }
}

void StateWriter::writePending(std::unique_lock<std::mutex>& lock) {
    if (!m_pending)
        return;
    std::optional<PersistedInventory> state = std::move(m_pending);
    m_pending.reset();
    std::vector<Completion> completions = std::move(m_pendingCompletions);
    m_pendingCompletions.clear();
    const qint64 reservedBytes = m_pendingReservedBytes;
    m_writing = true;
    lock.unlock();
    Result result = m_write(*state, reservedBytes);
    // The last holder of a replaced inventory may be this thread: it is freed here, not in the
    // window's thread.
    state.reset();
    lock.lock();
    m_writing = false;
    m_finished.push_back({std::move(completions), std::move(result)});
    m_changed.notify_all();
    lock.unlock();
    QMetaObject::invokeMethod(
        this, [this] { deliverFinished(); }, Qt::QueuedConnection);
    lock.lock();
}

void StateWriter::deliverFinished() {
    for (;;) {
        Finished finished;
        {
            const std::lock_guard lock(m_mutex);
            if (m_finished.empty())
                return;
            finished = std::move(m_finished.front());
            m_finished.pop_front();
        }
        // A completion may submit again; nothing is held while it runs.
        for (const Completion& completion : finished.completions)
            completion(finished.result);
    }
}

} // namespace quorvane
