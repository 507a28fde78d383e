#pragma once

#include "core/ClipboardItem.h"

#include <QIcon>
#include <QImage>

#include <optional>

namespace sw {

class ImageStore;
class Workspace;

// Pictures of items, through process-wide bounded caches (full images: 3 entries / 50 MiB;
// thumbnails: 200 / 96 MiB; application icons: unbounded). Safe from any thread except
// appIcon(), which asks the workspace and is main thread only.
namespace ItemImages {

QImage loadImage(const ClipboardItem &item, const ImageStore &store);
// At most 440 pixels on the longer side, orientation applied.
QImage loadThumbnail(const ClipboardItem &item, const ImageStore &store);
// The thumbnail when it is already cached; never reads a file.
std::optional<QImage> cachedThumbnail(const QUuid &id);
// "W × H" from the caption when it holds two numbers, else from the image header alone (no
// decoding, no whole-file read), so cards may ask on the main thread.
std::optional<QString> dimensionsText(const ClipboardItem &item, const ImageStore &store);
// "W×H" of the image, or "Image" when the size cannot be read.
QString imageCaption(const QByteArray &bytes);

QIcon appIcon(const std::optional<QString> &bundleIdentifier, const Workspace &workspace);
void cacheAppIcon(const QString &bundleIdentifier, const QIcon &icon);

// Drops cached pictures of an item (after its image file changed or went away).
void forgetImage(const QUuid &id);

} // namespace ItemImages
} // namespace sw
