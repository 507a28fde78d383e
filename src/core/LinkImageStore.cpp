/*
 * Maps a link address to a picture file and an icon file that share one hashed name, and clears
 * their two folders wholly or by age. No list of stored files is kept: pruneOrphans() hashes the
 * live addresses again and compares names, so the hash must come out the same in each run.
 */
#include "core/LinkImageStore.h"

#include "core/OrphanSweep.h"
#include "platform/StoragePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace sw {

LinkImageStore::LinkImageStore(const QString &baseDir)
    : m_imageDir(baseDir + QStringLiteral("/link-images/images"))
    , m_iconDir(baseDir + QStringLiteral("/link-images/icons"))
{
    StoragePaths::ensurePrivateDir(baseDir + QStringLiteral("/link-images"));
    StoragePaths::ensurePrivateDir(m_imageDir);
    StoragePaths::ensurePrivateDir(m_iconDir);
}

QString LinkImageStore::linkFileName(const QUrl &url)
{
    // Unsigned arithmetic wraps at 64 bits, so a long address still gives at most 16 digits. For
    // the single byte "a", 5381 * 33 + 97 = 177670 is written as 2b606.
    quint64 h = 5381;
    const QByteArray bytes = url.toString(QUrl::FullyEncoded).toUtf8();
    for (const char c : bytes)
        h = h * 33 + quint8(c);
    return QString::number(h, 16);
}

QString LinkImageStore::imagePath(const QUrl &url) const
{
    return m_imageDir + QLatin1Char('/') + linkFileName(url) + QStringLiteral(".dat");
}

QString LinkImageStore::iconPath(const QUrl &url) const
{
    return m_iconDir + QLatin1Char('/') + linkFileName(url) + QStringLiteral(".dat");
}

void LinkImageStore::removeAll() const
{
    // The folders go with their contents, so both are made again for later writes.
    QDir(m_imageDir).removeRecursively();
    QDir(m_iconDir).removeRecursively();
    StoragePaths::ensurePrivateDir(m_imageDir);
    StoragePaths::ensurePrivateDir(m_iconDir);
}

void LinkImageStore::pruneOrphans(const QList<QUrl> &liveURLs, const QDateTime &now) const
{
    QSet<QString> live;
    for (const QUrl &url : liveURLs)
        live.insert(linkFileName(url) + QStringLiteral(".dat"));
    const QDateTime cutoff = now.addSecs(-OrphanFileMinimumAge.count());
    // Both folders use the same names, so one set of live names serves for both passes.
    const auto keep = [&](const QFileInfo &entry) {
        if (live.contains(entry.fileName()))
            return true;
        // An entry whose time cannot be read counts as old; one exactly at the cut-off stays.
        const QDateTime modified = entry.lastModified();
        return modified.isValid() && modified >= cutoff;
    };
    removeEntriesExcept(m_imageDir, keep);
    removeEntriesExcept(m_iconDir, keep);
}

} // namespace sw
