#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace sw {

// One row of the colour editor: a short label, a track with a fill and a round thumb, and the
// value truncated to an integer. Pressing or dragging on the track sets the value under the
// pointer, held to the range and neither rounded nor stepped; the arrow keys step by one, Page
// Up and Page Down by a tenth of the range, Home and End go to its ends. The owner stores an
// edited value and shows it back with setValue(). Main thread only.
class ColorChannelSlider : public QWidget
{
    Q_OBJECT
public:
    static constexpr int labelWidth = 12;
    static constexpr int valueWidth = 28;
    static constexpr int spacing = 4;
    static constexpr int trackHeight = 18;
    static constexpr int thumbSize = 12;
    static constexpr int capsuleHeight = 6;

    // accessibleName: what a screen reader calls the slider ("Red").
    ColorChannelSlider(const QString &label, const QString &accessibleName, double lower,
                       double upper, const QColor &color, QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    QString label() const { return m_label; }
    // The value as shown beside the track.
    QString valueText() const;

    // Geometry of the drawing, in widget coordinates.
    QRectF trackArea() const;
    double fillWidth() const;
    // The thumb's distance from the track area's leading edge.
    double thumbOffset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double fraction() const;
    void editAt(double x);
    void edit(double value);

    QString m_label;
    double m_lower;
    double m_upper;
    QColor m_color;
    double m_value;
};

} // namespace sw
