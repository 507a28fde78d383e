#include "drawer/drag/DragState.h"

namespace sw {

DragState::DragState(QObject *parent)
    : QObject(parent)
{
}

DragState &DragState::shared()
{
    // Never destroyed: it must outlive every view that may still read it during shut-down.
    static DragState *instance = new DragState;
    return *instance;
}

void DragState::setDraggedItemId(std::optional<QUuid> id)
{
    if (id == m_draggedItemId)
        return;
    m_draggedItemId = id;
    Q_EMIT draggedItemIdChanged();
}

} // namespace sw
