#include "FakeSyncStore.h"

#include "core/Uuid.h"
#include "platform/Log.h"
#include "platform/cloud/EncryptingRecordStore.h"
#include "platform/cloud/RecordCipher.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryCloud.h"
#include "platform/memory/MemoryRecordStore.h"
#include "sync/CloudSyncEngine.h"
#include "sync/RetryBackoff.h"
#include "sync/SyncDate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <ostream>

using namespace std::chrono_literals;

namespace sw::test {
namespace {

const QString Zone = CloudSyncEngine::ZoneName;

class CloudSyncEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogSink([this](const QString &line) { logLines.append(line); });
    }
    void TearDown() override
    {
        engine.reset();
        setLogSink(nullptr);
    }

    std::unique_ptr<CloudSyncEngine> makeEngine(bool entitled = true)
    {
        SyncEngineServices services{scheduler, scheduler,
                                    [this] {
                                        auto client =
                                            std::make_unique<MemoryRecordStore>(*server, scheduler);
                                        client->setAccountIdentity(account);
                                        lastClient = client.get();
                                        std::unique_ptr<RecordStore> store = std::move(client);
                                        if (passphraseKey)
                                            store = std::make_unique<EncryptingRecordStore>(
                                                std::move(store), passphraseKey);
                                        return store;
                                    },
                                    entitled};
        return std::make_unique<CloudSyncEngine>(&store, dir.path(), services);
    }
    void startEngine(bool entitled = true)
    {
        engine = makeEngine(entitled);
        engine->start();
    }
    // Lets sends, fetches and their answers run.
    void settle() { scheduler.advance(5s); }

    SyncClip clip(const QString &content, qint64 ageSeconds = 60)
    {
        SyncClip c;
        c.id = QUuid::createUuid();
        c.content = content;
        c.lastUsedAt = c.createdAt = c.modifiedAt = scheduler.now().addSecs(-ageSeconds);
        c.device = "here";
        c.contentHash = content;
        return c;
    }
    static QString name(SyncEntity entity, const QUuid &id)
    {
        return SyncKey{entity, id}.recordName();
    }
    QJsonObject stateFile() const
    {
        QFile file(dir.filePath("sync-state.json"));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir dir;
    ManualScheduler scheduler;
    MemoryCloud cloud;
    // The server and account the next engine syncs with.
    MemoryCloud *server = &cloud;
    QString account = QStringLiteral("memory");
    // When set, the engine's records are sealed with this key (its passphrase's).
    std::shared_ptr<const RecordCipher> passphraseKey;
    FakeSyncStore store;
    MemoryRecordStore *lastClient = nullptr;
    std::unique_ptr<CloudSyncEngine> engine;
    QStringList logLines;
};

TEST_F(CloudSyncEngineTest, FirstStartUploadsEverythingRecentOrPinned)
{
    const SyncClip recent = clip("recent", 2'591'999); // exactly 30 days when sent, 1 s later
    const SyncClip old = clip("old", 2'592'001);
    const SyncClip pinnedOld = clip("pinned", 10'000'000);
    store.clips = {recent, old, pinnedOld};
    store.pinned.insert(pinnedOld.id);
    store.pinboards = {{QUuid::createUuid(), "Work", "blue", 0, {pinnedOld.id}, distantPast()}};
    store.snippets = {{QUuid::createUuid(), "Sig", ";sig", "Regards", true, distantPast()}};

    startEngine();
    EXPECT_EQ(engine->status(), SyncStatus::syncing());
    settle();

    EXPECT_TRUE(cloud.hasZone(Zone));
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, recent.id)));
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, pinnedOld.id)));
    EXPECT_FALSE(cloud.record(Zone, name(SyncEntity::Clip, old.id)));
    EXPECT_EQ(cloud.records(Zone).size(), 4);
    EXPECT_TRUE(engine->pendingSaves().isEmpty());
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
    EXPECT_FALSE(QDir(engine->outboxPath()).exists());

    const auto pinboard = cloud.record(Zone, name(SyncEntity::Pinboard, store.pinboards[0].id));
    EXPECT_EQ(engine->persisted().pinboardBases.value(pinboard->name), QList<QUuid>{pinnedOld.id});
    EXPECT_TRUE(engine->persisted().systemFields.contains(pinboard->name));
}

