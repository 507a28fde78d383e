/*
 * Checks where the sync account's password and passphrase come from, and what the record store
 * built from them then does against a fake CouchDB server. The lookup tests hand a keyring and
 * file values straight to CouchSecretLookup, while the fixture's tests write an account file, make
 * stores from one shared factory and inspect the server, the log and the count of background
 * tasks. Scheduled work waits until a test calls runPending or advance, so the order of steps is
 * in the test's hands. The log sink is global state, so whoever installs one clears it again at
 * the end.
 */
#include "FakeCouchServer.h"

#include "platform/Log.h"
#include "platform/cloud/CouchRecordStoreFactory.h"
#include "platform/cloud/CouchSecretLookup.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemorySecretStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace sw::test {
namespace {

using Mode = MemorySecretStore::Mode;

// Tests pass this name to the factory and to each zone request. On the server it shows up as the
// database "stashwell", since CouchDB allows no capitals in database names.
const QString FactoryZone = QStringLiteral("Stashwell");

// Counts key derivations (the only background work here).
class CountingScheduler : public ManualScheduler
{
public:
    using ManualScheduler::background;
    // Counts tasks as they are handed over, not as they finish; the base class still decides when
    // they run. The using-declaration above keeps the base's other overloads of this name from
    // being hidden by the override.
    void background(Task task) override
    {
        ++backgroundRuns;
        ManualScheduler::background(std::move(task));
    }
    int backgroundRuns = 0;
};

TEST(CouchSecretLookupTest, EachSecretComesFromTheKeyringBeforeTheFile)
{
    struct Row
    {
        const char *what;
        Mode mode;
        QHash<QString, QString> keyring;
        QString filePassword, filePassphrase;
        QString password, passphrase;
    };
    const QString pw = CouchSecretLookup::passwordKey();
    const QString pp = CouchSecretLookup::passphraseKey();
    // Each secret is settled separately: in "each on its own" the keyring has only the passphrase,
    // so the result is "fpw" from the file and "kpp" from the keyring. An empty keyring entry
    // counts as missing. The "no keyring" row holds an entry on purpose, to show that it is not
    // used while the store is unavailable.
    const Row rows[] = {
        {"keyring first", Mode::Answers, {{pw, "kpw"}, {pp, "kpp"}}, "fpw", "fpp", "kpw", "kpp"},
        {"each on its own", Mode::Answers, {{pp, "kpp"}}, "fpw", "fpp", "fpw", "kpp"},
        {"no entries", Mode::Answers, {}, "fpw", "fpp", "fpw", "fpp"},
        {"an empty entry", Mode::Answers, {{pw, ""}}, "fpw", "", "fpw", ""},
        {"no keyring", Mode::Unavailable, {{pw, "kpw"}}, "fpw", "fpp", "fpw", "fpp"},
        {"nowhere", Mode::Unavailable, {}, "", "", "", ""},
    };
    for (const Row &row : rows) {
        ManualScheduler scheduler;
        MemorySecretStore keyring(scheduler);
        keyring.mode = row.mode;
        keyring.entries = row.keyring;
        CouchAccount file;
        file.password = row.filePassword;
        file.passphrase = row.filePassphrase;
        QObject context;
        std::optional<CouchAccount> result;
        CouchSecretLookup::start(&keyring, scheduler, file, &context,
                                 [&](CouchAccount account) { result = account; });
        EXPECT_FALSE(result) << row.what << ": answers on a later turn";
        scheduler.runPending();
        ASSERT_TRUE(result) << row.what;
        EXPECT_EQ(result->password, row.password) << row.what;
        EXPECT_EQ(result->passphrase, row.passphrase) << row.what;
    }
}

TEST(CouchSecretLookupTest, AKeyringThatNeverAnswersGivesWayToTheFile)
{
    QStringList lines;
    setLogSink([&](const QString &line) { lines.append(line); });
    ManualScheduler scheduler;
    MemorySecretStore keyring(scheduler);
    keyring.mode = Mode::NeverAnswers;
    CouchAccount file;
    file.passphrase = "fpp";
    QObject context;
    std::optional<CouchAccount> result;
    CouchSecretLookup::start(&keyring, scheduler, file, &context,
                             [&](CouchAccount account) { result = account; });
    // Stops one millisecond short of the limit, then adds the last one, so a shorter or a longer
    // wait both fail the test.
    scheduler.advance(CouchSecretLookup::KeyringWait - std::chrono::milliseconds(1));
    EXPECT_FALSE(result);
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->passphrase, "fpp");
    // Both entries were asked for, in this order, and one KeyringWait covered the two together
    // rather than one wait each.
    EXPECT_EQ(keyring.reads, QStringList({"sync-password", "sync-passphrase"}));
    EXPECT_FALSE(lines.join('\n').contains("fpp"));

    // Without a keyring, the file at once; a context gone meanwhile hears nothing.
    result.reset();
    // Held by pointer so that the context can be destroyed between the start of the lookup and the
    // turn that would deliver its answer.
    auto gone = std::make_unique<QObject>();
    CouchSecretLookup::start(nullptr, scheduler, file, gone.get(),
                             [&](CouchAccount account) { result = account; });
    gone.reset();
    scheduler.runPending();
    EXPECT_FALSE(result);
    setLogSink(nullptr);
}

class CouchRecordStoreFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures this fixture, so TearDown has to remove it before logLines is
        // destroyed.
        setLogSink([this](const QString &line) { logLines.append(line); });
        // Matches the user name from account() and the password "s3cret" that the tests put in the
        // file or the keyring.
        server.expectedAuthorization = "Basic " + QByteArray("alice:s3cret").toBase64();
    }
    void TearDown() override { setLogSink(nullptr); }

    // The file may hold both secrets, so it is left accessible to its owner only. A failed ASSERT
    // here returns from this helper, not from the calling test.
    void writeAccount(const QJsonObject &object)
    {
        QFile file(dir.filePath("sync-account.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(object).toJson());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // Leaves out both secrets; a test inserts them, or fills the keyring instead.
    QJsonObject account() const
    {
        return {{"server", server.url().toString()}, {"username", "alice"}};
    }
    // Runs the queued scheduler work first, then turns the Qt event loop for up to ten seconds so
    // that network replies can arrive. On a timeout the test is marked failed and goes on with a
    // default T.
    template <typename T, typename Call> T await(Call call)
    {
        std::optional<T> answer;
        call([&answer](T value) { answer = std::move(value); });
        scheduler.runPending();
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000));
        return answer.value_or(T{});
    }
    CloudAccountStatus status(RecordStore &store)
    {
        return await<CloudAccountStatus>([&](auto done) { store.accountStatus(done); });
    }

    QTemporaryDir dir;
    FakeCouchServer server;
    CountingScheduler scheduler;
    MemorySecretStore keyring{scheduler};
    // Stays below dir, keyring and scheduler, because members are initialized in declaration order
    // and this initializer uses all three. One factory serves the whole test, which lets a key
    // derived for one store be reused for the next.
    CouchRecordStoreFactory factory{{dir.path(), FactoryZone, &keyring, scheduler}};
    QStringList logLines;
};

TEST_F(CouchRecordStoreFactoryTest, WithoutAPassphraseNothingIsSentAndSyncAsksToSignIn)
{
    // The temporary store lives until the end of the full expression, so it outlasts the wait
    // inside status().
    EXPECT_EQ(status(*factory.make()), CloudAccountStatus::NoAccount) << "no account file";

    QJsonObject withPassword = account();
    withPassword.insert("password", "s3cret");
    writeAccount(withPassword);
    const auto store = factory.make();
    EXPECT_EQ(status(*store), CloudAccountStatus::NoAccount);
    const auto outcome = await<RecordSaveOutcome>([&](auto done) {
        CloudRecord clip;
        clip.name = "clip.0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B";
        clip.encrypted.insert("content", "secret clip text");
        store->modifyRecords(FactoryZone, {clip}, {}, done);
    });
    // value(0) yields a default entry when the list is empty, so a missing failure shows as a
    // failed comparison instead of an out-of-range access.
    EXPECT_EQ(outcome.failed.value(0).error.code, CloudErrorCode::NotAuthenticated);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(logLines.join('\n').contains("No encryption passphrase"));
    EXPECT_EQ(scheduler.backgroundRuns, 0);
}

TEST_F(CouchRecordStoreFactoryTest, TheKeyIsDerivedOncePerPassphraseAndValuesTravelSealed)
{
    writeAccount(account());
    keyring.entries = {{"sync-password", "s3cret"}, {"sync-passphrase", "horse battery"}};
    const auto first = factory.make();
    // Asked before the key exists: waits, then goes out.
    EXPECT_FALSE(
        await<std::optional<CloudError>>([&](auto done) { first->saveZone(FactoryZone, done); }));
    EXPECT_EQ(status(*first), CloudAccountStatus::Available);
    CloudRecord clip;
    clip.name = "clip.0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B";
    clip.fields.insert("type", "text");
    clip.encrypted.insert("content", "secret clip text");
    ASSERT_EQ(await<RecordSaveOutcome>([&](auto done) {
                  first->modifyRecords(FactoryZone, {clip}, {}, done);
              }).saved.size(),
              1);
    // Looks at the document as the server holds it: the content went in through the encrypted map
    // and must not be readable there.
    EXPECT_FALSE(QJsonDocument(server.document("stashwell", clip.name))
                     .toJson()
                     .contains("secret clip text"));
    // Three requests went through the first store, yet the passphrase was derived once.
    EXPECT_EQ(scheduler.backgroundRuns, 1);

    // The next start of sync reuses the key: it reads what the first one wrote.
    const auto second = factory.make();
    auto fetched = await<FetchedRecordChanges>(
        [&](auto done) { second->fetchChanges(FactoryZone, {}, done); });
    EXPECT_EQ(scheduler.backgroundRuns, 1);
    ASSERT_EQ(fetched.records.size(), 1);
    EXPECT_EQ(fetched.records[0].encrypted.value("content").toString(), "secret clip text");

    // Another passphrase: a new key, which opens nothing stored.
    keyring.entries.insert("sync-passphrase", "another one");
    const auto third = factory.make();
    fetched =
        await<FetchedRecordChanges>([&](auto done) { third->fetchChanges(FactoryZone, {}, done); });
    // The running total goes from 1 to 2: changing the passphrase, not making a store, is what
    // costs a derivation.
    EXPECT_EQ(scheduler.backgroundRuns, 2);
    EXPECT_TRUE(fetched.records.isEmpty());
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains("horse")) << line.toStdString();
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
    }
}

TEST_F(CouchRecordStoreFactoryTest, WithoutAKeyringTheAccountFileHoldsTheSecrets)
{
    QJsonObject withSecrets = account();
    withSecrets.insert("password", "s3cret");
    withSecrets.insert("passphrase", "horse battery");
    writeAccount(withSecrets);
    keyring.mode = Mode::Unavailable;
    const auto store = factory.make();
    // The password can only have come from the file here, as the keyring is unavailable.
    EXPECT_EQ(status(*store), CloudAccountStatus::Available);
    EXPECT_FALSE(
        await<std::optional<CloudError>>([&](auto done) { store->saveZone(FactoryZone, done); }));
    EXPECT_EQ(scheduler.backgroundRuns, 1);
    EXPECT_TRUE(server.hasDatabase("stashwell"));
}

} // namespace
} // namespace sw::test
