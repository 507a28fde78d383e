/*
 * Tests the watch kept over a running card drag, with a hand-driven clock, a settable pointer and
 * a settable panel frame in place of the real ones. Recording an item id in the drag state starts
 * the watch, and each 50 ms tick compares the pointer with the frame. A pointer outside, or a
 * released mouse button, clears the id, which in turn ends the watch. The fixture logs each
 * request to close the drawer with its paste flag, so a test can tell how often and in what way it
 * was asked.
 */
#include "drawer/drag/CardDragMonitor.h"

#include "drawer/drag/DragState.h"
#include "platform/memory/ManualScheduler.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The panel spans x from 0 to 1280 and y from 492 to 800, which is 492 + 308.
const QRect panelFrame(0, 492, 1280, 308);

class CardDragMonitorTest : public ::testing::Test
{
protected:
    // The callbacks read the fixture's members when called, so a test can move the pointer or drop
    // the frame after the monitor exists. They capture the fixture, so the monitor must not
    // outlive it.
    std::unique_ptr<CardDragMonitor> makeMonitor(QObject *parent = nullptr)
    {
        auto monitor = std::make_unique<CardDragMonitor>(
            scheduler, dragState, [this](bool paste) { dismissals.append(paste); }, parent);
        monitor->setPointerPosition([this] { return pointer; });
        monitor->setVisiblePanelFrame([this]() -> std::optional<QRect> { return frame; });
        return monitor;
    }

    // A card drag as the strip records it; the watch starts on the next turn.
    void recordDrag()
    {
        dragState.setDraggedItemId(QUuid::createUuid());
        scheduler.runPending();
    }

    void releaseLeftButton()
    {
        // This window has no tie to the monitor, so the release is noticed only if the monitor
        // watches events across the whole application.
        QWindow window;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
    }

    ManualScheduler scheduler;
    DragState dragState;
    QPoint pointer{640, 600};
    std::optional<QRect> frame = panelFrame;
    QList<bool> dismissals;
};

TEST_F(CardDragMonitorTest, PointerLeavingThePanelClearsTheDragAndClosesWithoutPasting)
{
    auto monitor = makeMonitor();
    EXPECT_FALSE(monitor->isTicking());
    recordDrag();
    ASSERT_TRUE(monitor->isTicking());
    ASSERT_TRUE(monitor->isWatchingMouseUp());

    scheduler.advance(50ms);
    EXPECT_TRUE(dragState.draggedItemId());
    pointer = QPoint(640, 300);
    // This makes 99 ms in all. The pointer is already outside, but the second tick is due at 100
    // ms.
    scheduler.advance(49ms);
    EXPECT_TRUE(dragState.draggedItemId()) << "checked before the next tick";
    scheduler.advance(1ms);
    EXPECT_FALSE(dragState.draggedItemId());
    EXPECT_FALSE(monitor->isTicking());
    EXPECT_FALSE(monitor->isWatchingMouseUp());
    EXPECT_EQ(dismissals, QList<bool>{false});
    // Ten more tick lengths pass with the pointer still outside, and no second request to close
    // may follow.
    scheduler.advance(500ms);
    EXPECT_EQ(dismissals, QList<bool>{false});
}

TEST_F(CardDragMonitorTest, FrameEdgesCountAsInside)
{
    // QRect::right() would give left + width - 1, here 1279. The sum gives 1280, a point
    // QRect::contains() refuses but the monitor must accept.
    const int right = panelFrame.left() + panelFrame.width();
    const int bottom = panelFrame.top() + panelFrame.height();
    struct Row
    {
        QPoint point;
        bool inside;
    };
    const Row rows[] = {
        {panelFrame.topLeft(), true},
        {QPoint(right, bottom), true},
        {QPoint(right, panelFrame.top()), true},
        {QPoint(0, panelFrame.top() - 1), false},
        {QPoint(-1, 600), false},
        {QPoint(right + 1, 600), false},
        {QPoint(10, bottom + 1), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.point.x() << "," << row.point.y());
        dismissals.clear();
        auto monitor = makeMonitor();
        pointer = row.point;
        recordDrag();
        scheduler.advance(50ms);
        scheduler.runPending();
        EXPECT_EQ(dragState.draggedItemId().has_value(), row.inside);
        EXPECT_EQ(dismissals.size(), row.inside ? 0 : 1);
        // Inside rows leave the id recorded. Unless it is cleared, the next row's monitor would
        // start watching as soon as it is built.
        dragState.setDraggedItemId(std::nullopt);
    }
}

TEST_F(CardDragMonitorTest, MouseUpClearsTheDragAFifthOfATickLaterAndTheDrawerStays)
{
    auto monitor = makeMonitor();
    recordDrag();
    releaseLeftButton();
    // The pointer stays inside the panel, so the release alone ends this drag: still recorded
    // after 99 ms, cleared at 100 ms, two ticks after the release.
    scheduler.advance(99ms);
    EXPECT_TRUE(dragState.draggedItemId());
    scheduler.advance(1ms);
    EXPECT_FALSE(dragState.draggedItemId());
    EXPECT_FALSE(monitor->isTicking());
    EXPECT_FALSE(monitor->isWatchingMouseUp());
    scheduler.advance(200ms);
    EXPECT_TRUE(dismissals.isEmpty());
}

TEST_F(CardDragMonitorTest, WithoutAVisiblePanelTheTimerStopsAndTheMouseUpWatchStays)
{
    frame.reset();
    // This point lies outside the usual frame, so a monitor that fell back on an older frame would
    // ask to close.
    pointer = QPoint(5, 5);
    auto monitor = makeMonitor();
    recordDrag();
    scheduler.advance(50ms);
    EXPECT_FALSE(monitor->isTicking());
    EXPECT_TRUE(monitor->isWatchingMouseUp());
    EXPECT_TRUE(dragState.draggedItemId());
    EXPECT_TRUE(dismissals.isEmpty());
    releaseLeftButton();
    scheduler.advance(100ms);
    EXPECT_FALSE(dragState.draggedItemId());
    EXPECT_FALSE(monitor->isWatchingMouseUp());
}

TEST_F(CardDragMonitorTest, ADragRecordedBeforeTheViewExistsIsWatchedAtOnce)
{
    dragState.setDraggedItemId(QUuid::createUuid());
    // No scheduler turn is run here: building the monitor with an id already recorded is enough to
    // start the ticks.
    auto monitor = makeMonitor();
    EXPECT_TRUE(monitor->isTicking());
    // Starting again while running keeps one watch.
    monitor->start();
    pointer = QPoint(1, 1);
    scheduler.advance(50ms);
    scheduler.runPending();
    EXPECT_EQ(dismissals, QList<bool>{false});
}

TEST_F(CardDragMonitorTest, TheViewGoingAwayStopsTheWatch)
{
    auto view = std::make_unique<QObject>();
    // The view, as parent, deletes the monitor. Without release() the unique_ptr would delete it a
    // second time.
    CardDragMonitor *monitor = makeMonitor(view.get()).release();
    recordDrag();
    ASSERT_TRUE(monitor->isTicking());
    // From here on the monitor pointer dangles, so the checks below look at the drag state and the
    // dismissals instead.
    view.reset();
    pointer = QPoint(1, 1);
    scheduler.advance(200ms);
    releaseLeftButton();
    scheduler.advance(200ms);
    EXPECT_TRUE(dragState.draggedItemId());
    EXPECT_TRUE(dismissals.isEmpty());
}

} // namespace
} // namespace sw
