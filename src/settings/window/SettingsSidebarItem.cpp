/*
 * Draws one selectable row by hand from three pieces of state: the button's checked flag, the
 * hover flag and the keyboard focus. Enter and leave events only flip the flag and ask for a
 * repaint; paintEvent then picks all colours and the font weight afresh. Clicking and exclusivity
 * come from QAbstractButton.
 */
#include "settings/window/SettingsSidebarItem.h"

#include "settings/panes/SettingsFonts.h"
#include "settings/panes/SettingsSymbol.h"
#include "ui/Palette.h"

#include <QFontMetrics>
#include <QPainter>

namespace sw {

SettingsSidebarItem::SettingsSidebarItem(SettingsSection section, QWidget *parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    setCheckable(true);
    // One section shows at a time: radio buttons to a screen reader; the arrow keys move on.
    setAutoExclusive(true);
    setText(settingsSectionName(section));
    setAccessibleName(settingsSectionName(section));
    setFont(settingsFont(12));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SettingsSidebarItem::sizeHint() const
{
    // Measured in the semibold weight used when selected, so selecting a row does not change its
    // height. A font height of 14 gives 16 + 16 = 32, one of 20 gives 36.
    const QFontMetrics metrics(settingsFont(12, QFont::DemiBold));
    return {180, std::max(metrics.height(), 16) + 16};
}

void SettingsSidebarItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsSidebarItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SettingsSidebarItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &p = palette();
    const bool selected = isSelected();
    // Selection is tested first, so a selected row looks the same with the pointer over it.
    if (selected)
        painter.fillRect(rect(), Palette::surfaceBackground(p));
    else if (m_hovered)
        painter.fillRect(rect(), Palette::surfaceElevated(p));
    if (selected)
        painter.fillRect(QRect(0, 0, 2, height()), Palette::textPrimary(p));
    if (hasFocus()) {
        painter.setPen(QPen(Palette::textTertiary(p), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(2.5, 1.5, -2.5, -1.5));
    }
    // Bar 2, then 12 of padding, a 16-wide symbol frame, 8 of spacing, the name.
    const QColor symbolColor = selected ? Palette::textPrimary(p) : Palette::textTertiary(p);
    // The 11-wide symbol is centred in its 16-wide frame by (16 - 11) / 2 = 2.5; in a row 32 high
    // its top is at 10.5.
    const QRectF symbolBox(2 + 12 + 2.5, (height() - 11) / 2.0, 11, 11);
    SettingsSymbol::paint(painter, settingsSectionSymbol(m_section), symbolBox, symbolColor);
    painter.setPen(selected ? Palette::textPrimary(p) : Palette::textSecondary(p));
    painter.setFont(settingsFont(12, selected ? QFont::DemiBold : QFont::Normal));
    // The name starts at 38, and taking 50 off the width leaves 12 free at the right: in a
    // 180-wide row it ends at 168.
    painter.drawText(QRectF(2 + 12 + 16 + 8, 0, width() - 50, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace sw
