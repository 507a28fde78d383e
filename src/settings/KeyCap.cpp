/*
 * Draws one key and sizes the widget from its label. The font and the widget's size are set once,
 * in the constructor; scale and opacity change only the drawing.
 */
#include "settings/KeyCap.h"

#include "settings/OnboardingStyle.h"
#include "ui/KeyNames.h"

#include <QPainter>

#include <cmath>

namespace sw {

namespace {
constexpr qreal LipHeight = 3;
} // namespace

KeyCap::KeyCap(const QString &symbol, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
{
    // Set before the size is taken, since keySize measures the label in this font.
    setFont(OnboardingStyle::font(symbolFontSize(), QFont::DemiBold));
    // Drawn, so a screen reader would find nothing to say.
    setAccessibleName(spokenKeyName(symbol));
    setFixedSize(sizeHint());
}

QSizeF KeyCap::keySize() const
{
    // Words get side padding of 0.3 of the key's height.
    const qreal text = fontMetrics().horizontalAdvance(m_symbol) + 0.6 * m_size;
    // For a 40-pixel key the padding is 24, so a 10-pixel label keeps the square and a 30-pixel
    // one makes the key 54 wide.
    return {std::max(m_size, std::ceil(text)), m_size};
}

QSize KeyCap::sizeHint() const
{
    const QSizeF key = keySize();
    return {int(std::ceil(key.width())) + 2 * Margin, int(std::ceil(key.height())) + 2 * Margin};
}

void KeyCap::setScale(qreal scale)
{
    // The widget keeps its size, so growth has to fit the margin: a 40-pixel key reaches the
    // widget's edge at 1.1.
    m_scale = scale;
    update();
}

void KeyCap::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    const QRectF key(QPointF(Margin, Margin), keySize());
    p.translate(key.center());
    p.scale(m_scale, m_scale);
    p.translate(-key.center());

    p.fillRect(key, OnboardingStyle::surfaceBackground());
    p.fillRect(QRectF(key.left(), key.bottom() - LipHeight, key.width(), LipHeight),
               OnboardingStyle::surfaceBorder());
    p.setPen(OnboardingStyle::surfaceBorder());
    p.drawRect(key.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(OnboardingStyle::textPrimary());
    p.drawText(key, Qt::AlignCenter, m_symbol);
}

} // namespace sw