TEST_F(CloudSyncEngineTest, SecondStartIsIdempotentAndStartWithoutEntitlementDoesNothing)
{
    startEngine();
    engine->start();
    settle();
    EXPECT_EQ(cloud.modifyRequests(), 0); // nothing to upload, zone only

    engine.reset();
    QFile::remove(dir.filePath("sync-state.json"));
    startEngine(false);
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::NotSigned));
    EXPECT_EQ(engine->status().text(), QString::fromUtf8("This build isn’t signed for iCloud"));
    engine->enqueueDeletes({{SyncEntity::Clip, QUuid::createUuid()}});
    EXPECT_FALSE(QFile::exists(dir.filePath("sync-state.json")));
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(CloudSyncEngineTest, RichTextAndImagesRespectTheirLimits)
{
    SyncClip image = clip(QString::fromUtf8("1×1"));
    image.type = SyncClipType::Image;
    SyncClip large = clip(QString::fromUtf8("2×2"));
    large.type = SyncClipType::Image;
    SyncClip rich = clip("rich");
    SyncClip tooRich = clip("too rich");
    store.clips = {image, large, rich, tooRich};
    store.images.insert(image.id, QByteArray(10'485'760, 'i'));
    store.images.insert(large.id, QByteArray(10'485'761, 'L'));
    store.rtf.insert(rich.id, QByteArray(699'999, 'r'));
    store.rtf.insert(tooRich.id, QByteArray(700'000, 'R'));
    startEngine();
    settle();

    const auto imageRecord = cloud.record(Zone, name(SyncEntity::Clip, image.id));
    EXPECT_EQ(imageRecord->assets.value("image").size(), 10'485'760);
    EXPECT_EQ(imageRecord->fields.value("imageOmitted").toInt(), 0);
    // Too large to travel: the record would reach the other machines as an empty image item,
    // so it stays here, and the user is told.
    EXPECT_FALSE(cloud.record(Zone, name(SyncEntity::Clip, large.id)));
    EXPECT_FALSE(engine->pendingSaves().contains(name(SyncEntity::Clip, large.id)));
    EXPECT_EQ(engine->status().text(), QString::fromUtf8("An image stays on this computer: at "
                                                         "10.5 MB it is larger than the 10 MiB "
                                                         "sync carries"));
    EXPECT_TRUE(logLines.contains("[Sync] " + name(SyncEntity::Clip, large.id) +
                                  " stays on this computer: its image (10.5 MB) is larger than "
                                  "the 10 MiB sync carries"))
        << logLines.join('\n').toStdString();
    EXPECT_TRUE(
        cloud.record(Zone, name(SyncEntity::Clip, rich.id))->encrypted.contains("richText"));
    EXPECT_FALSE(
        cloud.record(Zone, name(SyncEntity::Clip, tooRich.id))->encrypted.contains("richText"));

    // A later save of an uploaded image carries no image fields; the server keeps its image.
    store.clips[0].lastUsedAt = scheduler.now();
    engine->enqueueSaves({{SyncEntity::Clip, image.id}});
    settle();
    const CloudRecord &sent = cloud.saveLog().last();
    EXPECT_FALSE(sent.assets.contains("image"));
    EXPECT_FALSE(sent.fields.contains("imageOmitted"));
    EXPECT_EQ(cloud.record(Zone, sent.name)->assets.value("image").size(), 10'485'760);
}

std::shared_ptr<const RecordCipher> keyFilledWith(unsigned char fill)
{
    std::array<unsigned char, RecordCipher::KeyBytes> key;
    key.fill(fill);
    return std::make_shared<const RecordCipher>(key);
}

// Another machine's client, sealing with its own key; its answers come from workers.
class OtherMachine
{
public:
    OtherMachine(MemoryCloud &cloud, ManualScheduler &scheduler,
                 std::shared_ptr<const RecordCipher> key)
        : m_scheduler(scheduler)
        , m_store(std::make_unique<MemoryRecordStore>(cloud, scheduler), std::move(key))
    {
    }
    // Lets the scheduler and the workers run until nothing is left for a while.
    static void settle(ManualScheduler &scheduler, std::chrono::milliseconds total = 5s)
    {
        for (auto passed = 0ms; passed < total; passed += 100ms) {
            scheduler.advance(100ms);
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            scheduler.runPending();
        }
    }
    void save(const QList<CloudRecord> &records)
    {
        bool done = false;
        m_store.modifyRecords(Zone, records, {}, [&](const RecordSaveOutcome &outcome) {
            EXPECT_EQ(outcome.saved.size(), records.size());
            done = true;
        });
        settle(m_scheduler, 1s);
        ASSERT_TRUE(done);
    }
    FetchedRecordChanges fetchAll()
    {
        std::optional<FetchedRecordChanges> page;
        m_store.fetchChanges(Zone, {},
                             [&](const FetchedRecordChanges &changes) { page = changes; });
        settle(m_scheduler, 1s);
        return page.value_or(FetchedRecordChanges{});
    }

private:
    ManualScheduler &m_scheduler;
    EncryptingRecordStore m_store;
};

// A machine whose passphrase is not the others' opens none of their records: it says so, also
// after a restart, rather than "Up to date". Once its passphrase is put right it takes in
// every record it skipped, and what it sent meanwhile, sealed with the wrong one, reaches the
// others.
TEST_F(CloudSyncEngineTest, AWrongPassphraseShowsAndOncePutRightBringsInWhatItSkipped)
{
    const auto right = keyFilledWith(1);
    passphraseKey = keyFilledWith(2);
    const SyncClip mine = clip("copied here meanwhile");
    store.clips = {mine};
    const auto settleAll = [this] { OtherMachine::settle(scheduler); };
    // What arrived from elsewhere. This machine's own record may come back too, when the fetch
    // from the start reads it before the answer to its save is in: it holds nothing new.
    const auto arrivedTexts = [&] {
        QSet<QString> arrived;
        for (const RemoteChanges &changes : std::as_const(store.delivered)) {
            for (const RemoteChanges::Clip &change : changes.clips)
                arrived.insert(change.clip.content);
        }
        arrived.remove(mine.content);
        return arrived;
    };
    startEngine();
    settleAll();
    ASSERT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, mine.id)));

    OtherMachine other(cloud, scheduler, right);
    QList<CloudRecord> theirs;
    for (const char *content : {"one", "two", "three"}) {
        CloudRecord record;
        record.name = name(SyncEntity::Clip, QUuid::createUuid());
        record.type = "Clip";
        SyncClip c = clip(QString::fromLatin1(content));
        c.id = QUuid(record.name.mid(5));
        c.writeRecord(record);
        theirs.append(record);
    }
    other.save(theirs);
    settleAll();
    EXPECT_TRUE(arrivedTexts().isEmpty());
    EXPECT_EQ(engine->status().text(),
              QString::fromUtf8("Some items in iCloud don’t open with this passphrase"));
    EXPECT_EQ(other.fetchAll().unreadableNames, QStringList{name(SyncEntity::Clip, mine.id)});

    // Started again with the same passphrase: still short, and still saying so.
    engine.reset();
    startEngine();
    settleAll();
    EXPECT_TRUE(arrivedTexts().isEmpty());
    EXPECT_EQ(engine->status().text(),
              QString::fromUtf8("Some items in iCloud don’t open with this passphrase"));

    // The passphrase put right: everything skipped arrives, and this machine's copy opens on
    // the other.
    engine.reset();
    passphraseKey = right;
    startEngine();
    settleAll();
    EXPECT_EQ(arrivedTexts(), (QSet<QString>{"one", "two", "three"}));
    const FetchedRecordChanges seen = other.fetchAll();
    EXPECT_TRUE(seen.unreadableNames.isEmpty()) << seen.unreadableNames.join(", ").toStdString();
    EXPECT_EQ(seen.records.size(), 4);
    EXPECT_EQ(engine->status().text(), "Up to date");
}

TEST_F(CloudSyncEngineTest, ImagesGoInSmallerBatchesThanText)
{
    // Three images of 3 MiB: a batch stops taking records once its images pass 4 MiB.
    for (int i = 0; i < 3; ++i) {
        SyncClip image = clip(QStringLiteral("image %1").arg(i));
        image.type = SyncClipType::Image;
        store.clips.append(image);
        store.images.insert(image.id, QByteArray(3 * 1024 * 1024, char('a' + i)));
    }
    startEngine();
    settle();
    EXPECT_EQ(cloud.modifyRequests(), 2);
    for (const SyncClip &image : std::as_const(store.clips))
        EXPECT_EQ(cloud.record(Zone, name(SyncEntity::Clip, image.id))->assets.value("image"),
                  store.images.value(image.id));
}

struct ErrorRow
{
    CloudErrorCode code;
    bool stillPending;  // waits for a later try
    bool savedInCycle;  // saved again within the same cycle
    const char *status; // after the failed cycle
    bool logged;
};

// gtest would print the row's bytes, an address among them.
void PrintTo(const ErrorRow &row, std::ostream *out)
{
    *out << "code" << int(row.code);
}

const char *const NotAvailable = "iCloud isn’t available right now";

class SendErrorTest : public CloudSyncEngineTest, public ::testing::WithParamInterface<ErrorRow>
{
};

TEST_P(SendErrorTest, FailedSaveIsHandledByItsCode)
{
    const ErrorRow row = GetParam();
    startEngine();
    settle();
    const SyncClip c = clip("text");
    store.clips = {c};
    const QString recordName = name(SyncEntity::Clip, c.id);
    cloud.failNextSave(recordName, row.code);
    engine->enqueueSaves({{SyncEntity::Clip, c.id}});
    settle();

    EXPECT_EQ(engine->pendingSaves().contains(recordName), row.stillPending);
    EXPECT_EQ(cloud.record(Zone, recordName).has_value(), row.savedInCycle);
    EXPECT_EQ(engine->status().text(), QString::fromUtf8(row.status));
    const QString line = "[Sync] save failed for " + recordName + ": injected fault";
    EXPECT_EQ(logLines.contains(line), row.logged) << logLines.join('\n').toStdString();
    if (row.stillPending) {
        // Retried after the wait; the status comes back without a restart.
        scheduler.advance(RetryBackoff::First + 5s);
        EXPECT_TRUE(cloud.record(Zone, recordName));
        EXPECT_EQ(engine->status().text(), "Up to date");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SendErrorTest,
    ::testing::Values(
        ErrorRow{CloudErrorCode::NetworkUnavailable, true, false, NotAvailable, false},
        ErrorRow{CloudErrorCode::NetworkFailure, true, false, NotAvailable, false},
        ErrorRow{CloudErrorCode::ServiceUnavailable, true, false, NotAvailable, false},
        ErrorRow{CloudErrorCode::RequestRateLimited, true, false, NotAvailable, false},
        ErrorRow{CloudErrorCode::NotAuthenticated, true, false, NotAvailable, false},
        ErrorRow{CloudErrorCode::OperationCancelled, true, false, NotAvailable, false},
        ErrorRow{CloudErrorCode::ZoneBusy, true, false, NotAvailable, false},
        // A proxy's error page, a reply cut short: it may pass next time.
        ErrorRow{CloudErrorCode::InternalError, true, false, NotAvailable, false},
        // A conflict whose server record did not come: the next fetch brings it.
        ErrorRow{CloudErrorCode::ServerRecordChanged, true, false, NotAvailable, false},
        ErrorRow{CloudErrorCode::QuotaExceeded, true, false, "iCloud storage is full", false},
        ErrorRow{CloudErrorCode::LimitExceeded, true, false,
                 "An item waits to sync: injected fault", false},
        // Refused for good: it leaves the queue, logged and shown.
        ErrorRow{CloudErrorCode::ServerRejectedRequest, false, false,
                 "An item was not synced: injected fault", true},
        ErrorRow{CloudErrorCode::UnknownItem, false, true, "Up to date", false},
        // The zone is gone: everything goes again once the start-over's wait ended.
        ErrorRow{CloudErrorCode::ZoneNotFound, true, false, "Syncing\u2026", false},
        ErrorRow{CloudErrorCode::UserDeletedZone, true, false, "Syncing\u2026", false}));

TEST_F(CloudSyncEngineTest, ConflictDeliversTheServerRecordAndResendsOnItsTag)
{
    startEngine();
    settle();
    const SyncClip c = clip("mine");
    const QString recordName = name(SyncEntity::Clip, c.id);
    CloudRecord theirs;
    theirs.name = recordName;
    theirs.type = "Clip";
    SyncClip other = c;
    other.content = "theirs";
    other.device = "there";
    other.writeRecord(theirs);
    ASSERT_TRUE(cloud.saveRecord(Zone, theirs).saved);
    store.clips = {c};
    store.onApply = [&](const RemoteChanges &changes) { store.clips = {changes.clips[0].clip}; };

    engine->enqueueSaves({{SyncEntity::Clip, c.id}});
    scheduler.advance(CloudSyncEngine::SendDelay);
    scheduler.runPending();
    ASSERT_FALSE(store.delivered.isEmpty());
    EXPECT_EQ(store.delivered[0].clips[0].clip.content, "theirs");
    settle();
    EXPECT_EQ(cloud.record(Zone, recordName)->encrypted.value("content").toString(), "theirs");
    EXPECT_TRUE(engine->pendingSaves().isEmpty());
}

TEST_F(CloudSyncEngineTest, PendingChangesSurviveARestart)
{
    startEngine();
    settle();
    cloud.setUnreachable(true);
    const SyncClip c = clip("offline copy");
    store.clips = {c};
    engine->enqueueSaves({{SyncEntity::Clip, c.id}});
    engine->enqueueDeletes({{SyncEntity::Snippet, QUuid::createUuid()}});
    settle();
    ASSERT_EQ(engine->pendingSaves().size(), 1);
    engine.reset(); // the program quits without stopping sync

    cloud.setUnreachable(false);
    startEngine();
    EXPECT_EQ(engine->pendingSaves(), QStringList{name(SyncEntity::Clip, c.id)});
    EXPECT_EQ(engine->pendingDeletes().size(), 1);
    settle();
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
    EXPECT_TRUE(engine->pendingSaves().isEmpty());
    EXPECT_TRUE(engine->pendingDeletes().isEmpty());
}

TEST_F(CloudSyncEngineTest, StopLeavesAnEmptyStateAndTheNextStartUploadsAgain)
{
    store.clips = {clip("a")};
    startEngine();
    settle();
    engine->stop();
    EXPECT_EQ(engine->status(), SyncStatus::off());
    const QJsonObject state = stateFile();
    EXPECT_FALSE(state.contains("serialization"));
    EXPECT_EQ(state.value("systemFields").toObject().size(), 0);
    EXPECT_EQ(state.value("pinboardBases").toObject().size(), 0);
    EXPECT_EQ(state.value("clipDates").toObject().size(), 0);
    EXPECT_TRUE(state.value("uploadedImages").isArray());

    engine.reset();
    startEngine();
    EXPECT_EQ(engine->pendingSaves().size(), 1);
}

TEST_F(CloudSyncEngineTest, StateFileFormsAreStrict)
{
    EXPECT_FALSE(SyncEngineState::decode(R"({"serialization":{}})"));
    const auto state = SyncEngineState::decode(
        R"({"systemFields":{},"pinboardBases":{},"clipDates":{"clip.x":0},"uploadedImages":[]})");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->clipDates.value("clip.x"), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));

    QFile file(dir.filePath("sync-state.json"));
    file.open(QIODevice::WriteOnly);
    file.write(R"({"serialization":{"token":"5"}})");
    file.close();
    store.clips = {clip("a")};
    startEngine();
    EXPECT_EQ(engine->pendingSaves().size(), 1); // unreadable state: full upload
}

