#include "annotation/EditorButton.h"

#include "annotation/EditorSymbols.h"
#include "ui/Palette.h"

#include <QFontMetrics>
#include <QPainter>

namespace sw {

namespace {

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

EditorButton::EditorButton(const QString &symbol, const QString &label, const Look &look,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_look(look)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    if (!label.isEmpty())
        setAccessibleName(label);
    if (m_look.fixedSize.isValid())
        setFixedSize(m_look.fixedSize);
}

void EditorButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void EditorButton::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void EditorButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void EditorButton::setColors(const EditorColor &foreground, const EditorColor &background)
{
    m_foreground = foreground;
    m_background = background;
    update();
}

QFont EditorButton::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(m_look.labelSize);
    if (m_look.mediumLabel)
        font.setWeight(QFont::Medium);
    return font;
}

QSize EditorButton::sizeHint() const
{
    if (m_look.fixedSize.isValid())
        return m_look.fixedSize;
    const QFontMetrics metrics(labelFont());
    const int labelWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const int symbolWidth = m_symbol.isEmpty() ? 0 : m_look.symbolSize;
    const int gap = labelWidth && symbolWidth ? 4 : 0;
    const int height = std::max(metrics.height(), symbolWidth);
    return {symbolWidth + gap + labelWidth + 2 * m_look.padding.width(),
            height + 2 * m_look.padding.height()};
}

void EditorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QColor primary = Palette::textPrimary(pal);
    QColor symbolColor = withAlpha(primary, m_look.symbolOpacity);
    QColor labelColor = withAlpha(primary, m_look.labelOpacity);
    QColor background = withAlpha(primary, m_look.backgroundOpacity);
    if (m_active) {
        symbolColor = labelColor = Palette::surfaceBackground(pal);
        background = primary;
    }
    if (m_foreground.isValid())
        symbolColor = labelColor = m_foreground.resolved(pal);
    if (m_background.isValid())
        background = m_background.resolved(pal);
    if (!isEnabled()) {
        symbolColor = labelColor = Palette::textSecondary(pal);
    }
    painter.fillRect(rect(), background);

    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int labelWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const int symbolSize = m_symbol.isEmpty() ? 0 : m_look.symbolSize;
    painter.setFont(font);
    if (m_look.arrangement == Arrangement::stacked) {
        const int gap = symbolSize && labelWidth ? 2 : 0;
        const int labelHeight = labelWidth ? metrics.height() : 0;
        const int top = (height() - symbolSize - gap - labelHeight) / 2;
        if (symbolSize) {
            EditorSymbols::paint(painter, m_symbol,
                                 QRectF((width() - symbolSize) / 2.0, top, symbolSize, symbolSize),
                                 symbolColor);
        }
        if (labelWidth) {
            painter.setPen(labelColor);
            painter.drawText(QRect(0, top + symbolSize + gap, width(), labelHeight),
                             Qt::AlignCenter, text());
        }
    } else {
        const int gap = symbolSize && labelWidth ? 4 : 0;
        const int left = (width() - symbolSize - gap - labelWidth) / 2;
        if (symbolSize) {
            EditorSymbols::paint(
                painter, m_symbol,
                QRectF(left, (height() - symbolSize) / 2.0, symbolSize, symbolSize), symbolColor);
        }
        if (labelWidth) {
            painter.setPen(labelColor);
            painter.drawText(QRect(left + symbolSize + gap, 0, labelWidth, height()),
                             Qt::AlignVCenter | Qt::AlignLeft, text());
        }
    }
}

} // namespace sw
