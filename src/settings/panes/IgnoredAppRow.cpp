/*
 * Paints one application as a checkable button, with nothing but QAbstractButton's checked state
 * to mark the selection. The constructor fetches the icon once and painting reuses it. sizeHint()
 * and paintEvent() measure the same two fonts with the same gap of 1 between the lines, so a
 * change to the text layout has to be made in both.
 */
#include "settings/panes/IgnoredAppRow.h"

#include "settings/panes/SettingsFonts.h"
#include "settings/panes/SettingsSymbol.h"
#include "ui/Palette.h"

#include <QFontMetrics>
#include <QPainter>

namespace sw {

IgnoredAppRow::IgnoredAppRow(const InstalledApp &app, QWidget *parent)
    : QAbstractButton(parent)
    , m_app(app)
    , m_icon(app.icon())
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    // An application whose name is just its id is read out once, not twice; otherwise it is heard
    // as "Notes, org.example.notes".
    setAccessibleName(app.name == app.id ? app.id : app.name + QStringLiteral(", ") + app.id);
    // Checking a row removes nothing: it only picks the row for the list's Remove button.
    setAccessibleDescription(accessibleHint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize IgnoredAppRow::sizeHint() const
{
    // The taller of icon and text decides, plus 8 above and below. Text lines of 15 and 11 make 15
    // + 1 + 11 = 27, more than the icon's 22, so the row is 43 high.
    const int text = QFontMetrics(settingsFont(12, QFont::Medium)).height() + 1 +
                     QFontMetrics(settingsFont(9, QFont::Normal, true)).height();
    return {200, std::max(22, text) + 16};
}

void IgnoredAppRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &p = palette();
    painter.fillRect(rect(),
                     isChecked() ? Palette::surfaceElevated(p) : Palette::surfaceBackground(p));
    const QRect iconBox(14, (height() - 22) / 2, 22, 22);
    if (!m_icon.isNull())
        m_icon.paint(&painter, iconBox);
    else
        SettingsSymbol::paint(painter, QStringLiteral("app"),
                              QRectF(iconBox).adjusted(3, 3, -3, -3), Palette::textQuaternary(p));
    const QFont nameFont = settingsFont(12, QFont::Medium);
    const QFont idFont = settingsFont(9, QFont::Normal, true);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int idHeight = QFontMetrics(idFont).height();
    const int top = (height() - nameHeight - 1 - idHeight) / 2;
    // QRect::right() is the last column inside the box, 14 + 22 - 1 = 35, hence the extra 1. With
    // the gap of 10 the text starts at 46.
    const int left = iconBox.right() + 1 + 10;
    // Leaves the same margin of 14 on the right as the icon has on the left. A row 200 wide gives
    // the text 140, and longer names and ids end in an ellipsis.
    const int textWidth = width() - left - 14;
    painter.setFont(nameFont);
    painter.setPen(Palette::textPrimary(p));
    painter.drawText(QRect(left, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(m_app.name, Qt::ElideRight, textWidth));
    painter.setFont(idFont);
    painter.setPen(Palette::textTertiary(p));
    painter.drawText(QRect(left, top + nameHeight + 1, textWidth, idHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(idFont).elidedText(m_app.id, Qt::ElideRight, textWidth));
    if (hasFocus()) {
        painter.setPen(QPen(Palette::textTertiary(p), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

} // namespace sw
