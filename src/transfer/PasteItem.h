#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace sw {

// One clip read from the other application's store.
struct PasteItem
{
    enum class Kind { Text, Link, Image, Files };

    QUuid id;
    Kind kind = Kind::Text;
    // Text: as found; link: the address, trimmed; empty for images and files.
    QString text;
    std::optional<QString> title;
    std::optional<QByteArray> imageData;
    QList<QUrl> fileURLs;
    QDateTime date;
    std::optional<QString> appName;
    std::optional<QString> bundleID;
    // The primary key of the list the clip is pinned to.
    std::optional<qint64> listKey;
    qint64 order = 0;
};

} // namespace sw
