/*
 * Checks how AnimatedValue moves a number to a target over time, on a ManualScheduler whose clock
 * moves only through advance. Each test starts a move, advances part of the way or past the end,
 * and compares the value with where the easing should be.
 */
#include "ui/AnimatedValue.h"

#include "platform/memory/ManualScheduler.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

TEST(AnimatedValue, EasesFromStartThroughMiddleToEnd)
{
    ManualScheduler scheduler;
    AnimatedValue value(scheduler, 0);
    int settled = 0;
    QObject::connect(&value, &AnimatedValue::settled, [&settled] { ++settled; });

    value.animateTo(1, 160ms);
    EXPECT_EQ(value.value(), 0);
    EXPECT_TRUE(value.isAnimating());
    scheduler.advance(80ms);
    // Ease-in-out is at one half in the middle of its time.
    EXPECT_NEAR(value.value(), 0.5, 0.02);
    scheduler.advance(80ms);
    EXPECT_EQ(value.value(), 1);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(settled, 1);
}

// Turning round at about 0.5 must continue from there: 16 ms into the new 160 ms the value has
// dropped only a little, so it stays above 0.3.
TEST(AnimatedValue, NewTargetMidWayStartsFromWhereItIs)
{
    ManualScheduler scheduler;
    AnimatedValue value(scheduler, 0);
    std::vector<double> seen;
    QObject::connect(&value, &AnimatedValue::valueChanged,
                     [&seen](double v) { seen.push_back(v); });

    value.animateTo(1, 160ms);
    scheduler.advance(80ms);
    const double turn = value.value();
    value.animateTo(0, 160ms);
    EXPECT_EQ(value.value(), turn);
    scheduler.advance(16ms);
    EXPECT_LT(value.value(), turn);
    EXPECT_GT(value.value(), 0.3);
    // Together with the 16 ms before, this passes the end of the second move.
    scheduler.advance(160ms);
    EXPECT_EQ(value.value(), 0);
    // No frame jumped back to the start or past the ends.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(std::abs(seen[i] - seen[i - 1]), 0.2) << i;
}

TEST(AnimatedValue, ZeroDurationAndSameTargetAreImmediate)
{
    ManualScheduler scheduler;
    AnimatedValue value(scheduler, 0.25);
    value.animateTo(0.25, 150ms);
    EXPECT_FALSE(value.isAnimating());
    value.animateTo(0.75, 0ms);
    EXPECT_EQ(value.value(), 0.75);
    value.animateTo(0, 150ms);
    scheduler.advance(48ms);
    // Setting a value directly ends the running move. The 200 ms that follow go beyond its
    // original 150 ms, so a leftover frame would pull the value away from 1.
    value.setValue(1);
    EXPECT_FALSE(value.isAnimating());
    scheduler.advance(200ms);
    EXPECT_EQ(value.value(), 1);
}

} // namespace
} // namespace sw
