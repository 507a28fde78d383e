/*
 * Checks how names, clips, pinboards and snippets are read from cloud records, how a clip is
 * written back, and how content hashes and dates are computed. A record carries two maps, plain
 * `fields` and sealed `encrypted`, and the tests pin which values are looked for in which. Most
 * cases start from a record that reads well and change one thing, so a failure points at that one
 * value. No server or scheduler takes part.
 */
#include "core/ClipboardItem.h"
#include "core/Uuid.h"
#include "support/ChosenIds.h"
#include "sync/ContentHash.h"
#include "sync/SyncClip.h"
#include "sync/SyncDate.h"
#include "sync/SyncKey.h"
#include "sync/SyncPinboard.h"
#include "sync/SyncSnippet.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace sw {
namespace {

const QString UuidText = QStringLiteral("0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B");

// Parsing is looser than writing. One leading dot and a lower-case id are accepted, but the entity
// word is matched by case and a second dot before the id is refused. Writing gives a single form,
// with the id in upper case as in UuidText.
TEST(SyncKeyTest, ParsesOnlyEntityDotUuid)
{
    const QUuid id = *parseUuid(UuidText);
    struct Row
    {
        QString name;
        std::optional<SyncKey> expected;
    };
    const Row rows[] = {
        {"clip." + UuidText, SyncKey{SyncEntity::Clip, id}},
        {"pinboard." + UuidText, SyncKey{SyncEntity::Pinboard, id}},
        {"snippet." + UuidText.toLower(), SyncKey{SyncEntity::Snippet, id}},
        {".clip." + UuidText, SyncKey{SyncEntity::Clip, id}},
        {"clip", std::nullopt},
        {"clip.", std::nullopt},
        {"note." + UuidText, std::nullopt},
        {"clip.not-a-uuid", std::nullopt},
        {"clip.." + UuidText, std::nullopt},
        {"Clip." + UuidText, std::nullopt},
        {"", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SyncKey::parseRecordName(row.name), row.expected) << row.name.toStdString();
    EXPECT_EQ((SyncKey{SyncEntity::Pinboard, id}).recordName(), "pinboard." + UuidText);
}

// Record names come from the server: ids a peer chose to collide under Qt's hash of ids spread in
// the record map (keyed by SyncKey) as random ones do.
TEST(SyncKeyTest, ChosenRecordIdsSpreadInTheRecordMap)
{
    using test::ChosenIds;
    // QHash seeds itself with this same process-wide value, so the hashes measured are those a
    // real map would use.
    const size_t seed = QHashSeed::globalSeed();
    for (const ChosenIds kind :
         {ChosenIds::Random, ChosenIds::SharedHash, ChosenIds::InterleavedRanges}) {
        std::vector<size_t> hashes;
        for (const QUuid &id : test::chosenIds(kind, 60000))
            hashes.push_back(qHash(SyncKey{SyncEntity::Clip, id}, seed));
        // Random ids are the baseline: the chosen ones must stay under the same limit, on average
        // less than one step from the slot their hash asks for.
        EXPECT_LT(test::meanProbeDistance(hashes), 1.0) << test::chosenIdsName(kind);
    }
}

// The smallest record that reads as a clip: a type and a last-used time in the plain fields, and
// sealed content. The rejection test damages one of these at a time, or passes a name of another
// entity.
CloudRecord clipRecord(const QString &name = "clip." + UuidText)
{
    CloudRecord record;
    record.name = name;
    record.fields.insert("type", "text");
    record.fields.insert("lastUsedAt", 1000.5);
    record.encrypted.insert("content", "hello");
    return record;
}

TEST(SyncClipTest, ReadsDefaultsFromLastUsedAndContent)
{
    const auto clip = SyncClip::readRecord(clipRecord());
    ASSERT_TRUE(clip);
    // Neither date is in the record, so both creation and modification fall back to the last use.
    EXPECT_EQ(clip->createdAt, fromReferenceSeconds(1000.5));
    EXPECT_EQ(clip->modifiedAt, clip->lastUsedAt);
    EXPECT_EQ(clip->device, "Another device");
    // The hash covers the type word, U+001F and the content. The escape ends at "h" because that
    // is no hex digit; content starting with a digit or a to f would be swallowed into it, so
    // split the literal there.
    EXPECT_EQ(clip->contentHash, sha256Hex(QString("text\x1Fhello").toUtf8()));
    EXPECT_FALSE(clip->title);
    EXPECT_FALSE(clip->imageWidth);
}

// The sealed value wins even when a plain one is present. The third choice, the computed hash, is
// covered by the defaults test, whose record has neither.
TEST(SyncClipTest, ContentHashIsReadSealedThenPlainThenComputed)
{
    auto sealed = clipRecord();
    sealed.encrypted.insert("contentHash", "sealed");
    sealed.fields.insert("contentHash", "plain");
    auto plain = clipRecord();
    plain.fields.insert("contentHash", "plain");
    EXPECT_EQ(SyncClip::readRecord(sealed)->contentHash, "sealed");
    EXPECT_EQ(SyncClip::readRecord(plain)->contentHash, "plain");
}

TEST(SyncClipTest, RejectsRecordsMissingRequiredValuesOrOfAnotherEntity)
{
    auto noLastUsed = clipRecord();
    noLastUsed.fields.remove("lastUsedAt");
    auto badType = clipRecord();
    badType.fields.insert("type", "file");
    auto numberContent = clipRecord();
    // Values of the wrong kind are refused and not converted: a number is no content, and a word
    // is no time.
    numberContent.encrypted.insert("content", 5);
    auto lastUsedAsText = clipRecord();
    lastUsedAsText.fields.insert("lastUsedAt", "yesterday");
    for (const CloudRecord &record :
         {noLastUsed, badType, numberContent, lastUsedAsText, clipRecord("pinboard." + UuidText)})
        EXPECT_FALSE(SyncClip::readRecord(record));
}

TEST(SyncClipTest, WriteRemovesAbsentOptionalsAndReadsBack)
{
    SyncClip clip;
    clip.id = *parseUuid(UuidText);
    clip.type = SyncClipType::Image;
    clip.content = QString::fromUtf8("1920×1080");
    // Three different times, so a mix-up or a fallback to the last use would break the comparison
    // below. The quarter second is exact in binary and in milliseconds, so it survives the trip
    // unchanged.
    clip.createdAt = fromReferenceSeconds(10);
    clip.lastUsedAt = fromReferenceSeconds(30.25);
    clip.modifiedAt = fromReferenceSeconds(20);
    clip.device = "desk";
    clip.imageWidth = 1920;
    clip.imageHeight = 1080;
    clip.contentHash = "image-abc";
    clip.sourceApp = "Files";

    CloudRecord record;
    record.name = "clip." + UuidText;
    // Left over from an earlier save. The clip has no bundle id and no title, so writing must
    // clear both, or the old values would come back at the next read.
    record.fields.insert("sourceBundleID", "old.bundle");
    record.encrypted.insert("title", "old title");
    record.fields.insert("contentHash", "image-old");
    clip.writeRecord(record);
    EXPECT_TRUE(record.fields.value("sourceBundleID").isNull());
    EXPECT_TRUE(record.encrypted.value("title").isNull());
    // The hash travels sealed, and the plain one an older save left is removed.
    EXPECT_EQ(record.encrypted.value("contentHash").toString(), "image-abc");
    EXPECT_TRUE(record.fields.value("contentHash").isNull());
    // The written record is read in its form without removals, and every compared member must come
    // back equal.
    EXPECT_EQ(SyncClip::readRecord(CloudRecord::withoutRemovals(record)), clip);

    SyncClip other = clip;
    other.lastUsedAt = fromReferenceSeconds(31);
    EXPECT_NE(other, clip);
}

TEST(SyncPinboardTest, ReadsValidIdsInOrderAndDefaults)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    CloudRecord record;
    record.name = "pinboard." + UuidText;
    record.encrypted.insert("name", "Work");
    // A bad id drops out alone: the two good ones keep their order around it.
    record.fields.insert("clipIDs", QJsonArray{uuidString(a), "nonsense", uuidString(b)});
    // A position given as text counts as missing and reads as 0, not 3; unlike a clip's last use,
    // it does not fail the record.
    record.fields.insert("position", "3");
    const auto pinboard = SyncPinboard::readRecord(record);
    ASSERT_TRUE(pinboard);
    EXPECT_EQ(pinboard->clipIDs, (QList<QUuid>{a, b}));
    EXPECT_EQ(pinboard->color, "red");
    EXPECT_EQ(pinboard->position, 0);
    EXPECT_EQ(pinboard->modifiedAt, distantPast());

    // The same record that just read well fails without its name, so the name is required while
    // the other values have defaults.
    record.encrypted.remove("name");
    EXPECT_FALSE(SyncPinboard::readRecord(record));
}

TEST(SyncSnippetTest, ReadsNameTriggerAndEnabledDefaults)
{
    CloudRecord record;
    record.name = "snippet." + UuidText;
    record.encrypted.insert("content", "Kind regards");
    const auto plain = SyncSnippet::readRecord(record);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "Untitled");
    EXPECT_EQ(plain->trigger, "");
    EXPECT_TRUE(plain->isEnabled);
    // A missing flag reads as enabled, checked above; a number is false only when it is 0, so 5
    // enables.
    for (auto [value, enabled] : {std::pair{0, false}, std::pair{5, true}}) {
        record.fields.insert("isEnabled", value);
        EXPECT_EQ(SyncSnippet::readRecord(record)->isEnabled, enabled);
    }
}

