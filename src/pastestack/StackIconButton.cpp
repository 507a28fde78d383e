/*
 * Paints a fixed-size button in layers: the optional tint, then the column of symbols, then the
 * focus ring. The setters for symbols and colours only store their value and schedule a repaint.
 */
#include "pastestack/StackIconButton.h"

#include "pastestack/StackSymbol.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

StackIconButton::StackIconButton(QStringList symbols, qreal symbolSize, QSize size, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbols(std::move(symbols))
    , m_symbolSize(symbolSize)
    , m_size(size)
{
    setFixedSize(size);
    // Reached with Tab only, so a click does not take the keyboard focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void StackIconButton::setSymbols(QStringList symbols)
{
    m_symbols = std::move(symbols);
    update();
}

void StackIconButton::setColorFor(ColorFor colorFor)
{
    m_colorFor = std::move(colorFor);
    update();
}

void StackIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor primary = Palette::textPrimary(palette());
    if (m_backgroundOpacity > 0) {
        QColor fill = primary;
        fill.setAlphaF(float(m_backgroundOpacity));
        painter.fillRect(rect(), fill);
    }
    const int count = int(m_symbols.size());
    // Symbols shrink to fit the height: with size 14 in a height of 24, two get 12 each and start
    // at 0, while a single one keeps 14 and starts at 5. No symbols gives 0 and avoids dividing by
    // zero.
    const qreal step = count > 0 ? qMin<qreal>(m_symbolSize, height() / qreal(count)) : 0;
    const qreal top = (height() - step * count) / 2;
    for (int i = 0; i < count; ++i) {
        const QRectF box(0, top + i * step, width(), step);
        const QRectF symbol(box.center().x() - step / 2, box.top(), step, step);
        StackSymbol::paint(painter, m_symbols.at(i), symbol, m_colorFor ? m_colorFor(i) : primary);
    }
    paintFocusRing(painter, *this);
}

} // namespace sw
