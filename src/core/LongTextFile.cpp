#include "core/LongTextFile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

namespace {

std::atomic<quint64> reads{0};

} // namespace

std::shared_ptr<LongTextFile> LongTextFile::create(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        QByteArray name = dir + "/.long-texts-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        ::unlink(name.constData());
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    return std::make_shared<LongTextFile>(fd);
}

LongTextFile::LongTextFile(int fd)
    : m_fd(fd)
    , m_owner(::getpid())
{
}

bool LongTextFile::ours() const
{
    return ::getpid() == m_owner;
}

LongTextFile::~LongTextFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 LongTextFile::append(QByteArrayView bytes)
{
    if (!ours())
        return -1;
    const qint64 at = m_end.fetch_add(bytes.size());
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(m_fd, bytes.data() + done, size_t(bytes.size() - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            release(at, done);
            return -1;
        }
        done += n;
    }
    return at;
}

bool LongTextFile::read(qint64 offset, qint64 length, QByteArray *out) const
{
    reads.fetch_add(1, std::memory_order_relaxed);
    if (offset < 0 || length < 0)
        return false;
    out->resize(length);
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(m_fd, out->data() + got, size_t(length - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

void LongTextFile::release(qint64 offset, qint64 length)
{
    // Where holes cannot be punched, the bytes stay until the file closes.
    if (length > 0 && ours())
        ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length);
}

qint64 LongTextFile::diskBytes() const
{
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
}

quint64 LongTextFile::readCount()
{
    return reads.load(std::memory_order_relaxed);
}

} // namespace sw
