/*
 * Walks a packed list of icons, remembers where the one with the most pixels lies, and copies it
 * into an image that owns its memory.
 */
#include "platform/x11/WmIcon.h"

#include <cstring>

namespace sw {

namespace {

constexpr quint64 MaxSide = 1024;

} // namespace

QImage largestWmIcon(const quint32 *data, qsizetype count)
{
    if (!data || count <= 0)
        return {};
    const quint64 total = quint64(count);
    quint64 bestOffset = 0, bestWidth = 0, bestHeight = 0;
    quint64 i = 0;
    // `i` never passes `total`, so the subtraction cannot wrap. A 16 × 16 icon at 0 has its pixels
    // at 2, and the next header is at 258.
    while (total - i >= 2) {
        const quint64 width = data[i];
        const quint64 height = data[i + 1];
        i += 2;
        if (width == 0 || height == 0 || width > MaxSide || height > MaxSide ||
            width * height > total - i)
            break;
        // Between icons of equal area the first one stays.
        if (width * height > bestWidth * bestHeight) {
            bestOffset = i;
            bestWidth = width;
            bestHeight = height;
        }
        i += width * height;
    }
    if (bestWidth == 0)
        return {};
    // Each item is one non-premultiplied 0xAARRGGBB pixel: QImage's ARGB32 on every byte order.
    QImage image(int(bestWidth), int(bestHeight), QImage::Format_ARGB32);
    for (quint64 y = 0; y < bestHeight; ++y)
        std::memcpy(image.scanLine(int(y)), data + bestOffset + y * bestWidth, bestWidth * 4);
    return image;
}

} // namespace sw
