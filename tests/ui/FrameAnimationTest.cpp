/*
 * Runs FrameAnimation on a ManualScheduler, so frames and finish calls come only when a test
 * advances virtual time. The fixture's start() resets the shared records and begins a 100 ms run
 * whose handlers fill them; the tests then compare frames, finish count and pending timers.
 * Animations are built with the scheduler alone or with an extra clock that can jump, which covers
 * both ways of measuring progress.
 */
#include "ui/FrameAnimation.h"

#include "platform/memory/ManualScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace sw {
namespace {

using namespace std::chrono_literals;

// A clock that runs with the scheduler's virtual time but may be set back like a wall clock.
struct SteppingClock : Clock
{
    const ManualScheduler *scheduler = nullptr;
    qint64 offsetMs = 0;
    QDateTime now() const override { return scheduler->now().addMSecs(offsetMs); }
};

class FrameAnimationTest : public ::testing::Test
{
protected:
    // now() dereferences this pointer, so it has to be set before an animation reads the clock.
    FrameAnimationTest() { clock.scheduler = &scheduler; }

    // Starts a 100 ms animation that records every frame and the finish.
    void start(FrameAnimation &animation)
    {
        // Cleared on every start, so a test that starts several runs sees only the frames and
        // finishes of the latest one.
        frames.clear();
        finished = 0;
        animation.start(
            100ms, [this](double progress) { frames.push_back(progress); }, [this] { ++finished; });
    }

    ManualScheduler scheduler;
    SteppingClock clock;
    std::vector<double> frames;
    int finished = 0;
};

TEST_F(FrameAnimationTest, ReportsProgressEveryFrameAndEndsAtOne)
{
    FrameAnimation byFrames(scheduler);
    FrameAnimation byClock(scheduler, clock);
    for (FrameAnimation *animation : {&byFrames, &byClock}) {
        start(*animation);
        EXPECT_TRUE(animation->isRunning());
        EXPECT_EQ(animation->progress(), 0);
        scheduler.advance(15ms);
        EXPECT_TRUE(frames.empty()) << "the first frame comes one interval after the start";
        scheduler.advance(200ms);
        // Frames at 16, 32, … 96 ms, then the end at 112 ms.
        ASSERT_EQ(frames.size(), 7u);
        // 16 ms of 100 ms is 0.16. The last frame, at 112 ms, would be 1.12, but progress is
        // capped at exactly 1.0.
        EXPECT_DOUBLE_EQ(frames.front(), 0.16);
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        EXPECT_EQ(frames.back(), 1.0);
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(animation->isRunning());
        EXPECT_EQ(scheduler.pendingTimers(), 0);
    }
}

TEST_F(FrameAnimationTest, AClockSetBackDoesNotHoldTheAnimation)
{
    FrameAnimation animation(scheduler, clock);
    start(animation);
    scheduler.advance(48ms);
    // One hour back, after three frames have brought the progress to 48 of 100 ms.
    clock.offsetMs = -3600 * 1000;
    scheduler.advance(16ms);
    EXPECT_DOUBLE_EQ(animation.progress(), 0.48) << "the step back does not count";
    // Four more frames count on from 0.48: 0.64, 0.80, 0.96, then past 1, which finishes the run.
    scheduler.advance(64ms);
    EXPECT_EQ(finished, 1);
}

TEST_F(FrameAnimationTest, StopRestartAndDestructionDropTheRest)
{
    FrameAnimation animation(scheduler);
    start(animation);
    scheduler.advance(32ms);
    animation.stop();
    scheduler.advance(200ms);
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(finished, 0);

    // A restart begins from 0 and replaces the finish handler.
    start(animation);
    scheduler.advance(32ms);
    int otherFinished = 0;
    animation.start(
        50ms, [](double) {}, [&otherFinished] { ++otherFinished; });
    scheduler.advance(200ms);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(otherFinished, 1);

    // A finish handler may start the next round (a loop).
    int rounds = 0;
    // The lambda refers to itself by reference, so it must outlive all the rounds. Each round
    // lasts two 16 ms frames and has no frame handler; the third call starts nothing, which ends
    // the loop.
    std::function<void()> again = [&] {
        if (++rounds < 3)
            animation.start(32ms, {}, again);
    };
    animation.start(32ms, {}, again);
    scheduler.advance(200ms);
    EXPECT_EQ(rounds, 3);

    auto gone = std::make_unique<FrameAnimation>(scheduler);
    start(*gone);
    gone.reset();
    scheduler.advance(200ms);
    // start() emptied the list, so a frame delivered after the destruction would show up here.
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(scheduler.pendingTimers(), 0);
}

} // namespace
} // namespace sw
