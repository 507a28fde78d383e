/*
 * Renders small synthetic pictures and checks single pixels, so a change in geometry, colour or
 * drawing order shows up as a number. Annotations built by the helpers go through ImageFlattener,
 * which returns an image and its PNG bytes, or straight to BlurFilter. The stripes, step and noise
 * sources are chosen so that a blurred pixel can be told from an untouched one. Other tests cover
 * badge contrast, file writing and exact turns and flips.
 */
#include "annotation/AnnotationPainter.h"
#include "annotation/BitmapTransforms.h"
#include "annotation/BlurFilter.h"
#include "annotation/ImageFlattener.h"
#include "platform/ImageUtils.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace sw {
namespace {

QImage filled(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Vertical stripes one pixel wide, black and white: anything blurred turns grey.
QImage stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x % 2 ? 0xff000000 : 0xffffffff);
    }
    return image;
}

// Points are fractions of the picture's width and height, not pixels: 0.25 on a 500 pixel wide
// picture means x = 125. Values above 1 lie outside the picture.
Annotation makeColoured(AnnotationTool tool, QList<QPointF> points, QColor color = Qt::black)
{
    Annotation annotation;
    annotation.tool = tool;
    annotation.points = std::move(points);
    annotation.color = color;
    return annotation;
}

Annotation blurBox(QPointF a, QPointF b, BlurStyle style = BlurStyle::gaussian, double radius = 10)
{
    Annotation blur = makeColoured(AnnotationTool::blur, {a, b});
    blur.blurStyle = style;
    blur.blurRadius = radius;
    return blur;
}

// How much darker than white one column is, summed down the picture: a black line's width.
double inkInColumn(const QImage &image, int x)
{
    // A black pixel adds 1 and mid grey about 0.5, so a line with antialiased edges still sums to
    // its fractional width, such as 2.5.
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
        ink += 1.0 - qGray(image.pixel(x, y)) / 255.0;
    return ink;
}

// Leaves out both stripe values, 0 and 255, with a margin. It judges brightness alone, so pure
// red, with a qGray of 87, passes too.
bool isGrey(QRgb pixel)
{
    return qGray(pixel) > 40 && qGray(pixel) < 215;
}

TEST(ImageFlattenerTest, StrokesScaleWithThePictureWidth)
{
    // Stroke widths refer to a picture 500 pixels wide: 5 * 1000 / 500 = 10 and 5 * 250 / 500 =
    // 2.5. The middle column is far from the line's ends at 0.1 and 0.9.
    for (const auto &[width, expected] : {std::pair{1000, 10.0}, std::pair{250, 2.5}}) {
        Annotation line = makeColoured(AnnotationTool::line, {{0.1, 0.5}, {0.9, 0.5}});
        line.strokeWidth = 5;
        const auto result = ImageFlattener::render(filled(width, 100, Qt::white), {line});
        ASSERT_FALSE(result.image.isNull());
        EXPECT_NEAR(inkInColumn(result.image, width / 2), expected, 0.3) << width;
    }
}

TEST(ImageFlattenerTest, TheResultIsA72DpiPNGOfTheSameSize)
{
    const auto result = ImageFlattener::render(
        filled(64, 48, Qt::white),
        {makeColoured(AnnotationTool::rectangle, {{0.25, 0.25}, {0.75, 0.75}})});
    ASSERT_TRUE(ImageUtils::hasPNGSignature(result.png));
    const QImage decoded = ImageUtils::decode(result.png);
    EXPECT_EQ(decoded.size(), QSize(64, 48));
    // PNG stores resolution in whole dots per metre: 72 / 0.0254 = 2834.6, rounded to 2835.
    EXPECT_EQ(decoded.dotsPerMeterX(), 2835);
    EXPECT_EQ(decoded.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_TRUE(ImageFlattener::render(QImage(), {}).image.isNull());
}

TEST(ImageFlattenerTest, ShapesTextAndBadgesLandWhereTheirPointsSay)
{
    Annotation filledBox =
        makeColoured(AnnotationTool::rectangle, {{0.1, 0.1}, {0.4, 0.4}}, Qt::blue);
    filledBox.fillMode = FillMode::fill;
    Annotation text = makeColoured(AnnotationTool::text, {{0, 0}});
    text.textContent = QStringLiteral("MW");
    text.fontSize = 40;
    Annotation yellowBadge =
        makeColoured(AnnotationTool::stepCounter, {{0.7, 0.3}}, QColor(255, 255, 0));
    yellowBadge.stepNumber = 8;
    const QImage out =
        ImageFlattener::render(filled(500, 500, Qt::white), {filledBox, text, yellowBadge}).image;

    // The fill is the colour at 30 % over white, with no outline at its edge.
    const QColor inside = out.pixelColor(125, 125);
    // Red mixes to 0.3 * 0 + 0.7 * 255 = 178.5, while blue is 255 in both layers.
    EXPECT_NEAR(inside.red(), 179, 2);
    EXPECT_NEAR(inside.blue(), 255, 2);
    EXPECT_EQ(out.pixelColor(50, 125), out.pixelColor(125, 125));

    // Text starts at the picture's top-left corner.
    int firstInkX = 500, firstInkY = 500;
    // The box's corner at (50, 50) falls within this scan, but its pale blue has a qGray of about
    // 190 and isn't taken for ink. If nothing dark is found, both values stay 500 and the checks
    // fail.
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (qGray(out.pixel(x, y)) < 128) {
                firstInkX = std::min(firstInkX, x);
                firstInkY = std::min(firstInkY, y);
            }
        }
    }
    EXPECT_LT(firstInkX, 8);
    EXPECT_LT(firstInkY, 14);

    // The yellow badge carries a black number.
    bool blackInBadge = false;
    // The badge's centre is at (0.7 * 500, 0.3 * 500) = (350, 150). Yellow has a qGray of 215, so
    // a value below 60 has to come from the number.
    for (int y = 140; y < 160; ++y) {
        for (int x = 340; x < 360; ++x)
            blackInBadge = blackInBadge || qGray(out.pixel(x, y)) < 60;
    }
    EXPECT_TRUE(blackInBadge);
}

