#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace sw {

// Image helpers over Qt's image readers. Safe from any thread.
namespace ImageUtils {

inline constexpr int ThumbnailMaxPixels = 440;

bool hasPNGSignature(const QByteArray &bytes);  // the first four PNG bytes: 89 'P' 'N' 'G'
bool hasJPEGSignature(const QByteArray &bytes); // FF D8 FF

// Pixel size of the first image, read from its header without decoding the pixels.
std::optional<QSize> pixelSize(const QByteArray &bytes);
// Dots per inch across, when the image says so.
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
