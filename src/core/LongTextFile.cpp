#include "core/LongTextFile.h"

#include "core/HistoryFile.h"
#include "core/PrivateTempFile.h"
#include "core/StorageFaults.h"
#include "platform/ReadLease.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

namespace {

std::atomic<quint64> reads{0};
std::atomic<quint64> compactions{0};
std::atomic<quint64> compactionTime{0};
std::atomic<quint64> longestCompaction{0};
std::atomic<bool> processEnding{false};
std::atomic<quint64> givenBack{0};
std::atomic<quint64> written{0};

bool writeAll(int fd, const char *data, qint64 size, qint64 at)
{
    if (StorageFaults::longTextsFull) {
        errno = ENOSPC;
        return false;
    }
    written.fetch_add(quint64(size), std::memory_order_relaxed);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readAll(int fd, char *data, qint64 size, qint64 at)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size_t(size - got), at + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Copies length bytes between two files, by the kernel where it can.
bool copyRange(int from, qint64 fromAt, int to, qint64 toAt, qint64 length, QByteArray &buffer)
{
    if (StorageFaults::longTextsFull) {
        errno = ENOSPC;
        return false;
    }
    while (length > 0) {
        loff_t in = fromAt;
        loff_t out = toAt;
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(length), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
                errno != EOPNOTSUPP)
                return false;
            // No kernel copy here (or a short source): read and write instead.
            buffer.resize(length);
            return readAll(from, buffer.data(), length, fromAt) &&
                   writeAll(to, buffer.constData(), length, toAt);
        }
        written.fetch_add(quint64(n), std::memory_order_relaxed);
        fromAt += n;
        toAt += n;
        length -= n;
    }
    return true;
}

int openUnnamed(const QString &folder)
{
    PrivateTempFile file =
        PrivateTempFile::create(folder, PrivateTempFile::LongTextsPrefix, nullptr);
    return file.takeUnnamed();
}

} // namespace

LongTextFile::Descriptor::~Descriptor()
{
    ::close(fd);
}

std::shared_ptr<LongTextFile> LongTextFile::create(const QString &folder)
{
    const int fd = openUnnamed(folder);
    if (fd < 0)
        return nullptr;
    return std::make_shared<LongTextFile>(fd, folder);
}

LongTextFile::LongTextFile(int fd, QString folder)
    : m_folder(std::move(folder))
    , m_owner(::getpid())
    , m_file(std::make_shared<const Descriptor>(fd))
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_blksize >= 512 && st.st_blksize <= (1 << 20))
        m_block = st.st_blksize;
}

// The lease goes first (m_lease is the last member), waiting for a break being handled, while
// the file it is on is still open.
LongTextFile::~LongTextFile() = default;

bool LongTextFile::ours() const
{
    return ::getpid() == m_owner;
}

qint64 LongTextFile::append(QByteArrayView bytes)
{
    if (!ours())
        return -1;
    QMutexLocker appending(&m_appendLock);
    // Only compactions change the file and the end, and they wait for this lock.
    std::shared_ptr<const Descriptor> file;
    qint64 at;
    {
        QMutexLocker lock(&m_lock);
        file = m_file;
        at = m_end;
    }
    if (!writeAll(file->fd, bytes.data(), bytes.size(), at)) {
        ::fallocate(file->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at,
                    aligned(bytes.size()));
        return -1;
    }
    QMutexLocker lock(&m_lock);
    const qint64 record = m_nextRecord++;
    m_records.insert(record, Record{at, bytes.size(), false, nullptr});
    m_end = at + aligned(bytes.size());
    m_live += aligned(bytes.size());
    return record;
}

bool LongTextFile::borrowFrom(std::shared_ptr<const HistoryFile> file)
{
    if (!ours() || !file)
        return false;
    QMutexLocker appending(&m_appendLock);
    {
        QMutexLocker lock(&m_lock);
        if (m_borrowedFrom)
            return false; // one file per life: the first load's
    }
    // A break reported before this returns waits for m_appendLock, then finds the records
    // borrowed by then.
    auto lease = ReadLease::take(file->fd(), [this] { leaseBroken(); });
    if (!lease)
        return false;
    QMutexLocker lock(&m_lock);
    m_borrowedFrom = std::move(file);
    m_lease = std::move(lease);
    m_borrowing = true;
    return true;
}

qint64 LongTextFile::borrow(const HistoryFile *from, qint64 offset, qint64 length)
{
    QMutexLocker lock(&m_lock);
    if (!m_borrowing || from != m_borrowedFrom.get() || offset < 0 || length < 0)
        return -1;
    const qint64 record = m_nextRecord++;
    m_records.insert(record, Record{offset, length, true, nullptr});
    ++m_borrowed;
    m_borrowedBytes += length;
    return record;
}