TEST_F(CloudSyncEngineTest, ReceivesOtherDevicesChangesThroughTheLongPoll)
{
    startEngine();
    settle();
    ASSERT_EQ(lastClient->waitingPolls(), 1);

    const QUuid pinboardId = QUuid::createUuid();
    const QUuid clipId = QUuid::createUuid();
    CloudRecord pinboard;
    pinboard.name = name(SyncEntity::Pinboard, pinboardId);
    SyncPinboard{pinboardId, "Shared", "green", 0, {clipId}, scheduler.now()}.writeRecord(pinboard);
    cloud.saveRecord(Zone, pinboard);
    store.onApply = [&](const RemoteChanges &changes) {
        for (const auto &change : changes.pinboards)
            store.pinboards = {change.pinboard};
    };
    scheduler.runPending();

    ASSERT_EQ(store.delivered.size(), 1);
    EXPECT_FALSE(store.delivered[0].pinboards[0].ancestorClipIDs);
    EXPECT_EQ(engine->persisted().pinboardBases.value(pinboard.name), QList<QUuid>{clipId});

    cloud.deleteRecord(Zone, pinboard.name);
    scheduler.runPending();
    ASSERT_EQ(store.delivered.size(), 2);
    EXPECT_EQ(store.delivered[1].deleted, (QList<SyncKey>{{SyncEntity::Pinboard, pinboardId}}));
    EXPECT_FALSE(engine->persisted().systemFields.contains(pinboard.name));
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
}

