#include "FakeCouchServer.h"

#include "platform/Log.h"
#include "platform/cloud/CouchAccount.h"
#include "platform/cloud/CouchAccountFile.h"
#include "platform/cloud/CouchDatabase.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace sw::test {
namespace {

const QString Zone = QStringLiteral("Stashwell");

class CouchDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.expectedAuthorization = "Basic " + QByteArray("alice:s3cret").toBase64();
        CouchAccount account;
        account.server = server.url();
        account.username = "alice";
        account.password = "s3cret";
        account.databasePrefix = "test-";
        couch = std::make_unique<CouchDatabase>(account);
    }

    // Runs the event loop until the answer comes. (Not qWaitFor: it sleeps between rounds,
    // and this server and its client share the thread, so large uploads would crawl.)
    template <typename T, typename Call> T await(Call call)
    {
        std::optional<T> answer;
        QEventLoop loop;
        call([&answer, &loop](T value) {
            answer = std::move(value);
            loop.quit();
        });
        if (!answer) {
            QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(T{});
    }
    RecordSaveOutcome modify(const QList<CloudRecord> &saves, const QStringList &deletes = {})
    {
        return await<RecordSaveOutcome>(
            [&](auto done) { couch->modifyRecords(Zone, saves, deletes, done); });
    }
    FetchedRecordChanges fetch(const QString &token)
    {
        return await<FetchedRecordChanges>(
            [&](auto done) { couch->fetchChanges(Zone, token, done); });
    }
    static CloudRecord record(const QString &content)
    {
        CloudRecord r;
        r.name = "clip.0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B";
        r.type = "Clip";
        r.fields.insert("type", "text");
        r.encrypted.insert("content", content);
        return r;
    }

    FakeCouchServer server;
    std::unique_ptr<CouchDatabase> couch;
};

TEST_F(CouchDatabaseTest, RecordsRoundTripWithTheirAttachments)
{
    EXPECT_FALSE(await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); }));
    EXPECT_TRUE(server.hasDatabase("test-stashwell"));
    EXPECT_FALSE(await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); }));

    CloudRecord first = record("hello");
    first.assets.insert("image", QByteArray("\x89PNG bytes", 10));
    first.fields.insert("sourceApp", QJsonValue::Null);
    const RecordSaveOutcome saved = modify({first});
    ASSERT_EQ(saved.saved.size(), 1);
    EXPECT_FALSE(saved.saved[0].changeTag.isEmpty());
    const QJsonObject doc = server.document("test-stashwell", first.name);
    EXPECT_EQ(doc.value("recordType").toString(), "Clip");
    EXPECT_EQ(doc.value("encrypted").toObject().value("content").toString(), "hello");
    EXPECT_FALSE(doc.value("fields").toObject().contains("sourceApp"));

    // An update sends only what is set on it: the image uploaded before stays.
    CloudRecord update;
    update.name = first.name;
    update.changeTag = saved.saved[0].changeTag;
    update.encrypted.insert("content", "changed");
    ASSERT_EQ(modify({update}).saved.size(), 1);

    const FetchedRecordChanges changes = fetch({});
    ASSERT_FALSE(changes.error);
    ASSERT_EQ(changes.records.size(), 1);
    EXPECT_EQ(changes.records[0].encrypted.value("content").toString(), "changed");
    EXPECT_EQ(changes.records[0].fields.value("type").toString(), "text");
    EXPECT_EQ(changes.records[0].assets.value("image"), QByteArray("\x89PNG bytes", 10));
    EXPECT_FALSE(changes.token.isEmpty());
    EXPECT_TRUE(fetch(changes.token).records.isEmpty());

    for (const auto &request : server.requests)
        EXPECT_EQ(request.headers.value("authorization"), server.expectedAuthorization);
}

