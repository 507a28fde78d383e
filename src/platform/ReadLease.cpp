#include "platform/ReadLease.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace sw {

struct ReadLease::Entry
{
    int fd = -1;
    std::function<void()> broken;
    bool running = false;  // `broken` is running on the lease thread
    bool reported = false; // the kernel reported a writer
    bool released = false; // the lease was let go
};

namespace {

std::atomic<bool> anyFileSystem{false};
std::atomic<bool> disabled{false};

// File systems whose every writer goes through this kernel's view of the file: local disks and
// memory. Not NFS, SMB, FUSE (sshfs, gvfs, cloud drives) or overlays, whose lower layers or other
// machines write without breaking a lease here.
bool takesLeases(int fd)
{
    if (anyFileSystem)
        return true;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0xF2F52010UL: // F2FS
    case 0x01021994UL: // tmpfs
    case 0x2FC12FC1UL: // ZFS
    case 0xCA451A4EUL: // bcachefs
    case 0x3153464AUL: // JFS
    case 0x52654973UL: // ReiserFS
        return true;
    default:
        return false;
    }
}

// The one thread the kernel's lease-break signals go to. It lives as long as the process, so a
// lease never outlives the thread that hears about it.
class LeaseThread
{
public:
    static LeaseThread &instance()
    {
        static LeaseThread *thread = new LeaseThread; // never destroyed: it may still be waiting
        return *thread;
    }

    int signal() const { return m_signal; }
    pid_t tid() const { return m_tid; }
    bool isCurrent() const { return ::gettid() == m_tid; }

    std::mutex lock;
    std::condition_variable done;
    std::unordered_map<int, std::shared_ptr<ReadLease::Entry>> entries;

private:
    LeaseThread()
        : m_signal(SIGRTMIN + 5)
    {
        std::mutex started;
        std::condition_variable ready;
        std::unique_lock wait(started);
        std::thread([this, &started, &ready] {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, m_signal);
            ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
            {
                // Told under the lock: once it is let go the constructor may return, and
                // `started` and `ready` are gone.
                std::lock_guard told(started);
                m_tid = ::gettid();
                ready.notify_one();
            }
            run(set);
        }).detach();
        ready.wait(wait, [this] { return m_tid != 0; });
    }

    [[noreturn]] void run(const sigset_t &set)
    {
        for (;;) {
            siginfo_t info;
            if (::sigwaitinfo(&set, &info) == m_signal)
                handle(info.si_fd);
        }
    }

    void handle(int fd)
    {
        std::shared_ptr<ReadLease::Entry> entry;
        {
            std::lock_guard locked(lock);
            const auto found = entries.find(fd);
            if (found == entries.end() || found->second->reported)
                return; // let go meanwhile: its owner released it
            entry = found->second;
            entry->reported = true;
            entry->running = true;
        }
        entry->broken();
        std::lock_guard locked(lock);
        entry->running = false;
        if (!entry->released) {
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
            entry->released = true;
            entries.erase(fd);
        }
        done.notify_all();
    }

    const int m_signal;
    pid_t m_tid = 0;
};

} // namespace

std::unique_ptr<ReadLease> ReadLease::take(int fd, std::function<void()> broken)
{
    if (disabled || fd < 0 || !takesLeases(fd))
        return nullptr;
    LeaseThread &thread = LeaseThread::instance();
    auto entry = std::make_shared<Entry>();
    entry->fd = fd;
    entry->broken = std::move(broken);
    std::lock_guard locked(thread.lock);
    if (thread.entries.count(fd))
        return nullptr;
    f_owner_ex owner{F_OWNER_TID, thread.tid()};
    if (::fcntl(fd, F_SETSIG, thread.signal()) != 0 || ::fcntl(fd, F_SETOWN_EX, &owner) != 0 ||
        ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
        return nullptr;
    thread.entries.emplace(fd, entry);
    return std::unique_ptr<ReadLease>(new ReadLease(std::move(entry)));
}

ReadLease::ReadLease(std::shared_ptr<Entry> entry)
    : m_entry(std::move(entry))
{
}

ReadLease::~ReadLease()
{
    LeaseThread &thread = LeaseThread::instance();
    std::unique_lock locked(thread.lock);
    if (!thread.isCurrent())
        thread.done.wait(locked, [this] { return !m_entry->running; });
    if (m_entry->released)
        return;
    ::fcntl(m_entry->fd, F_SETLEASE, F_UNLCK);
    m_entry->released = true;
    thread.entries.erase(m_entry->fd);
}

bool ReadLease::isBroken() const
{
    std::lock_guard locked(LeaseThread::instance().lock);
    return m_entry->reported;
}

void ReadLease::setAnyFileSystemForTesting(bool any)
{
    anyFileSystem = any;
}

void ReadLease::setDisabledForTesting(bool off)
{
    disabled = off;
}

} // namespace sw
