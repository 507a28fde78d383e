#include "platform/IdKey.h"
#include "support/ChosenIds.h"

#include <QSet>
#include <gtest/gtest.h>

#include <vector>

using namespace sw;
using namespace sw::test;

namespace {

constexpr qsizetype IdCount = 60000;

class IdKeyHashTest : public ::testing::TestWithParam<ChosenIds>
{
};

template <typename Hash> std::vector<size_t> hashesOf(const QList<QUuid> &ids, Hash hash)
{
    std::vector<size_t> hashes;
    hashes.reserve(size_t(ids.size()));
    for (const QUuid &id : ids)
        hashes.push_back(hash(id));
    return hashes;
}

// Every set spreads as random ids do: an insert passes less than one occupied bucket on average
// (random hashes at QHash's load pass about 0.4), where Qt's own hash of the chosen sets makes
// each insert scan thousands.
TEST_P(IdKeyHashTest, ChosenIdsSpreadLikeRandomOnes)
{
    const QList<QUuid> ids = chosenIds(GetParam(), IdCount);
    ASSERT_EQ(QSet<IdKey>(ids.cbegin(), ids.cend()).size(), IdCount);
    const size_t seed = QHashSeed::globalSeed();

    const auto mixed = hashesOf(ids, [seed](const QUuid &id) { return qHash(IdKey(id), seed); });
    EXPECT_LT(meanProbeDistance(mixed), 1.0);

    // The rows are real attacks on the bare hash (the random row is the yardstick).
    const auto bare = hashesOf(ids, [seed](const QUuid &id) { return qHash(id, seed); });
    if (GetParam() == ChosenIds::Random)
        EXPECT_LT(meanProbeDistance(bare), 1.0);
    else
        EXPECT_GT(meanProbeDistance(bare), 1000.0);
}

INSTANTIATE_TEST_SUITE_P(IdSets, IdKeyHashTest,
                         ::testing::Values(ChosenIds::Random, ChosenIds::SharedHash,
                                           ChosenIds::InterleavedRanges),
                         [](const auto &info) { return std::string(chosenIdsName(info.param)); });

// The hash depends on the table's seed (random per process): without it nobody can choose ids
// that collide under it.
TEST(IdKeyTest, HashDependsOnTheSeed)
{
    const QList<QUuid> ids = chosenIds(ChosenIds::SharedHash, 1000);
    int same = 0;
    for (const QUuid &id : ids)
        same += qHash(IdKey(id), 0x9e3779b97f4a7c15u) == qHash(IdKey(id), 0x2545f4914f6cdd1du);
    EXPECT_EQ(same, 0);
}

} // namespace
