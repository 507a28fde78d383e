#include "drawer/panel/DrawerResizeHandle.h"

#include <QMouseEvent>

#include <cmath>

namespace sw {

DrawerResizeHandle::DrawerResizeHandle(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::SizeVerCursor);
    setFixedHeight(Thickness);
}

void DrawerResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    // Measured on the screen: the handle itself moves with the top edge once the drag runs.
    m_pressPosition = event->globalPosition();
    event->accept();
}

void DrawerResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // A release that never arrived (the grab went elsewhere) ends the drag too.
    if (!m_pressed || !event->buttons().testFlag(Qt::LeftButton)) {
        m_pressed = false;
        m_dragging = false;
        event->ignore();
        return;
    }
    const QPointF position = event->globalPosition();
    if (!m_dragging) {
        const QPointF moved = position - m_pressPosition;
        m_dragging = std::hypot(moved.x(), moved.y()) >= MinimumDragDistance;
    }
    if (m_dragging)
        Q_EMIT dragged(qRound(position.y()));
    event->accept();
}

void DrawerResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = false;
    m_dragging = false;
    event->accept();
}

} // namespace sw
