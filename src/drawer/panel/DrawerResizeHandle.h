#pragma once

#include <QPointF>
#include <QWidget>

namespace sw {

// The strip along the drawer's top edge that the user drags to change the drawer's height.
// Once the pointer has moved 10 points from where the button went down, reports the pointer's
// global y on every move until the button comes up. Main thread only.
class DrawerResizeHandle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Thickness = 6;
    // A click that wobbles a little is not a drag.
    static constexpr double MinimumDragDistance = 10;

    explicit DrawerResizeHandle(QWidget *parent = nullptr);

Q_SIGNALS:
    void dragged(int globalY);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPosition;
};

} // namespace sw
