/*
 * Keeps an on-disk list of blob files under an exclusive flock that lives as long as the journal's
 * descriptor. start() creates and locks the file, note() appends a line to it, and finish()
 * deletes it. The kernel drops the lock when the process dies, so cleanUp() can tell an abandoned
 * journal from a running one just by trying to lock it.
 */
#include "core/ImportJournal.h"

#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "core/RTFStore.h"
#include "core/Uuid.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

namespace {

const QString Prefix = QStringLiteral("import-");
const QString Suffix = QStringLiteral(".journal");
constexpr qint64 MaxJournalBytes = qint64(256) << 20;

// Compares device and inode, as a descriptor stays usable after its name is unlinked. A missing
// path gives false, and lstat() does not follow a symlink put in its place.
bool sameFile(int fd, const QString &path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

ImportJournal::ImportJournal(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

ImportJournal::~ImportJournal()
{
    // Closing without finish() leaves the file but frees its lock, so the next cleanUp() works
    // through it.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::shared_ptr<ImportJournal> ImportJournal::start(const QString &folder)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString path = folder + QLatin1Char('/') + Prefix +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + Suffix;
        const int fd =
            ::open(QFile::encodeName(path).constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return nullptr;
        // A start's clean-up may have taken it between open and lock: then it is gone.
        if (::flock(fd, LOCK_EX) == 0 && sameFile(fd, path))
            return std::shared_ptr<ImportJournal>(new ImportJournal(fd, path));
        ::close(fd);
    }
    return nullptr;
}

bool ImportJournal::note(Kind kind, const QUuid &id)
{
    const QByteArray line = char(kind) + QByteArrayLiteral(" ") + uuidString(id).toLatin1() + '\n';
    QMutexLocker locker(&m_lock);
    // One write per line: a kill never leaves half a line behind.
    return m_fd >= 0 && ::write(m_fd, line.constData(), size_t(line.size())) == line.size();
}

void ImportJournal::finish()
{
    QMutexLocker locker(&m_lock);
    if (m_fd < 0)
        return;
    // Removed while still locked, so no cleanUp() can take the lock and act on the list in
    // between. Afterwards note() returns false.
    QFile::remove(m_path);
    ::close(m_fd);
    m_fd = -1;
}

void ImportJournal::cleanUp(const QString &folder, const IdSet &liveIds, const ImageStore &images,
                            const RTFStore &rtf)
{
    const QStringList names = QDir(folder).entryList({Prefix + QLatin1Char('*') + Suffix},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > MaxJournalBytes)
            continue;
        // Held: its import (or the save after it) is still running.
        if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0)
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &line : bytes.split('\n')) {
            // Skips the empty piece after the last newline, as well as anything without a kind
            // letter, a space and some text for the id.
            if (line.size() < 3 || line[1] != ' ')
                continue;
            const auto id = parseUuid(QString::fromLatin1(line.mid(2)));
            if (!id || liveIds.contains(*id))
                continue;
            if (line[0] == char(Kind::Image)) {
                images.remove(*id);
                // Otherwise the caches would go on serving the picture of a deleted file.
                ItemImages::forgetImage(*id);
            } else if (line[0] == char(Kind::RichText)) {
                rtf.remove(*id);
            }
        }
        // file still holds the lock here, so a start() waiting for it wakes to find the name gone
        // and tries a new one.
        QFile::remove(path);
    }
}

} // namespace sw
