/*
 * Paints a symbol button of fixed size with a hover background and a focus ring, and adds Return
 * and Enter to the keys that press it.
 */
#include "drawer/header/HeaderIconButton.h"

#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QKeyEvent>
#include <QPainter>

namespace sw {

HeaderIconButton::HeaderIconButton(const QString &icon, const std::optional<QString> &helpText,
                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setFixedSize(side, side);
    // Reached by Tab only: a click leaves the keyboard with the drawer's cards.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // Without help text there is no tooltip, and a screen reader gets the symbol's name instead.
    setToolTip(helpText.value_or(QString()));
    setAccessibleName(helpText.value_or(icon));
}

void HeaderIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_hovered)
        painter.fillRect(rect(), Palette::surfaceElevated(palette()));
    QColor color = Palette::textPrimary(palette());
    color.setAlphaF(0.85);
    // Around the centre (16, 16) of the 32 px square, the 17 px symbol spans 7.5 to 24.5. The
    // centre is taken from a QRectF because an integer QRect would round it to 15.
    const QRectF symbol(QRectF(rect()).center() - QPointF(8.5, 8.5), QSizeF(17, 17));
    SymbolIcon::paint(painter, m_icon, symbol, color);
    paintFocusRing(painter, *this);
}

void HeaderIconButton::keyPressEvent(QKeyEvent *event)
{
    // Space presses a button already; Return does too, as the drawer's other keys suggest.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        // Shows the button pressed and clicks a moment later, so clicked() comes after this
        // handler has returned.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HeaderIconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HeaderIconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace sw
