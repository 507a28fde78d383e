/*
 * Checks clipboard and snippet sync from the controller down to an in-memory server. The local
 * side consists of the managers and settings, the far side is a MemoryCloud, and the controller
 * joins them through a store it gets from a factory. A test changes one side, moves the scheduler
 * forward and then looks at the other side or at the status text. Sync starts when the setting is
 * switched on; drawerShown() asks for a fetch, and applicationWillTerminate() hands over last
 * changes or, for a reset, drops the saved state.
 */
#include "shell/SyncController.h"
#include "core/PinboardManager.h"
#include "platform/Log.h"
#include "platform/PlatformServices.h"
#include "platform/memory/MemoryCloud.h"
#include "platform/memory/MemoryRecordStore.h"
#include "snippets/SnippetManager.h"
#include "support/CoreFixture.h"
#include "sync/CloudSyncEngine.h"
#include "sync/SyncCoordinator.h"
#include "sync/SyncKey.h"
#include "sync/SyncSnippet.h"

#include <QFile>

using namespace std::chrono_literals;

namespace sw::test {
namespace {

// Adds a server, pinboards and optional snippets to the core fixture. `controller` is declared
// after everything it works with, and `cloud` outlives it because the store factory refers to the
// cloud.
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
        // The controller uses the managers of the base fixture, so it must be gone before the base
        // takes them down.
        controller.reset();
        CoreFixture::TearDown();
    }
    // Without a server the store factory stays empty, which is how a platform tells the controller
    // that sync is unavailable. `snippets` may be null, and then snippets take no part. The signal
    // is connected after construction, so `texts` holds only later changes.
    SyncController &makeController(bool withServer = true, SnippetManager *snippets = nullptr)
    {
        PlatformServices platform{.scheduler = scheduler,
                                  .clock = scheduler,
                                  .pasteboard = pasteboard,
                                  .workspace = workspace,
                                  .defaults = *defaults,
                                  .dataDir = base()};
        if (withServer) {
            // Each call makes a new store on the same cloud, so what is on the server outlives any
            // one store.
            platform.syncStore = [this] {
                return std::make_unique<MemoryRecordStore>(cloud, scheduler);
            };
        }
        controller = std::make_unique<SyncController>(SyncControllerServices{
            platform, *manager, *pinboards, *settings, *images, *rtf, snippets});
        QObject::connect(controller.get(), &SyncController::statusTextChanged,
                         [this](const QString &text) { texts.append(text); });
        return *controller;
    }

    static QString snippetRecord(const QUuid &id)
    {
        return SyncKey{SyncEntity::Snippet, id}.recordName();
    }
    // Empty both when the server has no such record and when the record cannot be read as a
    // snippet.
    std::optional<SyncSnippet> serverSnippet(const QUuid &id) const
    {
        const auto record = cloud.record(CloudSyncEngine::ZoneName, snippetRecord(id));
        return record ? SyncSnippet::readRecord(*record) : std::nullopt;
    }
    // Returns a copy, so a result stays as it was when a later sync changes the list. Needs
    // `snippets`, which only the snippet test creates.
    std::optional<Snippet> localSnippet(const QUuid &id) const
    {
        for (const Snippet &snippet : snippets->snippets()) {
            if (snippet.id == id)
                return snippet;
        }
        return std::nullopt;
    }

    MemoryCloud cloud;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<SnippetManager> snippets;
    std::unique_ptr<SyncController> controller;
    QStringList texts;
};

TEST_F(SyncControllerTest, StatusTextFollowsTheSettingInOurWords)
{
    SyncController &sync = makeController();
    // True although the setting is still off, so this does not report whether sync is switched on.
    EXPECT_TRUE(sync.isEnabled());
    EXPECT_EQ(sync.statusText(), "Off");
    settings->setSyncEnabled(true);
    // The text changes within the call that switches the setting, before the scheduler has run
    // anything.
    EXPECT_EQ(sync.statusText(), QString::fromUtf8("Syncing…"));
    scheduler.advance(5s);
    EXPECT_EQ(sync.statusText(), "Up to date");

    cloud.accountStatus = CloudAccountStatus::NoAccount;
    // Switching off and on makes sync start again, and that start meets the new account state.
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
    // Runs only what is due now. Time stands still, so the clip is still waiting to be uploaded
    // when termination begins.
    scheduler.runPending();

    // The clip has been handed to the engine as one pending save. It remains there because the
    // scheduler does not run again to complete it.
    sync.applicationWillTerminate(false);
    EXPECT_EQ(sync.coordinator().engine()->pendingSaves().size(), 1);

    // The argument says that a reset was requested. The state file must still exist afterwards,
    // but without the engine's saved state.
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
    // Counted after the first sync has settled, so its own fetches are left out and exactly one
    // more is expected.
    const int before = cloud.fetchRequests();
    sync.drawerShown();
    scheduler.runPending();
    EXPECT_EQ(cloud.fetchRequests(), before + 1);
    EXPECT_EQ(sync.statusText(), "Up to date");
}

