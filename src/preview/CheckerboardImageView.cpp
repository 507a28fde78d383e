/*
 * Paints the checkerboard, then the fitted image, then the focus ring, so that neither the squares
 * nor a picture filling the view can cover the ring.
 */
#include "preview/CheckerboardImageView.h"

#include "ui/AccessibleRole.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

CheckerboardImageView::CheckerboardImageView(QWidget *parent)
    : QWidget(parent)
{
    // A picture to a screen reader, and a place for the keyboard to read it from.
    setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(QStringLiteral("Image"));
    setFocusPolicy(Qt::TabFocus);
}

void CheckerboardImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

QRectF CheckerboardImageView::imageRect(const QSizeF &image, const QSizeF &view)
{
    // An empty size has no aspect ratio to keep. Otherwise the image is scaled down or up: 200 ×
    // 100 in a 100 × 100 view gives 100 × 50 at (0, 25).
    if (image.isEmpty() || view.isEmpty())
        return {};
    const QSizeF fitted = image.scaled(view, Qt::KeepAspectRatio);
    return QRectF(
        QPointF((view.width() - fitted.width()) / 2, (view.height() - fitted.height()) / 2),
        fitted);
}

void CheckerboardImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor first = Palette::surfaceRaised(palette());
    const QColor second = Palette::surfaceElevated(palette());
    constexpr int square = 10;
    for (int y = 0; y < height(); y += square) {
        // The parity of column plus row picks the colour: (10, 0) gives 1, the second colour, and
        // (10, 10) gives 2, the first.
        for (int x = 0; x < width(); x += square)
            painter.fillRect(x, y, square, square, ((x + y) / square) % 2 ? second : first);
    }
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRect(m_image.size(), size()), m_image);
    }
    paintFocusRing(painter, *this);
}

} // namespace sw
