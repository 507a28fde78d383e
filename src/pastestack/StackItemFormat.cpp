/*
 * Derives an item's labels and symbol from its type, its file URLs and, for images without a URL,
 * its first bytes. The extension drives most answers: extensionOf() lower-cases it, and the three
 * lists sort it into video, audio or image. No extension is in two lists, so the order of those
 * tests does not affect the result.
 */
#include "pastestack/StackItemFormat.h"

#include "core/ImageStore.h"

#include <QFileInfo>

#include <array>

namespace sw::StackItemFormat {
namespace {

// Compares exactly, case included, so callers pass extensions already lower-cased.
bool contains(const auto &list, const QString &value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Built on the first call and kept for the rest of the run, so returning a reference is fine.
const std::array<QString, 8> &videoExtensions()
{
    static const std::array<QString, 8> list = {"mp4",  "mov", "avi", "mkv",
                                                "webm", "m4v", "wmv", "flv"};
    return list;
}
const std::array<QString, 8> &audioExtensions()
{
    static const std::array<QString, 8> list = {"mp3", "wav", "aac", "flac",
                                                "m4a", "ogg", "wma", "aiff"};
    return list;
}
const std::array<QString, 10> &imageExtensions()
{
    static const std::array<QString, 10> list = {"jpg",  "jpeg", "png",  "gif",  "bmp",
                                                 "tiff", "tif",  "webp", "heic", "heif"};
    return list;
}

// Tells the format from the leading bytes alone, whatever the rest holds; an unknown start gives
// none.
std::optional<QString> sniffImage(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (bytes.startsWith("GIF"))
        return QStringLiteral("gif");
    // The WEBP mark sits at bytes 8 to 11, behind a container header, so fewer than 12 bytes
    // cannot match.
    if (bytes.size() >= 12 && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return std::nullopt;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

bool isVideoExtension(const QString &e)
{
    return contains(videoExtensions(), e);
}
bool isAudioExtension(const QString &e)
{
    return contains(audioExtensions(), e);
}
bool isImageExtension(const QString &e)
{
    return contains(imageExtensions(), e);
}

// Works on the text of the path without touching the disk. Only the part after the last dot
// counts: "/a/backup.TAR.GZ" gives "gz".
QString extensionOf(const QUrl &url)
{
    return QFileInfo(url.path()).suffix().toLower();
}

std::optional<QString> formatLabel(const ClipboardItem &item, const ImageStore *store)
{
    using Type = ClipboardItem::ClipboardType;
    const QList<QUrl> urls = item.fileURLs.value_or(QList<QUrl>());
    switch (item.type) {
    case Type::Text:
    case Type::Url:
        return std::nullopt;
    case Type::Image: {
        // A file URL wins over the bytes, even when its path has no extension and the label is
        // therefore none.
        if (!urls.isEmpty())
            return nonEmpty(extensionOf(urls.first()));
        std::optional<QByteArray> bytes = item.imageData;
        // Bytes held in the item spare the store a read; otherwise 12 are enough for the longest
        // test in sniffImage().
        if (!bytes && store)
            bytes = store->readPrefix(item.id, 12);
        return bytes ? sniffImage(*bytes) : std::nullopt;
    }
    case Type::File:
        // Several files may differ in format, so only a single one gets a label.
        return urls.size() == 1 ? nonEmpty(extensionOf(urls.first())) : std::nullopt;
    }
    return std::nullopt;
}

QString fileKindLabel(const QUrl &url)
{
    const QString extension = extensionOf(url);
    const QString upper = extension.toUpper();
    if (isVideoExtension(extension))
        return QStringLiteral("Video \u2022 ") + upper;
    if (isAudioExtension(extension))
        return QStringLiteral("Audio \u2022 ") + upper;
    if (isImageExtension(extension))
        return QStringLiteral("Image \u2022 ") + upper;
    // An extension in none of the lists stands alone, "pdf" as "PDF"; without an extension the
    // line is empty.
    return upper;
}

QString typeSymbol(const ClipboardItem &item)
{
    using Type = ClipboardItem::ClipboardType;
    switch (item.type) {
    case Type::Text:
        return QStringLiteral("text.alignleft");
    case Type::Url:
        return QStringLiteral("link");
    case Type::Image:
        return QStringLiteral("photo");
    case Type::File:
        break;
    }
    const QList<QUrl> urls = item.fileURLs.value_or(QList<QUrl>());
    // No file or several files share the plain document symbol; only a single file is told apart
    // by its extension.
    if (urls.size() != 1)
        return QStringLiteral("doc");
    const QString extension = extensionOf(urls.first());
    if (isVideoExtension(extension))
        return QStringLiteral("video");
    if (isAudioExtension(extension))
        return QStringLiteral("waveform");
    if (isImageExtension(extension))
        return QStringLiteral("photo");
    return QStringLiteral("doc");
}

} // namespace sw::StackItemFormat
