/*
 * Draws one mode of the picker as a symbol and a label on a fill that fades in. Two states are
 * kept apart: setCurrent() sets the checked state that accessibility reads, while setHighlight()
 * sets only the colours, so the look can ease after the mode has already changed.
 */
#include "capture/ScreenshotModeButton.h"

#include "capture/CaptureSymbol.h"

#include <QFontMetrics>
#include <QPainter>

namespace sw {

namespace {

constexpr int SymbolSize = 12;
constexpr int Spacing = 6;
constexpr int PaddingX = 14;
constexpr int PaddingY = 8;

} // namespace

ScreenshotModeButton::ScreenshotModeButton(ScreenshotCaptureMode mode, QWidget *parent)
    : QAbstractButton(parent)
    , m_mode(mode)
{
    setText(ScreenshotCaptureModes::rawValue(mode));
    setAccessibleName(text());
    setCheckable(true);
    setAutoExclusive(true);
    // The overlay keeps the keyboard: Tab switches modes instead of moving the focus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void ScreenshotModeButton::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted
    // around the change. Siblings are not unchecked by this either: the caller has to call
    // setCurrent(false) on the old one.
    setAutoExclusive(false);
    setChecked(current);
    setAutoExclusive(true);
    setAccessibleDescription(current ? QStringLiteral("Current mode") : QString());
    update();
}

// Left empty so that a click still emits clicked() but does not toggle the checked state itself.
void ScreenshotModeButton::nextCheckState()
{
    // The overlay makes the clicked mode current through setCurrent().
}

void ScreenshotModeButton::setHighlight(double highlight)
{
    if (m_highlight == highlight)
        return;
    m_highlight = highlight;
    update();
}

QFont ScreenshotModeButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

QSize ScreenshotModeButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    return {PaddingX * 2 + SymbolSize + Spacing + metrics.horizontalAdvance(text()),
            PaddingY * 2 + std::max(SymbolSize, metrics.height())};
}

void ScreenshotModeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Content darkens as the white fill grows: a highlight of 0.25 gives grey level 191 over white
    // at alpha 64.
    const int level = qRound(255 * (1 - m_highlight));
    const QColor content(level, level, level);
    if (m_highlight > 0)
        painter.fillRect(rect(), QColor(255, 255, 255, qRound(255 * m_highlight)));
    const QRectF symbol(PaddingX, (height() - SymbolSize) / 2.0, SymbolSize, SymbolSize);
    CaptureSymbol::paint(painter, ScreenshotCaptureModes::icon(m_mode), symbol, content);
    painter.setFont(labelFont());
    painter.setPen(content);
    // The label starts at x = 14 + 12 + 6 = 32, matching the room sizeHint() reserves.
    painter.drawText(QRect(int(symbol.right()) + Spacing, 0, width(), height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace sw
