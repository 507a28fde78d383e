/*
 * Sends mouse events to cards in a real strip and follows a drag from press to clean-up. A move
 * past the drag distance makes the card record its item in the shared drag state, announce the
 * start and run the shared drag session; a shorter move stays a click. When the drag ends, the
 * record is cleared one scheduler turn later, and that stops the monitor. The strip and the
 * monitor share one manual scheduler, so the test decides when that turn comes.
 */
#include "drawer/cards/CardStrip.h"
#include "drawer/cards/ItemCard.h"
#include "drawer/drag/CardDragMonitor.h"
#include "drawer/drag/CardDragPayload.h"
#include "drawer/drag/CardDragSession.h"
#include "drawer/drag/DragState.h"
#include "platform/memory/ManualScheduler.h"
#include "ui/NavigationState.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

class CardDragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CardStores stores;
        // The strip puts the clearing of the record on this scheduler, so nothing is cleared until
        // a test runs it.
        stores.scheduler = &scheduler;
        strip = std::make_unique<CardStrip>(stores, &navigation);
        strip->resize(1000, 232);
        strip->show();
        QList<ClipboardItem> items;
        for (const char *text : {"first", "second"}) {
            ClipboardItem item;
            item.content = QString::fromLatin1(text);
            items.append(item);
        }
        strip->setItems(items);
        monitor = std::make_unique<CardDragMonitor>(scheduler, DragState::shared(), [](bool) {});
        // Without a frame there is no outside, so wherever the real pointer happens to be, it
        // cannot end the drag under test.
        monitor->setVisiblePanelFrame([] { return std::optional<QRect>(); });
        // The strip gets a plain pointer, and the fixture keeps ownership.
        strip->setDragMonitor(monitor.get());
    }

    void TearDown() override
    {
        monitor.reset();
        strip.reset();
        // The drag state is shared by the whole process. An id left behind would make the next
        // test's monitor start watching at once.
        DragState::shared().setDraggedItemId(std::nullopt);
    }

    ManualScheduler scheduler;
    NavigationState navigation;
    std::unique_ptr<CardStrip> strip;
    std::unique_ptr<CardDragMonitor> monitor;
};

TEST_F(CardDragTest, PressAndReleaseWithinTheDragDistanceIsAClick)
{
    ItemCard *card = strip->cardAt(1);
    ASSERT_NE(card, nullptr);
    QSignalSpy clicks(strip.get(), &CardStrip::cardClicked);
    QSignalSpy drags(card, &ItemCard::dragStarted);
    const QPoint start(60, 60);
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    // One pixel short of the distance at which a drag begins, so press, move and release still add
    // up to a click.
    QTest::mouseMove(card, start + QPoint(QApplication::startDragDistance() - 1, 0));
    QTest::mouseRelease(card, Qt::LeftButton, {},
                        start + QPoint(QApplication::startDragDistance() - 1, 0));
    EXPECT_EQ(drags.count(), 0);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.first().first().toInt(), 1);
    EXPECT_FALSE(DragState::shared().draggedItemId());
}

TEST_F(CardDragTest, DragRecordsTheItemCarriesItsIdAndClearsTheRecordOnTheNextTurnAfter)
{
    ItemCard *card = strip->cardAt(0);
    ASSERT_NE(card, nullptr);
    QSignalSpy clicks(strip.get(), &CardStrip::cardClicked);
    std::optional<QUuid> recorded;
    QByteArray carried;
    bool monitorRan = false;
    bool runningDuringDrag = false;
    // Declared after the variables the lambdas capture, so it is destroyed before them and cuts
    // the connections. The shared session outlives this test and could otherwise call into dead
    // locals.
    QObject context;
    // The drag is recorded and watched before it runs, and carries the item's id.
    QObject::connect(card, &ItemCard::dragStarted, &context, [&] {
        recorded = DragState::shared().draggedItemId();
        monitorRan = monitor->isTicking();
    });
    QObject::connect(&CardDragSession::shared(), &CardDragSession::started, &context, [&] {
        runningDuringDrag = CardDragSession::shared().isRunning();
        const auto drags = CardDragSession::shared().findChildren<QDrag *>();
        // The last child is the newest drag. Its data is copied out here because the drag object
        // may be gone once the session has ended.
        if (!drags.isEmpty() && drags.last()->mimeData())
            carried = drags.last()->mimeData()->data(
                QStringLiteral("com.varnhollow.stashwell.clipboard-item-id"));
        // Ends the drag where the platform runs one (the offscreen one returns at once).
        QTimer::singleShot(0, [] { QDrag::cancel(); });
    });
    // Set up before the mouse moves: where the platform returns from a drag at once, it has ended
    // before mouseMove comes back.
    QSignalSpy ended(card, &ItemCard::dragEnded);
    const QPoint start(60, 60);
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    QTest::mouseMove(card, start + QPoint(0, -QApplication::startDragDistance() - 2));
    // Waits up to five seconds for platforms that run a real drag loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 5000));

    EXPECT_EQ(recorded, card->item().id);
    EXPECT_TRUE(monitorRan);
    EXPECT_TRUE(runningDuringDrag);
    EXPECT_EQ(carried, CardDragPayload::itemIdBytes(card->item().id));
    EXPECT_FALSE(CardDragSession::shared().isRunning());
    // onDragEnd clears the record on the next turn, which stops the watch.
    EXPECT_TRUE(DragState::shared().draggedItemId());
    scheduler.runPending();
    EXPECT_FALSE(DragState::shared().draggedItemId());
    EXPECT_FALSE(monitor->isTicking());
    // The late release belongs to the finished drag and must not count as a click on the card.
    QTest::mouseRelease(card, Qt::LeftButton, {}, start);
    EXPECT_EQ(clicks.count(), 0);
}

} // namespace
} // namespace sw
