/*
 * Paints the selection's size as white text on a dark rounded box below the selection, measuring
 * the text first so that the box fits it.
 */
#include "capture/SelectionSizeLabel.h"

#include "capture/RegionSelection.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace sw {

void SelectionSizeLabel::paint(QPainter &painter, const QRectF &selection, qreal cornerRadius)
{
    const QString text = RegionSelection::sizeLabel(selection);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    // Leaves 8 on each side of the text and 4 above and below.
    const QSizeF size(metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
    // The 20 is measured to the box's centre, not its top: a box 22 high starts 9 below the
    // selection.
    const QPointF centre(selection.center().x(), selection.bottom() + 20);
    const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(shape, QColor(0, 0, 0, qRound(0.7 * 255)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace sw
