#pragma once

#include "core/ClipboardItem.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace sw {

class ImageStore;

// What the paste stack's rows and tiles tell about an item beyond its content.
namespace StackItemFormat {

bool isVideoExtension(const QString &lowerExtension);
bool isAudioExtension(const QString &lowerExtension);
bool isImageExtension(const QString &lowerExtension);
// The lower-cased extension of the URL's path ("" without one).
QString extensionOf(const QUrl &url);

// The lower-case format shown upper-cased beside the type icon: sniffed from the first 12 bytes
// of an image (png, jpg, gif, webp), or the file's extension; none for text and links.
std::optional<QString> formatLabel(const ClipboardItem &item, const ImageStore *store);
// The line under a single file's name: "Video • MOV", "Audio • MP3", "Image • PNG", or the
// extension alone.
QString fileKindLabel(const QUrl &url);
// The symbol of the type column.
QString typeSymbol(const ClipboardItem &item);

} // namespace StackItemFormat
} // namespace sw
