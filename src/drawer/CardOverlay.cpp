/*
 * Paints the border and badges of a card from three pieces of state. The setters schedule a
 * repaint only when a value really changes, and paintEvent() redraws everything from that state.
 * Painting and outside callers take badge positions from the same two rectangle methods, so the
 * two cannot disagree.
 */
#include "drawer/CardOverlay.h"

#include "ui/Palette.h"

#include <QFontDatabase>
#include <QPainter>

namespace sw {

namespace {

// Used both to measure the badge and to draw it; with two different fonts the text would no longer
// fit its box.
QFont cornerFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    return font;
}

QFont quickAccessFont()
{
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

CardOverlay::CardOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardOverlay::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void CardOverlay::setCornerBadge(const std::optional<QString> &text)
{
    if (text == m_cornerBadge)
        return;
    m_cornerBadge = text;
    update();
}

void CardOverlay::setQuickAccessNumber(std::optional<int> number)
{
    if (number == m_quickAccessNumber)
        return;
    m_quickAccessNumber = number;
    update();
}

QRect CardOverlay::cornerBadgeRect() const
{
    if (!m_cornerBadge)
        return {};
    const QFontMetrics metrics(cornerFont());
    // Adds 6 pixels on each side of the text and 3 above and below. Text 20 wide and 12 high gives
    // a 32 by 18 box, which in a 200 by 100 widget starts at (160, 74).
    const QSize size(metrics.horizontalAdvance(*m_cornerBadge) + 12, metrics.height() + 6);
    return QRect(QPoint(width() - 8 - size.width(), height() - 8 - size.height()), size);
}

QRect CardOverlay::quickAccessRect() const
{
    if (!m_quickAccessNumber)
        return {};
    // A fixed square: the box does not widen for a longer number.
    return QRect(6, height() - 6 - 20, 20, 20);
}

void CardOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &p = palette();
    if (m_cornerBadge) {
        const QRect box = cornerBadgeRect();
        painter.fillRect(box, Palette::surfaceElevated(p));
        painter.setFont(cornerFont());
        painter.setPen(Palette::textSecondary(p));
        painter.drawText(box, Qt::AlignCenter, *m_cornerBadge);
    }
    if (m_quickAccessNumber) {
        const QRect box = quickAccessRect();
        painter.fillRect(box, Palette::textPrimary(p));
        painter.setFont(quickAccessFont());
        painter.setPen(Palette::surfaceBackground(p));
        painter.drawText(box, Qt::AlignCenter, QString::number(*m_quickAccessNumber));
    }
    const qreal line = m_selected ? 2 : 1;
    painter.setPen(QPen(m_selected ? Palette::textPrimary(p) : Palette::surfaceElevated(p), line));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the rectangle is inset by half the line width, 1 for the
    // selected border and 0.5 otherwise. Without this the outer half of the stroke would be cut
    // off at the widget's edge.
    painter.drawRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2));
}

} // namespace sw
