#include "SyncDevice.h"

#include "core/Uuid.h"
#include "platform/Log.h"
#include "support/TestImages.h"
#include "sync/ClipConversion.h"
#include "sync/CloudSyncEngine.h"
#include "sync/SyncClip.h"
#include "sync/SyncDate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace sw::test {
namespace {

class SyncCoordinatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogSink([](const QString &) {});
    }
    void TearDown() override
    {
        // A test may have logged into its own list, gone by now.
        setLogSink([](const QString &) {});
        b.reset();
        a.reset();
        setLogSink(nullptr);
    }
    // Long enough for pushes, sends, long polls and fetches on both machines.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            scheduler.advance(3s);
    }
    SyncDevice &deviceA()
    {
        a = std::make_unique<SyncDevice>("Desk", scheduler, cloud);
        return *a;
    }
    SyncDevice &deviceB()
    {
        b = std::make_unique<SyncDevice>("Laptop", scheduler, cloud);
        return *b;
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QJsonObject readJson(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    ManualScheduler scheduler;
    MemoryCloud cloud;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
};

TEST_F(SyncCoordinatorTest, LaunchWithSyncOffTouchesNothingButTheFolder)
{
    SyncDevice &device = deviceA();
    SyncCoordinator &coordinator = device.makeCoordinator();
    EXPECT_EQ(SyncCoordinator::shared(), &coordinator);
    EXPECT_EQ(coordinator.status(), SyncStatus::off());
    EXPECT_FALSE(coordinator.engine());
    EXPECT_TRUE(QFileInfo(device.syncDir()).isDir());
    EXPECT_FALSE(QFile::exists(device.syncDir() + "/sync-state.json"));

    // A purge while sync is off: the shell's handler runs first, the metadata follows.
    const ClipboardItem item = device.addText("gone soon");
    device.settings->setSyncEnabled(true);
    device.settings->setSyncEnabled(false);
    ASSERT_TRUE(coordinator.meta().clips.contains(item.id));
    device.clipboard->onItemsPurged({item.id});
    EXPECT_EQ(device.purgedByShell, QList<QUuid>{item.id});
    EXPECT_FALSE(coordinator.meta().clips.contains(item.id));
}

TEST_F(SyncCoordinatorTest, LaunchWithSyncOnBackfillsMetaAndUploads)
{
    SyncDevice &device = deviceA();
    const ClipboardItem item = device.addText("hello");
    device.settings->setSyncEnabled(true);
    SyncCoordinator &coordinator = device.makeCoordinator();
    ASSERT_TRUE(coordinator.engine());
    EXPECT_EQ(coordinator.status(), SyncStatus::syncing());
    EXPECT_EQ(coordinator.meta().clips.value(item.id).device, "Desk");
    const QJsonObject meta = readJson(coordinator.metaFilePath());
    EXPECT_EQ(meta.value("clips").toArray().size(), 2);
    EXPECT_EQ(meta.value("pinboardModified").toArray().size(), 0);

    settle();
    const auto record = cloud.record(CloudSyncEngine::ZoneName, "clip." + uuidString(item.id));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fields.value("device").toString(), "Desk");
    EXPECT_EQ(coordinator.status().text(), "Up to date");
    const int saves = cloud.saveLog().size();
    settle();
    EXPECT_EQ(cloud.saveLog().size(), saves); // nothing changed, nothing pushed
}

