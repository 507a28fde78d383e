/*
 * Polls the pointer while a drag is recorded, and clears the record and dismisses the drawer once
 * the pointer leaves the panel. The record's change signal drives start() and stop(), so clearing
 * the record from here also comes back through stop(). A timer and an application-wide event
 * filter run side by side: stop() ends both, while a tick that gives up cancels only the timer.
 */
#include "drawer/drag/CardDragMonitor.h"

#include "drawer/drag/DragState.h"
#include "drawer/panel/ContentPanel.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

namespace sw {

namespace {

std::optional<QRect> firstVisiblePanelFrame()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<ContentPanel *>(widget) && widget->isVisible())
            return widget->frameGeometry();
    }
    return std::nullopt;
}

// The frame's edges count as inside, the far ones included.
bool liesWithin(const QRect &frame, const QPoint &point)
{
    // QRect::right() is left + width - 1, so this reaches one pixel further than
    // QRect::contains(): with left 0 and width 100, x = 100 is still inside.
    return point.x() >= frame.left() && point.x() <= frame.left() + frame.width() &&
           point.y() >= frame.top() && point.y() <= frame.top() + frame.height();
}

} // namespace

CardDragMonitor::CardDragMonitor(Scheduler &scheduler, DragState &dragState,
                                 std::function<void(bool)> dismiss, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_dragState(dragState)
    , m_dismiss(std::move(dismiss))
    , m_pointerPosition([] { return QCursor::pos(); })
    , m_panelFrame(firstVisiblePanelFrame)
{
    connect(&m_dragState, &DragState::draggedItemIdChanged, this,
            &CardDragMonitor::dragStateChanged);
    if (m_dragState.draggedItemId())
        start();
}

CardDragMonitor::~CardDragMonitor()
{
    stop();
}

void CardDragMonitor::setPointerPosition(std::function<QPoint()> position)
{
    m_pointerPosition = std::move(position);
}

void CardDragMonitor::setVisiblePanelFrame(std::function<std::optional<QRect>()> frame)
{
    m_panelFrame = std::move(frame);
}

void CardDragMonitor::dragStateChanged()
{
    if (!m_dragState.draggedItemId()) {
        stop();
        return;
    }
    // The record is looked at again when the posted call runs: a drag cleared in the meantime has
    // already been through stop() and must not start a watch.
    m_scheduler.post(this, [this] {
        if (m_dragState.draggedItemId())
            start();
    });
}

void CardDragMonitor::start()
{
    stop();
    m_timer = m_scheduler.every(tickInterval, this, [this] { tick(); });
    qApp->installEventFilter(this);
    m_watchingMouseUp = true;
}

void CardDragMonitor::stop()
{
    m_timer.cancel();
    if (m_watchingMouseUp) {
        qApp->removeEventFilter(this);
        m_watchingMouseUp = false;
    }
}

void CardDragMonitor::tick()
{
    if (!m_dragState.draggedItemId()) {
        m_timer.cancel();
        return;
    }
    const std::optional<QRect> frame = m_panelFrame ? m_panelFrame() : std::nullopt;
    if (!frame) {
        // With no panel to compare against, polling ends but the event filter stays, so a mouse-up
        // can still clear the record.
        m_timer.cancel();
        return;
    }
    if (liesWithin(*frame, m_pointerPosition()))
        return;
    m_timer.cancel();
    // The change signal reaches dragStateChanged() from inside this call, so the whole watch is
    // stopped before the dismissal is even posted. Posting lets this tick return before the drawer
    // closes.
    m_dragState.setDraggedItemId(std::nullopt);
    m_scheduler.post(this, [this] {
        if (m_dismiss)
            m_dismiss(false);
    });
}

void CardDragMonitor::clearDraggedItem()
{
    m_dragState.setDraggedItemId(std::nullopt);
}

bool CardDragMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // A release reaches the window first and its widgets after: count it once.
    if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType() &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The clearing outlives the watch: the record is shared, and never destroyed.
        DragState *state = &m_dragState;
        m_scheduler.after(mouseUpClearDelay, [state] { state->setDraggedItemId(std::nullopt); });
    }
    // The filter only observes; returning false lets the release go on to its receiver.
    return false;
}

} // namespace sw