bool LongTextFile::read(qint64 record, QByteArray *out, qint64 limit) const
{
    reads.fetch_add(1, std::memory_order_relaxed);
    // A borrowed record moved in while it was being read is read again from where it went.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<const Descriptor> file;
        std::shared_ptr<const HistoryFile> borrowedFrom;
        Record where;
        {
            QMutexLocker lock(&m_lock);
            const auto found = m_records.constFind(record);
            if (found == m_records.constEnd())
                return false;
            where = *found;
            if (limit >= 0 && limit < where.length)
                where.length = limit;
            if (where.held) {
                *out = where.length == where.held->size() ? *where.held
                                                          : where.held->first(where.length);
                return true;
            }
            file = m_file;
            borrowedFrom = m_borrowedFrom;
        }
        out->resize(where.length);
        const int fd = where.borrowed ? borrowedFrom->fd() : file->fd;
        const bool ok = readAll(fd, out->data(), where.length, where.offset);
        if (!where.borrowed)
            return ok;
        // Still borrowed now, so no writer was let go while it was read: the lease thread moves
        // every borrowed record before the writer goes on.
        QMutexLocker lock(&m_lock);
        const auto found = m_records.constFind(record);
        if (found == m_records.constEnd())
            return false;
        if (found->borrowed)
            return ok;
    }
    return false;
}

void LongTextFile::setProcessEnding(bool ending)
{
    processEnding = ending;
}

void LongTextFile::release(qint64 record)
{
    if (processEnding || !ours())
        return;
    QMutexLocker lock(&m_lock);
    const auto found = m_records.find(record);
    if (found == m_records.end())
        return;
    const Record where = *found;
    m_records.erase(found);
    if (where.borrowed) {
        --m_borrowed;
        m_borrowedBytes -= where.length;
        return;
    }
    if (where.held)
        return;
    m_live -= aligned(where.length);
    giveBack(m_file->fd, where);
}

void LongTextFile::leaseBroken()
{
    QMutexLocker appending(&m_appendLock);
    moveBorrowedIn();
}

void LongTextFile::moveBorrowedIn()
{
    std::shared_ptr<const HistoryFile> from;
    std::shared_ptr<const Descriptor> to;
    QList<std::pair<qint64, Record>> borrowed;
    qint64 end;
    {
        QMutexLocker lock(&m_lock);
        m_borrowing = false;
        from = m_borrowedFrom;
        to = m_file;
        end = m_end;
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
            if (it->borrowed)
                borrowed.append({it.key(), it.value()});
        }
    }
    if (borrowed.isEmpty())
        return;
    // In the file's order, so both files are read and written front to back.
    std::sort(borrowed.begin(), borrowed.end(),
              [](const auto &a, const auto &b) { return a.second.offset < b.second.offset; });
    QHash<qint64, Record> moved;
    moved.reserve(borrowed.size());
    QByteArray buffer;
    for (const auto &[number, record] : std::as_const(borrowed)) {
        if (copyRange(from->fd(), record.offset, to->fd, end, record.length, buffer)) {
            moved.insert(number, Record{end, record.length, false, nullptr});
            end += aligned(record.length);
            continue;
        }
        // A full disk: the bytes wait in memory rather than be cut.
        ::fallocate(to->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, end,
                    aligned(record.length));
        auto bytes = std::make_shared<QByteArray>(record.length, Qt::Uninitialized);
        if (readAll(from->fd(), bytes->data(), record.length, record.offset))
            moved.insert(number, Record{0, record.length, false, std::move(bytes)});
    }
    QMutexLocker lock(&m_lock);
    m_end = std::max(m_end, end);
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        const auto current = m_records.find(it.key());
        if (current == m_records.end() || !current->borrowed) {
            if (!it->held) // let go while it was being copied
                giveBack(m_file->fd, it.value());
            continue;
        }
        --m_borrowed;
        m_borrowedBytes -= current->length;
        *current = it.value();
        if (!it->held)
            m_live += aligned(it->length);
    }
}

bool LongTextFile::borrowingWasteful() const
{
    if (!m_borrowedFrom)
        return false;
    struct stat st;
    // Still history.json, it costs no space of ours.
    if (::fstat(m_borrowedFrom->fd(), &st) != 0 || st.st_nlink > 0)
        return false;
    const qint64 unused = qint64(st.st_blocks) * 512 - m_borrowedBytes;
    return m_borrowed == 0 || unused > std::max(m_borrowedBytes, CompactWaste);
}

