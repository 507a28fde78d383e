/*
 * Checks the paste stack, which collects copies while it is active and keeps the next item to
 * paste on the clipboard. The tests play the user through copyText(), then read the stack's items,
 * the pasteboard's text and its write count. That count includes the user's own copies, so a copy
 * with no write-back raises it by exactly one. Delayed work runs only when a test advances the
 * scheduler.
 */
#include "pastestack/PasteStackManager.h"
#include "support/CoreFixture.h"

#include <QSignalSpy>

namespace sw {
namespace {

using namespace std::chrono_literals;

class PasteStackManagerTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the stack is built on the manager, so the manager must be running
        // before it is created.
        CoreFixture::SetUp();
        startManager();
        stack = std::make_unique<PasteStackManager>(*manager, scheduler);
    }
    void TearDown() override
    {
        // The stack refers to the manager and the scheduler, so it goes before the base fixture
        // takes those down.
        stack.reset();
        CoreFixture::TearDown();
    }

    QString clipboardText() const
    {
        return pasteboard.content().stringForType(PasteboardType::String).value_or(QString());
    }
    QStringList stacked() const
    {
        QStringList out;
        for (const ClipboardItem &item : stack->stackItems())
            out.append(item.content.whole().text());
        return out;
    }
    ClipboardItem stackedItem(const QString &content) const
    {
        for (const ClipboardItem &item : stack->stackItems()) {
            if (item.content == content)
                return item;
        }
        // Reports the failure but lets the test go on with an empty item, so later expectations
        // may fail as a consequence.
        ADD_FAILURE() << "not stacked: " << content.toStdString();
        return {};
    }

    std::unique_ptr<PasteStackManager> stack;
};

TEST_F(PasteStackManagerTest, OldestFirstKeepsTheOldestOnTheClipboardAndAdvancesInOrder)
{
    stack->start();
    copyText(QStringLiteral("A"));
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));
    const int writesAfterA = pasteboard.writeCount();
    copyText(QStringLiteral("B"));
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));
    copyText(QStringLiteral("C"));
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));
    EXPECT_EQ(stacked(), (QStringList{"A", "B", "C"}));
    // Our own write-backs are never captured as new copies.
    EXPECT_EQ(manager->history().size(), 3);
    // B and C each replaced A on the clipboard for a moment, and the stack wrote A back.
    EXPECT_GT(pasteboard.writeCount(), writesAfterA);

    stack->advance();
    EXPECT_EQ(clipboardText(), QStringLiteral("B"));
    stack->advance();
    EXPECT_EQ(clipboardText(), QStringLiteral("C"));
    const int writes = pasteboard.writeCount();
    // Dropping the last item empties the stack, and with nothing next there is no write: C stays
    // on the clipboard to be pasted again.
    stack->advance();
    EXPECT_TRUE(stack->stackItems().isEmpty());
    EXPECT_EQ(pasteboard.writeCount(), writes);
    EXPECT_EQ(clipboardText(), QStringLiteral("C"));
}

TEST_F(PasteStackManagerTest, NewestFirstWritesNothingBackAndPastesNewestFirst)
{
    stack->setNewestFirst(true);
    stack->start();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    const int writes = pasteboard.writeCount();
    copyText(QStringLiteral("C"));
    EXPECT_EQ(pasteboard.writeCount(), writes + 1); // only the user's copy
    EXPECT_EQ(clipboardText(), QStringLiteral("C"));
    // The newest item, C, is dropped, which makes B the next one.
    stack->advance();
    EXPECT_EQ(clipboardText(), QStringLiteral("B"));
    stack->advance();
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));
}

TEST_F(PasteStackManagerTest, DuplicatesAreNotStacked)
{
    stack->start();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("B"));
    EXPECT_EQ(stacked(), (QStringList{"A", "B"}));
    // A copy of something already stacked that is not next stays on the clipboard.
    copyText(QStringLiteral("X"));
    copyText(QStringLiteral("X"));
    EXPECT_EQ(stacked(), (QStringList{"A", "B", "X"}));
}

