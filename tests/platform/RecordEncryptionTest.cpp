/*
 * Tests encryption of synced records at two levels. The cipher tests check that a sealed value
 * opens only with the same key, record name and field name, and that keys come from a passphrase
 * together with a database name. The store tests wrap a CouchDatabase in the encrypting store and
 * talk to a fake server, then look at what it received and at what comes back. A bare
 * CouchDatabase on the same account plays the part of a server that tampers with stored values.
 * Records that do not open are left out of the results and noted in the log.
 */
#include "FakeCouchServer.h"

#include "platform/Log.h"
#include "platform/cloud/CouchDatabase.h"
#include "platform/cloud/EncryptingRecordStore.h"
#include "platform/cloud/RecordCipher.h"
#include "platform/qt/QtScheduler.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace sw::test {
namespace {

const QString CipherZone = QStringLiteral("Stashwell");
const QString ClipName = QStringLiteral("clip.0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B");
const QString OtherClipName = QStringLiteral("clip.11111111-2222-4333-8444-555555555555");

// Fills the whole key with one byte, so equal arguments give equal keys and different ones give
// different keys.
std::shared_ptr<const RecordCipher> cipherWithKey(unsigned char fill)
{
    std::array<unsigned char, RecordCipher::KeyBytes> key;
    key.fill(fill);
    return std::make_shared<const RecordCipher>(key);
}

TEST(RecordCipherTest, ValuesOpenOnlyWithTheirKeyRecordAndField)
{
    const auto cipher = cipherWithKey(1);
    const auto other = cipherWithKey(2);
    // Covers the kinds of JSON value that have to come back with their type intact: text, an empty
    // string, whole and fractional numbers, an array, and bytes. The explicit length of 11 keeps
    // the zero byte inside the last one from ending it early.
    const QJsonValue values[] = {QStringLiteral("secret clip text"),
                                 QString(),
                                 QStringLiteral("Grüße 👋\nzweite Zeile"),
                                 42,
                                 800'000'000.5,
                                 QJsonArray{"A", "B"},
                                 CloudRecord::bytesValue(QByteArray("{\\rtf1 x}\0y", 11))};
    for (const QJsonValue &value : values) {
        const QString stored = cipher->encryptValue(value, ClipName, "content");
        EXPECT_EQ(cipher->decryptValue(stored, ClipName, "content"), value) << stored.toStdString();
        // Sealing the same value again gives different text, so stored values cannot be compared
        // to find out whether their contents are equal.
        EXPECT_NE(cipher->encryptValue(value, ClipName, "content"), stored) << "fresh nonce";
        EXPECT_FALSE(other->decryptValue(stored, ClipName, "content"));
        EXPECT_FALSE(cipher->decryptValue(stored, OtherClipName, "content"));
        EXPECT_FALSE(cipher->decryptValue(stored, ClipName, "title"));
    }
    // Asset bytes are sealed without the JSON and base64 wrapping but are bound to key, record and
    // field in the same way. The length of 16 takes in the literal's terminating zero.
    const QByteArray image("\x89PNG\r\n\x1a\n pixels", 16);
    const QByteArray sealed = cipher->encryptBytes(image, ClipName, "image");
    EXPECT_FALSE(sealed.contains("pixels"));
    EXPECT_EQ(cipher->decryptBytes(sealed, ClipName, "image"), image);
    EXPECT_FALSE(other->decryptBytes(sealed, ClipName, "image"));
    EXPECT_FALSE(cipher->decryptBytes(sealed, OtherClipName, "image"));
}

TEST(RecordCipherTest, ChangedOrForeignValuesDoNotOpen)
{
    const auto cipher = cipherWithKey(1);
    const QString stored = cipher->encryptValue(QStringLiteral("hello"), ClipName, "content");
    // Drops the four characters of the "sw1:" prefix and decodes the rest, which gives the raw
    // sealed bytes for the rows below to damage.
    QByteArray sealed = QByteArray::fromBase64(stored.mid(4).toLatin1());
    // Flips the lowest bit of one byte in a copy and wraps it up again as a stored value. Prefix
    // and base64 stay well formed, so only the authentication can reject it.
    auto flipped = [&](qsizetype at) {
        QByteArray copy = sealed;
        copy[at] = char(copy[at] ^ 0x01);
        return QJsonValue(QStringLiteral("sw1:") + QString::fromLatin1(copy.toBase64()));
    };
    // Each row must give no value rather than a wrong one. Text that was never encrypted is
    // refused too and not passed through as it stands.
    const std::pair<const char *, QJsonValue> rows[] = {
        {"nonce changed", flipped(0)},
        {"ciphertext changed", flipped(30)},
        {"tag changed", flipped(sealed.size() - 1)},
        {"cut short", QStringLiteral("sw1:") + QString::fromLatin1(sealed.left(20).toBase64())},
        {"plain text", QStringLiteral("hello")},
        {"without its prefix", stored.mid(4)},
        {"not base64", QStringLiteral("sw1:***")},
        {"empty", QString()},
        {"a number", 7},
        {"an object", QJsonObject{{"base64", "aGVsbG8="}}},
    };
    for (const auto &[what, value] : rows)
        EXPECT_FALSE(cipher->decryptValue(value, ClipName, "content")) << what;
    // Ten bytes are too few to be a sealed value, and must be refused without reading past their
    // end.
    EXPECT_FALSE(cipher->decryptBytes(sealed.left(10), ClipName, "image"));
}

TEST(RecordCipherTest, EveryMachineDerivesTheSameKeyFromThePassphrase)
{
    // The accent is one code point here and a letter plus a combining mark below. Both spellings
    // must give one key, or machines with different keyboards could not read each other's records.
    const auto key = RecordCipher::fromPassphrase(QStringLiteral("caf\u00e9 au lait"), "stashwell");
    ASSERT_TRUE(key);
    const QString stored = key->encryptValue(QStringLiteral("hello"), ClipName, "content");
    // The same passphrase typed with a combining accent.
    const auto sameKey =
        RecordCipher::fromPassphrase(QStringLiteral("cafe\u0301 au lait"), "stashwell");
    EXPECT_EQ(sameKey->decryptValue(stored, ClipName, "content"), QJsonValue("hello"));
    // The database name takes part in the derivation, so one passphrase used for two databases
    // gives two unrelated keys.
    const auto otherDatabase =
        RecordCipher::fromPassphrase(QStringLiteral("caf\u00e9 au lait"), "work-stashwell");
    EXPECT_FALSE(otherDatabase->decryptValue(stored, ClipName, "content"));
    const auto otherPassphrase = RecordCipher::fromPassphrase(QStringLiteral("cafe"), "stashwell");
    EXPECT_FALSE(otherPassphrase->decryptValue(stored, ClipName, "content"));
}

// Runs an encrypting store against the fake server. The store is declared after the scheduler it
// uses, so it is destroyed first.
class EncryptingRecordStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.expectedAuthorization = "Basic " + QByteArray("alice:s3cret").toBase64();
        account.server = server.url();
        account.username = "alice";
        account.password = "s3cret";
        store = storeWithKey(1);
        setLogSink([this](const QString &line) { logLines.append(line); });
        // The zone has to be there before any test saves records into it.
        await<std::optional<CloudError>>([&](auto done) { store->saveZone(CipherZone, done); });
    }
    // The sink set in SetUp captures this fixture and must be gone before the fixture is.
    void TearDown() override { setLogSink(nullptr); }

    // Every call makes its own connection to the same server and account, so a store with another
    // fill byte sees the same records but holds the wrong key for them.
    std::unique_ptr<RecordStore> storeWithKey(unsigned char fill)
    {
        return std::make_unique<EncryptingRecordStore>(
            std::make_unique<CouchDatabase>(account, scheduler), cipherWithKey(fill));
    }
    // Turns a callback into a return value by running the event loop until the answer arrives.
    // After ten seconds without one it records a failure and returns a default value, so the
    // caller carries on with an empty result.
    template <typename T, typename Call> T await(Call call)
    {
        std::optional<T> answer;
        call([&answer](T value) { answer = std::move(value); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000));
        return answer.value_or(T{});
    }
    RecordSaveOutcome modify(RecordStore &on, const QList<CloudRecord> &saves)
    {
        return await<RecordSaveOutcome>(
            [&](auto done) { on.modifyRecords(CipherZone, saves, {}, done); });
    }
    FetchedRecordChanges fetch(RecordStore &on)
    {
        return await<FetchedRecordChanges>(
            [&](auto done) { on.fetchChanges(CipherZone, {}, done); });
    }
    // Whatever goes into fields is stored readable, while encrypted holds what the store seals
    // before sending.
    static CloudRecord clip(const QString &name, const QString &content)
    {
        CloudRecord r;
        r.name = name;
        r.type = "Clip";
        r.fields.insert("type", "text");
        r.encrypted.insert("content", content);
        return r;
    }

    FakeCouchServer server;
    CouchAccount account;
    QtScheduler scheduler;
    std::unique_ptr<RecordStore> store;
    QStringList logLines;
};

