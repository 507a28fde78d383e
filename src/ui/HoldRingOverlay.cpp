#include "ui/HoldRingOverlay.h"

#include "ui/HoldProgress.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QPainter>

#include <algorithm>

namespace sw {

HoldRingOverlay::HoldRingOverlay(HoldProgress *hold, QWidget *parent)
    : QWidget(parent)
    , m_hold(hold)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (hold)
        connect(hold, &HoldProgress::valueChanged, this, qOverload<>(&QWidget::update));
}

double HoldRingOverlay::value() const
{
    return m_hold ? m_hold->value() : 0.0;
}

void HoldRingOverlay::paintEvent(QPaintEvent *)
{
    // Also nothing for a value that is not a number: no arc or opacity can be made of it.
    if (!isDrawing())
        return;
    const double progress = std::min(value(), 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QPointF centre = QRectF(rect()).center();

    QColor disc = Palette::surfaceBackground(pal);
    disc.setAlphaF(0.92);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(centre, discSize / 2.0, discSize / 2.0);

    const QColor primary = Palette::textPrimary(pal);
    const QRectF ring(centre.x() - ringSize / 2.0, centre.y() - ringSize / 2.0, ringSize, ringSize);
    QColor track = primary;
    track.setAlphaF(0.2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawEllipse(ring);

    QColor arc = primary;
    arc.setAlphaF(0.9);
    painter.setPen(QPen(arc, 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    // Qt's angles run counter-clockwise from three o'clock in 1/16 degrees: start at the top and
    // sweep negative to grow clockwise.
    painter.drawArc(ring, 90 * 16, -qRound(progress * 360 * 16));

    QColor pencil = primary;
    pencil.setAlphaF(pencilOpacity(progress));
    const double half = pencilSize / 2.0;
    SymbolIcon::paint(painter, QStringLiteral("pencil"),
                      QRectF(centre.x() - half, centre.y() - half, pencilSize, pencilSize), pencil);
}

} // namespace sw
