#pragma once

#include <QAbstractButton>
#include <QColor>

namespace sw {

// One preset colour of the options bar: a disc with a faint outline and, when chosen, a ring.
// A radio button to a screen reader, checked when chosen. Main thread only.
class ColorSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    ColorSwatch(const QColor &color, const QString &name, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QColor m_color;
    bool m_chosen = false;
};

} // namespace sw
