#include "platform/SingleInstanceLock.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sw {

SingleInstanceLock::SingleInstanceLock(QString folder)
    : m_folder(std::move(folder))
{
}

SingleInstanceLock::Result SingleInstanceLock::tryLock()
{
    const QByteArray path = QFile::encodeName(m_folder);
    QDir().mkpath(QFileInfo(m_folder).absolutePath());
    // Made private from the start; an existing folder is checked below, whoever made it.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Result::Failed;
    // The checks run on the opened folder, so it cannot be swapped for another in between.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? Result::FolderNotOurs : Result::Failed;
    struct stat info = {};
    const bool ours = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid();
    const bool privateNow = ours && ((info.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!ours)
        return Result::FolderNotOurs;
    if (!privateNow)
        return Result::Failed;

    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    // A lock is only stale when its process is gone, which QLockFile checks by pid.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Result::Locked;
    return m_lock->error() == QLockFile::LockFailedError ? Result::HeldByAnotherInstance
                                                         : Result::Failed;
}

} // namespace sw
