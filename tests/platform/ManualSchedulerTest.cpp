#include "platform/memory/ManualScheduler.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

TEST(ManualScheduler, RunsTimersInVirtualTimeOrder)
{
    ManualScheduler s;
    QStringList log;
    const QDateTime start = s.now();
    s.after(300ms, [&] { log << QStringLiteral("300"); });
    TaskHandle cancelled = s.after(100ms, [&] { log << QStringLiteral("cancelled"); });
    TaskHandle repeating = s.every(200ms, [&] { log << QStringLiteral("tick"); });
    s.post([&] { log << QStringLiteral("posted"); });
    cancelled.cancel();
    s.advance(450ms);
    EXPECT_EQ(log, (QStringList{QStringLiteral("posted"), QStringLiteral("tick"), QStringLiteral("300"),
                                QStringLiteral("tick")}));
    EXPECT_EQ(start.msecsTo(s.now()), 450);
    repeating.cancel();
    EXPECT_FALSE(repeating.isActive());
    s.advance(1s);
    EXPECT_EQ(log.size(), 4);
}

} // namespace
} // namespace sw
