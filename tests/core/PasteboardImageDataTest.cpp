#include "core/PasteboardImageData.h"
#include "platform/PasteboardTypes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <iterator>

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

// A grey 2 × 1 TIFF with no resolution tags, as some programs write them.
QByteArray tiffWithoutResolution()
{
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    const auto put16 = [&bytes](quint16 v) { bytes.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    };
    const struct
    {
        quint16 tag, type;
        quint32 value;
    } entries[] = {
        {256, 3, 2},   // width
        {257, 3, 1},   // height
        {258, 3, 8},   // bits per sample
        {259, 3, 1},   // no compression
        {262, 3, 1},   // black is zero
        {273, 4, 110}, // where the pixels start: after the 8 + 102 bytes of header and directory
        {278, 3, 1},   // rows per strip
        {279, 4, 2},   // strip bytes
    };
    put16(quint16(std::size(entries)));
    for (const auto &e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        put32(e.value);
    }
    put32(0);
    bytes.append("\x40\xc0", 2);
    return bytes;
}

QByteArray bmp(int dotsPerMeter)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setDotsPerMeterX(3780);
    QByteArray bytes = encode(image, "bmp");
    // biXPelsPerMeter: 0 means the file gives no resolution.
    for (int i = 0; i < 4; ++i)
        bytes[38 + i] = char((dotsPerMeter >> (8 * i)) & 0xff);
    return bytes;
}

// Without a declared resolution the points are the pixels: 72 dots per inch, not the 96 a
// decoder assumes for screens.
TEST(PasteboardImageData, ReencodedPNGWithoutResolutionIsAt72Dpi)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        double dpi;
    } rows[] = {
        {"tiff without resolution", tiffWithoutResolution(), 72},
        {"bmp without resolution", bmp(0), 72},
        {"bmp at 96 dpi", bmp(3780), 96},
        {"bmp at 144 dpi", bmp(5669), 144},
    };
    for (const auto &row : rows) {
        const auto result = pasteboardImageData(row.bytes);
        ASSERT_TRUE(result.has_value()) << row.name;
        const QImage back = QImage::fromData(result->first, "PNG");
        ASSERT_FALSE(back.isNull()) << row.name;
        EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, row.dpi, 0.1) << row.name;
        EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, row.dpi, 0.1) << row.name;
    }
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
