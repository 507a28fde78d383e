/*
 * Turns an edited bitmap and its marks into the finished picture and writes it to disk. render
 * burns in the blur regions, paints the other marks over them and encodes the result, so blurring
 * never touches a drawn mark. No state is kept between calls.
 */
#include "annotation/ImageFlattener.h"

#include "annotation/AnnotationPainter.h"
#include "annotation/BlurFilter.h"
#include "platform/ImageUtils.h"

#include <QPainter>
#include <QSaveFile>

namespace sw::ImageFlattener {

namespace {

// 72 dpi: the picture's size in points equals its pixel size wherever it is pasted.
constexpr int dotsPerMeter72 = 2835;

// An opaque picture (every screenshot) is written without alpha: a quarter less to filter and
// compress, and no unpremultiplying.
QByteArray encodePNG(const QImage &image)
{
    // The pixels are read as 32-bit values, which fits the ARGB format render passes in. The scan
    // stops at the first pixel that is not fully opaque.
    bool opaque = true;
    for (int y = 0; opaque && y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                opaque = false;
                break;
            }
        }
    }
    return ImageUtils::encodePNG(opaque ? image.convertToFormat(QImage::Format_RGB32) : image);
}

} // namespace

QImage loadBaseImage(const QImage &image, const QByteArray &bytes)
{
    QImage decoded = bytes.isEmpty() ? QImage() : ImageUtils::decode(bytes);
    // Bytes that are missing or cannot be decoded fall back to the given image.
    if (decoded.isNull())
        decoded = image;
    return decoded;
}

Result render(const QImage &edited, const AnnotationList &annotations)
{
    if (edited.isNull() || edited.width() < 1 || edited.height() < 1)
        return {};
    QImage current = BlurFilter::compositeBlurRegions(edited, annotations);
    QImage output = current.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (output.isNull())
        return {current, {}};
    // convertToFormat returns a shared copy if the format already matches; detaching keeps the
    // painting below away from the caller's pixels.
    if (output.constBits() == current.constBits())
        output.detach();
    // 72 dots per inch divided by 0.0254 metres is 2834.6, rounded to 2835.
    output.setDotsPerMeterX(dotsPerMeter72);
    output.setDotsPerMeterY(dotsPerMeter72);
    {
        // The enclosing block ends the painter before the image is read for encoding.
        QPainter painter(&output);
        const QRectF frame(0, 0, output.width(), output.height());
        const AnnotationPainter drawer(AnnotationPainter::Style::exported);
        for (const Annotation &annotation : annotations) {
            if (annotation.tool != AnnotationTool::blur)
                drawer.draw(painter, annotation, frame);
        }
    }
    return {output, encodePNG(output)};
}

QString exportFileName(const QDateTime &now)
{
    return QStringLiteral("Screenshot ") +
           now.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) + QStringLiteral(".png");
}

std::optional<QString> writePNG(const QString &path, const QByteArray &png)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write counts as failure. The error text is fetched before cancelWriting, which
    // discards the new data and leaves an existing file as it was.
    if (file.write(png) != png.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // QSaveFile replaces the target only here, so errors up to this point leave the old file
    // intact.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace sw::ImageFlattener
