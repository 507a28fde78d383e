/*
 * Draws a small toolbar toggle and leaves its checked state to outside callers. The constructor
 * fixes size, accessible name, tooltip, cursor and focus. Painting then goes by the icon name:
 * three names become a styled letter, anything else becomes alignment lines. A click still emits
 * the usual button signals, but only setChecked() changes what is drawn as on.
 */
#include "preview/FormatButton.h"

#include "preview/PreviewStyle.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

FormatButton::FormatButton(const QString &icon, const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setFixedSize(28, 24);
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);
}

// The base class calls this on a click to flip a checkable button; the empty body keeps the state
// as it was.
void FormatButton::nextCheckState()
{
    // The editor sets the state from the text once the format has changed.
}

void FormatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Palette::textStrong(palette());
    if (underMouse() || isChecked()) {
        QColor hover = ink;
        // Checked wins over hover, so moving the pointer across an active button does not lighten
        // it.
        hover.setAlphaF(isChecked() ? 0.14f : 0.08f);
        painter.fillRect(rect(), hover);
    }
    paintFocusRing(painter, *this);
    painter.setPen(ink);
    QFont font = PreviewStyle::font(13, QFont::Medium);
    if (m_icon == QLatin1String("bold") || m_icon == QLatin1String("italic") ||
        m_icon == QLatin1String("underline")) {
        font.setBold(m_icon == QLatin1String("bold"));
        font.setItalic(m_icon == QLatin1String("italic"));
        font.setUnderline(m_icon == QLatin1String("underline"));
        painter.setFont(font);
        const QString letter = m_icon == QLatin1String("bold")     ? QStringLiteral("B")
                               : m_icon == QLatin1String("italic") ? QStringLiteral("I")
                                                                   : QStringLiteral("U");
        painter.drawText(rect(), Qt::AlignCenter, letter);
        return;
    }
    // Alignment: four lines of alternating length, aligned as the button aligns.
    const Qt::Alignment side = m_icon.endsWith(QLatin1String("left"))     ? Qt::AlignLeft
                               : m_icon.endsWith(QLatin1String("center")) ? Qt::AlignHCenter
                                                                          : Qt::AlignRight;
    // A name ending in neither "left" nor "center" is drawn right-aligned.
    painter.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    const double left = 8, right = 20;
    for (int i = 0; i < 4; ++i) {
        // Even lines are 12 long and odd ones 8, at y 7.5, 10.5, 13.5 and 16.5. A short line
        // starts at x 8 for left, (8 + 20 - 8) / 2 = 10 for centre and 20 - 8 = 12 for right.
        const double length = i % 2 ? 8 : 12;
        const double y = 7.5 + i * 3;
        double x = left;
        if (side == Qt::AlignHCenter)
            x = (left + right - length) / 2;
        else if (side == Qt::AlignRight)
            x = right - length;
        painter.drawLine(QPointF(x, y), QPointF(x + length, y));
    }
}

} // namespace sw