TEST_F(SyncCoordinatorTest, TwoMachinesConverge)
{
    SyncDevice &desk = deviceA();
    SyncDevice &laptop = deviceB();
    desk.settings->setSyncEnabled(true);
    laptop.settings->setSyncEnabled(true);
    desk.makeCoordinator();
    laptop.makeCoordinator();
    settle();

    // A copy on one appears on the other with the same id, source and device.
    const ClipboardItem copied = desk.addText("from the desk");
    settle();
    const ClipboardItem *arrived = laptop.find("from the desk");
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->id, copied.id);
    EXPECT_EQ(arrived->sourceApp->name, "Desk"); // no source app: named after the device

    // A pinboard made on the laptop appears on the desk.
    Pinboard board;
    board.name = "Shared";
    board.color = PinboardColor::Green;
    board.itemIds = {copied.id};
    laptop.pinboards->appendPinboard(board);
    settle();
    ASSERT_EQ(desk.pinboards->pinboards().size(), 1);
    EXPECT_EQ(desk.pinboards->pinboards()[0].name, "Shared");
    EXPECT_EQ(desk.pinboards->pinboards()[0].itemIds, QList<QUuid>{copied.id});

    // A deletion on the desk removes the item on the laptop once its undo window ends.
    const ClipboardItem other = desk.addText("short-lived");
    settle();
    ASSERT_TRUE(laptop.find("short-lived"));
    desk.clipboard->deleteItem(other);
    scheduler.advance(ClipboardManager::UndoTimeout + ClipboardManager::UndoCleanupInterval);
    settle();
    EXPECT_FALSE(desk.find("short-lived"));
    EXPECT_FALSE(laptop.find("short-lived"));

    // The same text copied on both collapses to one item on both.
    desk.addText("same");
    scheduler.advance(1s);
    laptop.addText("same");
    settle();
    settle();
    EXPECT_EQ(desk.contents().count("same"), 1);
    EXPECT_EQ(laptop.contents().count("same"), 1);
    EXPECT_EQ(desk.find("same")->id, laptop.find("same")->id);
}

// Copies made faster than the push's delay (a burst of copies 0.35 s apart for a minute) reach
// the other machine within seconds each, not once the burst ends.
TEST_F(SyncCoordinatorTest, ABurstOfCopiesReachesTheOtherMachineWithinSecondsOfEach)
{
    SyncDevice &desk = deviceA();
    SyncDevice &laptop = deviceB();
    desk.settings->setSyncEnabled(true);
    laptop.settings->setSyncEnabled(true);
    desk.makeCoordinator();
    laptop.makeCoordinator();
    settle();
    QList<std::pair<QString, QDateTime>> waiting;
    std::chrono::milliseconds longest{0};
    for (int step = 0; step < 180; ++step) {
        const QString copy = QStringLiteral("burst %1").arg(step);
        desk.addText(copy);
        waiting.append({copy, scheduler.now()});
        scheduler.advance(350ms);
        waiting.removeIf([&](const auto &entry) {
            if (!laptop.find(entry.first))
                return false;
            longest =
                std::max(longest, std::chrono::milliseconds(entry.second.msecsTo(scheduler.now())));
            return true;
        });
        ASSERT_TRUE(waiting.isEmpty() || waiting.first().second.msecsTo(scheduler.now()) < 15000)
            << waiting.first().first.toStdString() << " still not on the laptop";
    }
    // The push waits at most 3 s, the send for the history on disk (5 s at most), then goes.
    EXPECT_LE(longest, 10s);
}

