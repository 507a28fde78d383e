#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

namespace sw {

// Preview pictures and site icons of links, one file per link address in each folder, named
// after the address alone so that items holding the same link share them.
// Folder paths never change; file access is safe from any thread.
class LinkImageStore
{
public:
    // baseDir is the storage folder; pictures go to link-images/images, icons to link-images/icons.
    explicit LinkImageStore(const QString &baseDir);

    QString imageDir() const { return m_imageDir; }
    QString iconDir() const { return m_iconDir; }
    QString imagePath(const QUrl &url) const;
    QString iconPath(const QUrl &url) const;

    // djb2 over the UTF-8 bytes of the address, in lower-case hexadecimal.
    static QString linkFileName(const QUrl &url);

    void removeAll() const;
    // Removes files of other addresses that are at least 300 s old.
    void pruneOrphans(const QList<QUrl> &liveURLs, const QDateTime &now) const;

private:
    QString m_imageDir;
    QString m_iconDir;
};

} // namespace sw
