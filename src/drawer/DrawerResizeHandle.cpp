/*
 * Turns a left-button drag into a stream of dragged() signals: a press sets m_dragging, moves
 * report while it is set, and a release clears it.
 */
#include "drawer/DrawerResizeHandle.h"

#include <QMouseEvent>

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
    m_dragging = true;
    event->accept();
}

void DrawerResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    // Global, because a local y would shift whenever the strip itself moves.
    Q_EMIT dragged(qRound(event->globalPosition().y()));
    event->accept();
}

void DrawerResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    event->accept();
}

} // namespace sw
