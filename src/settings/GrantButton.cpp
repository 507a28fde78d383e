/*
 * Paints a fixed-size button whose fill shows the pressed state and whose outline shows keyboard
 * focus by a change of colour.
 */
#include "settings/GrantButton.h"

#include "settings/OnboardingStyle.h"
#include "ui/PeopleText.h"

#include <QPainter>

namespace sw {

GrantButton::GrantButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setText(textForPeople(QStringLiteral("Grant…")));
    setFont(OnboardingStyle::font(12, QFont::DemiBold));
    setFocusPolicy(Qt::TabFocus);
    // Has to follow setText and setFont, since the size hint measures the text in the current
    // font. A later change of either would not resize the button.
    setFixedSize(sizeHint());
}

QSize GrantButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 2 * 14, 30};
}

void GrantButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), isDown() ? OnboardingStyle::surfaceElevated()
                                : OnboardingStyle::surfaceBackground());
    p.setPen(OnboardingStyle::showsFocus(this) ? OnboardingStyle::textTertiary()
                                               : OnboardingStyle::surfaceBorder());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(OnboardingStyle::textPrimary());
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace sw
