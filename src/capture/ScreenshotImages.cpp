/*
 * Stateless helpers that describe, encode, shrink and name a screenshot. Sizes are worked out in
 * points and turned back into pixels through the image's device-pixel ratio.
 */
#include "capture/ScreenshotImages.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>

namespace sw::ScreenshotImages {

namespace {

constexpr double InchesPerMetre = 1 / 0.0254;

} // namespace

QString caption(const QImage &image)
{
    if (image.width() < 1 || image.height() < 1)
        return QStringLiteral("Screenshot");
    return QStringLiteral("%1\u00D7%2").arg(image.width()).arg(image.height());
}

std::optional<QByteArray> pngRepresentation(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QImage tagged = image;
    // PNG stores its density per metre: at ratio 2 this is 144 dpi, or 5669 dots per metre.
    const int dotsPerMetre = int(std::lround(72.0 * image.devicePixelRatio() * InchesPerMetre));
    tagged.setDotsPerMeterX(dotsPerMetre);
    tagged.setDotsPerMeterY(dotsPerMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(tagged))
        return std::nullopt;
    return bytes;
}

QImage scaledImage(const QImage &image, qreal maxWidth)
{
    const qreal ratio = image.devicePixelRatio();
    const qreal width = image.width() / ratio;
    const qreal height = image.height() / ratio;
    // Written as negations so that a NaN size is caught as well as zero, before the division
    // below.
    if (!(width > 0) || !(height > 0))
        return image;
    // A 2880×1800 image at ratio 2 is 1440×900 points; with maxWidth 320 it becomes 320×200
    // points, stored as 640×400 pixels.
    const qreal factor = std::min<qreal>(1, maxWidth / width);
    const QSize points(int(std::round(width * factor)), int(std::round(height * factor)));
    QImage scaled = image.scaled(
        QSize(int(std::round(points.width() * ratio)), int(std::round(points.height() * ratio))),
        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

QString screenshotDateString(const QDateTime &date)
{
    // The quotes keep the letters of "at" from being read as format codes.
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

QString screenshotFileName(const QDateTime &date)
{
    return QStringLiteral("Screenshot ") + screenshotDateString(date) + QStringLiteral(".png");
}

} // namespace sw::ScreenshotImages
