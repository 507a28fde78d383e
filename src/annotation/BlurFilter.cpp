/*
 * Blurs or pixelates rectangles of a picture by working directly on its bytes.
 * compositeBlurRegions() turns each blur annotation into a pixel rectangle with regionOf() and
 * hands it to blurRegion() or pixelateRegion(), while redactedImage() hands them the whole
 * picture. A blur copies out a block with a margin, smooths it with alternating horizontal and
 * vertical box passes, and copies back the part inside the region. The loops count on four bytes
 * per pixel, so the picture is brought to workFormat before they run; premultiplied colour also
 * lets each channel be averaged on its own.
 */
#include "annotation/BlurFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace sw::BlurFilter {

namespace {

constexpr QImage::Format workFormat = QImage::Format_ARGB32_Premultiplied;

// Box widths whose three passes approximate a Gaussian of this standard deviation.
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int n = 3;
    // For sigma 10 this is the root of 401, about 20.02. lower becomes 20, then 19, and upper 21;
    // mIdeal is 1.5, so m is 2 and the radii are 9, 9 and 10.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd, so that a box has a centre pixel and the picture does not shift by half
    // a pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // How many of the three passes take the narrower box, so that their spreads together come
    // closest to sigma.
    const double mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// Averages of a box of d samples by multiplying with a 24-bit reciprocal: exact enough for
// 8-bit channels and far cheaper than a division per channel.
struct BoxAverage
{
    // The added 1 rounds the reciprocal up, which keeps an even area at its value: with d = 3,
    // three samples of 255 sum to 765 and give 255, where the reciprocal rounded down would give
    // 254.
    explicit BoxAverage(int d)
        : multiplier((1u << 24) / quint32(d) + 1)
    {
    }
    uchar operator()(quint32 sum) const { return uchar((quint64(sum) * multiplier) >> 24); }
    quint32 multiplier;
};

// One horizontal box pass over every row of a w × h block of 4-byte pixels; edges repeat.
void boxHorizontal(const uchar *src, uchar *dst, int w, int h, qsizetype stride, int r)
{
    const BoxAverage average(2 * r + 1);
    const int last = w - 1;
    for (int y = 0; y < h; ++y) {
        const uchar *in = src + y * stride;
        uchar *out = dst + y * stride;
        quint32 a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        // Fills the window for x = 0. With r = 2 in a wide row it sums pixels 0, 0, 0, 1 and 2,
        // the clamp repeating the edge.
        for (int j = -r; j <= r; ++j) {
            const uchar *p = in + std::clamp(j, 0, last) * 4;
            a0 += p[0];
            a1 += p[1];
            a2 += p[2];
            a3 += p[3];
        }
        for (int x = 0; x < w; ++x) {
            uchar *o = out + x * 4;
            o[0] = average(a0);
            o[1] = average(a1);
            o[2] = average(a2);
            o[3] = average(a3);
            // Moves the window one pixel on: one sample enters and one leaves, so the cost per
            // pixel is the same for any radius.
            const uchar *add = in + std::min(x + r + 1, last) * 4;
            const uchar *remove = in + std::max(x - r, 0) * 4;
            // The difference may be negative. It then wraps as an unsigned number, and the sum
            // still comes out right because the true total is never below zero.
            a0 += add[0] - remove[0];
            a1 += add[1] - remove[1];
            a2 += add[2] - remove[2];
            a3 += add[3] - remove[3];
        }
    }
}

// One vertical box pass, all columns at once, reading rows in order.
void boxVertical(const uchar *src, uchar *dst, int w, int h, qsizetype stride, int r)
{
    const BoxAverage average(2 * r + 1);
    const int n = w * 4;
    // One running sum per byte of a row. Walking along rows keeps memory access sequential, where
    // going down each column would jump a whole stride per sample.
    std::vector<quint32> acc(size_t(n), 0);
    const auto row = [&](int y) { return src + qsizetype(std::clamp(y, 0, h - 1)) * stride; };
    for (int j = -r; j <= r; ++j) {
        const uchar *in = row(j);
        for (int i = 0; i < n; ++i)
            acc[size_t(i)] += in[i];
    }
    for (int y = 0; y < h; ++y) {
        uchar *out = dst + y * stride;
        const uchar *add = row(y + r + 1);
        const uchar *remove = row(y - r);
        quint32 *a = acc.data();
        for (int i = 0; i < n; ++i) {
            out[i] = average(a[i]);
            a[i] += quint32(add[i]) - quint32(remove[i]);
        }
    }
}

void gaussianInPlace(QImage &block, double sigma)
{
    if (!(sigma > 0.5) || block.isNull())
        return;
    QImage scratch(block.size(), workFormat);
    const int w = block.width();
    const int h = block.height();
    const qsizetype stride = block.bytesPerLine();
    // Both images have the same width and format, and the two passes rely on one stride for source
    // and target.
    Q_ASSERT(scratch.bytesPerLine() == stride);
    for (int r : boxRadii(sigma)) {
        // Radius 0 is a box one pixel wide, which changes nothing. Sigma 0.6 gives the radii 0, 0
        // and 1, so only the last round does work.
        if (r < 1)
            continue;
        // The passes cannot run in place, since the window still has to subtract samples already
        // passed. Going to scratch and back leaves the result in block after each round.
        boxHorizontal(block.constBits(), scratch.bits(), w, h, stride, r);
        boxVertical(scratch.constBits(), block.bits(), w, h, stride, r);
    }
}

QImage prepared(const QImage &image)
{
    return image.format() == workFormat ? image : image.convertToFormat(workFormat);
}

// Cell boundaries along one axis: cells of `size` starting at `center` + n × size, covering
// 0..length.
std::vector<int> cellEdges(int length, double size, double center)
{
    std::vector<int> edges;
    // The first boundary at or below 0. With length 100, size 30 and center 50 it is -10, and the
    // edges become 0, 20, 50, 80 and 100.
    const double first = center - std::ceil(center / size) * size;
    for (double edge = first; edge < length; edge += size)
        edges.push_back(std::clamp(int(std::lround(edge)), 0, length));
    edges.push_back(length);
    // A boundary that rounds to length would appear twice; without the repeat every cell is at
    // least one pixel wide.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    if (edges.front() != 0)
        edges.insert(edges.begin(), 0);
    return edges;
}

} // namespace