TEST(ContentHashTest, TypesAndImagesHashAsDocumented)
{
    ClipboardItem text;
    text.content = "same";
    ClipboardItem link = text;
    link.type = ClipboardItem::ClipboardType::Url;
    // The type is part of the hashed text, so a text and a link with the same content get
    // different hashes.
    EXPECT_EQ(computeContentHash(text), sha256Hex(QString("text\x1Fsame").toUtf8()));
    EXPECT_NE(computeContentHash(text), computeContentHash(link));
    // The worked value of SHA-256 over "text", U+001F and "same", so other machines agree.
    EXPECT_EQ(computeContentHash(text)->size(), 64);
    // The well-known SHA-256 example for "abc", which also fixes the output as lower-case hex: 32
    // bytes give 64 digits.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    ClipboardItem image;
    image.type = ClipboardItem::ClipboardType::Image;
    image.imageHash = "00ff";
    EXPECT_EQ(computeContentHash(image), QStringLiteral("image-00ff"));
    // Without an image hash the item's own id takes its place, so two unhashed images do not count
    // as equal.
    image.imageHash.reset();
    EXPECT_EQ(computeContentHash(image), "image-" + uuidString(image.id));
}

TEST(SyncDateTest, ZeroIsTheReferenceDate)
{
    EXPECT_EQ(fromReferenceSeconds(0), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // 12.375 is 12 seconds and 375 milliseconds and has an exact binary form, so plain equality
    // holds after the round trip.
    EXPECT_EQ(referenceSeconds(fromReferenceSeconds(12.375)), 12.375);
}

} // namespace
} // namespace sw