TEST_F(CloudSyncEngineTest, ADeletedZoneIsRecreatedWithEverything)
{
    const SyncClip c = clip("kept");
    store.clips = {c};
    startEngine();
    settle();
    ASSERT_EQ(cloud.records(Zone).size(), 1);

    cloud.deleteZone(Zone);
    settle();
    EXPECT_TRUE(cloud.hasZone(Zone));
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
}

// A zone that is not the one the state knew, met before any fetch notices it, while a change
// waits: everything is uploaded again with that change, and fetched from the start.
class ZoneResetTest;
struct ResetRow
{
    const char *name;
    // Makes the reset; answers the server the engine syncs with from then on.
    std::function<MemoryCloud &(ZoneResetTest &)> reset;
};

void PrintTo(const ResetRow &row, std::ostream *out)
{
    *out << row.name;
}

class ZoneResetTest : public CloudSyncEngineTest, public ::testing::WithParamInterface<ResetRow>
{
public:
    using CloudSyncEngineTest::account;
    using CloudSyncEngineTest::cloud;
    using CloudSyncEngineTest::engine;
    using CloudSyncEngineTest::server;
    using CloudSyncEngineTest::startEngine;
    using CloudSyncEngineTest::store;

    // Another machine's record, in a zone it made when missing.
    void othersRecord(MemoryCloud &on)
    {
        CloudRecord record;
        const SyncClip other = clip("from another machine");
        record.name = name(SyncEntity::Clip, other.id);
        record.type = "Clip";
        other.writeRecord(record);
        on.saveZone(Zone);
        EXPECT_TRUE(on.saveRecord(Zone, record).saved);
    }

    SyncClip waiting = clip("waiting");
    MemoryCloud otherServer;
};

TEST_P(ZoneResetTest, EverythingIsUploadedAgainWithTheWaitingChange)
{
    store.clips = {clip("one"), clip("two"), clip("three")};
    startEngine();
    settle();
    ASSERT_EQ(cloud.records(Zone).size(), 3);
    QStringList wrong;
    const auto watch = [&] {
        QObject::connect(
            engine.get(), &CloudSyncEngine::statusChanged, [&](const SyncStatus &status) {
                if (status.kind == SyncStatus::Kind::UpToDate && engine->hasPendingChanges())
                    wrong.append(status.text());
            });
    };
    watch();

    const QPointer<CloudSyncEngine> before(engine.get());
    MemoryCloud &now = GetParam().reset(*this);
    if (!before)
        watch();
    const qsizetype savesBefore = now.saveLog().size();
    store.clips.append(waiting);
    engine->enqueueSaves({{SyncEntity::Clip, waiting.id}});
    for (int i = 0; i < 4; ++i)
        settle();

    QStringList saved;
    for (qsizetype i = savesBefore; i < now.saveLog().size(); ++i)
        saved.append(now.saveLog()[i].name);
    for (const SyncClip &c : std::as_const(store.clips)) {
        EXPECT_TRUE(saved.contains(name(SyncEntity::Clip, c.id))) << c.content.toStdString();
        EXPECT_TRUE(now.record(Zone, name(SyncEntity::Clip, c.id))) << c.content.toStdString();
    }
    bool othersArrived = false;
    for (const RemoteChanges &changes : std::as_const(store.delivered)) {
        for (const RemoteChanges::Clip &change : changes.clips)
            othersArrived |= change.clip.content == "from another machine";
    }
    EXPECT_EQ(othersArrived, now.records(Zone).size() == 5);
    EXPECT_TRUE(engine->pendingSaves().isEmpty());
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Resets, ZoneResetTest,
    ::testing::Values(
        // The server restarted without its data: the change feed starts again below the token,
        // and the long poll hears nothing.
        ResetRow{"ServerRestartedEmpty",
                 [](ZoneResetTest &test) -> MemoryCloud & {
                     test.cloud.wipe();
                     return test.cloud;
                 }},
        // Deleted and made again by another machine, which saved a record into it.
        ResetRow{"MadeAgainByAnotherMachine",
                 [](ZoneResetTest &test) -> MemoryCloud & {
                     test.cloud.deleteZone(Zone);
                     test.othersRecord(test.cloud);
                     return test.cloud;
                 }},
        // The waiting change's save is answered that the zone is gone.
        ResetRow{"ASaveFindsTheZoneGone",
                 [](ZoneResetTest &test) -> MemoryCloud & {
                     test.cloud.failNextSave(
                         SyncKey{SyncEntity::Clip, test.waiting.id}.recordName(),
                         CloudErrorCode::ZoneNotFound);
                     return test.cloud;
                 }},
        // The account file names another server, whose zone holds another machine's record;
        // the program starts again.
        ResetRow{"AnotherAccountAfterARestart",
                 [](ZoneResetTest &test) -> MemoryCloud & {
                     test.othersRecord(test.otherServer);
                     test.engine.reset();
                     test.server = &test.otherServer;
                     test.account = QStringLiteral("another");
                     test.startEngine();
                     return test.otherServer;
                 }}),
    [](const ::testing::TestParamInfo<ResetRow> &info) { return std::string(info.param.name); });

