/*
 * Runs the CouchDB client against an in-process fake server and checks what each answer means for
 * the records, the zone and the change token. Tests call the client through a helper that turns
 * its callbacks into return values by running an event loop, then look at the outcome, at the
 * fake's stored documents or at its list of received requests. Most of them create the database
 * with saveZone first, since without it fetches and saves report a missing zone. Faults are
 * switched on through the fake's fields and stay on until they are reset. The last tests need no
 * server: they cover change tags, allowed server addresses and the account file.
 */
#include "FakeCouchServer.h"

#include "platform/Log.h"
#include "platform/cloud/CouchAccount.h"
#include "platform/cloud/CouchAccountFile.h"
#include "platform/cloud/CouchDatabase.h"
#include "platform/qt/QtScheduler.h"

#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace sw::test {
namespace {

// With the prefix "test-" this becomes the database "test-stashwell": the client lower-cases the
// zone's name, and the tests look documents up under that result.
const QString Zone = QStringLiteral("Stashwell");

// A new server and client for each test, so documents, tokens and forced faults do not carry over.
// The database is not created here, which lets one test check what its absence means.
class CouchDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be built from the same name and password as the account below; the round trip test
        // compares the header of the requests received with it.
        server.expectedAuthorization = "Basic " + QByteArray("alice:s3cret").toBase64();
        CouchAccount account;
        account.server = server.url();
        account.username = "alice";
        account.password = "s3cret";
        account.databasePrefix = "test-";
        couch = std::make_unique<CouchDatabase>(account, scheduler);
    }

    // Runs the event loop until the answer comes. (Not qWaitFor: it sleeps between rounds,
    // and this server and its client share the thread, so large uploads would crawl.)
    template <typename T, typename Call> T await(Call call)
    {
        // An optional tells "no answer yet" from an answer that happens to equal the default
        // value.
        std::optional<T> answer;
        QEventLoop loop;
        // Captures the locals of this call by reference, so it relies on the answer coming while
        // the loop below still runs.
        call([&answer, &loop](T value) {
            answer = std::move(value);
            loop.quit();
        });
        // The client may answer inside the call itself. A quit before exec has no effect, so
        // entering the loop then would idle until the timeout.
        if (!answer) {
            // With the loop as its context the timer's shot is dropped once the loop is gone, so
            // an early answer leaves nothing behind to fire in a later wait.
            QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // After a timeout this fails but does not stop the test; the default value returned next
        // only lets the caller carry on.
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(T{});
    }
    RecordSaveOutcome modify(const QList<CloudRecord> &saves, const QStringList &deletes = {})
    {
        return await<RecordSaveOutcome>(
            [&](auto done) { couch->modifyRecords(Zone, saves, deletes, done); });
    }
    // An empty token reads the feed from its start; a token from an earlier page reads only what
    // changed after it.
    FetchedRecordChanges fetch(const QString &token)
    {
        return await<FetchedRecordChanges>(
            [&](auto done) { couch->fetchChanges(Zone, token, done); });
    }
    // Without a change tag this is a new record to the client. The name is fixed, so two calls aim
    // at the same document, which the conflict tests rely on; tests that need several documents
    // replace it.
    static CloudRecord record(const QString &content)
    {
        CloudRecord r;
        r.name = "clip.0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B";
        r.type = "Clip";
        r.fields.insert("type", "text");
        r.encrypted.insert("content", content);
        return r;
    }

    // Members are destroyed in reverse order, so the client goes first, then the scheduler it was
    // built with, then the server it talks to.
    FakeCouchServer server;
    QtScheduler scheduler;
    std::unique_ptr<CouchDatabase> couch;
};

