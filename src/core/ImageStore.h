#pragma once

#include "platform/IdKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// The image bytes of image items, one "<UUID>.dat" file per item, kept exactly as received.
// The folder never changes, so reads and writes are safe from any thread.
class ImageStore
{
public:
    // baseDir is the storage folder; files go to baseDir/images.
    explicit ImageStore(const QString &baseDir);

    QString directory() const { return m_directory; }
    QString filePath(const QUuid &id) const;

    // False with the system's words in *error when the file could not be written whole.
    bool write(const QUuid &id, const QByteArray &bytes, QString *error = nullptr) const;
    // The whole file, through BlobFile: nothing for a missing, irregular or oversized file.
    std::optional<QByteArray> read(const QUuid &id) const;
    // Up to count bytes from the start of the file; nothing for a missing or empty file.
    std::optional<QByteArray> readPrefix(const QUuid &id, qint64 count) const;
    void remove(const QUuid &id) const;
    void removeOrphans(const IdSet &liveIds, const QDateTime &now) const;
    void removeAll() const;

private:
    QString m_directory;
};

} // namespace sw