TEST_F(CloudSyncEngineTest, ExpiryDeletesOldUnpinnedClipsFromTheServerOnce)
{
    SyncClip c = clip("aging");
    store.clips = {c};
    startEngine();
    settle();
    ASSERT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
    engine.reset();

    scheduler.advance(std::chrono::seconds(2'592'000));
    startEngine();
    settle();
    EXPECT_FALSE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
    EXPECT_FALSE(engine->persisted().clipDates.contains(name(SyncEntity::Clip, c.id)));
}

TEST_F(CloudSyncEngineTest, AccountStatusAndChangesDriveTheStatus)
{
    cloud.accountStatus = CloudAccountStatus::NoAccount;
    startEngine();
    settle();
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::SignIn));

    lastClient->announceAccountChange(CloudAccountChange::SignIn);
    EXPECT_EQ(engine->status(), SyncStatus::syncing());
    settle();
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);

    // Another account: everything is uploaded again, and the status says so until it is done.
    lastClient->announceAccountChange(CloudAccountChange::SwitchAccounts);
    EXPECT_EQ(engine->status(), SyncStatus::syncing());
    settle();
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);

    lastClient->announceAccountChange(CloudAccountChange::SignOut);
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::SignIn));
    EXPECT_FALSE(stateFile().contains("serialization"));
    engine->fetchChanges();
    settle();
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::SignIn));

    for (auto [answer, message] :
         {std::pair{CloudAccountStatus::Restricted, syncmessage::Restricted},
          std::pair{CloudAccountStatus::CouldNotDetermine, syncmessage::NotAvailable},
          std::pair{CloudAccountStatus::TemporarilyUnavailable, syncmessage::NotAvailable}}) {
        engine.reset();
        cloud.accountStatus = answer;
        startEngine();
        scheduler.runPending();
        EXPECT_EQ(engine->status(), SyncStatus::unavailable(message));
    }
}

TEST_F(CloudSyncEngineTest, TheStatusNeverReadsUpToDateWhileAChangeWaits)
{
    const SyncClip deleted = clip("deleted during the outage");
    store.clips = {deleted};
    startEngine();
    settle();
    ASSERT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, deleted.id)));
    QStringList wrong;
    QObject::connect(engine.get(), &CloudSyncEngine::statusChanged, [&](const SyncStatus &status) {
        if (status.kind == SyncStatus::Kind::UpToDate && engine->hasPendingChanges())
            wrong.append(engine->pendingSaves());
    });
    // The server goes away for a while: the change waits, and the status says why.
    cloud.setUnreachable(true);
    const SyncClip c = clip("copied during the outage");
    store.clips = {c};
    engine->enqueueSaves({{SyncEntity::Clip, c.id}});
    engine->enqueueDeletes({{SyncEntity::Clip, deleted.id}});
    EXPECT_EQ(engine->status(), SyncStatus::syncing());
    scheduler.advance(2s);
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::NotAvailable));
    engine->fetchChanges();
    scheduler.advance(3min);
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::NotAvailable));

    // It comes back: the change goes and the status follows, without restarting sync.
    cloud.setUnreachable(false);
    scheduler.advance(RetryBackoff::Longest);
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
    EXPECT_FALSE(cloud.record(Zone, name(SyncEntity::Clip, deleted.id)));
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(' ').toStdString();
}

TEST_F(CloudSyncEngineTest, AnUntrustedCertificateIsNamedNotTakenForAnOutage)
{
    startEngine();
    settle();
    cloud.setUnreachable(true);
    cloud.connectionProblem = QStringLiteral("The server's certificate is not trusted");
    const SyncClip c = clip("copied meanwhile");
    store.clips = {c};
    engine->enqueueSaves({{SyncEntity::Clip, c.id}});
    engine->fetchChanges();
    scheduler.advance(2s);
    EXPECT_EQ(engine->status(), SyncStatus::failed("The server's certificate is not trusted"));
    scheduler.advance(3min);
    EXPECT_EQ(engine->status(), SyncStatus::failed("The server's certificate is not trusted"));

    // Still unreachable, for another reason: that is an outage.
    cloud.connectionProblem.reset();
    scheduler.advance(RetryBackoff::Longest);
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::NotAvailable));
    cloud.setUnreachable(false);
    scheduler.advance(RetryBackoff::Longest);
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
}