TEST_F(PasteStackManagerTest, FlippingTheOrderWritesTheNewNextItem)
{
    stack->start();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    stack->setNewestFirst(true);
    EXPECT_EQ(clipboardText(), QStringLiteral("B"));
    stack->setNewestFirst(false);
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));
    const int writes = pasteboard.writeCount();
    // Neither step may write: the order is already oldest first here, and below the flip finds an
    // empty stack with no next item.
    stack->setNewestFirst(false);
    stack->setStackItems({});
    stack->setNewestFirst(true);
    EXPECT_EQ(pasteboard.writeCount(), writes);
}

TEST_F(PasteStackManagerTest, RemovingWritesOnlyWhenTheNextItemGoes)
{
    stack->start();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("C"));
    int writes = pasteboard.writeCount();
    // A is next, so taking B out of the middle leaves the clipboard right as it is. Removing A
    // afterwards makes C the next item, which has to be written.
    stack->removeItem(stackedItem(QStringLiteral("B")).id);
    EXPECT_EQ(pasteboard.writeCount(), writes);
    stack->removeItem(stackedItem(QStringLiteral("A")).id);
    EXPECT_EQ(clipboardText(), QStringLiteral("C"));
    EXPECT_EQ(stacked(), QStringList{"C"});
}

TEST_F(PasteStackManagerTest, PastingAChosenItemLoadsTheNextOneLater)
{
    stack->start();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("C"));
    // The chosen item is written and leaves the stack at once, while A must wait so that the paste
    // still finds B. The wait is 450 ms: B is there at 440, and A after 10 more.
    stack->pasteItem(stackedItem(QStringLiteral("B")));
    EXPECT_EQ(clipboardText(), QStringLiteral("B"));
    EXPECT_EQ(stacked(), (QStringList{"A", "C"}));
    scheduler.advance(440ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("B"));
    scheduler.advance(10ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));
}

TEST_F(PasteStackManagerTest, ClearKeepsTheStackActiveAndTheClipboardAlone)
{
    stack->start();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    const int writes = pasteboard.writeCount();
    stack->setStackItems({});
    EXPECT_EQ(pasteboard.writeCount(), writes);
    EXPECT_TRUE(stack->isActive());
    copyText(QStringLiteral("C"));
    EXPECT_EQ(stacked(), QStringList{"C"});
    // The single write is the user's copy of C. It is the only item and already on the clipboard,
    // so nothing is written back.
    EXPECT_EQ(pasteboard.writeCount(), writes + 1);
}

TEST_F(PasteStackManagerTest, StartEmptiesStopKeepsAndInactiveStackWritesOnlyChosenItems)
{
    stack->start();
    // An active stack has the clipboard polled every 120 ms instead of 500; stop() restores the
    // slower rate.
    EXPECT_EQ(manager->pollInterval(), 120ms);
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    stack->stop();
    EXPECT_EQ(manager->pollInterval(), 500ms);
    EXPECT_EQ(stacked(), (QStringList{"A", "B"}));
    copyText(QStringLiteral("C"));
    EXPECT_EQ(stacked(), (QStringList{"A", "B"}));

    // After a stop, advance still drops the next item but writes nothing.
    const int writes = pasteboard.writeCount();
    stack->advance();
    EXPECT_EQ(stacked(), QStringList{"B"});
    EXPECT_EQ(pasteboard.writeCount(), writes);
    stack->pasteItem(stackedItem(QStringLiteral("B")));
    EXPECT_EQ(pasteboard.writeCount(), writes + 1);
    // One second is well past the 450 ms after which an active stack would load its next item, so
    // an unchanged count shows that no write was left waiting.
    scheduler.advance(1s);
    EXPECT_EQ(pasteboard.writeCount(), writes + 1);

    stack->start();
    EXPECT_TRUE(stack->stackItems().isEmpty());
}

TEST_F(PasteStackManagerTest, PollIntervalChangesWithoutStartingAStoppedMonitor)
{
    settings->setMonitorClipboard(false);
    // Runs the work that is already due without moving the time, so the changed setting has taken
    // effect before the check below.
    scheduler.advance(0ms);
    ASSERT_FALSE(manager->isMonitoring());
    // Starting the stack may change only the interval; it must not switch monitoring back on
    // against the user's setting.
    stack->start();
    EXPECT_EQ(manager->pollInterval(), 120ms);
    EXPECT_FALSE(manager->isMonitoring());
    stack->stop();
    EXPECT_EQ(manager->pollInterval(), 500ms);
    EXPECT_FALSE(manager->isMonitoring());
}

} // namespace
} // namespace sw
