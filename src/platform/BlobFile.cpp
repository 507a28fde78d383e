/*
 * Reads regular files through raw POSIX descriptors, so that the type and size are taken from the
 * very file that is then read. Whole-file, prefix and QFile reads all start at openRegularFile(),
 * which gives back either an open descriptor that its caller must close, or -1 and a status.
 * read() applies the byte cap twice, to the size reported at opening and to the bytes that really
 * arrive; readAll() is read() without the details.
 */
#include "platform/BlobFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw::BlobFile {

namespace {

struct Opened
{
    int fd = -1;
    Status status = Status::ReadError;
    qint64 size = -1;
    QString error;
};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

Opened openRegularFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::stat(native.constData(), &info) != 0) {
        // errno is copied at once, because later calls may overwrite it. Only ENOENT and ENOTDIR
        // count as missing; other failures, such as a denied permission, become ReadError.
        const int code = errno;
        const bool missing = code == ENOENT || code == ENOTDIR;
        return {-1, missing ? Status::Missing : Status::ReadError, -1, systemError(code)};
    }
    // Checked before opening: opening some devices has effects, and a pipe would wait.
    if (!S_ISREG(info.st_mode))
        return {-1, Status::NotRegularFile, -1, {}};
    // Non-blocking, so a pipe swapped in since the check cannot make open() wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        return {-1, code == ENOENT ? Status::Missing : Status::ReadError, -1, systemError(code)};
    }
    // The path may name another file by now, so type and size are taken again from the descriptor,
    // which can no longer change its target.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {-1, Status::NotRegularFile, -1, {}};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {fd, Status::Ok, qint64(info.st_size), {}};
}

// Closes the descriptor on every way out of a reader. Not copyable: a second close could hit an
// unrelated file that has been given the same number meanwhile.
class FdCloser
{
public:
    explicit FdCloser(int fd)
        : m_fd(fd)
    {
    }
    ~FdCloser() { ::close(m_fd); }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

// Reads until the end or until more than limit bytes came; answers the count, -1 on error.
qint64 readUpTo(int fd, QByteArray &bytes, qint64 expected, qint64 limit, int *error)
{
    constexpr qint64 Step = 64 * 1024;
    qint64 got = 0;
    // One byte more than expected shows a file that grew since it was looked at.
    bytes.resize(std::min(expected, limit) + 1);
    // With expected 10 and limit 100 the buffer starts at 11 bytes. An unchanged file fills 10,
    // and the next read answers 0. One that grew to 150 fills all 11, the buffer is enlarged to
    // 101, and the count 101 tells the caller that the limit was passed.
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit)
                return got;
            bytes.resize(std::min(got + Step, limit + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return -1;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return got;
}

} // namespace

// The cap is not kept in the result, so pass the one given to read(), or the "larger than" text
// names the wrong number.
QString ReadResult::reason(qint64 maxBytes) const
{
    switch (status) {
    case Status::Ok:
        return {};
    case Status::NotRegularFile:
        return QStringLiteral("not a regular file");
    case Status::TooLarge:
        return QStringLiteral("larger than %1 bytes").arg(maxBytes);
    case Status::Missing:
    case Status::ReadError:
        break;
    }
    return error.isEmpty() ? QStringLiteral("cannot be read") : error;
}

ReadResult read(const QString &path, qint64 maxBytes)
{
    const Opened opened = openRegularFile(path);
    ReadResult result;
    result.status = opened.status;
    result.size = opened.size;
    result.error = opened.error;
    if (opened.fd < 0)
        return result;
    FdCloser closer(opened.fd);
    if (opened.size > maxBytes) {
        result.status = Status::TooLarge;
        return result;
    }
    int error = 0;
    const qint64 got = readUpTo(opened.fd, result.bytes, opened.size, maxBytes, &error);
    if (got < 0) {
        result.status = Status::ReadError;
        result.error = systemError(error);
        result.bytes.clear();
        return result;
    }
    // From here the size is the count of bytes read. For a file that outgrew the cap while being
    // read that is maxBytes + 1, not its full length.
    result.size = got;
    if (got > maxBytes) {
        result.status = Status::TooLarge;
        result.bytes.clear();
        return result;
    }
    result.status = Status::Ok;
    return result;
}

std::optional<QByteArray> readAll(const QString &path, qint64 maxBytes)
{
    ReadResult result = read(path, maxBytes);
    if (!result.ok())
        return std::nullopt;
    return std::move(result.bytes);
}

std::optional<QByteArray> readPrefix(const QString &path, qint64 count)
{
    if (count <= 0)
        return std::nullopt;
    const Opened opened = openRegularFile(path);
    if (opened.fd < 0)
        return std::nullopt;
    FdCloser closer(opened.fd);
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = ::read(opened.fd, bytes.data() + got, size_t(count - got));
        if (n < 0 && errno == EINTR)
            continue;
        // An error after some bytes ends the loop like the end of the file, and the bytes so far
        // are returned.
        if (n <= 0)
            break;
        got += n;
    }
    if (got == 0)
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::unique_ptr<QFile> openRegular(const QString &path)
{
    const Opened opened = openRegularFile(path);
    if (opened.fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    // The QFile owns the descriptor only once open() succeeds, hence the manual close on failure
    // and no FdCloser here.
    if (!file->open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return nullptr;
    }
    return file;
}

} // namespace sw::BlobFile
