#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace sw {

class ColorEditorState;

// One detected colour of the quick-actions bar: a swatch of the adjusted colour and the colour's
// text as found in the clip. A selected chip stands on the elevated surface with a border in
// the primary text colour. Checkable and exclusive among its siblings, so a screen reader hears
// which chip is selected; the bar decides the selection. Main thread only.
class ColorChipView : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int swatchSize = 20;
    static constexpr double borderWidth = 1.5;

    explicit ColorChipView(ColorEditorState &state, QWidget *parent = nullptr);

    ColorEditorState *state() const { return m_state; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
    // What the chip is drawn with, for its current palette.
    QColor backgroundColor() const;
    // Transparent when not selected.
    QColor borderColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<ColorEditorState> m_state;
};

} // namespace sw