TEST_F(EncryptingRecordStoreTest, TheServerNeverSeesWhatIsEncrypted)
{
    const QByteArray image("\x89PNG\r\n\x1a\n secret pixels", 23);
    CloudRecord first = clip(ClipName, "secret clip text");
    first.encrypted.insert("title", "secret title");
    first.encrypted.insert("richText", CloudRecord::bytesValue("{\\rtf1 secret rich}"));
    first.assets.insert("image", image);
    first.fields.insert("device", "laptop");
    const RecordSaveOutcome saved = modify(*store, {first});
    ASSERT_EQ(saved.saved.size(), 1);
    // The answer to a save holds the opened values again, not the sealed ones that were sent.
    EXPECT_EQ(saved.saved[0].encrypted.value("content").toString(), "secret clip text");
    EXPECT_EQ(saved.saved[0].assets.value("image"), image);

    // An update sends only what is set on it; the image stays and still opens.
    CloudRecord update;
    update.name = ClipName;
    // The tag names the version this update builds on. A save over an existing record without it
    // is answered as a conflict, as the last test shows.
    update.changeTag = saved.saved[0].changeTag;
    update.encrypted.insert("content", "secret edit");
    // Null removes the field, which is why the stored document has no title afterwards. Fields
    // that are not mentioned, such as richText, stay as they were.
    update.encrypted.insert("title", QJsonValue::Null);
    ASSERT_EQ(modify(*store, {update}).saved.size(), 1);

    // Goes through the bodies of all requests so far, so the first save and the update are both
    // covered.
    for (const auto &request : server.requests) {
        for (const char *plain :
             {"secret clip", "secret title", "secret rich", "secret edit", "secret pixels"}) {
            EXPECT_FALSE(request.body.contains(plain)) << plain;
            EXPECT_FALSE(request.body.contains(QByteArray(plain).toBase64())) << plain;
        }
    }
    const QJsonObject document = server.document("stashwell", ClipName);
    EXPECT_EQ(document.value("fields").toObject().value("device").toString(), "laptop");
    EXPECT_TRUE(
        document.value("encrypted").toObject().value("content").toString().startsWith("sw1:"));
    EXPECT_FALSE(document.value("encrypted").toObject().contains("title"));

    const FetchedRecordChanges changes = fetch(*store);
    ASSERT_EQ(changes.records.size(), 1);
    EXPECT_EQ(changes.records[0].encrypted.value("content").toString(), "secret edit");
    EXPECT_EQ(CloudRecord::bytesFromValue(changes.records[0].encrypted.value("richText")),
              QByteArray("{\\rtf1 secret rich}"));
    // Sealed values are bound to the record and field names but not to the version, so an image
    // from the first save still opens after the update.
    EXPECT_EQ(changes.records[0].assets.value("image"), image);
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(EncryptingRecordStoreTest, RecordsThatDoNotOpenAreSkipped)
{
    ASSERT_EQ(
        modify(*store, {clip(ClipName, "mine"), clip(OtherClipName, "also mine")}).saved.size(), 2);
    // The server changes one stored value (its ciphertext moved to the other record).
    CouchDatabase plain(account, scheduler);
    const FetchedRecordChanges raw =
        await<FetchedRecordChanges>([&](auto done) { plain.fetchChanges(CipherZone, {}, done); });
    ASSERT_EQ(raw.records.size(), 2);
    // The order of the fetched records is not assumed; they are told apart by name.
    CloudRecord moved = raw.records[0].name == ClipName ? raw.records[0] : raw.records[1];
    const CloudRecord &source = raw.records[0].name == ClipName ? raw.records[1] : raw.records[0];
    // The moved value is intact and sealed with the right key, but for the other record's name.
    // That alone keeps it from opening, and one such value is enough to drop the whole record.
    moved.encrypted.insert("content", source.encrypted.value("content"));
    ASSERT_EQ(await<RecordSaveOutcome>([&](auto done) {
                  plain.modifyRecords(CipherZone, {moved}, {}, done);
              }).saved.size(),
              1);

    const FetchedRecordChanges changes = fetch(*store);
    ASSERT_EQ(changes.records.size(), 1);
    EXPECT_EQ(changes.records[0].name, OtherClipName);
    // The line names the record so that it can be found, but must not reveal any of its text.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines[0].contains(ClipName));
    EXPECT_FALSE(logLines[0].contains("mine"));

    // Another passphrase opens nothing: no record, and a conflict carries no server record.
    const auto stranger = storeWithKey(2);
    EXPECT_TRUE(fetch(*stranger).records.isEmpty());
    // One line for the page, however many it skipped.
    ASSERT_EQ(logLines.size(), 2);
    EXPECT_TRUE(logLines[1].startsWith("[Sync] 2 records skipped")) << logLines[1].toStdString();
    // This clip has no change tag although the record exists, so the server reports a conflict.
    // Its copy is sealed with the first key, so there is nothing readable to hand over with the
    // error.
    const RecordSaveOutcome conflict = modify(*stranger, {clip(OtherClipName, "theirs")});
    ASSERT_EQ(conflict.failed.size(), 1);
    EXPECT_EQ(conflict.failed[0].error.code, CloudErrorCode::ServerRecordChanged);
    EXPECT_FALSE(conflict.failed[0].serverRecord);
}

} // namespace
} // namespace sw::test
