#include "drawer/drag/CardDragSession.h"

#include <QDrag>
#include <QPointer>

namespace sw {

CardDragSession &CardDragSession::shared()
{
    // Never destroyed: drags are parented to it, so the view that started one may go away first.
    static CardDragSession *instance = new CardDragSession;
    return *instance;
}

Qt::DropAction CardDragSession::exec(QDrag *drag)
{
    QPointer<QDrag> guard(drag);
    m_running = true;
    Q_EMIT started();
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // Inside the process the drop has a target object; another program's window has none.
    const bool elsewhere = action != Qt::IgnoreAction && guard && !guard->target();
    // Another program reads a drop after it happened: Qt's X11 drag keeps the drag object until
    // that program reports it finished, and deletes it then. Nothing else needs it any more.
    if (guard && !elsewhere)
        guard->deleteLater();
    m_running = false;
    Q_EMIT finished(elsewhere);
    return action;
}

} // namespace sw
