#pragma once

#include <QFile>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace sw::test {

// Keeps a test that reads from named pipes from hanging for good: after a grace period it
// notes that something waited, and keeps opening the pipes for writing, so every reader
// blocked on one gets an end of file and the test goes on to fail instead of hanging.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(QStringList fifos,
                          std::chrono::milliseconds grace = std::chrono::seconds(10))
        : m_fifos(std::move(fifos))
        , m_thread([this, grace] { run(grace); })
    {
    }
    ~FifoWatchdog() { stop(); }
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

    // Ends the watch; true when some read had to be set free.
    bool stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    void run(std::chrono::milliseconds grace)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, grace, [this] { return m_done; }))
            return;
        m_fired = true;
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; })) {
            for (const QString &fifo : std::as_const(m_fifos)) {
                // Succeeds only while a reader waits on the pipe; closing gives it an end of file.
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }

    QStringList m_fifos;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_fired = false;
    std::thread m_thread;
};

} // namespace sw::test