TEST_F(CouchDatabaseTest, StaleTagsConflictAndMissingDocumentsAreUnknown)
{
    await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); });
    const CloudRecord saved = modify({record("one")}).saved.value(0);
    ASSERT_TRUE(modify({[&] {
                    CloudRecord r = record("two");
                    r.changeTag = saved.changeTag;
                    return r;
                }()})
                    .failed.isEmpty());

    CloudRecord stale = record("three");
    stale.changeTag = saved.changeTag;
    const RecordSaveOutcome conflict = modify({stale});
    ASSERT_EQ(conflict.failed.size(), 1);
    EXPECT_EQ(conflict.failed[0].error.code, CloudErrorCode::ServerRecordChanged);
    ASSERT_TRUE(conflict.failed[0].serverRecord);
    EXPECT_EQ(conflict.failed[0].serverRecord->encrypted.value("content").toString(), "two");

    // A new record whose name the server has: a conflict carrying the server's record too.
    const RecordSaveOutcome exists = modify({record("four")});
    EXPECT_EQ(exists.failed.value(0).error.code, CloudErrorCode::ServerRecordChanged);
    EXPECT_TRUE(exists.failed.value(0).serverRecord);

    // Deleted on the server: tombstones arrive as deletions; a tag for it is unknown.
    EXPECT_EQ(modify({}, {saved.name}).deleted, QStringList{saved.name});
    const FetchedRecordChanges changes = fetch({});
    EXPECT_EQ(changes.deletedNames, QStringList{saved.name});
    EXPECT_TRUE(changes.records.isEmpty());
    EXPECT_EQ(modify({stale}).failed.value(0).error.code, CloudErrorCode::UnknownItem);
}

TEST_F(CouchDatabaseTest, ABatchTakesAFewRequestsWhateverItsSize)
{
    await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); });
    QList<CloudRecord> records;
    for (int i = 0; i < 50; ++i) {
        CloudRecord r = record("new");
        r.name = QStringLiteral("clip.%1").arg(i);
        records.append(r);
    }
    server.requests.clear();
    const QList<CloudRecord> saved = modify(records).saved;
    ASSERT_EQ(saved.size(), 50);
    EXPECT_EQ(server.requests.size(), 1);

    // An update, a stale tag, a new record under a taken name, a deletion and one of a name
    // the server never had: a lookup, a write, and a lookup of the clash's server record.
    CloudRecord update = record("updated");
    update.name = saved[0].name;
    update.changeTag = saved[0].changeTag;
    CloudRecord stale = record("stale");
    stale.name = saved[1].name;
    stale.changeTag = QStringLiteral("0-old");
    CloudRecord clash = record("clash");
    clash.name = saved[2].name;
    server.requests.clear();
    const RecordSaveOutcome mixed =
        modify({update, stale, clash}, {saved[3].name, QStringLiteral("clip.never")});
    EXPECT_EQ(server.requests.size(), 3);
    ASSERT_EQ(mixed.saved.size(), 1);
    EXPECT_EQ(mixed.saved[0].encrypted.value("content").toString(), "updated");
    EXPECT_EQ(mixed.saved[0].fields.value("type").toString(), "text");
    ASSERT_EQ(mixed.failed.size(), 2);
    for (const FailedRecordSave &failure : mixed.failed) {
        EXPECT_EQ(failure.error.code, CloudErrorCode::ServerRecordChanged)
            << failure.name.toStdString();
        ASSERT_TRUE(failure.serverRecord);
        EXPECT_EQ(failure.serverRecord->encrypted.value("content").toString(), "new");
    }
    QStringList deleted = mixed.deleted;
    deleted.sort();
    EXPECT_EQ(deleted, (QStringList{saved[3].name, QStringLiteral("clip.never")}));
    EXPECT_TRUE(server.document("test-stashwell", saved[3].name).value("_deleted").toBool());

    // Large images go in requests of their own rather than one huge one.
    QList<CloudRecord> images;
    for (int i = 0; i < 2; ++i) {
        CloudRecord r = record("image");
        r.name = QStringLiteral("clip.image%1").arg(i);
        r.assets.insert("image", QByteArray(5 * 1024 * 1024, char('a' + i)));
        images.append(r);
    }
    server.requests.clear();
    const RecordSaveOutcome large = modify(images);
    ASSERT_EQ(large.saved.size(), 2);
    EXPECT_EQ(server.requests.size(), 2);
    const FetchedRecordChanges changes = fetch({});
    for (const CloudRecord &fetched : changes.records) {
        if (fetched.name == "clip.image1")
            EXPECT_EQ(fetched.assets.value("image"), images[1].assets.value("image"));
    }
}

