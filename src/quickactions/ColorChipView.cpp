/*
 * Draws a checkable button made of a colour swatch and its source text, and repaints it whenever
 * the bound state reports an assignment. The text is taken once at construction from the detected
 * colour, while the swatch is read from the state at each paint, so the two can differ after an
 * adjustment. sizeHint() and paintEvent() use the same paddings, swatch size and font, so a change
 * in one needs the same change in the other.
 */
#include "quickactions/ColorChipView.h"

#include "quickactions/ColorEditorState.h"
#include "quickactions/QuickActionStyle.h"
#include "ui/Palette.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace sw {
namespace {

constexpr int chipHorizontalPadding = 6;
constexpr int chipVerticalPadding = 4;
constexpr int chipSpacing = 5;

QFont chipFont()
{
    return QuickActionStyle::font(10, QFont::Medium, true);
}

} // namespace

ColorChipView::ColorChipView(ColorEditorState &state, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(&state)
{
    setCheckable(true);
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setText(state.original().raw);
    setAccessibleName(QStringLiteral("Colour ") + state.original().raw);
    // The empty qOverload picks the update() without arguments from its overloads; the signal's
    // value is dropped, since any assignment may alter the swatch.
    connect(&state, &ColorEditorState::assigned, this, qOverload<>(&QWidget::update));
}

QColor ColorChipView::backgroundColor() const
{
    return isSelected() ? Palette::surfaceElevated(palette())
                        : QuickActionStyle::primary(palette(), 0.06);
}

QColor ColorChipView::borderColor() const
{
    return isSelected() ? Palette::textPrimary(palette()) : QColor(Qt::transparent);
}

QSize ColorChipView::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    const int content = std::max(swatchSize, metrics.height());
    // Without text the width is 6 * 2 + 20 + 5 = 37; the height is 28 as long as the font is no
    // taller than the swatch.
    return QSize(chipHorizontalPadding * 2 + swatchSize + chipSpacing +
                     metrics.horizontalAdvance(text()),
                 chipVerticalPadding * 2 + content);
}

void ColorChipView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), backgroundColor());
    const QRectF swatch(chipHorizontalPadding, (height() - swatchSize) / 2.0, swatchSize,
                        swatchSize);
    // The guarded pointer turns null when the state is destroyed; the chip then paints only the
    // swatch's outline.
    if (m_state)
        p.fillRect(swatch, m_state->displayColor());
    p.setPen(QPen(QuickActionStyle::primary(palette(), 0.2), 1));
    p.drawRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5));

    p.setFont(chipFont());
    p.setPen(Palette::textStrong(palette()));
    // QRectF::right() is x plus width, so the text starts at 6 + 20 + 5 = 31.
    const double textLeft = swatch.right() + chipSpacing;
    p.drawText(QRectF(textLeft, 0, width() - textLeft - chipHorizontalPadding, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

    if (isSelected()) {
        p.setPen(QPen(borderColor(), borderWidth));
        // A pen is centred on its path, so insetting by half its width keeps the whole border
        // inside the widget.
        p.drawRect(QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2,
                                           -borderWidth / 2));
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
}

} // namespace sw