// The server is restored from a backup taken after a first round of copies (the same marker,
// the documents replayed, so it numbers fewer changes than both machines fetched), after more
// copies on both and a deletion of a copy the backup holds; then more copies on both. Both
// notice, start over, and in the end both machines and the server hold every copy once, and
// the deleted one nowhere.
TEST_F(SyncCoordinatorTest, AServerRestoredFromAnOlderBackupIsNoticedByBothMachines)
{
    const struct
    {
        const char *name;
        // The laptop's program is not running from before the restore until after the desk
        // sent everything again (so the server numbers more changes than the laptop fetched).
        bool laptopAwayDuringTheRestore;
        // A cluster's sequences, reading low at every other request.
        int clusterLag;
    } rows[] = {{"both running", false, 0},
                {"the laptop away", true, 0},
                {"both running on a cluster", false, 3},
                {"the laptop away from a cluster", true, 3}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        cloud.wipe();
        cloud.clusterLag = row.clusterLag;
        SyncDevice &desk = deviceA();
        SyncDevice &laptop = deviceB();
        desk.settings->setSyncEnabled(true);
        laptop.settings->setSyncEnabled(true);
        desk.makeCoordinator();
        laptop.makeCoordinator();
        settle();
        QStringList copies;
        const auto copyOnBoth = [&](const QString &round) {
            for (SyncDevice *device : {&desk, &laptop}) {
                for (int i = 0; i < 3; ++i) {
                    copies.append(QStringLiteral("%1 %2 on %3")
                                      .arg(round)
                                      .arg(i)
                                      .arg(device == &desk ? "desk" : "laptop"));
                    device->addText(copies.last());
                }
            }
            settle();
        };
        copyOnBoth("before the backup");
        const MemoryCloud::Backup backup = cloud.backup(CloudSyncEngine::ZoneName);
        copyOnBoth("after the backup");
        const QString deleted = copies.takeFirst();
        desk.clipboard->deleteItem(*desk.find(deleted));
        scheduler.advance(ClipboardManager::UndoTimeout + ClipboardManager::UndoCleanupInterval);
        settle();
        ASSERT_FALSE(laptop.find(deleted));
        ASSERT_FALSE(cloud.records(CloudSyncEngine::ZoneName).isEmpty());
        if (row.laptopAwayDuringTheRestore)
            laptop.coordinator.reset();
        cloud.restore(backup);
        if (row.laptopAwayDuringTheRestore) {
            copies.append(QStringLiteral("on the desk while the laptop is away"));
            desk.addText(copies.last());
            for (int i = 0; i < 5; ++i)
                settle();
            ASSERT_GT(cloud.lastSeq(CloudSyncEngine::ZoneName), 12);
            laptop.makeCoordinator();
        }
        copyOnBoth("after the restore");
        for (int i = 0; i < 8; ++i)
            settle();

        QStringList onServer;
        for (const CloudRecord &record : cloud.records(CloudSyncEngine::ZoneName)) {
            if (const auto clip = SyncClip::readRecord(record))
                onServer.append(clip->content);
        }
        for (const QString &copy : std::as_const(copies)) {
            EXPECT_EQ(desk.contents().count(copy), 1) << copy.toStdString();
            EXPECT_EQ(laptop.contents().count(copy), 1) << copy.toStdString();
            EXPECT_EQ(onServer.count(copy), 1) << copy.toStdString();
        }
        EXPECT_EQ(onServer.size(), copies.size());
        EXPECT_FALSE(desk.find(deleted));
        EXPECT_FALSE(laptop.find(deleted));
        b.reset();
        a.reset();
    }
}

// A home folder copied to a new laptop (or a home backup restored on a second machine): both
// machines start from the same sync state. Run side by side for four minutes, each copying,
// neither takes the other's checkpoint writes for a restore: nothing starts over, nothing is
// uploaded whole again, and every copy reaches both once. A state from before it noted its
// place (and a checkpoint from before it named its writer) is shared until one machine reads
// the other's value, and takes a checkpoint of its own.
TEST_F(SyncCoordinatorTest, OneDataFolderOnTwoMachinesNeverStartsOver)
{
    const struct
    {
        const char *name;
        bool fromBeforePlaces;
    } rows[] = {{"copied", false}, {"copied from before places were kept", true}};
    QStringList log;
    setLogSink([&](const QString &line) { log.append(line); });
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        cloud.wipe();
        log.clear();
        SyncDevice &desk = deviceA();
        desk.settings->setSyncEnabled(true);
        desk.makeCoordinator();
        settle();
        QStringList copies;
        for (int i = 0; i < 3; ++i)
            copies.append(
                desk.addText(QStringLiteral("before the copy %1").arg(i)).content.whole().text());
        settle();
        desk.coordinator.reset();
        if (row.fromBeforePlaces) {
            // Neither the state nor the checkpoint on the server names where it was written.
            const QString path = desk.syncDir() + "/sync-state.json";
            QJsonObject state = readJson(path);
            QJsonObject serialization = state.value("serialization").toObject();
            QJsonObject checkpoint = serialization.value("checkpoint").toObject();
            checkpoint.remove("place");
            serialization.insert("checkpoint", checkpoint);
            state.insert("serialization", serialization);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(state).toJson());
            file.close();
            const QString id = checkpoint.value("id").toString();
            const auto written = cloud.checkpoint(CloudSyncEngine::ZoneName, id);
            ASSERT_TRUE(written);
            ASSERT_TRUE(cloud.writeCheckpoint(CloudSyncEngine::ZoneName, id, written->revision,
                                              written->value, QString()));
        }
        b = std::make_unique<SyncDevice>("Laptop", scheduler, cloud, desk.dir.path());
        SyncDevice &laptop = *b;
        laptop.settings->setSyncEnabled(true);
        desk.makeCoordinator();
        laptop.makeCoordinator();
        const int savesBefore = int(cloud.saveLog().size());
        for (int second = 0; second < 240; second += 10) {
            SyncDevice &device = second % 20 == 0 ? desk : laptop;
            copies.append(
                device.addText(QStringLiteral("at %1 s").arg(second)).content.whole().text());
            scheduler.advance(10s);
        }
        settle();
        const QString joined = log.join('\n');
        EXPECT_FALSE(joined.contains(QStringLiteral("Uploading everything again")))
            << joined.toStdString();
        EXPECT_FALSE(joined.contains(QStringLiteral("restored from a backup")));
        EXPECT_FALSE(joined.contains(QStringLiteral("Started over")));
        EXPECT_TRUE(joined.contains(row.fromBeforePlaces ? QStringLiteral("takes one of its own")
                                                         : QStringLiteral("a copied data folder")));
        // One save per copy made since, none of the copies made before.
        EXPECT_EQ(int(cloud.saveLog().size()) - savesBefore, 24);
        for (const QString &copy : std::as_const(copies)) {
            EXPECT_EQ(desk.contents().count(copy), 1) << copy.toStdString();
            EXPECT_EQ(laptop.contents().count(copy), 1) << copy.toStdString();
        }
        b.reset();
        a.reset();
    }
    setLogSink([](const QString &) {});
}

