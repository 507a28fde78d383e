#include "core/PasteboardImageData.h"

#include "platform/ImageUtils.h"
#include "platform/PasteboardTypes.h"

#include <QBuffer>
#include <QImageReader>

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
    // The size in points follows the declared horizontal resolution on both sides; without one
    // the points are the pixels, which is 72 dots per inch (not the decoder's screen default).
    const double dpi = ImageUtils::dpiWidth(bytes).value_or(72.0);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray png = ImageUtils::encodePNG(image);
    if (png.isEmpty())
        return std::nullopt;
    return std::make_pair(png, PasteboardType::PNG);
}

} // namespace sw
