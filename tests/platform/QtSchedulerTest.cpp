#include "platform/qt/QtScheduler.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

namespace sw {
namespace {

// A worker still busy when the scheduler goes (the program quitting, a test ending) hands its
// result back through the scheduler: the scheduler waits for it rather than leave it posting to
// a destroyed queue.
TEST(QtSchedulerTest, AWorkerStillRunningIsWaitedForAsTheSchedulerGoes)
{
    std::atomic<bool> finished{false};
    bool handedBack = false;
    {
        QtScheduler scheduler;
        std::latch started(1);
        scheduler.background([&] {
            started.count_down();
            // Slow work: the scheduler is on its way out meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            scheduler.post([&handedBack] { handedBack = true; });
            finished = true;
        });
        started.wait();
    }
    EXPECT_TRUE(finished);
    // What it handed back went with the scheduler.
    QCoreApplication::processEvents();
    EXPECT_FALSE(handedBack);
}

} // namespace
} // namespace sw
