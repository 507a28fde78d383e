/*
 * Tests the caption, thumbnail, PNG data and file name made for a screenshot. The recurring theme
 * is the difference between pixels and points: an image with a device pixel ratio of 2 has two
 * pixels per point in each direction.
 */
#include "capture/ScreenshotImages.h"

#include <QBuffer>
#include <QImageReader>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace sw {
namespace {

// Width and height are pixels; the ratio changes only how many points they stand for.
QImage image(int width, int height, qreal ratio = 1)
{
    QImage result(width, height, QImage::Format_RGB32);
    result.fill(Qt::blue);
    result.setDevicePixelRatio(ratio);
    return result;
}

TEST(ScreenshotImagesTest, CaptionIsThePixelSize)
{
    EXPECT_EQ(ScreenshotImages::caption(image(2880, 1800, 2)), QStringLiteral("2880\u00D71800"));
    EXPECT_EQ(ScreenshotImages::caption(image(1, 1)), QStringLiteral("1\u00D71"));
    EXPECT_EQ(ScreenshotImages::caption(QImage()), QStringLiteral("Screenshot"));
}

TEST(ScreenshotImagesTest, ThumbnailsOnlyShrink)
{
    struct Case
    {
        QImage source;
        QSize points;
    };
    // The limit of 280 is in points. 1440 x 900 gives 280 x 175, since 900 x 280 / 1440 = 175, and
    // a picture of 200 x 120 is left as it is.
    const QList<Case> cases = {
        {image(1440, 900), {280, 175}}, {image(2880, 1800, 2), {280, 175}},
        {image(200, 120), {200, 120}},  {image(1000, 333), {280, 93}}, // 93.24 rounds down
        {image(1000, 335), {280, 94}},                                 // 93.8 rounds up
    };
    for (const Case &c : cases) {
        const QImage scaled = ScreenshotImages::scaledImage(c.source, 280);
        const QSizeF points = QSizeF(scaled.size()) / scaled.devicePixelRatio();
        EXPECT_EQ(points.toSize(), c.points) << c.source.width() << "x" << c.source.height();
    }
    EXPECT_TRUE(ScreenshotImages::scaledImage(QImage(), 280).isNull());
}

TEST(ScreenshotImagesTest, PngDeclaresSeventyTwoDotsPerInchPerPoint)
{
    for (const qreal ratio : {1.0, 2.0}) {
        const auto png = ScreenshotImages::pngRepresentation(image(40, 30, ratio));
        ASSERT_TRUE(png);
        // QBuffer wants a non-const pointer, but the data is just read.
        QBuffer buffer(const_cast<QByteArray *>(&*png));
        QImageReader reader(&buffer, "png");
        const QImage decoded = reader.read();
        EXPECT_EQ(decoded.size(), QSize(40, 30));
        // PNG stores whole dots per metre and an inch is 0.0254 m, so 144 dots per inch comes back
        // slightly off; hence the tolerance.
        EXPECT_NEAR(decoded.dotsPerMeterX() * 0.0254, 72 * ratio, 0.1);
    }
    EXPECT_FALSE(ScreenshotImages::pngRepresentation(QImage()));
}

// Single digits are padded with zeros, and the time uses dots instead of colons.
TEST(ScreenshotImagesTest, SaveNameCarriesTheLocalDate)
{
    const QDateTime date(QDate(2026, 3, 5), QTime(14, 7, 9), QTimeZone::systemTimeZone());
    EXPECT_EQ(ScreenshotImages::screenshotFileName(date),
              QStringLiteral("Screenshot 2026-03-05 at 14.07.09.png"));
}

} // namespace
} // namespace sw