void blurRegion(QImage &image, const QRect &region, double radius)
{
    const QRect target = region.intersected(image.rect());
    // Written as a negation so that a radius that is not a number also returns here.
    if (target.isEmpty() || !(radius > 0.5))
        return;
    if (image.format() != workFormat)
        image = image.convertToFormat(workFormat);
    // Three box passes reach about three standard deviations: blurring that much around the
    // region gives the pixels inside what a blur of the whole picture would.
    const int margin = int(std::ceil(3 * radius)) + 3;
    // With radius 10 the boxes reach 9 + 9 + 10 = 28 pixels and the margin is 33, so edges
    // repeated at the block's border do not reach the region. At the picture's own border the
    // block is cut, and there the repeated edge is wanted.
    const QRect area = target.adjusted(-margin, -margin, margin, margin).intersected(image.rect());
    QImage block = image.copy(area);
    gaussianInPlace(block, radius);
    const QRect inside = target.translated(-area.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar *from = block.constScanLine(y) + inside.left() * 4;
        uchar *to = image.scanLine(y + area.top()) + target.left() * 4;
        std::copy(from, from + target.width() * 4, to);
    }
}

void pixelateRegion(QImage &image, const QRect &region, double cellSize, QPointF gridCenter)
{
    const QRect target = region.intersected(image.rect());
    if (target.isEmpty())
        return;
    if (image.format() != workFormat)
        image = image.convertToFormat(workFormat);
    const double size = std::max(2.0, cellSize);
    const std::vector<int> xs = cellEdges(image.width(), size, gridCenter.x());
    const std::vector<int> ys = cellEdges(image.height(), size, gridCenter.y());
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        // An entry of ys is the first row of its cell and the next entry the first row after it,
        // while bottom() is the last row inside; hence <= in one test and > in the other.
        if (ys[j + 1] <= target.top() || ys[j] > target.bottom())
            continue;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            if (xs[i + 1] <= target.left() || xs[i] > target.right())
                continue;
            const QRect cell(QPoint(xs[i], ys[j]), QPoint(xs[i + 1] - 1, ys[j + 1] - 1));
            // Sums are 64 bits wide because a cell of some 17 million pixels could overflow 32.
            // Cells do not overlap, so painting one leaves the averages of the others unaffected.
            std::array<quint64, 4> sum{};
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                const uchar *in = image.constScanLine(y);
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    for (int c = 0; c < 4; ++c)
                        sum[size_t(c)] += in[x * 4 + c];
                }
            }
            const quint64 count = quint64(cell.width()) * quint64(cell.height());
            std::array<uchar, 4> mean{};
            // Adding half the count rounds to the nearest value: a sum of 7 over 4 pixels gives 2,
            // not 1.
            for (int c = 0; c < 4; ++c)
                mean[size_t(c)] = uchar((sum[size_t(c)] + count / 2) / count);
            // The average covers the whole cell, but only its part inside the region is painted.
            const QRect fill = cell.intersected(target);
            for (int y = fill.top(); y <= fill.bottom(); ++y) {
                uchar *out = image.scanLine(y);
                for (int x = fill.left(); x <= fill.right(); ++x)
                    std::copy(mean.begin(), mean.end(), out + x * 4);
            }
        }
    }
}

