#include "core/LinkImageStore.h"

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
    QDir(m_imageDir).removeRecursively();
    QDir(m_iconDir).removeRecursively();
    StoragePaths::ensurePrivateDir(m_imageDir);
    StoragePaths::ensurePrivateDir(m_iconDir);
}

void LinkImageStore::pruneOrphans(const QList<QUrl> &liveURLs, const QDateTime &now) const
{
    QSet<QString> keep;
    for (const QUrl &url : liveURLs)
        keep.insert(linkFileName(url) + QStringLiteral(".dat"));
    const QDateTime cutoff = now.addSecs(-300);
    for (const QString &dir : {m_imageDir, m_iconDir}) {
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (keep.contains(entry.fileName()))
                continue;
            const QDateTime modified = entry.lastModified();
            if (modified.isValid() && modified >= cutoff)
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
    }
}

} // namespace sw
