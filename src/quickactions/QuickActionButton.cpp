/*
 * Sizes and paints a flat button made of a small symbol followed by one line of text. sizeHint()
 * and paintEvent() place the same parts with the same constants and the same titleFont(), so a
 * change to one has to be matched in the other, or the title no longer fits.
 */
#include "quickactions/QuickActionButton.h"

#include "quickactions/QuickActionStyle.h"
#include "ui/SymbolIcon.h"

#include <QFontMetrics>
#include <QPainter>

namespace sw {
namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr int symbolSize = 10;
constexpr int spacing = 4;

QFont titleFont()
{
    return QuickActionStyle::font(11, QFont::Medium);
}

} // namespace

QuickActionButton::QuickActionButton(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    setProperty("symbolName", symbol);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize QuickActionButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // A title 60 pixels wide gives 2 * 10 + 10 + 4 + 60 = 94 pixels.
    return QSize(2 * horizontalPadding + symbolSize + spacing + metrics.horizontalAdvance(text()),
                 2 * verticalPadding + std::max(symbolSize, metrics.height()));
}

void QuickActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QuickActionStyle::primary(palette(), isDown() ? 0.16 : 0.08));
    const QColor content = QuickActionStyle::primary(palette(), 0.85);
    // Centred vertically: in a button 24 pixels high the symbol starts at (24 - 10) / 2 = 7.
    const QRectF symbol(horizontalPadding, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    SymbolIcon::paint(p, m_symbol, symbol, content);
    p.setPen(content);
    p.setFont(titleFont());
    const double left = symbol.right() + spacing;
    p.drawText(QRectF(left, 0, width() - left - horizontalPadding, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // Half a pixel inwards, so the one-pixel pen fills whole pixels inside the widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace sw
