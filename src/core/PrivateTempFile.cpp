#include "core/PrivateTempFile.h"

#include "core/Log.h"
#include "core/StorageFaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

const QByteArray PrivateTempFile::HistoryPrefix = QByteArrayLiteral("history.json.");
const QByteArray PrivateTempFile::LongTextsPrefix = QByteArrayLiteral(".long-texts-");

namespace {

// A temporary name: the prefix, "tmp-", sixteen random hex digits and sixteen that a digest of
// the rest gives. No one picks such a name by hand or by a pattern (a backup's
// "history.json.BACKUP", a date, a counter), so a start can tell the files it made itself and
// never takes a file of the user's for a leftover.
const QByteArray TempTag = QByteArrayLiteral("tmp-");
constexpr int RandomDigits = 16;
constexpr int CheckDigits = 16;

QByteArray checkDigits(const QByteArray &prefix, QByteArrayView random)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArrayView("Stashwell temporary file\n"));
    digest.addData(prefix);
    digest.addData(random);
    return digest.result().left(CheckDigits / 2).toHex();
}

QByteArray temporaryName(const QByteArray &prefix)
{
    quint64 bits = QRandomGenerator::global()->generate64();
    const QByteArray random =
        QByteArray(reinterpret_cast<const char *>(&bits), sizeof bits).toHex();
    return prefix + TempTag + random + checkDigits(prefix, random);
}

// Whether a name in the storage folder is one of our temporary names (temporaryName()).
bool isOurName(const QByteArray &name)
{
    for (const QByteArray &prefix :
         {PrivateTempFile::HistoryPrefix, PrivateTempFile::LongTextsPrefix}) {
        const QByteArray start = prefix + TempTag;
        if (name.size() != start.size() + RandomDigits + CheckDigits || !name.startsWith(start))
            continue;
        const QByteArrayView random = QByteArrayView(name).sliced(start.size(), RandomDigits);
        return name.endsWith(checkDigits(prefix, random));
    }
    return false;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path still names the file open as fd.
bool names(const QByteArray &path, int fd)
{
    struct stat named, open;
    return ::stat(path.constData(), &named) == 0 && ::fstat(fd, &open) == 0 &&
           sameFile(named, open);
}

// A new file named `<prefix>XXXXXX` in folder, created and locked by us, or -1.
int createNamed(const QByteArray &folder, const QByteArray &prefix, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray path = folder + '/' + temporaryName(prefix);
        const int fd =
            ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A starting instance may have taken it for a leftover between the open and the lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && names(path, fd)) {
            *name = std::move(path);
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Whether names of the form /proc/self/fd/N can give an unnamed file a name.
bool canNameUnnamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

} // namespace

PrivateTempFile::~PrivateTempFile()
{
    close();
}

PrivateTempFile::PrivateTempFile(PrivateTempFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_folder(std::move(other.m_folder))
    , m_prefix(std::move(other.m_prefix))
    , m_name(std::move(other.m_name))
{
    other.m_name.clear();
}

PrivateTempFile &PrivateTempFile::operator=(PrivateTempFile &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_folder = std::move(other.m_folder);
        m_prefix = std::move(other.m_prefix);
        m_name = std::exchange(other.m_name, QByteArray());
    }
    return *this;
}

void PrivateTempFile::close()
{
    if (!m_name.isEmpty() && m_fd >= 0 && names(m_name, m_fd))
        ::unlink(m_name.constData());
    m_name.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

PrivateTempFile PrivateTempFile::create(const QString &folder, const QByteArray &namePrefix,
                                        QString *error)
{
    PrivateTempFile file;
    file.m_folder = QFile::encodeName(folder);
    file.m_prefix = namePrefix;
    if (!StorageFaults::noUnnamedFiles && canNameUnnamed()) {
        file.m_fd =
            ::open(file.m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
        // Held while open, so its name between the link and the rename of commit() is ours.
        if (file.m_fd >= 0)
            ::flock(file.m_fd, LOCK_EX | LOCK_NB);
    }
    if (file.m_fd < 0)
        file.m_fd = createNamed(file.m_folder, namePrefix, &file.m_name);
    if (file.m_fd < 0) {
        if (error)
            *error = qt_error_string(errno);
        return file;
    }
    ::fchmod(file.m_fd, S_IRUSR | S_IWUSR);
    return file;
}

bool PrivateTempFile::commit(const QString &path, QString *error)
{
    const auto fail = [error] {
        if (error)
            *error = qt_error_string(errno);
        return false;
    };
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail();
    if (m_name.isEmpty()) {
        // An unnamed file gets a name of ours first: a link cannot replace a file.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; m_name.isEmpty(); ++attempt) {
            const QByteArray name = m_folder + '/' + temporaryName(m_prefix);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                m_name = name;
            else if (errno != EEXIST || attempt > 100)
                return fail();
        }
    }
    if (::rename(m_name.constData(), QFile::encodeName(path).constData()) != 0)
        return fail();
    m_name.clear();
    return true;
}

int PrivateTempFile::takeUnnamed()
{
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    m_name.clear();
    return std::exchange(m_fd, -1);
}

qint64 PrivateTempFile::removeLeftovers(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    const QStringList entries =
        QDir(folder).entryList({QString::fromLatin1(HistoryPrefix + TempTag) + QLatin1Char('*'),
                                QString::fromLatin1(LongTextsPrefix + TempTag) + QLatin1Char('*')},
                               QDir::Files | QDir::Hidden | QDir::System);
    qint64 removed = 0;
    int count = 0;
    for (const QString &entry : entries) {
        const QByteArray name = QFile::encodeName(entry);
        if (!isOurName(name))
            continue;
        const QByteArray path = dir + '/' + name;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // Held by a write in progress (another instance on this folder): not a leftover.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            names(path, fd) && ::unlink(path.constData()) == 0) {
            removed += qint64(st.st_blocks) * 512;
            ++count;
        }
        ::close(fd);
    }
    if (count > 0)
        logLine(QStringLiteral("[HistoryStore] Removed %1 temporary files left by an earlier "
                               "run (%2 bytes)")
                    .arg(count)
                    .arg(removed));
    return removed;
}

} // namespace sw