// Follows one record through creation, a partial update and a fetch, checking both the stored
// document and what the client reads back.
TEST_F(CouchDatabaseTest, RecordsRoundTripWithTheirAttachments)
{
    EXPECT_FALSE(await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); }));
    EXPECT_TRUE(server.hasDatabase("test-stashwell"));
    // Saving a zone whose database already exists must succeed as well, so the call can be
    // repeated without asking first.
    EXPECT_FALSE(await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); }));

    CloudRecord first = record("hello");
    // The byte 0x89 cannot start UTF-8 text, so this shows attachments travel as raw bytes. The
    // length of 10 is that byte plus the nine characters after it.
    first.assets.insert("image", QByteArray("\x89PNG bytes", 10));
    // A null value means "no such field": the stored document must lack the key rather than hold a
    // null.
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
    // Without the tag the client would take this for a new record under a taken name and report a
    // conflict.
    update.changeTag = saved.saved[0].changeTag;
    update.encrypted.insert("content", "changed");
    ASSERT_EQ(modify({update}).saved.size(), 1);

    const FetchedRecordChanges changes = fetch({});
    ASSERT_FALSE(changes.error);
    // Two writes of one document give one entry in the feed, in its latest state.
    ASSERT_EQ(changes.records.size(), 1);
    EXPECT_EQ(changes.records[0].encrypted.value("content").toString(), "changed");
    // The update carried neither a type nor an image, so finding both here shows it was merged
    // into the stored document.
    EXPECT_EQ(changes.records[0].fields.value("type").toString(), "text");
    EXPECT_EQ(changes.records[0].assets.value("image"), QByteArray("\x89PNG bytes", 10));
    EXPECT_FALSE(changes.token.isEmpty());
    // The token stands after the last change read, so fetching from it finds nothing new.
    EXPECT_TRUE(fetch(changes.token).records.isEmpty());

    for (const auto &request : server.requests)
        EXPECT_EQ(request.headers.value("authorization"), server.expectedAuthorization);
}

// Takes one document through three states: changed by a second save, taken by a new record of the
// same name, and deleted. The outcome depends on the tag sent and on what the server holds then.
TEST_F(CouchDatabaseTest, StaleTagsConflictAndMissingDocumentsAreUnknown)
{
    await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); });
    const CloudRecord saved = modify({record("one")}).saved.value(0);
    // Moves the server on to a second revision, which makes the tag in saved out of date for the
    // steps below.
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
    // Asserted before it is used below: the conflict has to bring the server's current record,
    // here the one holding "two".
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
    // The same record that conflicted above: with the document deleted there is nothing left to
    // merge with, so the code changes from ServerRecordChanged to UnknownItem.
    EXPECT_EQ(modify({stale}).failed.value(0).error.code, CloudErrorCode::UnknownItem);
}

// Counts requests to keep the cost of a batch from growing with its number of records, and checks
// that mixed results still reach the right record.
TEST_F(CouchDatabaseTest, ABatchTakesAFewRequestsWhateverItsSize)
{
    await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); });
    QList<CloudRecord> records;
    for (int i = 0; i < 50; ++i) {
        CloudRecord r = record("new");
        r.name = QStringLiteral("clip.%1").arg(i);
        records.append(r);
    }
    // Drops the request that created the database, so the count below covers the batch alone.
    server.requests.clear();
    const QList<CloudRecord> saved = modify(records).saved;
    ASSERT_EQ(saved.size(), 50);
    // New records carry no tag and need no lookup, so fifty of them fit in a single bulk write.
    EXPECT_EQ(server.requests.size(), 1);

    // An update, a stale tag, a new record under a taken name, a deletion and one of a name
    // the server never had: a lookup, a write, and a lookup of the clash's server record.
    CloudRecord update = record("updated");
    update.name = saved[0].name;
    update.changeTag = saved[0].changeTag;
    CloudRecord stale = record("stale");
    stale.name = saved[1].name;
    // CouchDB numbers revisions from 1, so a tag starting with 0 matches none of the document's
    // revisions.
    stale.changeTag = QStringLiteral("0-old");
    CloudRecord clash = record("clash");
    clash.name = saved[2].name;
    server.requests.clear();
    const RecordSaveOutcome mixed =
        modify({update, stale, clash}, {saved[3].name, QStringLiteral("clip.never")});
    // Five items, three requests: the count follows the steps needed, not the number of records.
    EXPECT_EQ(server.requests.size(), 3);
    ASSERT_EQ(mixed.saved.size(), 1);
    EXPECT_EQ(mixed.saved[0].encrypted.value("content").toString(), "updated");
    EXPECT_EQ(mixed.saved[0].fields.value("type").toString(), "text");
    ASSERT_EQ(mixed.failed.size(), 2);
    for (const FailedRecordSave &failure : mixed.failed) {
        EXPECT_EQ(failure.error.code, CloudErrorCode::ServerRecordChanged)
            << failure.name.toStdString();
        ASSERT_TRUE(failure.serverRecord);
        // Both the stale update and the clash must bring back the stored "new", not the content
        // they tried to write.
        EXPECT_EQ(failure.serverRecord->encrypted.value("content").toString(), "new");
    }
    // Sorted so that the check does not depend on the order of the answer; digits sort before
    // letters, which puts "clip.3" ahead of "clip.never".
    QStringList deleted = mixed.deleted;
    deleted.sort();
    // Deleting a name the server never had counts as deleted, because the wanted state is already
    // reached.
    EXPECT_EQ(deleted, (QStringList{saved[3].name, QStringLiteral("clip.never")}));
    EXPECT_TRUE(server.document("test-stashwell", saved[3].name).value("_deleted").toBool());

    // Large images go in requests of their own rather than one huge one.
    QList<CloudRecord> images;
    for (int i = 0; i < 2; ++i) {
        CloudRecord r = record("image");
        r.name = QStringLiteral("clip.image%1").arg(i);
        // Each image has its own fill, 'a' or 'b', so that one stored under the other's name could
        // be told apart.
        r.assets.insert("image", QByteArray(5 * 1024 * 1024, char('a' + i)));
        images.append(r);
    }
    server.requests.clear();
    const RecordSaveOutcome large = modify(images);
    ASSERT_EQ(large.saved.size(), 2);
    EXPECT_EQ(server.requests.size(), 2);
    const FetchedRecordChanges changes = fetch({});
    for (const CloudRecord &fetched : changes.records) {
        if (fetched.name == "clip.image1") {
            EXPECT_EQ(fetched.assets.value("image"), images[1].assets.value("image"));
        }
    }
}

