/*
 * Checks how long a feedback message stays up, on a scheduler whose time the test moves by hand.
 * Showing takes two steps: show() queues the message and runPending() makes it visible. The 1.5
 * seconds run from there, and when they end the message is cleared only if the current text equals
 * the one that started the timer.
 */
#include "quickactions/QuickActionFeedback.h"
#include "platform/memory/ManualScheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

TEST(QuickActionFeedbackTest, MessageShowsOnTheNextTurnForOneAndAHalfSeconds)
{
    ManualScheduler scheduler;
    QuickActionFeedback feedback(scheduler);
    QSignalSpy changes(&feedback, &QuickActionFeedback::messageChanged);
    feedback.show(QStringLiteral("Copied!"));
    EXPECT_EQ(feedback.message(), std::nullopt);
    scheduler.runPending();
    EXPECT_EQ(feedback.message(), QStringLiteral("Copied!"));
    scheduler.advance(1499ms);
    EXPECT_EQ(feedback.message(), QStringLiteral("Copied!"));
    scheduler.advance(1ms);
    EXPECT_EQ(feedback.message(), std::nullopt);
    // One change for the appearance and one for the clearing.
    EXPECT_EQ(changes.count(), 2);
}

TEST(QuickActionFeedbackTest, ANewerMessageIsNotClearedByTheOlderTimer)
{
    ManualScheduler scheduler;
    QuickActionFeedback feedback(scheduler);
    feedback.show(QStringLiteral("Copied!"));
    scheduler.runPending();
    scheduler.advance(1000ms);
    feedback.show(QStringLiteral("Invalid JSON"));
    scheduler.runPending();
    // The first timer ends here, at 1500 ms, and finds a different text. The second ends at 2500
    // ms, so 1000 + 500 + 999 is the last moment with the message up.
    scheduler.advance(500ms);
    EXPECT_EQ(feedback.message(), QStringLiteral("Invalid JSON"));
    scheduler.advance(999ms);
    EXPECT_EQ(feedback.message(), QStringLiteral("Invalid JSON"));
    scheduler.advance(1ms);
    EXPECT_EQ(feedback.message(), std::nullopt);
}

TEST(QuickActionFeedbackTest, TheSameTextTwiceIsClearedByTheFirstTimer)
{
    ManualScheduler scheduler;
    QuickActionFeedback feedback(scheduler);
    feedback.show(QStringLiteral("Copied!"));
    scheduler.runPending();
    scheduler.advance(1000ms);
    feedback.show(QStringLiteral("Copied!"));
    scheduler.runPending();
    // The first timer finds an equal text and clears it, so the second showing lasts only 500 ms.
    scheduler.advance(500ms);
    EXPECT_EQ(feedback.message(), std::nullopt);
}

TEST(QuickActionFeedbackTest, PendingWorkIsDroppedWithTheObject)
{
    ManualScheduler scheduler;
    auto feedback = std::make_unique<QuickActionFeedback>(scheduler);
    feedback->show(QStringLiteral("Copied!"));
    scheduler.runPending();
    feedback.reset();
    scheduler.advance(2000ms); // the clearing timer must not touch the gone object
    SUCCEED();
}

} // namespace
} // namespace sw