TEST_F(SyncCoordinatorTest, AfterACrashAtAnyMomentTheNextStartFetchesWhatTheHistoryLacks)
{
    SyncDevice &desk = deviceA();
    SyncDevice &laptop = deviceB();
    desk.settings->setSyncEnabled(true);
    laptop.settings->setSyncEnabled(true);
    desk.makeCoordinator();
    laptop.makeCoordinator();
    settle();

    // The desk copies a few texts every second while the laptop downloads them, two records a
    // page: the laptop's history never rests. Its files are kept as a crash would leave them,
    // every quarter of a second.
    cloud.pageSize = 2;
    QStringList copies;
    std::vector<std::unique_ptr<QTemporaryDir>> crashes;
    QByteArray lastFiles;
    for (int step = 0; step < 60; ++step) {
        for (int n = 0; n < 3 && step % 4 == 0; ++n)
            copies.append(
                desk.addText(QStringLiteral("copy %1.%2").arg(step).arg(n)).content.whole().text());
        scheduler.advance(250ms);
        // A moment whose history and sync state match the last kept ones adds nothing.
        const QByteArray files = readFile(laptop.base() + "/history.json") +
                                 readFile(laptop.syncDir() + "/sync-state.json");
        if (files == lastFiles)
            continue;
        lastFiles = files;
        crashes.push_back(std::make_unique<QTemporaryDir>());
        SyncDevice::copyFolder(laptop.dir.path(), crashes.back()->path());
    }
    settle();
    for (const QString &copy : std::as_const(copies))
        ASSERT_TRUE(laptop.find(copy)) << copy.toStdString();
    b.reset();

    // Started again from any of them, the laptop ends with every copy.
    for (size_t crash = 0; crash < crashes.size(); ++crash) {
        SyncDevice restored("Laptop", scheduler, cloud, crashes[crash]->path());
        restored.makeCoordinator();
        settle();
        QStringList missing;
        for (const QString &copy : std::as_const(copies)) {
            if (!restored.find(copy))
                missing.append(copy);
        }
        EXPECT_TRUE(missing.isEmpty())
            << "crash " << crash << ": " << missing.join(", ").toStdString();
    }
}

