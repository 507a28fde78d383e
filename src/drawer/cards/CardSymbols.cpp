/*
 * Draws a card's symbols from shapes measured as fractions of the box, so they scale to any size.
 * Each paint function first reduces its box to a centred square, which keeps the proportions in
 * wide or tall boxes, and brackets its changes with save and restore, so the caller's pen, brush
 * and transform survive. paintPlayCircle reuses paintPlay for its triangle. fileIcon stands apart:
 * it paints nothing and gets its icon from the file icon theme.
 */
#include "drawer/cards/CardSymbols.h"

#include "ui/FileIconTheme.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace sw::CardSymbols {

namespace {

// The largest square that fits, centred: a box 70 wide and 100 high gives a side of 70 that starts
// 15 below the top.
QRectF square(const QRectF &box)
{
    const qreal side = std::min(box.width(), box.height());
    QRectF r(0, 0, side, side);
    r.moveCenter(box.center());
    return r;
}

} // namespace

void paintPhoto(QPainter &painter, const QRectF &box, const QColor &color)
{
    const QRectF s = square(box);
    const QRectF frame(s.left(), s.top() + s.height() * 0.15, s.width(), s.height() * 0.7);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line grows with the symbol, 2 wide at a side of 28, but never gets thinner than 1, so
    // small symbols keep a visible outline.
    painter.setPen(QPen(color, std::max<qreal>(1.0, s.width() / 14)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, s.width() / 10, s.width() / 10);
    // One closed path with two peaks. In a square of 100 the frame spans 15 to 85 vertically, the
    // peaks lie at (40, 43) and (72, 53.5), and the base at 74.5 leaves a gap above the frame's
    // lower edge.
    QPainterPath mountain;
    mountain.moveTo(frame.left() + frame.width() * 0.12, frame.bottom() - frame.height() * 0.15);
    mountain.lineTo(frame.left() + frame.width() * 0.4, frame.top() + frame.height() * 0.4);
    mountain.lineTo(frame.left() + frame.width() * 0.62, frame.bottom() - frame.height() * 0.3);
    mountain.lineTo(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.55);
    mountain.lineTo(frame.right() - frame.width() * 0.12, frame.bottom() - frame.height() * 0.15);
    mountain.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(mountain);
    const qreal sun = frame.width() * 0.14;
    painter.drawEllipse(
        QRectF(frame.right() - frame.width() * 0.3, frame.top() + frame.height() * 0.15, sun, sun));
    painter.restore();
}

void paintLinkCircle(QPainter &painter, const QRectF &box, const QColor &color,
                     const QColor &background)
{
    const QRectF s = square(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(s);
    // With the origin at the circle's centre and the axes turned 45 degrees anticlockwise, the
    // links can be laid out along a plain horizontal line that ends up rising to the right.
    painter.translate(s.center());
    painter.rotate(-45);
    const qreal w = s.width() * 0.36;
    const qreal h = s.width() * 0.2;
    painter.setPen(QPen(background, std::max<qreal>(1.5, s.width() / 14)));
    painter.setBrush(Qt::NoBrush);
    // At a side of 100 the two links span -27 to 9 and -9 to 27, so they overlap by 18 around the
    // centre. A corner radius of half the height rounds their ends fully.
    painter.drawRoundedRect(QRectF(-w + w * 0.25, -h / 2, w, h), h / 2, h / 2);
    painter.drawRoundedRect(QRectF(-w * 0.25, -h / 2, w, h), h / 2, h / 2);
    painter.restore();
}

void paintPlay(QPainter &painter, const QRectF &box, const QColor &color)
{
    const QRectF s = square(box);
    QPainterPath triangle;
    triangle.moveTo(s.left() + s.width() * 0.2, s.top());
    triangle.lineTo(s.right() - s.width() * 0.05, s.center().y());
    triangle.lineTo(s.left() + s.width() * 0.2, s.bottom());
    triangle.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, color);
    painter.restore();
}

void paintPlayCircle(QPainter &painter, const QRectF &box, const QColor &circle,
                     const QColor &triangle)
{
    const QRectF s = square(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    painter.drawEllipse(s);
    const qreal t = s.width() * 0.4;
    // The shift of 0.05 t balances the triangle by eye and by area: in a circle of 100 its corners
    // lie at x = 40, 40 and 70, whose mean is the centre, 50.
    paintPlay(painter, QRectF(s.center().x() - t / 2 + t * 0.05, s.center().y() - t / 2, t, t),
              triangle);
    painter.restore();
}

void paintWaveform(QPainter &painter, const QRectF &box, const QColor &color, bool circled)
{
    QRectF s = square(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor bars = color;
    // In the circled form the given colour goes to the disc and the bars turn white. The bars'
    // square shrinks by 22% on each side, from 100 to 56, to stay inside the disc.
    if (circled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(s);
        bars = Qt::white;
        s = s.adjusted(s.width() * 0.22, s.height() * 0.22, -s.width() * 0.22, -s.height() * 0.22);
    }
    static constexpr qreal heights[] = {0.35, 0.7, 1.0, 0.6, 0.3};
    // Each bar is centred in a fifth of the width: at 100 the step is 20 and the bar 11, so the
    // first starts at 4.5. Heights are centred on the middle line.
    const qreal step = s.width() / 5;
    const qreal barWidth = step * 0.55;
    painter.setPen(Qt::NoPen);
    painter.setBrush(bars);
    for (int i = 0; i < 5; ++i) {
        const qreal h = s.height() * heights[i];
        painter.drawRoundedRect(QRectF(s.left() + i * step + (step - barWidth) / 2,
                                       s.center().y() - h / 2, barWidth, h),
                                barWidth / 2, barWidth / 2);
    }
    painter.restore();
}

void paintDocument(QPainter &painter, const QRectF &box, const QColor &color)
{
    const QRectF s = square(box);
    const QRectF sheet(s.left() + s.width() * 0.15, s.top(), s.width() * 0.7, s.height());
    const qreal fold = sheet.width() * 0.35;
    QPainterPath path;
    path.moveTo(sheet.topLeft());
    path.lineTo(sheet.right() - fold, sheet.top());
    path.lineTo(sheet.right(), sheet.top() + fold);
    path.lineTo(sheet.bottomRight());
    path.lineTo(sheet.bottomLeft());
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, std::max<qreal>(1.0, s.width() / 14)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // The outline only cuts the corner off; these two lines add the turned-down flap. At a side of
    // 100 they meet at (60.5, 24.5).
    painter.drawLine(QPointF(sheet.right() - fold, sheet.top()),
                     QPointF(sheet.right() - fold, sheet.top() + fold));
    painter.drawLine(QPointF(sheet.right() - fold, sheet.top() + fold),
                     QPointF(sheet.right(), sheet.top() + fold));
    painter.restore();
}

QIcon fileIcon(const QUrl &url)
{
    // A URL that is not a local file contributes only its path. isDir is false for a path that
    // does not exist, so such a path is treated as a file.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    return fileTypeIcon(path, QFileInfo(path).isDir());
}

} // namespace sw::CardSymbols
