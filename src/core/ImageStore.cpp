#include "core/ImageStore.h"

#include "core/OrphanSweep.h"
#include "core/Uuid.h"
#include "platform/AtomicFile.h"
#include "platform/StoragePaths.h"

#include <QDir>
#include <QFile>

namespace sw {

ImageStore::ImageStore(const QString &baseDir)
    : m_directory(baseDir + QStringLiteral("/images"))
{
    StoragePaths::ensurePrivateDir(m_directory);
}

QString ImageStore::filePath(const QUuid &id) const
{
    return m_directory + QLatin1Char('/') + uuidString(id) + QStringLiteral(".dat");
}

bool ImageStore::write(const QUuid &id, const QByteArray &bytes) const
{
    return writeFileAtomically(filePath(id), bytes);
}

std::optional<QByteArray> ImageStore::read(const QUuid &id) const
{
    QFile file(filePath(id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> ImageStore::readPrefix(const QUuid &id, qint64 count) const
{
    QFile file(filePath(id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(count);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

void ImageStore::remove(const QUuid &id) const
{
    QFile::remove(filePath(id));
}

void ImageStore::removeOrphans(const QSet<QUuid> &liveIds, const QDateTime &now) const
{
    sweepOrphanFiles(m_directory, liveIds, now);
}

void ImageStore::removeAll() const
{
    QDir(m_directory).removeRecursively();
    StoragePaths::ensurePrivateDir(m_directory);
}

} // namespace sw
