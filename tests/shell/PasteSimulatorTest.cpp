/*
 * Checks when a simulated paste is posted, how long it counts as in flight, and what happens when
 * pasting isn't permitted. The fixture joins the simulator to a recording poster and a hand-driven
 * clock, so no real key is sent and time moves only through advance(). Its two callbacks count
 * alerts and settings requests, and the tests compare those counts with the pastes posted. The
 * last test compares the alert's texts word for word.
 */
#include "shell/PasteSimulator.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryKeystrokePoster.h"

#include <gtest/gtest.h>

#include <chrono>

namespace sw {
namespace {

using namespace std::chrono_literals;

class PasteSimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The choice is read when the alert is raised, so a test must set it before calling
        // simulatePaste().
        simulator.setAlertPresenter([this] {
            ++alerts;
            return choice;
        });
        simulator.setOpenSystemSettings([this] { ++settingsOpened; });
    }

    MemoryKeystrokePoster poster;
    ManualScheduler scheduler;
    // Built from the poster and the scheduler, so it has to be declared after both.
    PasteSimulator simulator{poster, scheduler};
    PastePermissionAlert::Choice choice = PastePermissionAlert::Choice::NotNow;
    int alerts = 0;
    int settingsOpened = 0;
};

TEST_F(PasteSimulatorTest, PasteIsPostedAndMarkedForHalfASecond)
{
    simulator.simulatePaste();
    EXPECT_EQ(poster.pastes(), 1);
    EXPECT_TRUE(simulator.isSimulatingPaste());
    scheduler.advance(499ms);
    EXPECT_TRUE(simulator.isSimulatingPaste());
    scheduler.advance(1ms);
    EXPECT_FALSE(simulator.isSimulatingPaste());
    EXPECT_EQ(alerts, 0);
}

TEST_F(PasteSimulatorTest, EarliestPendingResetClearsTheFlag)
{
    // Resets are not extended by a later paste: the first, made at 0 ms, clears the flag at 500
    // ms, though the second, made at 300 ms, would have held it until 800 ms.
    simulator.simulatePaste();
    scheduler.advance(300ms);
    simulator.simulatePaste();
    scheduler.advance(200ms);
    EXPECT_FALSE(simulator.isSimulatingPaste());
    EXPECT_EQ(poster.pastes(), 2);
}

TEST_F(PasteSimulatorTest, WithoutPermissionTheAlertComesOncePerRun)
{
    poster.setTrusted(false);
    choice = PastePermissionAlert::Choice::OpenSystemSettings;
    simulator.simulatePaste();
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(simulator.hasWarnedAboutPastePermission());

    simulator.simulatePaste();
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(poster.pastes(), 0);
    EXPECT_FALSE(simulator.isSimulatingPaste());
    // A refused paste leaves no reset timer waiting, just as it never sets the flag.
    EXPECT_EQ(scheduler.pendingTimers(), 0);

    // Permission later in the run: pastes go through, and the alert never returns.
    poster.setTrusted(true);
    simulator.simulatePaste();
    EXPECT_EQ(poster.pastes(), 1);
}

TEST_F(PasteSimulatorTest, NotNowOpensNothing)
{
    // The choice stays at the fixture's default, NotNow.
    poster.setTrusted(false);
    simulator.simulatePaste();
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(settingsOpened, 0);
}

TEST(PastePermissionAlertTest, TextsNameTheLinuxKeysAndPlaces)
{
    EXPECT_EQ(PastePermissionAlert::messageText(),
              QStringLiteral("Copied, but Stashwell can\u2019t paste for you yet"));
    EXPECT_EQ(
        PastePermissionAlert::informativeText(),
        QStringLiteral("The item is on your clipboard, so you can press Ctrl+V yourself.\n\n"
                       "Stashwell pastes for you only in an X11 session: under Wayland, log out "
                       "and choose an X11 (Xorg) session."));
    EXPECT_EQ(PastePermissionAlert::okButton(), QStringLiteral("OK"));
}

} // namespace
} // namespace sw
