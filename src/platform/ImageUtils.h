#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QSize>

#include <optional>

namespace sw {

// Image helpers over Qt's image readers. Safe from any thread.
namespace ImageUtils {

inline constexpr int ThumbnailMaxPixels = 440;

bool hasPNGSignature(const QByteArray &bytes);  // the first four PNG bytes: 89 'P' 'N' 'G'
bool hasJPEGSignature(const QByteArray &bytes); // FF D8 FF

// Pixel size of the first image, read from its header; formats that only know their size after
// decoding are decoded.
std::optional<QSize> pixelSize(const QByteArray &bytes);
// Pixel size from the header alone, reading only what the header takes; nothing when the format
// only knows its size after decoding.
std::optional<QSize> headerPixelSize(QIODevice *device);
// Dots per inch across, when the image declares a resolution (TIFF, BMP); nothing when it does
// not, whatever a decoder would assume.
std::optional<double> dpiWidth(const QByteArray &bytes);
// Full decode of the first image (orientation applied); null on failure.
QImage decode(const QByteArray &bytes);
// A thumbnail of at most maxPixels on its longer side, decoded at reduced size where the format
// allows it, with the stored orientation applied; null on failure.
QImage thumbnail(const QByteArray &bytes, int maxPixels = ThumbnailMaxPixels);
// PNG and JPEG encoders; empty on failure.
QByteArray encodePNG(const QImage &image);
QByteArray encodeJPEG(const QImage &image, int quality);

} // namespace ImageUtils
} // namespace sw
