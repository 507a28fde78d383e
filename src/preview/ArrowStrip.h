#pragma once

#include <QWidget>

namespace sw {

// The strip under the preview card holding the callout arrow, tip down, at the x it is given
// (kept 26 points inside both sides). Main thread only.
class ArrowStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ArrowStrip(double arrowX, QWidget *parent = nullptr);

    void setArrowX(double x);
    // The arrow's rectangle in the strip's coordinates.
    QRectF arrowRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_arrowX;
};

} // namespace sw
