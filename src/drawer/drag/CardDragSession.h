#pragma once

#include <QObject>

class QDrag;

namespace sw {

// The one card drag of the process while it runs (QDrag::exec and its event loop). The drawer
// keeps its window alive until the drag ends: the widgets that started the drag are still on
// the call stack, and on X11 the drawer's window holds the pointer grab that carries the drag.
// Main thread only.
class CardDragSession : public QObject
{
    Q_OBJECT
public:
    static CardDragSession &shared();

    bool isRunning() const { return m_running; }
    // Runs the drag as a copy and returns once it has ended; the drag is deleted afterwards, by
    // Qt when another program still reads the drop.
    Qt::DropAction exec(QDrag *drag);

Q_SIGNALS:
    void started();
    // droppedElsewhere: a window of another program took the drop.
    void finished(bool droppedElsewhere);

private:
    bool m_running = false;
};

} // namespace sw
