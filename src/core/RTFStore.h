#pragma once

#include "platform/BoundedCache.h"
#include "platform/IdKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class QTextDocument;

namespace sw {

// The rich text of text items, one "<UUID>.rtf" file per item.
// The folder never changes, so file access is safe from any thread.
class RTFStore
{
public:
    // baseDir is the storage folder; files go to baseDir/rtf.
    explicit RTFStore(const QString &baseDir);

    QString directory() const { return m_directory; }
    QString filePath(const QUuid &id) const;

    void save(const QByteArray &rtf, const QUuid &id) const;
    bool exists(const QUuid &id) const;
    // The ids that have a file now, from one listing of the folder.
    IdSet existingIds() const;
    std::optional<QByteArray> read(const QUuid &id) const;
    // The parsed rich text of an item, sized as the views draw it (useScreenSizes), through a
    // cache of 40 documents; null when the file is missing or is not RTF. Main thread only
    // (documents belong to the thread that made them).
    std::shared_ptr<const QTextDocument> attributedString(const QUuid &id) const;
    void remove(const QUuid &id) const;
    void removeOrphans(const IdSet &liveIds, const QDateTime &now) const;
    void removeAll() const;

private:
    using Cache = BoundedCache<IdKey, std::shared_ptr<const QTextDocument>>;

    QString m_directory;
    // Shared by copies of the store, so a save through any copy drops the stale entry.
    std::shared_ptr<Cache> m_attributedCache;
};

} // namespace sw