// A deletion made seconds before the program ends, still undoable then, reaches the server at
// the next start: after a quit (which ends the undo window) and after a crash at any moment,
// unless the crash came before the history file lost the clip (then it is back, as any change
// of the last second or two is).
TEST_F(SyncCoordinatorTest, ADeletionReachesTheServerWhenTheProgramEndsSoonAfterIt)
{
    SyncDevice &desk = deviceA();
    desk.settings->setSyncEnabled(true);
    desk.makeCoordinator();
    const QString text = QStringLiteral("deleted seconds before the end");
    const ClipboardItem item = desk.addText(text);
    settle();
    const QString name = "clip." + uuidString(item.id);
    ASSERT_TRUE(cloud.record(CloudSyncEngine::ZoneName, name));

    // The files as a crash would leave them, every quarter of a second for 8 s after the
    // deletion; another copy comes meanwhile.
    desk.clipboard->deleteItem(item);
    std::vector<std::unique_ptr<QTemporaryDir>> ends;
    for (int step = 0; step < 32; ++step) {
        if (step == 8)
            desk.addText(QStringLiteral("copied after the deletion"));
        scheduler.advance(250ms);
        ends.push_back(std::make_unique<QTemporaryDir>());
        SyncDevice::copyFolder(desk.dir.path(), ends.back()->path());
    }
    ASSERT_TRUE(cloud.record(CloudSyncEngine::ZoneName, name)) << "undoable, yet sent";
    // Then a quit, as the shell's termination runs it.
    desk.clipboard->endUndoWindow();
    desk.coordinator->pushLocalChanges();
    desk.clipboard->saveNow();
    desk.coordinator.reset();
    ends.push_back(std::make_unique<QTemporaryDir>());
    SyncDevice::copyFolder(desk.dir.path(), ends.back()->path());
    a.reset();
    ASSERT_TRUE(cloud.record(CloudSyncEngine::ZoneName, name));

    int deletedOnTheServer = 0;
    for (size_t end = 0; end < ends.size(); ++end) {
        MemoryCloud server = cloud;
        SyncDevice restored("Desk", scheduler, server, ends[end]->path());
        restored.makeCoordinator();
        settle();
        const bool inHistory = restored.find(text) != nullptr;
        const bool onServer = server.record(CloudSyncEngine::ZoneName, name).has_value();
        EXPECT_EQ(inHistory, onServer)
            << "end " << end << ": in the history " << inHistory << ", on the server " << onServer;
        deletedOnTheServer += onServer ? 0 : 1;
        if (end + 1 == ends.size()) {
            EXPECT_FALSE(onServer) << "after the quit";
        }
    }
    // The history file lost the clip 1.5 s after the deletion: from then on every end sends it.
    EXPECT_GE(deletedOnTheServer, 26);
}

TEST_F(SyncCoordinatorTest, AClipReachesTheServerOnlyOnceTheHistoryHoldingItIsOnDisk)
{
    // Sent before its history landed, a clip outlives a crash on the server only, and the next
    // start captures the same clipboard again under a new id. Both the first upload at start
    // and the later pushes wait; copies every half second keep the history's write waiting
    // for its longest.
    SyncDevice &desk = deviceA();
    desk.settings->setSyncEnabled(true);
    const QUuid atStart = desk.addText("on the clipboard at start").id;
    desk.makeCoordinator();
    const auto clipsOnDisk = [&desk] {
        IdSet ids;
        for (const QJsonValue &item :
             QJsonDocument::fromJson(readFile(desk.base() + "/history.json")).array())
            ids.insert(QUuid(item.toObject().value("id").toString()));
        return ids;
    };
    for (int step = 0; step < 40; ++step) {
        if (step % 2 == 1 && step < 24)
            desk.addText(QStringLiteral("copy %1").arg(step));
        scheduler.advance(250ms);
        const IdSet onDisk = clipsOnDisk();
        for (const CloudRecord &record : cloud.records(CloudSyncEngine::ZoneName)) {
            if (record.type == "Clip") {
                ASSERT_TRUE(onDisk.contains(QUuid(record.name.mid(5))))
                    << record.name.toStdString() << " at step " << step;
            }
        }
    }
    settle();
    EXPECT_TRUE(cloud.record(CloudSyncEngine::ZoneName, "clip." + uuidString(atStart)));
    EXPECT_EQ(cloud.records(CloudSyncEngine::ZoneName).size(), desk.clipboard->history().size());
    EXPECT_EQ(desk.coordinator->status().text(), "Up to date");
}

