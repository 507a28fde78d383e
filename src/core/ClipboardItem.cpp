/*
 * Derives what a clipboard entry does not store outright: its image hash, its de-duplication key
 * and its badge label; it also compares entries and turns their type into text and back. Only
 * completeImageHash() changes the entry. It has to run before identityKey() when an image has
 * bytes but no hash yet, as the key otherwise falls back to the id and matches no other copy of
 * the picture.
 */
#include "core/ClipboardItem.h"

#include "core/ImageHash.h"
#include "core/Uuid.h"

#include <QFileInfo>
#include <algorithm>

namespace sw {

void ClipboardItem::completeImageHash()
{
    // A hash already set is kept, even if imageData differs from what it was made of.
    if (!imageHash && imageData)
        imageHash = computeImageHash(*imageData);
}

QString ClipboardItem::identityKey() const
{
    switch (type) {
    case ClipboardType::File: {
        // With no list to compare, the id keeps such entries from passing as duplicates of each
        // other.
        if (!fileURLs)
            return QStringLiteral("file-") + uuidString(id);
        QStringList paths;
        paths.reserve(fileURLs->size());
        for (const QUrl &url : *fileURLs)
            paths.append(url.toLocalFile());
        // Makes the key independent of the order of the files: /b, /a and /a, /b both give
        // "file-/a,/b".
        std::sort(paths.begin(), paths.end());
        return QStringLiteral("file-") + paths.join(QLatin1Char(','));
    }
    case ClipboardType::Image:
        return QStringLiteral("image-") + (imageHash ? *imageHash : uuidString(id));
    case ClipboardType::Text:
    case ClipboardType::Url:
        break;
    }
    // The type is not part of this key, so a text and a link are told apart by content alone.
    return content.identity();
}

QString ClipboardItem::typeLabel() const
{
    switch (type) {
    case ClipboardType::Text:
        return QStringLiteral("Text");
    case ClipboardType::Image:
        return QStringLiteral("Image");
    case ClipboardType::Url:
        return QStringLiteral("Link");
    case ClipboardType::File:
        break;
    }
    if (!fileURLs || fileURLs->size() != 1)
        return QStringLiteral("File");
    const QUrl &url = fileURLs->first();
    const QString path = url.path();
    QString name = path;
    // A suffix is only found without the final slash: "/x/Notes.app/" gives "app". path keeps its
    // slash, which tells a folder from a file below.
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension.isEmpty())
        return path.endsWith(QLatin1Char('/')) ? QStringLiteral("Folder") : QStringLiteral("File");
    static const struct
    {
        QStringList extensions;
        QString label;
    } table[] = {
        {{QStringLiteral("jpg"), QStringLiteral("jpeg")}, QStringLiteral("JPG")},
        {{QStringLiteral("png")}, QStringLiteral("PNG")},
        {{QStringLiteral("gif")}, QStringLiteral("GIF")},
        {{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
          QStringLiteral("mkv"), QStringLiteral("webm")},
         QStringLiteral("Video")},
        {{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"),
          QStringLiteral("aac")},
         QStringLiteral("Audio")},
        {{QStringLiteral("pdf")}, QStringLiteral("PDF")},
    };
    for (const auto &row : table) {
        if (row.extensions.contains(extension))
            return row.label;
    }
    // Other extensions are their own label, from the last dot on: "a.tar.gz" gives "GZ".
    return extension.toUpper();
}

bool operator==(const ClipboardItem &a, const ClipboardItem &b)
{
    return a.id == b.id && a.content == b.content && a.type == b.type && a.hasRTF == b.hasRTF &&
           a.detectedTags == b.detectedTags && a.linkMetadata == b.linkMetadata;
}

QString clipboardTypeString(ClipboardItem::ClipboardType type)
{
    switch (type) {
    case ClipboardItem::ClipboardType::Text:
        return QStringLiteral("text");
    case ClipboardItem::ClipboardType::Image:
        return QStringLiteral("image");
    case ClipboardItem::ClipboardType::File:
        return QStringLiteral("file");
    case ClipboardItem::ClipboardType::Url:
        return QStringLiteral("url");
    }
    return {};
}

std::optional<ClipboardItem::ClipboardType> clipboardTypeFromString(QStringView text)
{
    using T = ClipboardItem::ClipboardType;
    // Compares with the strings clipboardTypeString() writes, so both directions agree. A new type
    // must join this list or its text is not read back. Case counts: "Text" gives nullopt.
    for (T t : {T::Text, T::Image, T::File, T::Url}) {
        if (text == clipboardTypeString(t))
            return t;
    }
    return std::nullopt;
}

} // namespace sw
