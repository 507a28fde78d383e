/*
 * Holds a descriptor with its path; destruction closes it unless it is negative.
 */
#include "core/HistoryFile.h"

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

} // namespace sw
