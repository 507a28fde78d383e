#include "ui/SymbolView.h"

#include "ui/AccessibleFactory.h"
#include "ui/FocusRing.h"
#include "ui/SymbolIcon.h"

#include <QPainter>

namespace sw {

SymbolView::SymbolView(const QString &symbol, int size, PaletteColor color, double opacity,
                       QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_color(color)
    , m_opacity(opacity)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size, size);
    // A symbol's name ("bolt.fill") means nothing to a listener: the owner names the view when
    // it says something.
    installAccessibleFactory();
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setSymbolColor(PaletteColor color, double opacity)
{
    m_color = color;
    m_opacity = opacity;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = Palette::color(m_color, palette());
    color.setAlphaF(m_opacity);
    SymbolIcon::paint(painter, m_symbol, QRectF(rect()), color);
    // Only a view made focusable by its owner ever has the focus.
    paintFocusRing(painter, *this);
}

} // namespace sw
