/*
 * Feeds largestWmIcon() lists of 32-bit words, each image being its width, its height and then one
 * ARGB word per pixel, and checks which image comes back. Incomplete images never win, however
 * large they claim to be.
 */
#include "platform/x11/WmIcon.h"

#include <QColor>
#include <QList>
#include <gtest/gtest.h>

namespace sw {
namespace {

QList<quint32> image(quint32 width, quint32 height, quint32 argb)
{
    QList<quint32> words{width, height};
    for (quint32 i = 0; i < width * height; ++i)
        words << argb;
    return words;
}

TEST(WmIcon, TakesTheLargestCompleteImage)
{
    // In "zero size" a complete image follows the bad header, yet no icon is expected. In "absurd
    // size" the product of the sides wraps to 1 in 32 bits, so a narrow check would think the
    // pixels are there.
    const struct
    {
        const char *label;
        QList<quint32> words;
        QSize size; // invalid: no icon
        QColor colour;
    } rows[] = {
        {"one image", image(2, 3, 0xff00ff00), {2, 3}, Qt::green},
        {"larger second",
         image(1, 1, 0xff000000) + image(3, 3, 0x80ff0000),
         {3, 3},
         QColor(255, 0, 0, 128)},
        {"larger first", image(4, 4, 0xff0000ff) + image(2, 2, 0xff000000), {4, 4}, Qt::blue},
        {"truncated second is ignored",
         image(2, 2, 0xff0000ff) + QList<quint32>{8, 8, 0},
         {2, 2},
         Qt::blue},
        {"truncated only", QList<quint32>{4, 4, 0xffffffff}, {}, {}},
        {"zero size", QList<quint32>{0, 0} + image(1, 1, 0xffffffff), {}, {}},
        {"absurd size", QList<quint32>{0xffffffff, 0xffffffff, 1, 2}, {}, {}},
        {"odd leftover", image(1, 1, 0xffffffff) + QList<quint32>{7}, {1, 1}, Qt::white},
        {"empty", {}, {}, {}},
    };
    for (const auto &row : rows) {
        const QImage icon = largestWmIcon(row.words.constData(), row.words.size());
        EXPECT_EQ(icon.isNull() ? QSize() : icon.size(), row.size) << row.label;
        if (!icon.isNull()) {
            // The bottom-right pixel comes from the image's last word, so a wrong offset into the
            // list tends to show here.
            EXPECT_EQ(icon.pixelColor(icon.width() - 1, icon.height() - 1), row.colour)
                << row.label;
        }
    }
}

} // namespace
} // namespace sw
