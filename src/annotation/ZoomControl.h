#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace sw {

// The zoom slider (25 % to 200 % in steps of 5) between its two magnifier symbols, with the
// level as text. Shows any level it is given, cut to a whole number. Main thread only.
class ZoomControl : public QWidget
{
    Q_OBJECT
public:
    explicit ZoomControl(QWidget *parent = nullptr);

    void setScale(double percent);
    QString text() const;
    QSlider *slider() const { return m_slider; }

Q_SIGNALS:
    // The user moved the slider to this percentage.
    void scaleChosen(double percent);

private:
    QSlider *m_slider;
    QLabel *m_text;
};

} // namespace sw
