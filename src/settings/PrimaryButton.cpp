/*
 * Paints a flat button whose colours follow the enabled, pressed and focused states.
 */
#include "settings/PrimaryButton.h"

#include "settings/OnboardingStyle.h"
#include "ui/PeopleText.h"

#include <QPainter>

namespace sw {

PrimaryButton::PrimaryButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(textForPeople(title));
    setFont(OnboardingStyle::font(13, QFont::DemiBold));
    // Reached with Tab, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(38);
}

QSize PrimaryButton::sizeHint() const
{
    // Leaves 22 pixels on either side of the title: a text 100 wide asks for 144.
    return {fontMetrics().horizontalAdvance(text()) + 2 * 22, 38};
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool enabled = isEnabled();
    QColor fill = enabled ? OnboardingStyle::textPrimary() : OnboardingStyle::surfaceElevated();
    if (enabled && isDown())
        fill = OnboardingStyle::textStrong();
    p.fillRect(rect(), fill);
    if (OnboardingStyle::showsFocus(this)) {
        p.setPen(OnboardingStyle::textTertiary());
        // drawRect() with a thin pen reaches one pixel past the given size, so -3 on the far sides
        // matches the gap of 2 on the near ones.
        p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
    p.setPen(enabled ? OnboardingStyle::surfaceBackground() : OnboardingStyle::textTertiary());
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace sw
