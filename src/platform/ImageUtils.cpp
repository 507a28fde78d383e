/*
 * Reads sizes, resolutions and pixels from encoded images, makes thumbnails and writes PNG or
 * JPEG, mostly through Qt's readers and writers over memory buffers. Resolution is instead parsed
 * by hand from TIFF and BMP headers, with each read checked against the end of the data. Failure
 * is reported as an empty optional, a null image or an empty array.
 */
#include "platform/ImageUtils.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace sw::ImageUtils {

namespace {

// Decoding hostile or huge images must not exhaust memory: Qt refuses allocations above this.
constexpr int DecodeAllocationLimitMiB = 512;

// The limit is global to QImageReader, so constructing the one static instance sets it for every
// reader in the process.
struct AllocationLimit
{
    AllocationLimit() { QImageReader::setAllocationLimit(DecodeAllocationLimitMiB); }
};
const AllocationLimit allocationLimit;

// Unsigned little- or big-endian numbers of a byte array, checked against its end.
class ByteReader
{
public:
    ByteReader(const QByteArray &bytes, bool bigEndian)
        : m_bytes(bytes)
        , m_bigEndian(bigEndian)
    {
    }

    // At most 4 bytes fit the result. The sum is done in 64 bits, so an offset near the 32-bit
    // maximum cannot wrap past the check.
    std::optional<quint32> read(qint64 offset, int size) const
    {
        if (offset < 0 || offset + size > m_bytes.size())
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            // Takes the most significant byte first: 01 02 gives 258 in big-endian order and 513
            // in little-endian. The quint8 cast stops bytes from 0x80 up being sign-extended.
            const quint32 byte = quint8(m_bytes[offset + (m_bigEndian ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    // Held by reference, so the array must outlive the reader.
    const QByteArray &m_bytes;
    bool m_bigEndian;
};

// XResolution (tag 282) with ResolutionUnit (296, inch unless it says otherwise) of the first
// image directory; a resolution "without unit" says nothing about dots per inch.
std::optional<double> tiffDpiWidth(const QByteArray &bytes)
{
    const ByteReader in(bytes, bytes.startsWith("MM"));
    const auto directory = in.read(4, 4);
    if (!directory)
        return std::nullopt;
    const auto count = in.read(*directory, 2);
    if (!count)
        return std::nullopt;
    std::optional<double> resolution;
    quint32 unit = 2;
    for (quint32 i = 0; i < *count; ++i) {
        // A 2-byte count precedes the 12-byte entries: with the directory at 8, the second entry
        // starts at 8 + 2 + 12 = 22.
        const qint64 entry = qint64(*directory) + 2 + 12 * qint64(i);
        const auto tag = in.read(entry, 2);
        const auto type = in.read(entry + 2, 2);
        // A directory cut short gives no result, even if a resolution was already found.
        if (!tag || !type)
            return std::nullopt;
        if (*tag == 282 && *type == 5) {
            // A rational takes 8 bytes, too many for the entry's 4-byte value field, which
            // therefore holds an offset to the numerator and denominator.
            const auto offset = in.read(entry + 8, 4);
            const auto numerator = offset ? in.read(*offset, 4) : std::nullopt;
            const auto denominator = offset ? in.read(qint64(*offset) + 4, 4) : std::nullopt;
            if (numerator && denominator && *denominator != 0)
                resolution = double(*numerator) / double(*denominator);
        } else if (*tag == 296 && *type == 3) {
            if (const auto value = in.read(entry + 8, 2))
                unit = *value;
        }
    }
    if (!resolution || *resolution <= 0)
        return std::nullopt;
    if (unit == 2)
        return resolution;
    // Dots per centimetre: 100 becomes 254 dots per inch.
    if (unit == 3)
        return *resolution * 2.54;
    return std::nullopt;
}

// biXPelsPerMeter of an info header of 40 bytes or more; 0 means "not given".
std::optional<double> bmpDpiWidth(const QByteArray &bytes)
{
    const ByteReader in(bytes, false);
    const auto headerSize = in.read(14, 4);
    // The info header follows the 14-byte file header; a shorter one need not contain the
    // resolution field at 38.
    if (!headerSize || *headerSize < 40)
        return std::nullopt;
    const auto pelsPerMeter = in.read(38, 4);
    if (!pelsPerMeter || qint32(*pelsPerMeter) <= 0)
        return std::nullopt;
    // One inch is 0.0254 m, so 2835 pixels per metre is about 72 dots per inch.
    return qint32(*pelsPerMeter) * 0.0254;
}

} // namespace

bool hasPNGSignature(const QByteArray &bytes)
{
    return bytes.size() >= 4 && quint8(bytes[0]) == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
           bytes[3] == 'G';
}

bool hasJPEGSignature(const QByteArray &bytes)
{
    return bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 &&
           quint8(bytes[2]) == 0xFF;
}

std::optional<QSize> pixelSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Reading the header moves the buffer's position, so it is rewound before a full decode.
    if (const auto size = headerPixelSize(&buffer))
        return size;
    // Some formats only know their size after decoding.
    buffer.seek(0);
    QImageReader reader(&buffer);
    // Keeps the stored orientation, matching the header route: a 4000 by 3000 image marked as
    // turned does not become 3000 by 4000.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image.size();
}

std::optional<QSize> headerPixelSize(QIODevice *device)
{
    QImageReader reader(device);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return size;
}

std::optional<double> dpiWidth(const QByteArray &bytes)
{
    // The literals carry their length, so the zero byte is compared too; as a plain C string
    // "MM\0*" would match on "MM" alone.
    if (bytes.startsWith(QByteArrayLiteral("II*\0")) ||
        bytes.startsWith(QByteArrayLiteral("MM\0*")))
        return tiffDpiWidth(bytes);
    if (bytes.startsWith("BM"))
        return bmpDpiWidth(bytes);
    return std::nullopt;
}

QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage thumbnail(const QByteArray &bytes, int maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // With a limit of 440, 4000 by 3000 is decoded at 440 by 330. The bounding box is square, so a
    // quarter turn applied afterwards still fits.
    if (full.isValid() && (full.width() > maxPixels || full.height() > maxPixels) &&
        reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // Decode at reduced size (JPEG does this cheaply); the size is in stored orientation.
        reader.setScaledSize(full.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches formats that cannot scale while decoding or gave no size beforehand. Smaller images
    // are never enlarged.
    if (image.width() > maxPixels || image.height() > maxPixels)
        image = image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QByteArray encodePNG(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return out;
}

QByteArray encodeJPEG(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(quality);
    // A failed write may leave partial data in the buffer, so an empty array is returned instead.
    if (!writer.write(image))
        return {};
    return out;
}

} // namespace sw::ImageUtils
