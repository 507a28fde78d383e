/*
 * Turns an item's id into one path under the images folder and leaves the reading, atomic writing
 * and sweeping of that path to helpers. The only state is the folder's path, set and made by the
 * constructor.
 */
#include "core/ImageStore.h"

#include "core/OrphanSweep.h"
#include "core/Uuid.h"
#include "platform/AtomicFile.h"
#include "platform/BlobFile.h"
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

bool ImageStore::write(const QUuid &id, const QByteArray &bytes, QString *error) const
{
    return writeFileAtomically(filePath(id), bytes, error);
}

std::optional<QByteArray> ImageStore::read(const QUuid &id) const
{
    return BlobFile::readAll(filePath(id));
}

std::optional<QByteArray> ImageStore::readPrefix(const QUuid &id, qint64 count) const
{
    return BlobFile::readPrefix(filePath(id), count);
}

void ImageStore::remove(const QUuid &id) const
{
    // The result is dropped: the caller is not told whether there was a file to remove.
    QFile::remove(filePath(id));
}

void ImageStore::removeOrphans(const IdSet &liveIds, const QDateTime &now) const
{
    sweepOrphanFiles(m_directory, liveIds, now);
}

void ImageStore::removeAll() const
{
    QDir(m_directory).removeRecursively();
    // Made again at once, as otherwise only the constructor makes the folder that later writes
    // need.
    StoragePaths::ensurePrivateDir(m_directory);
}

} // namespace sw
