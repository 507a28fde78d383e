#include "core/HistoryFile.h"

#include <cerrno>
#include <unistd.h>

namespace sw {

HistoryFile::HistoryFile(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

HistoryFile::~HistoryFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HistoryFile::read(qint64 offset, qint64 length, QByteArray *out) const
{
    if (m_fd < 0 || offset < 0 || length < 0)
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

} // namespace sw