// Every answer the server (or a proxy in front of it) may give, and what it means for the
// records: only a definite answer about one document decides its fate; everything about a
// whole request keeps every record of it pending (a transient code).
TEST_F(CouchDatabaseTest, AnswersClassifyAsTransientOrFinal)
{
    // Which client call meets the row's answer. Update differs from Save in that its records carry
    // a tag, so the first request is a lookup instead of a write.
    enum class Call { Save, Update, Delete, Fetch, Account };
    // One server answer and the result expected from it. Rows are filled in by position, so one
    // that sets a late member such as the refusal has to spell out those before it.
    struct Row
    {
        const char *name;
        Call call;
        int status; // 0: the server behaves, apart from what the row sets
        QByteArray body;
        // Not compared for Account rows, which leave it empty and are judged by the account status
        // instead.
        CloudErrorCode code;
        CloudAccountStatus account = CloudAccountStatus::CouldNotDetermine;
        // Raw header text, so each line in it needs its own line ending.
        QByteArray headers = {};
        const char *refusal = nullptr; // the document's row says this error
    };
    const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    // Paired with success statuses, where only the body reveals that the answer did not come from
    // the database.
    const QByteArray garbage = "<html><body>Down for maintenance</body></html>";
    const Row rows[] = {
        {"502 from a proxy", Call::Save, 502, html, CloudErrorCode::ServiceUnavailable},
        {"503", Call::Save, 503, {}, CloudErrorCode::ServiceUnavailable},
        {"500 on the feed", Call::Fetch, 500, {}, CloudErrorCode::ServiceUnavailable},
        {"504 on a lookup", Call::Update, 504, html, CloudErrorCode::ServiceUnavailable},
        {"502 on a deletion", Call::Delete, 502, html, CloudErrorCode::ServiceUnavailable},
        {"429 with a wait",
         Call::Save,
         429,
         {},
         CloudErrorCode::RequestRateLimited,
         CloudAccountStatus::CouldNotDetermine,
         "Retry-After: 7\r\n"},
        {"408", Call::Save, 408, {}, CloudErrorCode::NetworkFailure},
        {"413 for one document", Call::Save, 413, html, CloudErrorCode::LimitExceeded},
        {"401", Call::Save, 401, {}, CloudErrorCode::NotAuthenticated},
        {"400 for the whole request", Call::Save, 400, html, CloudErrorCode::ServiceUnavailable},
        {"404 page of a proxy", Call::Fetch, 404, html, CloudErrorCode::ServiceUnavailable},
        {"507", Call::Save, 507, {}, CloudErrorCode::QuotaExceeded},
        {"200 not JSON for a bulk write", Call::Save, 200, garbage,
         CloudErrorCode::ServiceUnavailable},
        {"201 not JSON for a bulk write", Call::Save, 201, garbage,
         CloudErrorCode::ServiceUnavailable},
        {"201 JSON of another shape", Call::Save, 201, R"({"ok":true})",
         CloudErrorCode::ServiceUnavailable},
        {"200 not JSON for a lookup", Call::Update, 200, garbage,
         CloudErrorCode::ServiceUnavailable},
        {"200 not JSON for the feed", Call::Fetch, 200, garbage,
         CloudErrorCode::ServiceUnavailable},
        {"200 feed without results", Call::Fetch, 200, R"({"last_seq":"9"})",
         CloudErrorCode::ServiceUnavailable},
        {"conflict in the document's row",
         Call::Save,
         0,
         {},
         CloudErrorCode::ServerRecordChanged,
         CloudAccountStatus::CouldNotDetermine,
         {},
         "conflict"},
        {"forbidden in the document's row",
         Call::Save,
         0,
         {},
         CloudErrorCode::ServerRejectedRequest,
         CloudAccountStatus::CouldNotDetermine,
         {},
         "forbidden"},
        {"bad request in the document's row",
         Call::Save,
         0,
         {},
         CloudErrorCode::ServerRejectedRequest,
         CloudAccountStatus::CouldNotDetermine,
         {},
         "bad_request"},
        {"too large in the document's row",
         Call::Save,
         0,
         {},
         CloudErrorCode::LimitExceeded,
         CloudAccountStatus::CouldNotDetermine,
         {},
         "document_too_large"},
        {"session: signed in", Call::Account, 0, {}, {}, CloudAccountStatus::Available},
        {"session: wrong password", Call::Account, 401, {}, {}, CloudAccountStatus::NoAccount},
        {"session: 502", Call::Account, 502, html, {}, CloudAccountStatus::CouldNotDetermine},
        {"session: not JSON",
         Call::Account,
         200,
         garbage,
         {},
         CloudAccountStatus::CouldNotDetermine},
        {"session: no user context",
         Call::Account,
         200,
         R"({"ok":true})",
         {},
         CloudAccountStatus::CouldNotDetermine},
    };
    // The database and the two stored documents have to exist before the first fault is set,
    // because the rows that update or delete need them. No such row succeeds, so their tags stay
    // current through the whole table.
    await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); });
    QList<CloudRecord> stored;
    for (int i = 0; i < 2; ++i) {
        CloudRecord r = record("stored");
        r.name = QStringLiteral("clip.stored%1").arg(i);
        stored.append(r);
    }
    stored = modify(stored).saved;
    ASSERT_EQ(stored.size(), 2);

    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Names of its own for each row, such as "clip.row1-0" and "clip.row1-1". Refusal rows do
        // save their second document, and a later row using that name again would conflict.
        const QString prefix = QStringLiteral("clip.row%1-").arg(++index);
        // All the fake's settings are assigned again for each row, empty ones included, so nothing
        // is left over from the row before.
        server.forcedStatus = row.status;
        server.forcedBody = row.body;
        server.forcedHeaders = row.headers;
        server.refusedDocuments.clear();
        // Only the first of the two documents is refused; the second shows that its neighbour is
        // still saved.
        if (row.refusal)
            server.refusedDocuments.insert(prefix + "0", row.refusal);
        QList<CloudRecord> saves;
        QStringList deletes;
        switch (row.call) {
        case Call::Save:
            for (int i = 0; i < 2; ++i) {
                CloudRecord r = record("new");
                r.name = prefix + QString::number(i);
                saves.append(r);
            }
            break;
        case Call::Update:
            for (const CloudRecord &r : stored) {
                // The copy keeps its change tag, which makes the client look the document up
                // first.
                CloudRecord update = r;
                update.encrypted.insert("content", "update");
                saves.append(update);
            }
            break;
        case Call::Delete:
            deletes = {stored[0].name, stored[1].name};
            break;
        case Call::Fetch: {
            // The token is made up and never interpreted here. A failed fetch must hand it back
            // unchanged, or changes would be skipped on the next try.
            const FetchedRecordChanges changes = fetch(QStringLiteral("1-opaque"));
            ASSERT_TRUE(changes.error);
            EXPECT_EQ(changes.error->code, row.code);
            EXPECT_EQ(changes.token, "1-opaque");
            EXPECT_TRUE(changes.records.isEmpty());
            // Goes on to the next row, past the checks below, which only fit saves and deletions.
            continue;
        }
        case Call::Account:
            EXPECT_EQ(await<CloudAccountStatus>([&](auto done) { couch->accountStatus(done); }),
                      row.account);
            continue;
        }
        const RecordSaveOutcome outcome = modify(saves, deletes);
        // Failed deletions are reported in a list of their own, and a row either saves or deletes,
        // so one list is enough to check.
        const QList<FailedRecordSave> &failed =
            deletes.isEmpty() ? outcome.failed : outcome.failedDeletes;
        // A refused document fails alone; a failed request fails every record in it.
        const qsizetype expectedFailures = row.refusal ? 1 : saves.size() + deletes.size();
        // Asserted, since the first entry is read below. A 502 on two saves gives two failures and
        // none saved; a conflict in one document's row gives one failure and one saved.
        ASSERT_EQ(failed.size(), expectedFailures);
        EXPECT_EQ(outcome.saved.size() + outcome.deleted.size(),
                  saves.size() + deletes.size() - expectedFailures);
        for (const FailedRecordSave &failure : failed) {
            EXPECT_EQ(failure.error.code, row.code) << failure.error.description.toStdString();
            // A small request refused names its size in bytes, not "0.0 MB".
            if (row.status == 413) {
                // Wants a whole number that does not start with zero, directly followed by
                // "bytes", so neither "0 bytes" nor a size in kB or MB matches.
                EXPECT_TRUE(QRegularExpression(QStringLiteral("refused [1-9][0-9]* bytes "))
                                .match(failure.error.description)
                                .hasMatch())
                    << failure.error.description.toStdString();
            }
        }
        // Only the 429 row sends a header, asking for seven seconds. In the other rows a wait
        // would be one the server never asked for.
        if (!row.headers.isEmpty())
            EXPECT_EQ(failed[0].error.retryAfter, std::chrono::seconds(7));
        else
            EXPECT_FALSE(failed[0].error.retryAfter);
    }
    // The last row leaves a forced 200 with a fixed body behind, which would answer the requests
    // below in place of the server's normal handling.
    server.forcedStatus = 0;
    server.forcedBody.clear();
    server.forcedHeaders.clear();
    server.refusedDocuments.clear();

    // A row missing from a bulk answer leaves that document undecided.
    server.unansweredDocuments = {"clip.quiet"};
    CloudRecord quiet = record("quiet");
    quiet.name = "clip.quiet";
    CloudRecord loud = record("loud");
    loud.name = "clip.loud";
    const RecordSaveOutcome partly = modify({quiet, loud});
    // Both records go in one call, and the answer for one must not be taken for the other:
    // "clip.loud" is saved although "clip.quiet" got no row.
    ASSERT_EQ(partly.saved.size(), 1);
    ASSERT_EQ(partly.failed.size(), 1);
    EXPECT_EQ(partly.failed[0].name, "clip.quiet");
    // A transient code, so the record stays pending. Calling it saved could lose it, and a final
    // refusal would give up on a write that may succeed later.
    EXPECT_EQ(partly.failed[0].error.code, CloudErrorCode::ServiceUnavailable);

    // Connections reset, or nothing listening.
    server.resetConnections = true;
    EXPECT_EQ(modify({record("x")}).failed.value(0).error.code, CloudErrorCode::NetworkFailure);
    EXPECT_EQ(fetch({}).error.value_or(CloudError{}).code, CloudErrorCode::NetworkFailure);
    // Turned off again by hand, as the fake keeps resetting connections for as long as this is
    // set.
    server.resetConnections = false;
    CouchAccount nowhere;
    nowhere.server = QUrl("http://127.0.0.1:1");
    CouchDatabase unreachable(nowhere, scheduler);
    // Failing to connect says nothing about the password, so the status must not be NoAccount.
    EXPECT_EQ(await<CloudAccountStatus>([&](auto done) { unreachable.accountStatus(done); }),
              CloudAccountStatus::CouldNotDetermine);
    const auto failed = await<RecordSaveOutcome>(
        [&](auto done) { unreachable.modifyRecords(Zone, {record("x")}, {}, done); });
    EXPECT_EQ(failed.failed.value(0).error.code, CloudErrorCode::NetworkFailure);
}

