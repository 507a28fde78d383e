/*
 * Fills an ARGB32 image with one colour and hands it back as PNG bytes.
 */
#include "CoreFixture.h"

#include "platform/ImageUtils.h"

#include <QImage>

namespace sw::test {

QByteArray pngBytes(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return ImageUtils::encodePNG(image);
}

} // namespace sw::test
