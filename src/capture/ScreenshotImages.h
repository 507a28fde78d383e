#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

namespace sw {

// What becomes of a screenshot's picture: its caption, its PNG, its thumbnail and the name it is
// saved under. A picture's size in points is its pixel size over its device-pixel ratio. Safe
// from any thread.
namespace ScreenshotImages {

// "2880×1800": the pixel width and height; "Screenshot" when either is below 1.
QString caption(const QImage &image);
// The PNG bytes, declaring 72 dpi per point (so the file's size in points is the picture's);
// nothing when the picture is empty or cannot be encoded.
std::optional<QByteArray> pngRepresentation(const QImage &image);
// A copy at most maxWidth points wide (never larger), its point size rounded half away from
// zero, at the picture's device-pixel ratio. A picture without size comes back unchanged.
QImage scaledImage(const QImage &image, qreal maxWidth);
// "2026-03-05 at 14.07.09" in the local time zone.
QString screenshotDateString(const QDateTime &date);
// "Screenshot 2026-03-05 at 14.07.09.png".
QString screenshotFileName(const QDateTime &date);

} // namespace ScreenshotImages
} // namespace sw
