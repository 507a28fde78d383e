#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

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
    QSet<QUuid> existingIds() const;
    std::optional<QByteArray> read(const QUuid &id) const;
    void remove(const QUuid &id) const;
    void removeOrphans(const QSet<QUuid> &liveIds, const QDateTime &now) const;
    void removeAll() const;

private:
    QString m_directory;
};

} // namespace sw
