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
    EXPECT_EQ(log, (QStringList{QStringLiteral("posted"), QStringLiteral("tick"),
                                QStringLiteral("300"), QStringLiteral("tick")}));
    EXPECT_EQ(start.msecsTo(s.now()), 450);
    repeating.cancel();
    EXPECT_FALSE(repeating.isActive());
    s.advance(1s);
    EXPECT_EQ(log.size(), 4);
}

} // namespace
} // namespace sw

namespace {

struct GuardedCase
{
    const char *name;
    std::function<void(sw::ManualScheduler &, const QObject *, int &)> schedule;
};

} // namespace

// Work bound to a receiver runs while the receiver lives and is dropped once it is gone.
TEST(ManualScheduler, ContextGuardedWorkFollowsItsReceiver)
{
    const GuardedCase cases[] = {
        {"post",
         [](sw::ManualScheduler &s, const QObject *c, int &n) { s.post(c, [&n] { ++n; }); }},
        {"after", [](sw::ManualScheduler &s, const QObject *c,
                     int &n) { s.after(std::chrono::milliseconds(10), c, [&n] { ++n; }); }},
        {"every", [](sw::ManualScheduler &s, const QObject *c,
                     int &n) { s.every(std::chrono::milliseconds(10), c, [&n] { ++n; }); }},
        {"background",
         [](sw::ManualScheduler &s, const QObject *c, int &n) {
             s.background([] { return 41; }, c, [&n](int v) { n += v - 40; });
         }},
        {"background void", [](sw::ManualScheduler &s, const QObject *c,
                               int &n) { s.background([] {}, c, [&n] { ++n; }); }},
    };
    for (const GuardedCase &row : cases) {
        for (bool destroyFirst : {false, true}) {
            sw::ManualScheduler scheduler;
            int runs = 0;
            auto receiver = std::make_unique<QObject>();
            row.schedule(scheduler, receiver.get(), runs);
            if (destroyFirst)
                receiver.reset();
            scheduler.advance(std::chrono::milliseconds(10));
            EXPECT_EQ(runs, destroyFirst ? 0 : 1) << row.name << " destroyed " << destroyFirst;
        }
    }
}