// Behind a proxy in front of two servers that each keep their own marker, every look at the
// zone may find another marker, or none: start-overs in a row wait like failures, and after a
// few the status says why sync keeps starting over.
TEST_F(CloudSyncEngineTest, AMarkerThatFlapsCostsAFewUploadsNotOnePerLook)
{
    const struct
    {
        const char *name;
        MemoryCloud::MarkerFlap flap;
    } rows[] = {{"another marker at every read", MemoryCloud::MarkerFlap::NewEveryRead},
                {"missing every other read", MemoryCloud::MarkerFlap::MissingEveryOtherRead}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        engine.reset();
        cloud.wipe();
        QFile::remove(dir.filePath("sync-state.json"));
        store.clips = {clip("one"), clip("two")};
        const QString first = name(SyncEntity::Clip, store.clips[0].id);
        // A whole upload sends every record without a change tag (as new).
        const auto wholeUploads = [&] {
            int count = 0;
            for (const CloudRecord &saved : cloud.saveLog())
                count += saved.name == first && saved.changeTag.isEmpty();
            return count;
        };
        cloud.markerFlap = row.flap;
        startEngine();
        scheduler.advance(90s);
        EXPECT_LE(wholeUploads(), 5);
        EXPECT_GE(engine->startOversInARow(), CloudSyncEngine::StartOversNamed);
        EXPECT_EQ(engine->status(), SyncStatus::failed(syncmessage::KeepsStartingOver));
        // A few an hour after that.
        const int before = wholeUploads();
        scheduler.advance(1h);
        EXPECT_LE(wholeUploads() - before, 14);

        // The marker holds again: once everything is fetched and the next look finds the same
        // marker, the status says so; a start-over long after is no longer in the row.
        cloud.markerFlap = MemoryCloud::MarkerFlap::None;
        scheduler.advance(RetryBackoff::Longest * 2);
        EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
        for (const SyncClip &c : std::as_const(store.clips))
            EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
        scheduler.advance(CloudSyncEngine::QuietAfterStartOvers);
        cloud.deleteZone(Zone);
        engine->fetchChanges();
        scheduler.advance(RetryBackoff::First + 5s);
        EXPECT_EQ(engine->startOversInARow(), 1);
        EXPECT_EQ(cloud.records(Zone).size(), 2);
    }
}

// On a CouchDB cluster, numbers from different requests come from different nodes: a sum over
// shard copies that reads a little low on one of them is not a server that went back, and
// must not make sync start over (each start-over uploads everything, and its new marker makes
// every other machine start over too).
TEST_F(CloudSyncEngineTest, ASequenceThatReadsLowOnAClusterNeverStartsOver)
{
    const struct
    {
        const char *name;
        int lag;
    } rows[] = {{"every other request 3 low", 3}, {"every other request 1 low", 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        engine.reset();
        cloud.wipe();
        QFile::remove(dir.filePath("sync-state.json"));
        logLines.clear();
        cloud.clusterLag = row.lag;
        store.clips = {clip("one")};
        startEngine();
        int startOvers = 0;
        QObject::connect(engine.get(), &CloudSyncEngine::startingOver, [&] { ++startOvers; });
        // Another machine copies every 20 s, this one every 30 s, for five minutes.
        for (int second = 0; second < 300; second += 10) {
            if (second % 20 == 10) {
                CloudRecord record;
                record.name = name(SyncEntity::Clip, QUuid::createUuid());
                record.type = syncRecordType(SyncEntity::Clip);
                clip(QStringLiteral("elsewhere %1").arg(second)).writeRecord(record);
                cloud.saveRecord(Zone, record);
            }
            if (second % 30 == 0) {
                store.clips.append(clip(QStringLiteral("here %1").arg(second)));
                engine->enqueueSaves({{SyncEntity::Clip, store.clips.last().id}});
            }
            scheduler.advance(10s);
        }
        scheduler.advance(10s);
        EXPECT_EQ(startOvers, 0);
        EXPECT_EQ(engine->startOversInARow(), 0);
        EXPECT_FALSE(logLines.join('\n').contains("restored")) << logLines.join('\n').toStdString();
        EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
        EXPECT_EQ(cloud.records(Zone).size(), store.clips.size() + 15);
        EXPECT_EQ(store.clips.size() + 15, qsizetype(engine->persisted().systemFields.size()));
    }
}

// Only a read of this machine's checkpoint tells that the database went back: a write refused as
// conflicting (two writers racing; a proxy or cluster in between), or one whose answer was lost
// after the server applied it, or that was on its way when the program quit, says nothing of
// what the server holds. None of them may start sync over (each start-over uploads everything,
// and its new marker makes every other machine start over too).
TEST_F(CloudSyncEngineTest, ACheckpointWriteThatFailsOrWhoseAnswerIsLostIsNoRestore)
{
    using Fault = MemoryCloud::CheckpointFault;
    const struct
    {
        const char *name;
        Fault fault;
        // Reads that find no checkpoint cannot be told from a restore that replayed the
        // documents: one start-over, but never a row of them.
        int startOversAllowed;
        // The program quits while a write is on its way, and starts again.
        bool quitMidWrite;
    } rows[] = {{"writes conflict", Fault::WritesConflict, 0, false},
                {"writes conflict, reads find none", Fault::WritesConflictReadsMissing, 1, false},
                {"answers lost after the write", Fault::AnswersLost, 0, false},
                {"a quit while a write is on its way", Fault::AnswersNeverCome, 0, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        engine.reset();
        cloud.wipe();
        cloud.checkpointFault = Fault::None;
        QFile::remove(dir.filePath("sync-state.json"));
        logLines.clear();
        store.clips = {clip("one")};
        startEngine();
        settle();
        settle();
        int startOvers = 0;
        const auto watch = [&] {
            QObject::connect(engine.get(), &CloudSyncEngine::startingOver, [&] { ++startOvers; });
        };
        watch();
        ASSERT_GT(cloud.checkpointWrites(), 0);
        const auto copyHereAndElsewhere = [&](int second) {
            store.clips.append(clip(QStringLiteral("here %1").arg(second)));
            engine->enqueueSaves({{SyncEntity::Clip, store.clips.last().id}});
            CloudRecord record;
            record.name = name(SyncEntity::Clip, QUuid::createUuid());
            record.type = syncRecordType(SyncEntity::Clip);
            clip(QStringLiteral("elsewhere %1").arg(second)).writeRecord(record);
            cloud.saveRecord(Zone, record);
        };
        cloud.checkpointFault = row.fault;
        if (row.quitMidWrite) {
            const int writes = cloud.checkpointWrites();
            copyHereAndElsewhere(0);
            for (int i = 0; i < 100 && cloud.checkpointWrites() == writes; ++i)
                scheduler.advance(100ms);
            ASSERT_GT(cloud.checkpointWrites(), writes);
            engine.reset();
            cloud.checkpointFault = Fault::None;
            startEngine();
            watch();
        }
        // A minute of it, then a minute without.
        for (int second = 0; second < 120; second += 5) {
            if (second == 60)
                cloud.checkpointFault = Fault::None;
            copyHereAndElsewhere(second);
            scheduler.advance(5s);
        }
        settle();
        const QString log = logLines.join('\n');
        EXPECT_LE(startOvers, row.startOversAllowed) << log.toStdString();
        EXPECT_LE(log.count(QStringLiteral("restored from a backup")), row.startOversAllowed);
        EXPECT_LT(engine->startOversInARow(), CloudSyncEngine::StartOversNamed);
        EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate) << log.toStdString();
        for (const SyncClip &c : std::as_const(store.clips))
            EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)))
                << c.content.toStdString();
        // The checkpoint is written again once the server answers.
        const int writes = cloud.checkpointWrites();
        copyHereAndElsewhere(999);
        settle();
        EXPECT_GT(cloud.checkpointWrites(), writes);
    }
}