TEST_F(CouchDatabaseTest, ErrorsMapToStoreCodes)
{
    EXPECT_EQ(fetch({}).error->code, CloudErrorCode::ZoneNotFound);
    EXPECT_EQ(await<CloudAccountStatus>([&](auto done) { couch->accountStatus(done); }),
              CloudAccountStatus::Available);

    const std::pair<int, CloudErrorCode> rows[] = {
        {401, CloudErrorCode::NotAuthenticated},   {403, CloudErrorCode::NotAuthenticated},
        {429, CloudErrorCode::RequestRateLimited}, {503, CloudErrorCode::ServiceUnavailable},
        {413, CloudErrorCode::QuotaExceeded},      {507, CloudErrorCode::QuotaExceeded},
        {500, CloudErrorCode::InternalError}};
    for (const auto &[status, code] : rows) {
        server.forcedStatus = status;
        EXPECT_EQ(modify({record("x")}).failed.value(0).error.code, code) << status;
    }
    // A busy server's wait is passed on for the engine's retry.
    server.forcedStatus = 429;
    server.forcedHeaders = "Retry-After: 7\r\n";
    EXPECT_EQ(modify({record("x")}).failed.value(0).error.retryAfter, std::chrono::seconds(7));
    server.forcedHeaders.clear();
    EXPECT_FALSE(modify({record("x")}).failed.value(0).error.retryAfter);

    server.forcedStatus = 401;
    EXPECT_EQ(await<CloudAccountStatus>([&](auto done) { couch->accountStatus(done); }),
              CloudAccountStatus::NoAccount);

    CouchAccount nowhere;
    nowhere.server = QUrl("http://127.0.0.1:1");
    CouchDatabase unreachable(nowhere);
    EXPECT_EQ(await<CloudAccountStatus>([&](auto done) { unreachable.accountStatus(done); }),
              CloudAccountStatus::CouldNotDetermine);
    const auto failed = await<RecordSaveOutcome>(
        [&](auto done) { unreachable.modifyRecords(Zone, {record("x")}, {}, done); });
    EXPECT_EQ(failed.failed.value(0).error.code, CloudErrorCode::NetworkFailure);
}

TEST_F(CouchDatabaseTest, TheLongPollWakesOnAChange)
{
    await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); });
    const QString token = fetch({}).token;
    std::optional<bool> woke;
    couch->waitForChanges(Zone, token, [&](bool changed) { woke = changed; });
    QTest::qWait(50);
    EXPECT_FALSE(woke);
    modify({record("news")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return woke.has_value(); }, 10'000));
    EXPECT_TRUE(woke.value_or(false));
}

TEST(CouchAccountTest, ServersMustUseTlsUnlessLoopback)
{
    const std::pair<const char *, bool> rows[] = {
        {"https://couch.example.org", true}, {"http://127.0.0.1:5984", true},
        {"http://localhost:5984", true},     {"http://[::1]:5984", true},
        {"http://couch.example.org", false}, {"https://user:pw@couch.example.org", false},
        {"ftp://couch.example.org", false},  {"", false}};
    for (const auto &[url, allowed] : rows)
        EXPECT_EQ(CouchAccount::isAllowedServer(QUrl(url)), allowed) << url;
}

TEST(CouchAccountTest, TheAccountFileMustBePrivate)
{
    QStringList lines;
    setLogSink([&](const QString &line) { lines.append(line); });
    QTemporaryDir dir;
    const QString path = dir.filePath("sync-account.json");
    EXPECT_FALSE(CouchAccountFile::load(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"server":"https://couch.example.org","username":"alice","password":"pw"})");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_FALSE(CouchAccountFile::load(path));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines[0].contains("pw"));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const auto account = CouchAccountFile::load(path);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->username, "alice");
    EXPECT_EQ(account->password, "pw");
    setLogSink(nullptr);
}

} // namespace
} // namespace sw::test
