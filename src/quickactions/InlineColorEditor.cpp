/*
 * Lays out a colour editing panel and keeps its controls in step with one ColorEditorState that
 * lives outside it. An edit on a slider or on the spectrum goes through a lambda into the state;
 * the state's assigned signal then runs showState, which copies the state's values back into the
 * controls. The state is held by QPointer, so handlers and painting test it first and do nothing
 * once it is gone. The label colour comes from the palette and is set again when the palette
 * changes.
 */
#include "quickactions/InlineColorEditor.h"

#include "quickactions/ColorChannelSlider.h"
#include "quickactions/ColorSpectrumView.h"
#include "quickactions/QuickActionStyle.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace sw {
namespace {

using Value = ColorEditorState::Value;

// The adjusted colour, outlined in the primary colour at 20 %.
class Swatch : public QWidget
{
public:
    explicit Swatch(ColorEditorState &state, QWidget *parent)
        : QWidget(parent)
        , m_state(&state)
    {
        setFixedSize(InlineColorEditor::swatchSize, InlineColorEditor::swatchSize);
        setAccessibleName(QStringLiteral("Adjusted colour"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_state)
            return;
        QPainter p(this);
        // The colour is read from the state at paint time, not kept here, so a call to update() is
        // enough to show a new one.
        p.fillRect(rect(), m_state->displayColor());
        p.setPen(QPen(QuickActionStyle::primary(palette(), 0.2), 1));
        // The half-pixel inset centres the 1-pixel pen on the outermost pixels: at 48 pixels the
        // outline runs from 0.5 to 47.5 and is not cut off at the edge.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QPointer<ColorEditorState> m_state;
};

} // namespace

InlineColorEditor::InlineColorEditor(ColorEditorState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(&state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    m_spectrum = new ColorSpectrumView(this);
    top->addWidget(m_spectrum, 1, Qt::AlignVCenter);
    auto *swatchColumn = new QVBoxLayout;
    swatchColumn->setSpacing(4);
    m_swatch = new Swatch(state, this);
    swatchColumn->addWidget(m_swatch, 0, Qt::AlignHCenter);
    m_hex = new QLabel(this);
    m_hex->setFont(QuickActionStyle::font(9, QFont::Medium, true));
    m_hex->setAlignment(Qt::AlignHCenter);
    swatchColumn->addWidget(m_hex, 0, Qt::AlignHCenter);
    top->addLayout(swatchColumn);
    column->addLayout(top);

    m_brightness = new ColorChannelSlider(QStringLiteral("V"), QStringLiteral("Brightness"), 0, 100,
                                          QuickActionStyle::systemGrey(), this);
    m_red = new ColorChannelSlider(QStringLiteral("R"), QStringLiteral("Red"), 0, 255,
                                   QuickActionStyle::systemRed(), this);
    m_green = new ColorChannelSlider(QStringLiteral("G"), QStringLiteral("Green"), 0, 255,
                                     QuickActionStyle::systemGreen(), this);
    m_blue = new ColorChannelSlider(QStringLiteral("B"), QStringLiteral("Blue"), 0, 255,
                                    QuickActionStyle::systemBlue(), this);
    for (ColorChannelSlider *slider : {m_brightness, m_red, m_green, m_blue})
        column->addWidget(slider);

    const std::pair<ColorChannelSlider *, Value> bindings[] = {{m_brightness, Value::Brightness},
                                                               {m_red, Value::Red},
                                                               {m_green, Value::Green},
                                                               {m_blue, Value::Blue}};
    for (const auto &[slider, which] : bindings) {
        // The init-capture copies the channel into the lambda, which outlives the loop; C++17 does
        // not allow a structured binding to be captured directly.
        connect(slider, &ColorChannelSlider::valueEdited, this, [this, which = which](double v) {
            if (m_state)
                m_state->setValue(which, v);
        });
    }
    // One spectrum edit becomes two assignments. The saturation is a by-value argument, so it is
    // still the edited one if the first assignment has already refreshed the controls.
    connect(m_spectrum, &ColorSpectrumView::edited, this, [this](double hue, double saturation) {
        if (!m_state)
            return;
        m_state->setAdjustedHue(hue);
        m_state->setAdjustedSaturation(saturation);
    });
    connect(&state, &ColorEditorState::assigned, this, &InlineColorEditor::showState);
    setAccessibleName(QStringLiteral("Colour editor"));
    // Both calls use the child widgets, so they come after all of these exist. The first showState
    // is needed because the signal reports later assignments, not the values already in the state.
    applyTextColors();
    showState();
}

// Gives null for hue and saturation, which the spectrum edits together, so callers must check the
// result.
ColorChannelSlider *InlineColorEditor::slider(ColorEditorState::Value which) const
{
    switch (which) {
    case Value::Brightness:
        return m_brightness;
    case Value::Red:
        return m_red;
    case Value::Green:
        return m_green;
    case Value::Blue:
        return m_blue;
    case Value::Hue:
    case Value::Saturation:
        break;
    }
    return nullptr;
}

void InlineColorEditor::showState()
{
    if (!m_state)
        return;
    // The brightness slider works from 0 to 100 while the spectrum takes a fraction: 80 becomes
    // 0.8.
    m_spectrum->setColor(m_state->adjustedHue(), m_state->adjustedSaturation(),
                         m_state->adjustedBrightness() / 100);
    m_brightness->setValue(m_state->adjustedBrightness());
    m_red->setValue(m_state->adjustedR());
    m_green->setValue(m_state->adjustedG());
    m_blue->setValue(m_state->adjustedB());
    m_hex->setText(m_state->hexText());
    m_swatch->setAccessibleDescription(m_state->hexText());
    m_swatch->update();
}

void InlineColorEditor::applyTextColors()
{
    QPalette hexPalette = m_hex->palette();
    // Setting the label's palette sends the change event to the label, not to this widget, so
    // changeEvent does not run again because of it.
    hexPalette.setColor(QPalette::WindowText, Palette::textSecondary(palette()));
    m_hex->setPalette(hexPalette);
}

void InlineColorEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTextColors();
}

void InlineColorEditor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QuickActionStyle::primary(palette(), 0.04));
}

} // namespace sw
