// The CouchDB client against a real server speaking the CouchDB API (the pinned
// pouchdb-server, in memory on loopback), for what the in-process fake cannot prove.
#include "platform/cloud/CouchAccount.h"
#include "platform/cloud/CouchDatabase.h"
#include "platform/qt/QtScheduler.h"
#include "support/FaultProxy.h"
#include "support/SyncTestServer.h"

#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace sw::test {
namespace {

class CouchDatabaseServerTest : public ::testing::Test
{
protected:
    static inline const QString Zone = QStringLiteral("Stashwell");

    static void SetUpTestSuite()
    {
        server = new SyncTestServer;
        started = server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(started) << server->error().toStdString();
        // Each test has its own database.
        static int count = 0;
        prefix = QStringLiteral("t%1-").arg(++count);
        couch = makeClient(SyncTestServer::Password);
        other = makeClient(SyncTestServer::Password);
        ASSERT_FALSE(
            await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); }));
    }

    std::unique_ptr<CouchDatabase> makeClient(const QString &password, const QUrl &url = {}) const
    {
        CouchAccount account;
        account.server = url.isEmpty() ? server->url() : url;
        account.username = SyncTestServer::Username;
        account.password = password;
        account.databasePrefix = prefix;
        return std::make_unique<CouchDatabase>(account, scheduler);
    }

    // Runs the event loop until the answer comes.
    template <typename T, typename Call> static T await(Call call)
    {
        std::optional<T> answer;
        call([&answer](T value) { answer = std::move(value); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20'000));
        return answer.value_or(T{});
    }
    static RecordSaveOutcome modify(CouchDatabase &client, const QList<CloudRecord> &saves,
                                    const QStringList &deletes = {})
    {
        return await<RecordSaveOutcome>(
            [&](auto done) { client.modifyRecords(Zone, saves, deletes, done); });
    }
    static FetchedRecordChanges fetch(CouchDatabase &client, const QString &token)
    {
        return await<FetchedRecordChanges>(
            [&](auto done) { client.fetchChanges(Zone, token, done); });
    }
    // Every page from the token on, as the engine reads them.
    static FetchedRecordChanges fetchAll(CouchDatabase &client, const QString &token)
    {
        FetchedRecordChanges all;
        all.token = token;
        for (int page = 0; page < 100; ++page) {
            const FetchedRecordChanges next = fetch(client, all.token);
            if (next.error)
                return next;
            all.records += next.records;
            all.deletedNames += next.deletedNames;
            all.token = next.token;
            if (!next.moreComing)
                break;
        }
        return all;
    }
    static CloudRecord clipRecord(const QString &content, const QString &id = {})
    {
        CloudRecord r;
        r.name = QStringLiteral("clip.") +
                 (id.isEmpty() ? QStringLiteral("0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B") : id);
        r.type = QStringLiteral("Clip");
        r.fields.insert(QStringLiteral("type"), QStringLiteral("text"));
        r.encrypted.insert(QStringLiteral("content"), content);
        return r;
    }

    static inline SyncTestServer *server = nullptr;
    static inline bool started = false;
    QString prefix;
    mutable QtScheduler scheduler;
    std::unique_ptr<CouchDatabase> couch;
    std::unique_ptr<CouchDatabase> other;
};

TEST_F(CouchDatabaseServerTest, ConflictsCarryTheServersRecord)
{
    const CloudRecord first = modify(*couch, {clipRecord("one")}).saved.value(0);
    ASSERT_FALSE(first.changeTag.isEmpty());
    CloudRecord theirs = clipRecord("theirs");
    theirs.changeTag = first.changeTag;
    const CloudRecord current = modify(*other, {theirs}).saved.value(0);
    ASSERT_FALSE(current.changeTag.isEmpty());

    // A stale tag, and a new record under a name the server has: both conflict (14) and carry
    // what the server holds now, with its tag, so the engine can merge and send again.
    CloudRecord stale = clipRecord("mine");
    stale.changeTag = first.changeTag;
    for (const CloudRecord &sent : {stale, clipRecord("mine too")}) {
        const RecordSaveOutcome outcome = modify(*couch, {sent});
        ASSERT_EQ(outcome.failed.size(), 1);
        const FailedRecordSave &failure = outcome.failed[0];
        EXPECT_EQ(failure.error.code, CloudErrorCode::ServerRecordChanged);
        ASSERT_TRUE(failure.serverRecord);
        EXPECT_EQ(failure.serverRecord->changeTag, current.changeTag);
        EXPECT_EQ(failure.serverRecord->encrypted.value("content").toString(), "theirs");
        EXPECT_EQ(failure.serverRecord->type, "Clip");
    }
    CloudRecord merged = clipRecord("merged");
    merged.changeTag = current.changeTag;
    EXPECT_EQ(modify(*couch, {merged}).saved.size(), 1);
}

TEST_F(CouchDatabaseServerTest, TombstonesArriveAsDeletions)
{
    const QString token = fetch(*other, {}).token;
    const CloudRecord kept = modify(*couch, {clipRecord("kept")}).saved.value(0);
    const QString goneId = QStringLiteral("6A1C7D2E-3F40-4B5C-9D6E-7F8091A2B3C4");
    const CloudRecord gone = modify(*couch, {clipRecord("gone", goneId)}).saved.value(0);
    ASSERT_EQ(modify(*couch, {}, {gone.name}).deleted, QStringList{gone.name});
    // Deleting what is already gone counts as deleted.
    EXPECT_EQ(modify(*couch, {}, {gone.name}).deleted, QStringList{gone.name});

    for (const QString &since : {QString(), token}) {
        const FetchedRecordChanges changes = fetchAll(*other, since);
        ASSERT_FALSE(changes.error);
        EXPECT_EQ(changes.deletedNames, QStringList{gone.name});
        ASSERT_EQ(changes.records.size(), 1);
        EXPECT_EQ(changes.records[0].name, kept.name);
    }
    // A tag for a deleted document is unknown (11); a new record under its name is welcome.
    CloudRecord stale = clipRecord("again", goneId);
    stale.changeTag = gone.changeTag;
    EXPECT_EQ(modify(*couch, {stale}).failed.value(0).error.code, CloudErrorCode::UnknownItem);
    EXPECT_EQ(modify(*couch, {clipRecord("again", goneId)}).saved.size(), 1);
}

TEST_F(CouchDatabaseServerTest, AttachmentsRoundTripAndSurviveAPartialSave)
{
    QByteArray image;
    for (int i = 0; i < 300'000; ++i)
        image.append(char(i % 251));
    CloudRecord record = clipRecord(QString::fromUtf8("1×1"));
    record.assets.insert(QStringLiteral("image"), image);
    record.assets.insert(QStringLiteral("thumbnail"), QByteArray("\0\x01\xff", 3));
    const CloudRecord saved = modify(*couch, {record}).saved.value(0);
    ASSERT_FALSE(saved.changeTag.isEmpty());

    FetchedRecordChanges changes = fetchAll(*other, {});
    ASSERT_EQ(changes.records.size(), 1);
    EXPECT_EQ(changes.records[0].assets.value("image"), image);
    EXPECT_EQ(changes.records[0].assets.value("thumbnail"), QByteArray("\0\x01\xff", 3));

    // An update that sets one value (and removes another) keeps both attachments; one that
    // sets an attachment replaces only that one.
    CloudRecord update;
    update.name = record.name;
    update.changeTag = saved.changeTag;
    update.fields.insert(QStringLiteral("lastUsedAt"), 123.5);
    update.fields.insert(QStringLiteral("type"), QJsonValue::Null);
    const CloudRecord updated = modify(*couch, {update}).saved.value(0);
    ASSERT_FALSE(updated.changeTag.isEmpty());
    CloudRecord newThumbnail;
    newThumbnail.name = record.name;
    newThumbnail.changeTag = updated.changeTag;
    newThumbnail.assets.insert(QStringLiteral("thumbnail"), QByteArray("small"));
    ASSERT_EQ(modify(*couch, {newThumbnail}).saved.size(), 1);

    changes = fetchAll(*other, changes.token);
    ASSERT_EQ(changes.records.size(), 1);
    const CloudRecord &now = changes.records[0];
    EXPECT_EQ(now.assets.value("image"), image);
    EXPECT_EQ(now.assets.value("thumbnail"), QByteArray("small"));
    EXPECT_EQ(now.fields.value("lastUsedAt").toDouble(), 123.5);
    EXPECT_FALSE(now.fields.contains("type"));
    EXPECT_EQ(now.encrypted.value("content").toString(), QString::fromUtf8("1×1"));
}

TEST_F(CouchDatabaseServerTest, ChangesComeInPagesUntilTheEnd)
{
    QList<CloudRecord> records;
    for (int i = 0; i < CouchDatabase::PageSize * 2 + 5; ++i)
        records.append(clipRecord(QString::number(i),
                                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    ASSERT_EQ(modify(*couch, records).saved.size(), records.size());
    const FetchedRecordChanges first = fetch(*other, {});
    EXPECT_EQ(first.records.size(), CouchDatabase::PageSize);
    EXPECT_TRUE(first.moreComing);
    EXPECT_EQ(fetchAll(*other, {}).records.size(), records.size());
}

TEST_F(CouchDatabaseServerTest, TheLongPollWakesWhenAnotherDeviceSaves)
{
    const QString token = fetch(*other, {}).token;
    std::optional<bool> woke;
    other->waitForChanges(Zone, token, [&](bool changed) { woke = changed; });
    QTest::qWait(300);
    EXPECT_FALSE(woke);
    modify(*couch, {clipRecord("news")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return woke.has_value(); }, 10'000));
    EXPECT_TRUE(*woke);
    const FetchedRecordChanges changes = fetch(*other, token);
    ASSERT_EQ(changes.records.size(), 1);
    EXPECT_EQ(changes.records[0].encrypted.value("content").toString(), "news");
}

TEST_F(CouchDatabaseServerTest, MissingDatabasesAndWrongPasswordsAreReported)
{
    EXPECT_EQ(await<CloudAccountStatus>([&](auto done) { couch->accountStatus(done); }),
              CloudAccountStatus::Available);
    const auto wrong = makeClient(QStringLiteral("wrong"));
    EXPECT_EQ(await<CloudAccountStatus>([&](auto done) { wrong->accountStatus(done); }),
              CloudAccountStatus::NoAccount);
    EXPECT_EQ(modify(*wrong, {clipRecord("x")}).failed.value(0).error.code,
              CloudErrorCode::NotAuthenticated);

    prefix += QStringLiteral("never-made-");
    const auto elsewhere = makeClient(SyncTestServer::Password);
    EXPECT_EQ(fetch(*elsewhere, {}).error.value_or(CloudError{}).code,
              CloudErrorCode::ZoneNotFound);
    EXPECT_EQ(modify(*elsewhere, {clipRecord("x")}).failed.value(0).error.code,
              CloudErrorCode::ZoneNotFound);
}

// Through a proxy that fails the way real deployments do, nothing is reported saved that is
// not, and no record is refused for good for what happened to its request.
TEST_F(CouchDatabaseServerTest, AFailingProxyKeepsEveryRecordPending)
{
    FaultProxy proxy(server->url());
    ASSERT_TRUE(proxy.start());
    const auto client = makeClient(SyncTestServer::Password, proxy.url());
    QList<CloudRecord> records;
    for (int i = 0; i < 3; ++i)
        records.append(clipRecord(QString::number(i),
                                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    const std::pair<std::function<void()>, CloudErrorCode> faults[] = {
        {[&] { proxy.failWith(502); }, CloudErrorCode::ServiceUnavailable},
        {[&] { proxy.failWith(503, 1, QStringLiteral("_bulk_docs")); },
         CloudErrorCode::ServiceUnavailable},
        {[&] { proxy.answerGarbage(); }, CloudErrorCode::ServiceUnavailable},
        {[&] { proxy.resetConnections(); }, CloudErrorCode::NetworkFailure},
        {[&] { proxy.setDown(true); }, CloudErrorCode::NetworkFailure},
    };
    for (const auto &[fault, code] : faults) {
        fault();
        const RecordSaveOutcome outcome = modify(*client, records);
        EXPECT_TRUE(outcome.saved.isEmpty());
        ASSERT_EQ(outcome.failed.size(), records.size());
        for (const FailedRecordSave &failure : outcome.failed)
            EXPECT_EQ(failure.error.code, code) << failure.error.description.toStdString();
        const FetchedRecordChanges changes = fetch(*client, QStringLiteral("0"));
        EXPECT_TRUE(changes.records.isEmpty());
        proxy.clear();
    }
    EXPECT_TRUE(fetch(*other, {}).records.isEmpty());
    EXPECT_EQ(modify(*client, records).saved.size(), records.size());
    EXPECT_EQ(fetchAll(*other, {}).records.size(), records.size());
}

// Behind a 1 MiB request limit, a batch of two texts and a 1.5 MB image: the texts go in
// halves of the refused request, the image alone does not fit and says so. Once the limit is
// lifted it goes too. The same when the proxy refuses on the request's head and resets the
// connection while the body is still on its way: the answer that came before the reset counts.
TEST_F(CouchDatabaseServerTest, ABatchOverTheBodyLimitIsSplit)
{
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "refused on the head, then reset" : "refused after the body");
        FaultProxy proxy(server->url());
        ASSERT_TRUE(proxy.start());
        proxy.setBodyLimit(1024 * 1024, early);
        const auto client = makeClient(SyncTestServer::Password, proxy.url());
        const auto id = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
        CloudRecord image = clipRecord(QStringLiteral("image"), id());
        image.assets.insert(QStringLiteral("image"), QByteArray(4'500'000, 'i'));
        const QList<CloudRecord> batch{clipRecord(QStringLiteral("one"), id()), image,
                                       clipRecord(QStringLiteral("two"), id())};
        const qsizetype before = fetchAll(*other, {}).records.size();
        const RecordSaveOutcome outcome = modify(*client, batch);
        ASSERT_EQ(outcome.saved.size(), 2);
        ASSERT_EQ(outcome.failed.size(), 1);
        EXPECT_EQ(outcome.failed[0].name, image.name);
        EXPECT_EQ(outcome.failed[0].error.code, CloudErrorCode::LimitExceeded);
        EXPECT_TRUE(outcome.failed[0].error.description.contains(QStringLiteral("6.0 MB")))
            << outcome.failed[0].error.description.toStdString();
        EXPECT_EQ(fetchAll(*other, {}).records.size(), before + 2);

        proxy.setBodyLimit(0);
        EXPECT_EQ(modify(*client, {image}).saved.size(), 1);
    }
}

// A machine's checkpoint is written over the revision read or written last, with its writer,
// so a database that went back (restored from a backup: the documents replayed, the marker
// put back, the checkpoint gone) is told by its read; a write over a stale revision fails
// (409) and writes nothing. A renewed marker is another one, and a renewal from a stale marker
// changes nothing.
TEST_F(CouchDatabaseServerTest, ACheckpointTellsARestoreAndTheMarkerRenews)
{
    const auto id = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    modify(*couch,
           {clipRecord(QStringLiteral("one"), id()), clipRecord(QStringLiteral("two"), id())});
    const auto look = [&] {
        return await<ZoneIdentity>([&](auto done) { couch->zoneIdentity(Zone, done); });
    };
    const auto read = [&](CouchDatabase &client) {
        return await<CheckpointRead>(
            [&](auto done) { client.readCheckpoint(Zone, QStringLiteral("desk"), done); });
    };
    const auto write = [&](CouchDatabase &client, const QString &revision, const QString &value) {
        return await<CheckpointWrite>([&](auto done) {
            client.writeCheckpoint(Zone, QStringLiteral("desk"), revision, value,
                                   QStringLiteral("here"), done);
        });
    };
    const ZoneIdentity before = look();
    ASSERT_FALSE(before.error);
    ASSERT_TRUE(before.marker);
    const CheckpointRead none = read(*couch);
    EXPECT_FALSE(none.error);
    EXPECT_FALSE(none.value);
    QString revision;
    for (const char *value : {"v1", "v2", "v3"}) {
        const CheckpointWrite written = write(*couch, revision, value);
        EXPECT_FALSE(written.error);
        EXPECT_FALSE(written.revision.isEmpty());
        revision = written.revision;
    }
    const CheckpointRead v3 = read(*other);
    EXPECT_EQ(v3.value.value_or(QString()), "v3");
    EXPECT_EQ(v3.writer, "here");
    EXPECT_EQ(v3.revision, revision);
    // Another client writes over it; a stale revision (and a new document where one is)
    // writes nothing.
    EXPECT_FALSE(write(*other, v3.revision, "v4").error);
    EXPECT_TRUE(write(*couch, revision, "v5").error);
    EXPECT_TRUE(write(*couch, QString(), "v5").error);
    const CheckpointRead v4 = read(*couch);
    EXPECT_EQ(v4.value.value_or(QString()), "v4");

    const QString database = couch->databaseName(Zone);
    const QByteArray backup = server->backupDatabase(database);
    ASSERT_FALSE(backup.isEmpty());
    ASSERT_TRUE(server->restoreDatabase(database, backup));
    EXPECT_EQ(look().marker, before.marker);
    const CheckpointRead restored = read(*other);
    EXPECT_FALSE(restored.error);
    EXPECT_FALSE(restored.value);
    EXPECT_TRUE(restored.revision.isEmpty());
    EXPECT_FALSE(write(*couch, QString(), "v7").error);

    const auto renew = [&](const QString &previous) {
        return await<std::optional<CloudError>>(
            [&](auto done) { couch->renewZoneMarker(Zone, previous, done); });
    };
    EXPECT_FALSE(renew(*before.marker));
    const QString renewed = look().marker.value_or(QString());
    EXPECT_FALSE(renewed.isEmpty());
    EXPECT_NE(renewed, *before.marker);
    EXPECT_FALSE(renew(*before.marker));
    EXPECT_EQ(look().marker.value_or(QString()), renewed);
}

} // namespace
} // namespace sw::test
