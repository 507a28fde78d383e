/*
 * Draws a round play or pause button whose symbol scales with its side. It keeps no playback
 * state: the owner handles clicks and calls setShowsPause() to match the player.
 */
#include "preview/MediaPlayButton.h"

#include <QPainter>

namespace sw {

MediaPlayButton::MediaPlayButton(int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_side(side)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Play"));
}

void MediaPlayButton::setShowsPause(bool pause)
{
    m_pause = pause;
    // The accessible name names the action a click would take, so it changes together with the
    // symbol.
    setAccessibleName(pause ? QStringLiteral("Pause") : QStringLiteral("Play"));
    update();
}

void MediaPlayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::textTertiary(palette()));
    painter.drawEllipse(box);
    painter.setBrush(Palette::surfaceBackground(palette()));
    // Symbol sizes are fractions of the circle: a side of 32 gives s = 30, so bars 3.3 wide and 12
    // high with a gap of 3.
    const double s = box.width();
    const QPointF c = box.center();
    if (m_pause) {
        painter.drawRect(QRectF(c.x() - s * 0.16, c.y() - s * 0.2, s * 0.11, s * 0.4));
        painter.drawRect(QRectF(c.x() + s * 0.05, c.y() - s * 0.2, s * 0.11, s * 0.4));
    } else {
        painter.drawPolygon(QPolygonF{QPointF(c.x() - s * 0.12, c.y() - s * 0.2),
                                      QPointF(c.x() + s * 0.2, c.y()),
                                      QPointF(c.x() - s * 0.12, c.y() + s * 0.2)});
    }
}

} // namespace sw
