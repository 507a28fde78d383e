#include "core/LongTextFile.h"

#include "core/PrivateTempFile.h"
#include "core/StorageFaults.h"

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

bool writeAll(int fd, const char *data, qint64 size, qint64 at)
{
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
    m_records.insert(record, Record{at, bytes.size()});
    m_end = at + aligned(bytes.size());
    m_live += aligned(bytes.size());
    return record;
}

bool LongTextFile::read(qint64 record, QByteArray *out) const
{
    reads.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const Descriptor> file;
    Record where;
    {
        QMutexLocker lock(&m_lock);
        const auto found = m_records.constFind(record);
        if (found == m_records.constEnd())
            return false;
        where = *found;
        file = m_file;
    }
    out->resize(where.length);
    return readAll(file->fd, out->data(), where.length, where.offset);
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
    m_live -= aligned(where.length);
    giveBack(m_file->fd, where);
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
    QMutexLocker appending(&m_appendLock);
    QElapsedTimer timer;
    timer.start();
    QHash<qint64, Record> records;
    std::shared_ptr<const Descriptor> from;
    {
        QMutexLocker lock(&m_lock);
        if (!wasteful())
            return false;
        records = m_records;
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
        moved.insert(order[i], Record{end, record.length});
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

qint64 LongTextFile::liveBytes() const
{
    QMutexLocker lock(&m_lock);
    return m_live;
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
