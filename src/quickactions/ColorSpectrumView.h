#pragma once

#include <QPointF>
#include <QWidget>

namespace sw {

// The hue/saturation field of the colour editor: hues left to right at the given brightness,
// washed toward white at the bottom, so saturation is 1 along the top edge and 0 along the
// bottom; a ring marks the chosen hue and saturation, filled with that colour. Pressing or
// dragging sets hue = x / width × 360 and saturation = 1 − y / height, each held to its range;
// the arrow keys move the hue by one degree and the saturation by 0.01. The owner stores an
// edit and shows it back with setColor(). Main thread only.
class ColorSpectrumView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fieldHeight = 80;
    static constexpr double indicatorSize = 14;

    explicit ColorSpectrumView(QWidget *parent = nullptr);

    double hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double brightness() const { return m_brightness; }
    // Hue in degrees, saturation 0 to 1, brightness as a fraction 0 to 1.
    void setColor(double hue, double saturation, double brightness);
    QPointF indicatorCenter() const;

    QSize sizeHint() const override { return QSize(200, fieldHeight); }
    QSize minimumSizeHint() const override { return QSize(60, fieldHeight); }

Q_SIGNALS:
    // Hue first, then saturation, as one edit.
    void edited(double hue, double saturation);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void editAt(QPointF position);

    double m_hue = 0;
    double m_saturation = 1;
    double m_brightness = 1;
};

} // namespace sw