TEST(ImageFlattenerTest, BlurNeverCoversAnnotationsWhateverTheirOrder)
{
    Annotation arrow = makeColoured(AnnotationTool::arrow, {{0.05, 0.5}, {0.95, 0.5}}, Qt::red);
    arrow.strokeWidth = 10;
    // The arrow is listed before the blur, so painting in list order would smear it. The region
    // covers 40 to 160 both ways.
    const QImage out =
        ImageFlattener::render(stripes(200, 200), {arrow, blurBox({0.2, 0.2}, {0.8, 0.8})}).image;
    EXPECT_EQ(out.pixel(100, 100), qRgb(255, 0, 0));
    EXPECT_TRUE(isGrey(out.pixel(100, 60)));  // blurred inside the region
    EXPECT_FALSE(isGrey(out.pixel(100, 20))); // untouched outside
}

TEST(ImageFlattenerTest, PNGFilesAreWrittenOrTheErrorIsTold)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.png"));
    // The result tests true on failure, so false means the file was written. The bytes go out as
    // given, even though these are no valid picture.
    EXPECT_FALSE(ImageFlattener::writePNG(path, QByteArray("png")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("png"));
    EXPECT_TRUE(ImageFlattener::writePNG(dir.filePath(QStringLiteral("missing/out.png")), "x"));
    EXPECT_EQ(ImageFlattener::exportFileName(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9))),
              QStringLiteral("Screenshot 2025-03-07 at 14.05.09.png"));
}

TEST(AnnotationPainterTest, BadgeNumbersContrastWithTheBadge)
{
    EXPECT_EQ(AnnotationPainter::contrastingTextColor(QColor(255, 255, 0)), QColor(Qt::black));
    EXPECT_EQ(AnnotationPainter::contrastingTextColor(QColor(0, 0, 255)), QColor(Qt::white));
    // Mid grey still gets black, so for greys any change to white lies below 128.
    EXPECT_EQ(AnnotationPainter::contrastingTextColor(QColor(128, 128, 128)), QColor(Qt::black));
}

TEST(BlurFilterTest, GaussianRadiusActsAsTheStandardDeviation)
{
    // A black-to-white step: one standard deviation into the white the blur reaches Φ(1).
    QImage step = filled(400, 20, Qt::black);
    for (int y = 0; y < 20; ++y) {
        for (int x = 200; x < 400; ++x)
            step.setPixel(x, y, 0xffffffff);
    }
    const QImage blurred = BlurFilter::redactedImage(step, BlurStyle::gaussian, 20);
    // The edge is at x = 200 and the deviation is 20, so 220 and 180 lie one deviation to either
    // side: Φ(1) = 0.841 and 1 - 0.841 = 0.159.
    EXPECT_NEAR(qGray(blurred.pixel(220, 10)) / 255.0, 0.841, 0.04);
    EXPECT_NEAR(qGray(blurred.pixel(180, 10)) / 255.0, 0.159, 0.04);
    EXPECT_EQ(qGray(blurred.pixel(5, 10)), 0);
}

