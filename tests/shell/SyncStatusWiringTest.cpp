// The settings window's sync group as the launched program wires it to the sync controller.
#include "shell/LaunchedAppFixture.h"

#include "core/SettingsManager.h"
#include "settings/panes/GeneralSettingsPane.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsInfoRow.h"
#include "shell/SyncController.h"

namespace sw::test {
namespace {

using namespace std::chrono_literals;

using SyncStatusWiringTest = LaunchedAppFixture;

TEST_F(SyncStatusWiringTest, SyncGroupShowsTheControllersStatusAndFollowsIt)
{
    AppDelegate &app = launch();
    ASSERT_TRUE(app.syncController());
    auto *pane = qobject_cast<GeneralSettingsPane *>(
        settingsOn(app, SettingsSection::General).currentPane());
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->syncGroup()) << "the program can sync, so the group is there";
    SettingsInfoRow *status = pane->syncStatusRow();
    ASSERT_TRUE(status);
    // Compares the row and the controller with the same text, so neither can be right while the
    // other lags behind.
    const auto shows = [&](const QString &text) {
        EXPECT_EQ(status->value(), text);
        EXPECT_EQ(app.syncController()->statusText(), text);
    };
    shows(QStringLiteral("Off"));
    // Asks whether the row would show if the pane did, so the answer does not depend on the window
    // being on screen.
    EXPECT_FALSE(status->isVisibleTo(pane));

    app.settingsManager().setSyncEnabled(true);
    // Checked before the scheduler runs: the row appears within the call that switches sync on.
    EXPECT_TRUE(status->isVisibleTo(pane));
    shows(QString::fromUtf8("Syncing…"));
    scheduler.advance(5s);
    shows(QStringLiteral("Up to date"));

    cloud.accountStatus = CloudAccountStatus::NoAccount;
    // Sync has to stop and start again to meet the changed account, and the row must follow
    // through both steps.
    app.settingsManager().setSyncEnabled(false);
    app.settingsManager().setSyncEnabled(true);
    scheduler.runPending();
    shows(QStringLiteral("Sign in to CouchDB to sync"));
}

} // namespace
} // namespace sw::test
