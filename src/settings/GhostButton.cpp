/*
 * Draws a text button whose colour follows a hover flag kept by the enter and leave events. The
 * paint handler reads that flag, so both events also ask for a repaint.
 */
#include "settings/GhostButton.h"

#include "settings/OnboardingStyle.h"
#include "ui/PeopleText.h"

#include <QPainter>

namespace sw {

GhostButton::GhostButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(textForPeople(title));
    setFont(OnboardingStyle::font(13, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(38);
}

QSize GhostButton::sizeHint() const
{
    // Pads the text by 14 pixels on each side: an 80-pixel title asks for a width of 108.
    return {fontMetrics().horizontalAdvance(text()) + 2 * 14, 38};
}

void GhostButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GhostButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GhostButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (OnboardingStyle::showsFocus(this)) {
        p.setPen(OnboardingStyle::surfaceBorder());
        // drawRect paints one pixel beyond the rectangle's width and height, hence the -1.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setPen(m_hovered ? OnboardingStyle::textPrimary() : OnboardingStyle::textTertiary());
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace sw