TEST_F(SyncControllerTest, WithoutAServerSyncIsUnavailable)
{
    QStringList logged;
    setLogSink([&logged](const QString &line) { logged.append(line); });
    SyncController &sync = makeController(false);
    settings->setSyncEnabled(true);
    EXPECT_EQ(sync.statusText(), QString::fromUtf8("CouchDB isn’t available right now"));
    // The log names it in the same words as the window.
    EXPECT_TRUE(
        logged.contains(QString::fromUtf8("[Sync] status: CouchDB isn’t available right now")))
        << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.filter(QStringLiteral("iCloud")).isEmpty())
        << logged.join('\n').toStdString();
    // The sink holds a reference to the local list, so it must be removed before the list goes out
    // of scope.
    setLogSink({});
}

TEST_F(SyncControllerTest, SnippetsFollowBetweenMachines)
{
    // Created before the controller, which receives it as a plain pointer.
    snippets = std::make_unique<SnippetManager>(SnippetServices{*defaults, scheduler, pasteboard});
    const Snippet existing{QUuid::createUuid(), "Address", ";addr", "1 Main Street", true};
    snippets->setSnippets({existing});
    // Saved while sync is still off, so this snippet can reach the server only through the first
    // upload.
    snippets->saveSnippets();
    makeController(true, snippets.get());
    settings->setSyncEnabled(true);
    scheduler.advance(5s);
    ASSERT_TRUE(serverSnippet(existing.id)) << "the first upload carries the snippets";

    // Made here: pushed.
    const Snippet created{QUuid::createUuid(), "Signature", ";sig", "Best regards", true};
    // setSnippets() takes the whole list, so the existing snippet has to be named again to stay.
    snippets->setSnippets({existing, created});
    snippets->saveSnippets();
    scheduler.advance(5s);
    ASSERT_TRUE(serverSnippet(created.id));
    EXPECT_EQ(serverSnippet(created.id)->content, "Best regards");
    EXPECT_EQ(serverSnippet(created.id)->trigger, ";sig");

    // Made and edited on another machine: it appears here, and the later edit wins.
    SyncSnippet remote{QUuid::createUuid(), "Phone", ";tel", "+1 555 0100", false, scheduler.now()};
    // Same id as the local snippet, but dated 60 seconds ahead of the clock, so that it is clearly
    // the later edit.
    SyncSnippet edited{existing.id,     "Address", ";addr",
                       "2 Side Street", true,      scheduler.now().addSecs(60)};
    for (const SyncSnippet &snippet : {remote, edited}) {
        CloudRecord record;
        record.name = snippetRecord(snippet.id);
        record.type = "Snippet";
        // The edited snippet is already on the server, and its save carries the current change tag
        // to show which version it builds on. The phone snippet is new there and goes without a
        // tag.
        if (const auto current = cloud.record(CloudSyncEngine::ZoneName, record.name))
            record.changeTag = current->changeTag;
        snippet.writeRecord(record);
        ASSERT_TRUE(cloud.saveRecord(CloudSyncEngine::ZoneName, record).saved);
    }
    // The records were put straight into the cloud; showing the drawer makes the controller fetch
    // them.
    controller->drawerShown();
    scheduler.advance(5s);
    ASSERT_TRUE(localSnippet(remote.id));
    EXPECT_EQ(localSnippet(remote.id)->content, "+1 555 0100");
    EXPECT_FALSE(localSnippet(remote.id)->isEnabled);
    EXPECT_EQ(localSnippet(existing.id)->content, "2 Side Street");
    EXPECT_TRUE(defaults->dataForKey(SnippetManager::StorageKey)->contains("+1 555 0100"))
        << "remote snippets are saved";

    // Deleted on another machine: gone here. Deleted here by the user: gone on the server.
    cloud.deleteRecord(CloudSyncEngine::ZoneName, snippetRecord(created.id));
    controller->drawerShown();
    scheduler.advance(5s);
    EXPECT_FALSE(localSnippet(created.id));
    snippets->deleteSnippet(remote.id);
    scheduler.advance(5s);
    EXPECT_FALSE(serverSnippet(remote.id));
    // The two deletions must leave other records alone.
    EXPECT_TRUE(serverSnippet(existing.id));
}

} // namespace
} // namespace sw::test
