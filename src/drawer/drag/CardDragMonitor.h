#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>

namespace sw {

class DragState;

// Watches the pointer while a card is dragged out of the drawer: as soon as it leaves the
// visible drawer panel, the drag record is cleared and the drawer closes without pasting, so the
// user can drop into another application. A left mouse-up anywhere in the program clears the
// record 100 ms later. Follows the drag record by itself: an id starts the watch on the next
// turn, a cleared record stops it. Main thread only.
class CardDragMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration tickInterval{50};
    static constexpr Scheduler::Duration mouseUpClearDelay{100};

    // dismiss closes the drawer (false: without pasting). Starts at once when a drag is already
    // recorded.
    CardDragMonitor(Scheduler &scheduler, DragState &dragState,
                    std::function<void(bool paste)> dismiss, QObject *parent = nullptr);
    ~CardDragMonitor() override;

    // Seams; by default the pointer is QCursor::pos() and the frame is that of the first visible
    // ContentPanel among the top-level widgets.
    void setPointerPosition(std::function<QPoint()> position);
    void setVisiblePanelFrame(std::function<std::optional<QRect>()> frame);

    // Starting again first stops the running watch.
    void start();
    void stop();
    bool isTicking() const { return m_timer.isActive(); }
    bool isWatchingMouseUp() const { return m_watchingMouseUp; }

    // One look at the pointer (the timer runs this).
    void tick();
    void clearDraggedItem();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dragStateChanged();

    Scheduler &m_scheduler;
    DragState &m_dragState;
    std::function<void(bool)> m_dismiss;
    std::function<QPoint()> m_pointerPosition;
    std::function<std::optional<QRect>()> m_panelFrame;
    TaskHandle m_timer;
    bool m_watchingMouseUp = false;
};

} // namespace sw