void LongTextFile::giveBack(int fd, const Record &record)
{
    ++givenBack;
    // The record starts on a block and the next one starts on the next block past its end, so
    // the punch frees every block it took.
    if (StorageFaults::noHolePunching || ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                                     record.offset, aligned(record.length)) != 0)
        m_wasted += aligned(record.length);
}

bool LongTextFile::wasteful() const
{
    return m_wasted > std::max({m_live, CompactWaste, m_retryAt});
}

bool LongTextFile::compactIfWasteful()
{
    if (!ours())
        return false;
    // A history.json we borrowed from and have since replaced holds its disk space for what we
    // borrowed: once that is mostly let go, the rest moves in and the old file goes.
    std::unique_ptr<ReadLease> lease;
    std::shared_ptr<const HistoryFile> borrowedFrom;
    {
        QMutexLocker appending(&m_appendLock);
        bool wasteful;
        {
            QMutexLocker lock(&m_lock);
            wasteful = borrowingWasteful();
        }
        if (wasteful) {
            moveBorrowedIn();
            QMutexLocker lock(&m_lock);
            if (m_borrowed == 0) {
                lease = std::move(m_lease);
                borrowedFrom = std::move(m_borrowedFrom);
            }
        }
    }
    // Without our locks: letting the lease go waits for a break being handled, which takes them.
    lease.reset();
    borrowedFrom.reset();

    QMutexLocker appending(&m_appendLock);
    QElapsedTimer timer;
    timer.start();
    QHash<qint64, Record> records;
    std::shared_ptr<const Descriptor> from;
    {
        QMutexLocker lock(&m_lock);
        if (!wasteful())
            return false;
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
            if (!it->borrowed && !it->held)
                records.insert(it.key(), it.value());
        }
        from = m_file;
    }
    // In record order, which is the order in the old file.
    QList<qint64> order = records.keys();
    std::sort(order.begin(), order.end());

    const int fd = openUnnamed(m_folder);
    auto to = fd >= 0 ? std::make_shared<const Descriptor>(fd) : nullptr;
    QHash<qint64, Record> moved;
    moved.reserve(records.size());
    qint64 end = 0;
    QByteArray buffer;
    bool ok = bool(to);
    for (qsizetype i = 0; ok && i < order.size(); ++i) {
        const Record &record = records[order[i]];
        ok = copyRange(from->fd, record.offset, to->fd, end, record.length, buffer);
        moved.insert(order[i], Record{end, record.length, false, nullptr});
        end += aligned(record.length);
    }

    QMutexLocker lock(&m_lock);
    if (!ok) {
        // A full disk, most likely: try again once the waste has doubled.
        m_retryAt = 2 * m_wasted;
        return false;
    }
    m_file = std::move(to);
    m_end = end;
    m_live = 0;
    m_wasted = 0;
    m_retryAt = 0;
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        const auto current = m_records.find(it.key());
        if (current == m_records.end()) {
            giveBack(m_file->fd, it.value()); // let go while it was being copied
            continue;
        }
        *current = it.value();
        m_live += aligned(it->length);
    }
    const auto took = quint64(timer.nsecsElapsed());
    compactions.fetch_add(1, std::memory_order_relaxed);
    compactionTime.fetch_add(took, std::memory_order_relaxed);
    for (quint64 longest = longestCompaction;
         took > longest && !longestCompaction.compare_exchange_weak(longest, took);) {
    }
    return true;
}

qint64 LongTextFile::diskBytes() const
{
    QMutexLocker lock(&m_lock);
    struct stat st;
    return ::fstat(m_file->fd, &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
}

qsizetype LongTextFile::borrowedCount() const
{
    QMutexLocker lock(&m_lock);
    return m_borrowed;
}

qint64 LongTextFile::liveBytes() const
{
    QMutexLocker lock(&m_lock);
    return m_live;
}

quint64 LongTextFile::writtenBytes()
{
    return written.load(std::memory_order_relaxed);
}

quint64 LongTextFile::givenBackCount()
{
    return givenBack;
}

quint64 LongTextFile::readCount()
{
    return reads.load(std::memory_order_relaxed);
}

quint64 LongTextFile::compactionCount()
{
    return compactions.load(std::memory_order_relaxed);
}

quint64 LongTextFile::compactionNanoseconds()
{
    return compactionTime.load(std::memory_order_relaxed);
}

quint64 LongTextFile::longestCompactionNanoseconds()
{
    return longestCompaction.load(std::memory_order_relaxed);
}

} // namespace sw