TEST_F(CloudSyncEngineTest, ARecordThatFailsWhileOthersPassIsTriedAgainBehindThem)
{
    startEngine();
    settle();
    const SyncClip first = clip("first");
    const SyncClip second = clip("second");
    store.clips = {first, second};
    cloud.failNextSave(name(SyncEntity::Clip, first.id), CloudErrorCode::ServiceUnavailable);
    engine->enqueueSaves({{SyncEntity::Clip, first.id}, {SyncEntity::Clip, second.id}});
    settle();
    // Tried again behind the other within the same cycle; nothing waits, nothing is wrong.
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, first.id)));
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, second.id)));
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
    EXPECT_EQ(engine->sendFailures(), 0);
}

TEST_F(CloudSyncEngineTest, AServerUnreachableAtStartIsAskedAgainUntilItAnswers)
{
    const SyncClip c = clip("from before");
    store.clips = {c};
    cloud.setUnreachable(true);
    startEngine();
    settle();
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::NotAvailable));
    scheduler.advance(2min);
    EXPECT_GE(engine->accountFailures(), 3);
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::NotAvailable));

    cloud.setUnreachable(false);
    scheduler.advance(RetryBackoff::Longest);
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
    EXPECT_EQ(engine->accountFailures(), 0);

    // A definite answer is not asked again: signing in is the user's to do.
    engine.reset();
    cloud.accountStatus = CloudAccountStatus::NoAccount;
    startEngine();
    settle();
    EXPECT_EQ(engine->status(), SyncStatus::unavailable(syncmessage::SignIn));
    EXPECT_EQ(engine->accountFailures(), 0);
}

TEST_F(CloudSyncEngineTest, TheStateNeverGetsAheadOfTheLocalData)
{
    // Thirty records of another device, fetched ten to a page.
    cloud.createZone(Zone);
    cloud.pageSize = 10;
    for (int i = 0; i < 30; ++i) {
        const SyncClip remote = clip(QStringLiteral("remote %1").arg(i));
        CloudRecord record;
        record.name = name(SyncEntity::Clip, remote.id);
        record.type = "Clip";
        remote.writeRecord(record);
        ASSERT_TRUE(cloud.saveRecord(Zone, record).saved);
    }
    const auto fetchedClips = [this] {
        qsizetype count = 0;
        for (const RemoteChanges &changes : std::as_const(store.delivered))
            count += changes.clips.size();
        return count;
    };

    // The local data has not reached the disk: nothing the pages brought is in the state file,
    // and a crash now (no clean stop) leaves the next start to fetch them all again.
    store.holdSaves = true;
    startEngine();
    settle();
    ASSERT_EQ(fetchedClips(), 30);
    EXPECT_TRUE(stateFile().value("systemFields").toObject().isEmpty());
    EXPECT_FALSE(stateFile().contains("serialization"));
    engine.reset();
    store.delivered.clear();
    startEngine();
    settle();
    EXPECT_EQ(fetchedClips(), 30);
    EXPECT_EQ(stateFile().value("systemFields").toObject().size(), 0);

    // Once it lands, the state follows, and the next start fetches nothing twice.
    store.releaseSaves();
    scheduler.runPending();
    EXPECT_EQ(stateFile().value("systemFields").toObject().size(), 30);
    engine.reset();
    store.delivered.clear();
    startEngine();
    settle();
    EXPECT_EQ(fetchedClips(), 0);
}

TEST_F(CloudSyncEngineTest, ARecordOverTheServersLimitWaitsAloneUntilTheLimitAllowsIt)
{
    startEngine();
    settle();
    cloud.assetLimit = 1024 * 1024;
    SyncClip image = clip(QString::fromUtf8("2×2"));
    image.type = SyncClipType::Image;
    const SyncClip before = clip("before");
    const SyncClip after = clip("after");
    store.clips = {before, image, after};
    store.images.insert(image.id, QByteArray(1'500'000, 'i'));
    engine->enqueueSaves({{SyncEntity::Clip, before.id},
                          {SyncEntity::Clip, image.id},
                          {SyncEntity::Clip, after.id}});
    settle();
    const QString imageName = name(SyncEntity::Clip, image.id);
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, before.id)));
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, after.id)));
    EXPECT_EQ(engine->pendingSaves(), QStringList{imageName});
    EXPECT_EQ(engine->status().text(), "An item waits to sync: over the limit");

    // Its wait does not hold back a later change.
    scheduler.advance(30s);
    const SyncClip later = clip("later");
    store.clips.append(later);
    engine->enqueueSaves({{SyncEntity::Clip, later.id}});
    scheduler.advance(CloudSyncEngine::SendDelay);
    scheduler.runPending();
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, later.id)));
    EXPECT_EQ(engine->status().text(), "An item waits to sync: over the limit");

    // The limit is raised: it goes on its next try, and the status comes back.
    cloud.assetLimit = 0;
    scheduler.advance(RetryBackoff::Longest);
    EXPECT_EQ(cloud.record(Zone, imageName)->assets.value("image").size(), 1'500'000);
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);
}

