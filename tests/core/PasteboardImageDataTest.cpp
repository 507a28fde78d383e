#include "core/PasteboardImageData.h"
#include "platform/PasteboardTypes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace sw {
namespace {

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return out;
}

TEST(PasteboardImageData, PicksTypeBySignatureOrReencodes)
{
    const QByteArray fakePNG = QByteArray("\x89PNGnot really", 14);
    EXPECT_EQ(pasteboardImageData(fakePNG), std::make_pair(fakePNG, PasteboardType::PNG));
    const QByteArray fakeJPEG = QByteArray("\xFF\xD8\xFFrest", 7);
    EXPECT_EQ(pasteboardImageData(fakeJPEG), std::make_pair(fakeJPEG, PasteboardType::JPEG));
    EXPECT_FALSE(pasteboardImageData(QByteArray("garbage")).has_value());
    EXPECT_FALSE(pasteboardImageData(QByteArray()).has_value());
}

TEST(PasteboardImageData, ReencodedPNGKeepsTheSizeInPoints)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.setDotsPerMeterX(qRound(144 / 0.0254));
    image.setDotsPerMeterY(qRound(300 / 0.0254)); // only the horizontal resolution counts
    const auto result = pasteboardImageData(encode(image, "tiff"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->second, PasteboardType::PNG);
    const QImage back = QImage::fromData(result->first, "PNG");
    ASSERT_EQ(back.size(), QSize(200, 100));
    // 144 DPI: 200 × 100 pixels are 100 × 50 points.
    EXPECT_NEAR(back.width() * 72.0 / (back.dotsPerMeterX() * 0.0254), 100.0, 0.1);
    EXPECT_NEAR(back.height() * 72.0 / (back.dotsPerMeterY() * 0.0254), 50.0, 0.1);
}

} // namespace
} // namespace sw
