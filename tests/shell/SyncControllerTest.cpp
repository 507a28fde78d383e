#include "shell/SyncController.h"
#include "core/PinboardManager.h"
#include "platform/PlatformServices.h"
#include "platform/memory/MemoryCloud.h"
#include "platform/memory/MemoryRecordStore.h"
#include "support/CoreFixture.h"
#include "sync/CloudSyncEngine.h"
#include "sync/SyncCoordinator.h"

#include <QFile>

using namespace std::chrono_literals;

namespace sw::test {
namespace {

class SyncControllerTest : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        startManager();
        pinboards = std::make_unique<PinboardManager>(*defaults);
    }
    void TearDown() override
    {
        controller.reset();
        CoreFixture::TearDown();
    }
    SyncController &makeController(bool withServer = true)
    {
        PlatformServices platform{.scheduler = scheduler,
                                  .clock = scheduler,
                                  .pasteboard = pasteboard,
                                  .workspace = workspace,
                                  .defaults = *defaults,
                                  .dataDir = base()};
        if (withServer) {
            platform.syncStore = [this] {
                return std::make_unique<MemoryRecordStore>(cloud, scheduler);
            };
        }
        controller = std::make_unique<SyncController>(
            SyncControllerServices{platform, *manager, *pinboards, *settings, *images, *rtf});
        QObject::connect(controller.get(), &SyncController::statusTextChanged,
                         [this](const QString &text) { texts.append(text); });
        return *controller;
    }

    MemoryCloud cloud;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<SyncController> controller;
    QStringList texts;
};

TEST_F(SyncControllerTest, StatusTextFollowsTheSettingInOurWords)
{
    SyncController &sync = makeController();
    EXPECT_TRUE(sync.isEnabled());
    EXPECT_EQ(sync.statusText(), "Off");
    settings->setSyncEnabled(true);
    EXPECT_EQ(sync.statusText(), QString::fromUtf8("Syncing…"));
    scheduler.advance(5s);
    EXPECT_EQ(sync.statusText(), "Up to date");

    cloud.accountStatus = CloudAccountStatus::NoAccount;
    settings->setSyncEnabled(false);
    settings->setSyncEnabled(true);
    scheduler.runPending();
    EXPECT_EQ(sync.statusText(), "Sign in to CouchDB to sync");
    EXPECT_EQ(texts.last(), "Sign in to CouchDB to sync");
}

TEST_F(SyncControllerTest, TerminationPushesAndAResetForgetsTheSyncState)
{
    SyncController &sync = makeController();
    settings->setSyncEnabled(true);
    scheduler.advance(5s);
    ClipboardItem item;
    item.content = "copied just before quitting";
    item.timestamp = scheduler.now();
    manager->addToHistory(item);
    scheduler.runPending();

    sync.applicationWillTerminate(false);
    EXPECT_EQ(sync.coordinator().engine()->pendingSaves().size(), 1);

    sync.applicationWillTerminate(true);
    QFile state(base() + "/sync/sync-state.json");
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_FALSE(state.readAll().contains("serialization"));
}

TEST_F(SyncControllerTest, OpeningTheDrawerFetchesWhileSyncRuns)
{
    SyncController &sync = makeController();
    sync.drawerShown(); // sync off: nothing to ask
    settings->setSyncEnabled(true);
    scheduler.advance(5s);
    const int before = cloud.fetchRequests();
    sync.drawerShown();
    scheduler.runPending();
    EXPECT_EQ(cloud.fetchRequests(), before + 1);
    EXPECT_EQ(sync.statusText(), "Up to date");
}

TEST_F(SyncControllerTest, WithoutAServerSyncIsUnavailable)
{
    SyncController &sync = makeController(false);
    settings->setSyncEnabled(true);
    EXPECT_EQ(sync.statusText(), QString::fromUtf8("CouchDB isn’t available right now"));
}

} // namespace
} // namespace sw::test