TEST_F(SyncCoordinatorTest, RemoteDeletionSparesOldUnpinnedClipsAndLocalFiles)
{
    SyncDevice &device = deviceA();
    device.settings->setSyncEnabled(true);
    SyncCoordinator &coordinator = device.makeCoordinator();
    settle();
    const ClipboardItem pinned = device.addText("pinned");
    scheduler.advance(std::chrono::seconds(2'592'001));
    const ClipboardItem old = device.addText("old");
    Pinboard board;
    board.itemIds = {pinned.id};
    device.pinboards->appendPinboard(board);
    scheduler.advance(std::chrono::seconds(2'592'001));
    ClipboardItem file;
    file.type = ClipboardItem::ClipboardType::File;
    file.content = "notes.txt";
    file.fileURLs = QList<QUrl>{QUrl::fromLocalFile("/tmp/notes.txt")};
    file.timestamp = scheduler.now();
    device.clipboard->addToHistory(file);
    scheduler.runPending();
    const ClipboardItem fresh = device.addText("fresh");
    const QUuid fileId = device.find("notes.txt")->id;

    RemoteChanges changes;
    for (const QUuid &id : {pinned.id, old.id, fileId, fresh.id})
        changes.deleted.append({SyncEntity::Clip, id});
    coordinator.applyRemoteChanges(changes);
    // A pinned clip goes whatever its age; an unpinned one unused for over 30 days stays, and
    // so does the local file item.
    EXPECT_EQ(device.contents(), (QStringList{"notes.txt", "old"}));
    EXPECT_TRUE(device.pinboards->pinboards()[0].itemIds.isEmpty());
}

// An image item that came without its picture (sent so by a machine where it was too large to
// travel) would show as an empty card: it is not taken in. One with its picture is.
TEST_F(SyncCoordinatorTest, AnImageThatCameWithoutItsPictureIsNotTakenIn)
{
    SyncDevice &device = deviceA();
    device.settings->setSyncEnabled(true);
    SyncCoordinator &coordinator = device.makeCoordinator();
    settle();
    SyncClip picture;
    picture.id = QUuid::createUuid();
    picture.type = SyncClipType::Image;
    picture.content = QString::fromUtf8("3400×3000");
    picture.createdAt = picture.modifiedAt = picture.lastUsedAt = scheduler.now();
    picture.device = "Laptop";
    SyncClip whole = picture;
    whole.id = QUuid::createUuid();
    whole.content = QString::fromUtf8("3×3");

    RemoteChanges changes;
    changes.clips.append({picture, std::nullopt, std::nullopt});
    changes.clips.append({whole, test::pngBytes(3, 3), std::nullopt});
    coordinator.applyRemoteChanges(changes);
    ASSERT_EQ(device.clipboard->history().size(), 1);
    EXPECT_EQ(device.clipboard->history().first().id, whole.id);
    EXPECT_TRUE(device.clipboard->history().first().hasImage);
}

TEST_F(SyncCoordinatorTest, RemotePinboardsAndClipsMergeByTheRules)
{
    SyncDevice &device = deviceA();
    device.settings->setSyncEnabled(true);
    SyncCoordinator &coordinator = device.makeCoordinator();
    settle();
    const ClipboardItem local = device.addText("same text");
    const QUuid x = QUuid::createUuid();

    RemoteChanges changes;
    SyncClip remote = *makeSyncClip(local, nullptr, "Laptop");
    remote.id = QUuid::createUuid();
    remote.createdAt = local.timestamp.addSecs(-10); // older: the remote copy survives
    changes.clips.append({remote, std::nullopt, std::nullopt});
    SyncPinboard board{QUuid::createUuid(), "Peer",        "mauve",
                       5000000000LL,        {local.id, x}, scheduler.now()};
    changes.pinboards.append({board, std::nullopt});
    coordinator.applyRemoteChanges(changes);

    ASSERT_EQ(device.contents().count("same text"), 1);
    EXPECT_EQ(device.find("same text")->id, remote.id);
    const Pinboard stored = device.pinboards->pinboards().value(0);
    EXPECT_EQ(stored.color, PinboardColor::Red);
    // The pinboard arrived after the duplicate was resolved, so it keeps the peer's ids.
    EXPECT_EQ(stored.itemIds, (QList<QUuid>{local.id, x}));
    EXPECT_EQ(coordinator.engine()->pendingDeletes(), QStringList{"clip." + uuidString(local.id)});
}

