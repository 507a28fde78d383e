/*
 * Checks the rules by which two machines settle on one state, using values built in memory with no
 * server, clock or files. The clip tests build a local and a remote clip from small numbers of
 * seconds, then compare the merged or surviving clip field by field. The list tests merge ordered
 * ids against an optional common ancestor, and the last test feeds one tracker successive
 * snapshots, so its calls depend on their order.
 */
#include "sync/MergeRules.h"
#include "sync/SyncChangeTracker.h"
#include "sync/SyncDate.h"

#include "core/ReplaceClipID.h"
#include "core/Uuid.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

SyncClip clip(const QString &content, double created, double lastUsed, double modified,
              const QString &device = "A")
{
    SyncClip c;
    c.id = QUuid::createUuid();
    c.content = content;
    c.createdAt = fromReferenceSeconds(created);
    c.lastUsedAt = fromReferenceSeconds(lastUsed);
    c.modifiedAt = fromReferenceSeconds(modified);
    c.device = device;
    // The text doubles as its hash, so two clips count as the same content exactly when their
    // texts are equal.
    c.contentHash = content;
    return c;
}

TEST(MergeRulesTest, ClipVersionsTakeNewerFieldsLaterUseEarlierCreation)
{
    SyncClip local = clip("local", 5, 50, 10);
    SyncClip remote = clip("remote", 1, 40, 10);
    remote.id = local.id;
    EXPECT_EQ(mergeClipVersions(local, remote).content, "remote"); // tie: remote wins

    // Now 11 beats 10 and the local content wins, yet the creation time still comes from the
    // remote clip: the times merge separately from the content.
    local.modifiedAt = fromReferenceSeconds(11);
    const SyncClip merged = mergeClipVersions(local, remote);
    EXPECT_EQ(merged.content, "local");
    EXPECT_EQ(merged.lastUsedAt, fromReferenceSeconds(50));
    EXPECT_EQ(merged.createdAt, fromReferenceSeconds(1));
}

TEST(MergeRulesTest, DuplicatesNeedOtherIdSameHashTypeAndOtherDevice)
{
    const SyncClip local = clip("same", 5, 50, 5, "A");
    SyncClip sameDevice = clip("same", 1, 1, 1, "A");
    SyncClip otherType = clip("same", 1, 1, 1, "B");
    otherType.type = SyncClipType::Link;
    SyncClip otherHash = clip("different", 1, 1, 1, "B");
    SyncClip sameId = clip("same", 1, 1, 1, "B");
    sameId.id = local.id;
    // Each of these misses a single condition and matches on the rest, so a dropped check would
    // fail here.
    for (const SyncClip &remote : {sameDevice, otherType, otherHash, sameId})
        EXPECT_FALSE(detectDuplicateClips(local, remote));

    const SyncClip earlier = clip("same", 1, 40, 1, "B");
    const auto result = detectDuplicateClips(local, earlier);
    ASSERT_TRUE(result);
    // The clip created at 1 outlives the one created at 5, though it is the remote one; the second
    // of the pair is the clip to drop.
    EXPECT_EQ(result->first.id, earlier.id);
    EXPECT_EQ(result->first.lastUsedAt, fromReferenceSeconds(50)); // from the dropped clip
    EXPECT_EQ(result->second, local);
}

TEST(MergeRulesTest, EqualCreationKeepsTheSmallerIdOnBothMachines)
{
    SyncClip a = clip("same", 1, 1, 1, "A");
    SyncClip b = clip("same", 1, 2, 1, "B");
    a.id = *parseUuid(QStringLiteral("10000000-0000-0000-0000-000000000000"));
    b.id = *parseUuid(QStringLiteral("20000000-0000-0000-0000-000000000000"));
    // With creation times equal, the ids decide. Swapping the arguments stands for the other
    // machine's view: if the sides disagreed, each could drop the clip the other kept.
    EXPECT_EQ(detectDuplicateClips(a, b)->first.id, a.id);
    EXPECT_EQ(detectDuplicateClips(b, a)->first.id, a.id);
}

TEST(MergeRulesTest, ClipIdListsMergeThreeWays)
{
    const QUuid A = QUuid::createUuid(), B = QUuid::createUuid(), C = QUuid::createUuid(),
                D = QUuid::createUuid(), E = QUuid::createUuid();
    using L = QList<QUuid>;
    struct Row
    {
        L local, remote;
        std::optional<L> ancestor;
        L expected;
    };
    // Without an ancestor an absent id can't be read as a removal, so the first row keeps all
    // three, remote order first, then the local extra. In the second, B is in the ancestor but
    // gone locally, so it is removed, while D is new and stays.
    const Row rows[] = {
        {{A, B}, {B, C}, std::nullopt, {B, C, A}},
        {{A, C}, {A, B, C, D}, L{A, B, C}, {A, C, D}},
        {{}, {A}, L{A}, {}},
        {{A, B, E}, {B, A}, L{A, B}, {B, A, E}},
        {{A, A}, {}, std::nullopt, {A}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(mergeClipIDs(row.local, row.remote, row.ancestor), row.expected);

    // A is already listed, so putting it in B's place must not leave it twice. The next call finds
    // no C to replace and still collapses the repeated A.
    EXPECT_EQ(replaceClipID({A, B, C}, B, A), (L{A, C}));
    EXPECT_EQ(replaceClipID({A, A, B}, C, D), (L{A, B}));
}

TEST(MergeRulesTest, TrackerReportsEachChangeOnce)
{
    const SyncKey one{SyncEntity::Clip, QUuid::createUuid()};
    const SyncKey two{SyncEntity::Pinboard, QUuid::createUuid()};
    SyncChangeTracker tracker;
    EXPECT_EQ(tracker.takeChangedKeys({{one, 1}, {two, 2}}).size(), 2);
    EXPECT_TRUE(tracker.takeChangedKeys({{one, 1}, {two, 2}}).isEmpty());
    // Only the key whose number moved from 2 to 3 is reported, and that call stores the 3, which
    // is why the same snapshot then yields nothing.
    EXPECT_EQ(tracker.takeChangedKeys({{one, 1}, {two, 3}}), QList<SyncKey>{two});
    EXPECT_TRUE(tracker.takeChangedKeys({{one, 1}, {two, 3}}).isEmpty());
}

} // namespace
} // namespace sw
