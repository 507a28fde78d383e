#include "core/PasteboardImageData.h"

#include "platform/ImageUtils.h"
#include "platform/PasteboardTypes.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>

namespace sw {

std::optional<std::pair<QByteArray, QString>> pasteboardImageData(const QByteArray &bytes)
{
    if (ImageUtils::hasPNGSignature(bytes))
        return std::make_pair(bytes, PasteboardType::PNG);
    if (ImageUtils::hasJPEGSignature(bytes))
        return std::make_pair(bytes, PasteboardType::JPEG);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The horizontal resolution serves for both sides, as the size in points is derived from it.
    const int dotsPerMeter = image.dotsPerMeterX();
    if (dotsPerMeter > 0) {
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
    }
    QByteArray png = ImageUtils::encodePNG(image);
    if (png.isEmpty())
        return std::nullopt;
    return std::make_pair(png, PasteboardType::PNG);
}

} // namespace sw
