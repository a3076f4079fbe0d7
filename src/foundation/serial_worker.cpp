/*
 * Runs queued closures on one thread. post() appends under the mutex and wakes loop(), which takes
 * jobs from the front; the destructor raises m_stopping and waits until loop() finds the queue
 * empty.
 */
#include "foundation/serial_worker.h"

#include <QThread>

namespace lumavoce {

SerialWorker::SerialWorker(const QString& name)
{
    m_thread = QThread::create([this] { loop(); });
    m_thread->setObjectName(name.isEmpty() ? QStringLiteral("serial worker") : name);
    m_thread->start();
}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread->wait();
    delete m_thread;
}

void SerialWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorker::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, and everything queued has run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs after the lock's block has ended, so post() can add jobs meanwhile, even from
        // inside this one.
        job();
    }
}

} // namespace lumavoce
