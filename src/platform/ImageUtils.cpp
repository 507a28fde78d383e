#include "platform/ImageUtils.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace sw::ImageUtils {

namespace {

// Decoding hostile or huge images must not exhaust memory: Qt refuses allocations above this.
constexpr int DecodeAllocationLimitMiB = 512;

struct AllocationLimit
{
    AllocationLimit() { QImageReader::setAllocationLimit(DecodeAllocationLimitMiB); }
};
const AllocationLimit allocationLimit;

} // namespace

bool hasPNGSignature(const QByteArray &bytes)
{
    return bytes.size() >= 4 && quint8(bytes[0]) == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
           bytes[3] == 'G';
}

bool hasJPEGSignature(const QByteArray &bytes)
{
    return bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 &&
           quint8(bytes[2]) == 0xFF;
}

std::optional<QSize> pixelSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (!size.isValid()) {
        // Some formats only know their size after decoding.
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        size = image.size();
    }
    return size;
}

std::optional<double> dpiWidth(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull() || image.dotsPerMeterX() <= 0)
        return std::nullopt;
    return image.dotsPerMeterX() * 0.0254;
}

QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage thumbnail(const QByteArray &bytes, int maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > maxPixels || full.height() > maxPixels) &&
        reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // Decode at reduced size (JPEG does this cheaply); the size is in stored orientation.
        reader.setScaledSize(full.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > maxPixels || image.height() > maxPixels)
        image = image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QByteArray encodePNG(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return out;
}

QByteArray encodeJPEG(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return out;
}

} // namespace sw::ImageUtils