TEST_F(SyncCoordinatorTest, LocalChangesArePushedByTheirSignature)
{
    SyncDevice &device = deviceA();
    const ClipboardItem item = device.addText("before");
    device.settings->setSyncEnabled(true);
    SyncCoordinator &coordinator = device.makeCoordinator();
    settle();
    const QDateTime created = coordinator.meta().clips.value(item.id).modifiedAt;

    scheduler.advance(10s);
    device.clipboard->updateText(item, "after");
    scheduler.runPending();
    scheduler.advance(SyncCoordinator::PushDelay);
    EXPECT_EQ(coordinator.engine()->pendingSaves(), QStringList{"clip." + uuidString(item.id)});
    EXPECT_GT(coordinator.meta().clips.value(item.id).modifiedAt, created);
    settle();
    const auto record = cloud.record(CloudSyncEngine::ZoneName, "clip." + uuidString(item.id));
    EXPECT_EQ(record->encrypted.value("content").toString(), "after");
}

TEST_F(SyncCoordinatorTest, ACopyWaitingForItsPushIsSentWhenChangesArriveMeanwhile)
{
    SyncDevice &desk = deviceA();
    SyncDevice &laptop = deviceB();
    desk.settings->setSyncEnabled(true);
    laptop.settings->setSyncEnabled(true);
    desk.makeCoordinator();
    laptop.makeCoordinator();
    settle();

    // The laptop's copy reaches the desk while the desk's own copy waits for its push.
    laptop.addText("from the laptop");
    scheduler.advance(SyncCoordinator::PushDelay + 700ms);
    desk.addText("from the desk");
    scheduler.advance(SyncCoordinator::PushDelay / 2);
    ASSERT_TRUE(desk.find("from the laptop")) << "the laptop's copy came too late to test";
    settle();
    EXPECT_TRUE(laptop.find("from the desk"));
}

TEST(ClipConversionTest, CaptionsGiveImageSizes)
{
    using Size = std::optional<std::pair<qint64, qint64>>;
    const std::pair<const char *, Size> rows[] = {
        {"1920×1080", std::pair<qint64, qint64>{1920, 1080}},
        {"1920 × 1080", std::pair<qint64, qint64>{1920, 1080}},
        {"+5×-3", std::pair<qint64, qint64>{5, -3}},
        {"10×20×30", std::nullopt},
        {"abc×10", std::nullopt},
        {"", std::nullopt},
        {"Image", std::nullopt},
        {"99999999999999999999×1", std::nullopt},
    };
    for (const auto &[caption, size] : rows)
        EXPECT_EQ(imageSizeFromCaption(QString::fromUtf8(caption)), size) << caption;
}

TEST(ClipConversionTest, RecordsWithoutSourceOrTitleBecomePlainItems)
{
    SyncClip clip;
    clip.id = QUuid::createUuid();
    clip.type = SyncClipType::Link;
    clip.content = "https://example.com";
    clip.device = "Laptop";
    const ClipboardItem item = makeClipboardItem(clip, nullptr, false, false);
    EXPECT_EQ(item.type, ClipboardItem::ClipboardType::Url);
    EXPECT_FALSE(item.linkMetadata);
    EXPECT_EQ(item.sourceApp->name, "Laptop");
    clip.title = "Example";
    EXPECT_EQ(makeClipboardItem(clip, nullptr, false, false).linkMetadata->title(), "Example");
}

TEST(SyncMetaTest, FileFormsRoundTripAndRejectMissingKeys)
{
    SyncMeta empty;
    EXPECT_EQ(empty.encode(), R"({"clips":[],"pinboardModified":[],"snippetModified":[]})");

    SyncMeta meta;
    const QUuid id = QUuid::createUuid();
    meta.clips.insert(id, {"Desk", fromReferenceSeconds(1.5), fromReferenceSeconds(2.25), "h"});
    meta.snippetModified.insert(id, fromReferenceSeconds(-3.125));
    const QByteArray bytes = meta.encode();
    EXPECT_TRUE(bytes.contains(uuidString(id).toLatin1()));
    EXPECT_EQ(SyncMeta::decode(bytes), meta);

    EXPECT_FALSE(SyncMeta::decode(R"({"clips":[],"pinboardModified":[]})"));
    EXPECT_TRUE(
        SyncMeta::decode(R"({"clips":[],"pinboardModified":[],"snippetModified":[],"x":1})"));
    const QByteArray noHash = "{\"clips\":[\"" + uuidString(id).toLatin1() +
                              R"(",{"device":"a","createdAt":1,"modifiedAt":1}],)" +
                              R"("pinboardModified":[],"snippetModified":[]})";
    EXPECT_FALSE(SyncMeta::decode(noHash));
}

} // namespace
} // namespace sw::test
