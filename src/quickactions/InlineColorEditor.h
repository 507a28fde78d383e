#pragma once

#include "quickactions/ColorEditorState.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace sw {

class ColorChannelSlider;
class ColorSpectrumView;

// The editor's controls bound to one colour state: the hue/saturation field, a swatch with its
// hex text, and the brightness, red, green and blue sliders. An edit is stored in the state at
// once; every assignment to the state shows at once. Synchronising the two colour forms is the
// owner's (ColorEditorView). Main thread only.
class InlineColorEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int swatchSize = 48;

    explicit InlineColorEditor(ColorEditorState &state, QWidget *parent = nullptr);

    ColorSpectrumView *spectrum() const { return m_spectrum; }
    ColorChannelSlider *slider(ColorEditorState::Value which) const;
    QLabel *hexLabel() const { return m_hex; }
    QWidget *swatch() const { return m_swatch; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showState();
    void applyTextColors();

    QPointer<ColorEditorState> m_state;
    ColorSpectrumView *m_spectrum;
    QWidget *m_swatch;
    QLabel *m_hex;
    ColorChannelSlider *m_brightness;
    ColorChannelSlider *m_red;
    ColorChannelSlider *m_green;
    ColorChannelSlider *m_blue;
};

} // namespace sw