TEST(BlurFilterTest, RegionsFilterOnlyTheirPartInsideThePicture)
{
    const QImage source = stripes(100, 100);
    // The region runs from 50 to 150 on a 100 pixel picture, so just its part from 50 to 99 can be
    // filtered.
    const QImage partly =
        BlurFilter::compositeBlurRegions(source, {blurBox({0.5, 0.5}, {1.5, 1.5})});
    EXPECT_TRUE(isGrey(partly.pixel(75, 75)));
    EXPECT_EQ(partly.pixel(25, 25), source.pixel(25, 25));
    EXPECT_EQ(partly.pixel(75, 25), source.pixel(75, 25));

    const QImage outside = BlurFilter::compositeBlurRegions(source, {blurBox({1.2, 0}, {2, 1})});
    EXPECT_EQ(outside, source);
    EXPECT_EQ(
        BlurFilter::compositeBlurRegions(source, {makeColoured(AnnotationTool::blur, {{0, 0}})}),
        source);
}

TEST(BlurFilterTest, OverlappingRegionsBlurTheirOverlapTwice)
{
    // Noise is used because stripes blur to an almost even grey that a second blur would hardly
    // change.
    QImage noise(64, 64, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 7;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, and the fixed seed gives the
            // same noise on each run. The top byte is taken because the low bits of such a
            // generator repeat quickly.
            seed = seed * 1664525u + 1013904223u;
            const int v = int(seed >> 24);
            noise.setPixel(x, y, qRgb(v, v, v));
        }
    }
    // Region a covers columns 0 to 47 and b covers 16 to 63, so 0 to 15 belong to a alone and 16
    // to 47 to both.
    const Annotation a = blurBox({0, 0}, {0.75, 1}, BlurStyle::gaussian, 3);
    const Annotation b = blurBox({0.25, 0}, {1, 1}, BlurStyle::gaussian, 3);
    const QImage once = BlurFilter::compositeBlurRegions(noise, {a});
    const QImage twice = BlurFilter::compositeBlurRegions(noise, {a, b});
    int changedOutside = 0, changedInOverlap = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 16; ++x)
            changedOutside += twice.pixel(x, y) != once.pixel(x, y);
        for (int x = 16; x < 48; ++x)
            changedInOverlap += twice.pixel(x, y) != once.pixel(x, y);
    }
    EXPECT_EQ(changedOutside, 0);
    // The overlap has 32 * 64 = 2048 pixels and more than half must change; others may round to
    // the same value.
    EXPECT_GT(changedInOverlap, 16 * 64);
}

TEST(BlurFilterTest, PixelateCellsAreAtLeastTwoPixelsAndCentredOnTheRegion)
{
    const QImage source = stripes(40, 40);
    // A cell of one pixel would give the stripes back unchanged, so the small radii must still
    // produce larger cells.
    for (double radius : {0.5, 1.0, 2.0}) {
        const QImage cells = BlurFilter::redactedImage(source, BlurStyle::pixelate, radius);
        // Every cell holds one black and one white column: all grey, pairs equal.
        EXPECT_EQ(cells.pixel(0, 0), cells.pixel(1, 1)) << radius;
        EXPECT_TRUE(isGrey(cells.pixel(3, 3))) << radius;
    }
    // Cells of 10 aligned on the region's centre (20, 20): columns 15..24 form one cell.
    const QImage region = BlurFilter::compositeBlurRegions(
        source, {blurBox({0.25, 0.25}, {0.75, 0.75}, BlurStyle::pixelate, 10)});
    // In the source, column 15 is black and column 24 white, so equal pixels here come from the
    // shared cell.
    EXPECT_EQ(region.pixel(15, 15), region.pixel(24, 24));
    EXPECT_EQ(region.pixel(9, 9), source.pixel(9, 9));
}

TEST(BitmapTransformsTest, QuarterTurnsAndFlipsMovePixelsExactly)
{
    QImage picture = filled(300, 200, Qt::white);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    const QImage right = BitmapTransforms::rotatedClockwise(picture);
    EXPECT_EQ(right.size(), QSize(200, 300));
    // A clockwise turn takes (x, y) to (height - 1 - y, x), here (0, 0) to (199, 0).
    EXPECT_EQ(right.pixel(199, 0), qRgb(255, 0, 0));
    const QImage left = BitmapTransforms::rotatedCounterclockwise(picture);
    EXPECT_EQ(left.pixel(0, 299), qRgb(255, 0, 0));
    EXPECT_EQ(BitmapTransforms::rotatedCounterclockwise(right), picture);
    EXPECT_EQ(BitmapTransforms::flippedHorizontally(picture).pixel(299, 0), qRgb(255, 0, 0));
    EXPECT_EQ(BitmapTransforms::flippedVertically(picture).pixel(0, 199), qRgb(255, 0, 0));
    EXPECT_EQ(BitmapTransforms::flippedHorizontally(BitmapTransforms::flippedHorizontally(picture)),
              picture);
}

} // namespace
} // namespace sw