// The virtual seconds (since the first call) at which the counter moved, over `seconds`.
template <typename Counter>
QList<qint64> attemptTimes(ManualScheduler &scheduler, Counter counter, int seconds)
{
    QList<qint64> times;
    int seen = counter();
    for (int second = 1; second <= seconds; ++second) {
        scheduler.advance(1s);
        if (counter() != seen) {
            seen = counter();
            times.append(second);
        }
    }
    return times;
}

QList<qint64> gaps(const QList<qint64> &times)
{
    QList<qint64> out;
    for (qsizetype i = 1; i < times.size(); ++i)
        out.append(times[i] - times[i - 1]);
    return out;
}

TEST_F(CloudSyncEngineTest, AnUnreachableServerIsRetriedAfterGrowingWaitsUntilItAnswers)
{
    startEngine();
    settle();
    cloud.setUnreachable(true);
    const SyncClip c = clip("offline copy");
    store.clips = {c};
    engine->enqueueSaves({{SyncEntity::Clip, c.id}});
    engine->fetchChanges();

    // Sends: the first a second after the change, then 5, 10, 20 … s apart, at most 5 min. (Each
    // try first looks at the zone, which fails already.)
    const QList<qint64> sends = attemptTimes(
        scheduler, [&] { return engine->sendFailures(); }, 1000);
    EXPECT_EQ(gaps(sends), (QList<qint64>{5, 10, 20, 40, 80, 160, 300, 300}));
    EXPECT_EQ(engine->sendFailures(), 9);
    EXPECT_GE(engine->fetchFailures(), 8);

    // The next try succeeds; a later failure starts with the short wait again.
    cloud.setUnreachable(false);
    scheduler.advance(RetryBackoff::Longest);
    EXPECT_TRUE(cloud.record(Zone, name(SyncEntity::Clip, c.id)));
    EXPECT_EQ(engine->sendFailures(), 0);
    EXPECT_EQ(engine->fetchFailures(), 0);
    EXPECT_EQ(engine->status().kind, SyncStatus::Kind::UpToDate);

    cloud.setUnreachable(true);
    store.clips[0].lastUsedAt = scheduler.now();
    engine->enqueueSaves({{SyncEntity::Clip, c.id}});
    EXPECT_EQ(gaps(attemptTimes(
                  scheduler, [&] { return engine->sendFailures(); }, 40)),
              (QList<qint64>{5, 10, 20}));
}

TEST_F(CloudSyncEngineTest, FetchesBackOffToo)
{
    startEngine();
    settle();
    cloud.setUnreachable(true);
    engine->fetchChanges(); // the first fetch, failed at 0 s
    scheduler.runPending();
    ASSERT_EQ(engine->fetchFailures(), 1);
    QList<qint64> fetches{0};
    fetches += attemptTimes(
        scheduler, [&] { return engine->fetchFailures(); }, 700);
    EXPECT_EQ(gaps(fetches), (QList<qint64>{5, 10, 20, 40, 80, 160, 300}));
}

TEST_F(CloudSyncEngineTest, ABusyServersRequestedWaitIsHonoured)
{
    const std::pair<CloudErrorCode, int> rows[] = {{CloudErrorCode::RequestRateLimited, 120},
                                                   {CloudErrorCode::ServiceUnavailable, 2}};
    for (const auto &[code, wait] : rows) {
        engine.reset();
        startEngine();
        settle();
        const SyncClip c = clip("busy");
        store.clips = {c};
        const QString recordName = name(SyncEntity::Clip, c.id);
        cloud.failNextSave(recordName, code, std::chrono::seconds(wait));
        engine->enqueueSaves({{SyncEntity::Clip, c.id}});
        // Sent after a second; retried after the longer of the server's wait and our own.
        const qint64 expected = 1 + std::max<qint64>(wait, 5);
        scheduler.advance(std::chrono::seconds(expected - 1));
        EXPECT_FALSE(cloud.record(Zone, recordName)) << int(code);
        scheduler.advance(1s);
        EXPECT_TRUE(cloud.record(Zone, recordName)) << int(code);
    }
}

TEST_F(CloudSyncEngineTest, TheStateIsWrittenOncePerTurnAndWhenTheEngineGoes)
{
    startEngine();
    settle();
    const SyncClip a = clip("a");
    const SyncClip b = clip("b");
    store.clips = {a, b};
    cloud.setUnreachable(true);
    const QJsonObject before = stateFile();
    engine->enqueueSaves({{SyncEntity::Clip, a.id}});
    engine->enqueueSaves({{SyncEntity::Clip, b.id}});
    engine->enqueueDeletes({{SyncEntity::Snippet, QUuid::createUuid()}});
    // Nothing is written while the turn lasts ...
    EXPECT_EQ(stateFile(), before);
    scheduler.runPending();
    // ... and everything it changed once it ends.
    const QJsonArray changes =
        stateFile().value("serialization").toObject().value("changes").toArray();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0].toObject().value("save").toString(), name(SyncEntity::Clip, a.id));

    // A change made in the program's last turn is written as the engine goes.
    engine->enqueueSaves({{SyncEntity::Clip, a.id}});
    engine.reset();
    startEngine();
    EXPECT_EQ(engine->pendingSaves(),
              (QStringList{name(SyncEntity::Clip, b.id), name(SyncEntity::Clip, a.id)}));
    EXPECT_EQ(engine->pendingDeletes().size(), 1);
}

TEST_F(CloudSyncEngineTest, ManyChangesQueuedAgainAndSentKeepTheirOrder)
{
    startEngine();
    settle();
    for (int i = 0; i < 300; ++i)
        store.clips.append(clip(QString::number(i)));
    QList<SyncKey> keys;
    for (const SyncClip &c : store.clips)
        keys.append({SyncEntity::Clip, c.id});
    cloud.setUnreachable(true);
    engine->enqueueSaves(keys);
    // Queued again: the first hundred move behind the others.
    engine->enqueueSaves(keys.mid(0, 100));
    QStringList expected;
    for (const SyncKey &key : keys.mid(100) + keys.mid(0, 100))
        expected.append(key.recordName());
    EXPECT_EQ(engine->pendingSaves(), expected);

    cloud.setUnreachable(false);
    scheduler.advance(RetryBackoff::Longest);
    EXPECT_EQ(cloud.records(Zone).size(), 300);
    EXPECT_TRUE(engine->pendingSaves().isEmpty());
    EXPECT_EQ(cloud.saveLog().size(), 300);
}

} // namespace
} // namespace sw::test