QImage redactedImage(const QImage &image, BlurStyle style, double amount)
{
    if (image.isNull())
        return {};
    QImage result = prepared(image).copy();
    if (style == BlurStyle::pixelate)
        pixelateRegion(result, result.rect(), amount, QPointF(0, 0));
    else
        blurRegion(result, result.rect(), amount);
    return result;
}

QRect regionOf(const Annotation &annotation, QSize size)
{
    if (annotation.points.size() < 2)
        return {};
    const QPointF p0 = annotation.points[0];
    const QPointF p1 = annotation.points[1];
    const QRectF box(
        std::min(p0.x(), p1.x()) * size.width(), std::min(p0.y(), p1.y()) * size.height(),
        std::abs(p1.x() - p0.x()) * size.width(), std::abs(p1.y() - p0.y()) * size.height());
    // Coordinates that are infinite or not numbers must stop here, as they have no integer
    // rectangle.
    if (!std::isfinite(box.left()) || !std::isfinite(box.top()) || !std::isfinite(box.width()) ||
        !std::isfinite(box.height()))
        return {};
    // Cutting before the conversion to integers keeps far-off points within the range of int.
    const QRectF cut = box.intersected(QRectF(QPointF(0, 0), QSizeF(size)));
    if (cut.isEmpty())
        return {};
    // Rounds outwards, so partly covered pixels are filtered too: 10.2 to 19.5 takes in pixels 10
    // to 19.
    return cut.toAlignedRect().intersected(QRect(QPoint(0, 0), size));
}

QImage compositeBlurRegions(const QImage &image, const AnnotationList &annotations)
{
    QImage current = image;
    bool converted = false;
    for (const Annotation &annotation : annotations) {
        if (annotation.tool != AnnotationTool::blur)
            continue;
        const QRect region = regionOf(annotation, current.size());
        if (region.isEmpty())
            continue;
        // Converted once, at the first region that needs it; a picture without any is returned in
        // its own format.
        if (!converted) {
            current = prepared(current).copy();
            converted = true;
        }
        if (annotation.blurStyle == BlurStyle::pixelate)
            pixelateRegion(current, region, annotation.blurRadius, QRectF(region).center());
        else
            blurRegion(current, region, annotation.blurRadius);
    }
    return current;
}

} // namespace sw::BlurFilter
