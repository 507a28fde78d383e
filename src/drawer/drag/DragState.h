#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

namespace sw {

// Which card is being dragged out of the drawer, if any. The card sets it when its drag starts;
// the drag watch and a drop on a pinboard tab clear it. While it is set the drawer stays open
// when it loses focus. Main thread only.
class DragState : public QObject
{
    Q_OBJECT
public:
    explicit DragState(QObject *parent = nullptr);

    // The one process-wide instance, created on first use.
    static DragState &shared();

    const std::optional<QUuid> &draggedItemId() const { return m_draggedItemId; }
    // Emits draggedItemIdChanged() when the value changes.
    void setDraggedItemId(std::optional<QUuid> id);

Q_SIGNALS:
    void draggedItemIdChanged();

private:
    std::optional<QUuid> m_draggedItemId;
};

} // namespace sw
