/*
 * Fills an image with one colour and encodes it as PNG into a byte array through an in-memory
 * buffer.
 */
#include "support/TestImages.h"

#include <QBuffer>
#include <QImage>

namespace sw::test {

QByteArray pngBytes(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace sw::test
