#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace sw {

class AnnotationState;
class ColorSwatch;
class EditorButton;

// The row that sets how the next annotation looks: colour swatches and a colour well, then,
// by tool, the stroke width, fill mode, font size, next step number or blur style and radius,
// and a delete button while an annotation is selected. Every control writes one tool setting
// of the state and nothing else. Main thread only.
class OptionsBar : public QWidget
{
    Q_OBJECT
public:
    explicit OptionsBar(AnnotationState &state, QWidget *parent = nullptr);

    // For tests and screen readers: the groups shown for the current tool.
    bool showsWidth() const;
    bool showsFill() const;
    bool showsFontSize() const;
    bool showsStep() const;
    bool showsBlur() const;
    bool showsDelete() const;
    QString stepText() const;
    QSlider *widthSlider() const { return m_widthSlider; }
    QSlider *fontSlider() const { return m_fontSlider; }
    QSlider *blurSlider() const { return m_blurSlider; }
    QList<ColorSwatch *> swatches() const { return m_swatches; }
    EditorButton *deleteButton() const { return m_delete; }

private:
    QWidget *colorGroup();
    QWidget *sliderGroup(const QString &symbol, QSlider *slider, QLabel *value, int valueWidth);
    QWidget *fillGroup();
    QWidget *blurGroup();
    void chooseCustomColor();
    void refresh();

    AnnotationState &m_state;
    QList<ColorSwatch *> m_swatches;
    EditorButton *m_well = nullptr;
    QSlider *m_widthSlider = nullptr;
    QLabel *m_widthValue = nullptr;
    QSlider *m_fontSlider = nullptr;
    QLabel *m_fontValue = nullptr;
    QSlider *m_blurSlider = nullptr;
    QLabel *m_blurValue = nullptr;
    QLabel *m_stepLabel = nullptr;
    QList<EditorButton *> m_fillButtons;
    QList<EditorButton *> m_blurButtons;
    QWidget *m_widthGroup = nullptr;
    QWidget *m_fillGroup = nullptr;
    QWidget *m_fontGroup = nullptr;
    QWidget *m_stepGroup = nullptr;
    QWidget *m_blurGroup = nullptr;
    EditorButton *m_delete = nullptr;
};

} // namespace sw
