#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

namespace sw {

// One immutable reading (or one write) of the clipboard, in the pasteboard's type names.
// File URLs are kept as a list under PasteboardType::FileURL; every other type is bytes
// (strings in UTF-8).
struct PasteboardContent
{
    QStringList types;               // in the owner's order, without repeats
    QHash<QString, QByteArray> data; // type -> bytes
    QList<QUrl> fileURLs;            // local files, in the owner's order
    // A full copy for putting the clipboard back: every format the owner offered, by its native
    // name, byte for byte; a write offers these too. Empty in ordinary snapshots.
    QList<std::pair<QByteArray, QByteArray>> nativeFormats;

    bool isEmpty() const { return types.isEmpty() && nativeFormats.isEmpty(); }
    bool hasType(const QString &type) const { return types.contains(type); }
    std::optional<QByteArray> dataForType(const QString &type) const;
    std::optional<QString> stringForType(const QString &type) const;

    // Builders for writers: each call adds the type once, in call order.
    void setData(const QString &type, const QByteArray &bytes);
    void setString(const QString &type, const QString &text);
    void setFileURLs(const QList<QUrl> &urls);
};

} // namespace sw
