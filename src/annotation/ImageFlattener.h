#pragma once

#include "annotation/Annotation.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

namespace sw {

// The editor's output: the edited picture with its blur regions burnt in and every other
// annotation drawn on top, at the picture's full pixel size, and its PNG bytes (72 dpi, so one
// point is one pixel). Safe from any thread.
namespace ImageFlattener {

struct Result
{
    QImage image;   // null for an empty picture
    QByteArray png; // empty when encoding failed
};

// The editor's starting picture: the bytes decoded, else the given image.
QImage loadBaseImage(const QImage &image, const QByteArray &bytes);
Result render(const QImage &edited, const AnnotationList &annotations);
// "Screenshot 2025-03-07 at 14.05.09.png" for that local time.
QString exportFileName(const QDateTime &now);
// Writes the bytes to the file, replacing it whole; the error text when it failed.
std::optional<QString> writePNG(const QString &path, const QByteArray &png);

} // namespace ImageFlattener
} // namespace sw
