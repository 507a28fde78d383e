/*
 * Paints a filled action button with an optional symbol before its title. The size hint and the
 * painting lay out the same 12-pixel margin, symbol and gap separately, so a change to one must be
 * made in the other.
 */
#include "preview/InfoRowButton.h"

#include "preview/PreviewStyle.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QFontMetrics>
#include <QPainter>

namespace sw {

namespace {

constexpr int symbolSide = 10;
constexpr int spacing = 4;

} // namespace

InfoRowButton::InfoRowButton(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setTitle(title);
    setFont(PreviewStyle::font(11, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void InfoRowButton::setTitle(const QString &title)
{
    setText(title);
    setAccessibleName(title);
}

QSize InfoRowButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A symbol that SymbolIcon does not have takes no room. With one, a 40-pixel title asks for 12
    // + 14 + 40 + 12 = 78 pixels.
    const int symbolWidth = SymbolIcon::has(m_symbol) ? symbolSide + spacing : 0;
    return {12 + symbolWidth + metrics.horizontalAdvance(text()) + 12, 6 + metrics.height() + 6};
}

void InfoRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Palette::textPrimary(palette()));
    const QColor ink = Palette::surfaceBackground(palette());
    int x = 12;
    if (SymbolIcon::has(m_symbol)) {
        // Dividing by 2.0 keeps the half pixel: in a height of 25 the symbol starts at 7.5.
        SymbolIcon::paint(painter, m_symbol,
                          QRectF(x, (height() - symbolSide) / 2.0, symbolSide, symbolSide), ink);
        x += symbolSide + spacing;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    paintFocusRing(painter, *this);
}

} // namespace sw
