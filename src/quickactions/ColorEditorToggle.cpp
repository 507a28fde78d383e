/*
 * Paints a fixed-size icon button whose symbol and accessible name follow one expanded flag. The
 * flag changes only through setExpanded(), so a click alone leaves the look as it is until the
 * owner calls it.
 */
#include "quickactions/ColorEditorToggle.h"

#include "quickactions/QuickActionStyle.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QPainter>

namespace sw {

ColorEditorToggle::ColorEditorToggle(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::StrongFocus);
    // Going through the setter gives the button its accessible name and symbol property from the
    // start.
    setExpanded(false);
}

void ColorEditorToggle::setExpanded(bool expanded)
{
    m_expanded = expanded;
    setAccessibleName(expanded ? QStringLiteral("Hide colour editor")
                               : QStringLiteral("Show colour editor"));
    // symbol() reads m_expanded, so the flag has to be stored before this line.
    setProperty("symbolName", symbol());
    update();
}

QString ColorEditorToggle::symbol() const
{
    return m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("slider.horizontal.3");
}

void ColorEditorToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QuickActionStyle::primary(palette(), 0.06));
    const QRectF box((side - 11) / 2.0, (side - 11) / 2.0, 11, 11);
    SymbolIcon::paint(p, symbol(), box, Palette::textSecondary(palette()));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace sw
