#include "platform/BoundedCache.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(BoundedCache, EvictsLeastRecentlyUsedByCountAndCost)
{
    BoundedCache<int, QString> byCount(3, 0);
    for (int i = 0; i < 3; ++i)
        byCount.insert(i, QString::number(i));
    byCount.object(0); // 0 is now the most recent
    byCount.insert(3, QStringLiteral("3"));
    EXPECT_TRUE(byCount.object(0).has_value());
    EXPECT_FALSE(byCount.object(1).has_value());
    EXPECT_EQ(byCount.count(), 3);

    BoundedCache<int, int> byCost(0, 100);
    byCost.insert(1, 1, 60);
    byCost.insert(2, 2, 30);
    byCost.insert(3, 3, 30); // 120 > 100: the oldest goes
    EXPECT_FALSE(byCost.object(1).has_value());
    EXPECT_EQ(byCost.totalCost(), 60);
    byCost.insert(4, 4, 101); // dearer than the whole budget: not kept, nothing evicted
    EXPECT_FALSE(byCost.object(4).has_value());
    EXPECT_EQ(byCost.count(), 2);
    byCost.insert(2, 20, 10); // replacing updates value and cost
    EXPECT_EQ(byCost.object(2), 20);
    EXPECT_EQ(byCost.totalCost(), 40);
}

} // namespace
} // namespace sw