// Leaves out saveZone on purpose. Reads and writes must both name the missing zone, whereas the
// HTML 404 page in the table above counts only as ServiceUnavailable.
TEST_F(CouchDatabaseTest, AMissingDatabaseIsAMissingZone)
{
    EXPECT_EQ(fetch({}).error.value_or(CloudError{}).code, CloudErrorCode::ZoneNotFound);
    EXPECT_EQ(modify({record("x")}).failed.value(0).error.code, CloudErrorCode::ZoneNotFound);
}

TEST_F(CouchDatabaseTest, TheLongPollWakesOnAChange)
{
    await<std::optional<CloudError>>([&](auto done) { couch->saveZone(Zone, done); });
    // Taken before the poll starts, so that the poll waits for what comes after this point and the
    // save below is a change to it.
    const QString token = fetch({}).token;
    std::optional<bool> woke;
    couch->waitForChanges(Zone, token, [&](bool changed) { woke = changed; });
    // Runs the event loop for a moment, so the poll can reach the server and a wake without any
    // change would show.
    QTest::qWait(50);
    EXPECT_FALSE(woke);
    // This save runs an event loop of its own, so the wake may already arrive inside it; the wait
    // below then returns at once.
    modify({record("news")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return woke.has_value(); }, 10'000));
    EXPECT_TRUE(woke.value_or(false));
}

// Checks the comparison that tells whether a fetched revision is no newer than a known one.
TEST(ChangeTagTest, ARevisionAtOrBeforeAKnownOneIsToldInEveryForm)
{
    // The number before the dash is compared as a number: 10 comes after 9, though as text "10"
    // sorts first. Tags without a dash still match when equal. An empty tag, or a number too large
    // for 64 bits as in the last row, is not taken for an older revision.
    const struct
    {
        const char *tag;
        const char *known;
        bool atMost;
    } rows[] = {
        {"3-abc", "3-abc", true},
        {"2-def", "3-abc", true},
        {"3-def", "3-abc", true}, // a sibling of the same depth: a copy from before
        {"4-def", "3-abc", false},
        {"10-a", "9-b", false},
        {"7", "7", true},
        {"same", "same", true},
        {"other", "3-abc", false},
        {"", "3-abc", false},
        {"99999999999999999999-a", "1-b", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(isChangeTagAtMost(row.tag, row.known), row.atMost)
            << row.tag << " / " << row.known;
}

// Plain HTTP is accepted only where the traffic stays on this machine, by name or by IPv4 or IPv6
// loopback address. A URL with a name and password in it is refused even over TLS, and so is an
// empty one.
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

// Loads the same path three times: with no file, with a file the group may read, and with one only
// its owner can read and write.
TEST(CouchAccountTest, TheAccountFileMustBePrivate)
{
    QStringList lines;
    setLogSink([&](const QString &line) { lines.append(line); });
    QTemporaryDir dir;
    const QString path = dir.filePath("sync-account.json");
    // A missing file gives no account and no log line; the single line expected further down
    // belongs to the refused file.
    EXPECT_FALSE(CouchAccountFile::load(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"server":"https://couch.example.org","username":"alice","password":"pw"})");
    // Closing writes out the buffered text, so the loads below read the complete file.
    file.close();
    // Read access for the group alone is enough to have the file refused.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_FALSE(CouchAccountFile::load(path));
    ASSERT_EQ(lines.size(), 1);
    // The log line about the refusal must not repeat the password held in the file.
    EXPECT_FALSE(lines[0].contains("pw"));
    // Only the permissions change, not the content, so the earlier refusal is shown to come from
    // them.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const auto account = CouchAccountFile::load(path);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->username, "alice");
    EXPECT_EQ(account->password, "pw");
    // The sink refers to the local list, so it has to be removed before the list goes out of
    // scope.
    setLogSink(nullptr);
}

} // namespace
} // namespace sw::test
