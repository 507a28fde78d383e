#pragma once

#include <QWidget>

namespace sw {

// The strip along the drawer's top edge that the user drags to change the drawer's height.
// Reports the pointer's global y while a drag runs. Main thread only.
class DrawerResizeHandle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Thickness = 6;

    explicit DrawerResizeHandle(QWidget *parent = nullptr);

Q_SIGNALS:
    void dragged(int globalY);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
};

} // namespace sw
