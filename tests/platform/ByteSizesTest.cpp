/*
 * Pins the exact text shown for byte counts, from none up to billions, with a table of boundary
 * values.
 */
#include "platform/ByteSizes.h"

#include <gtest/gtest.h>

namespace sw::test {
namespace {

// A refused request of 16,467 bytes once read "0.0 MB".
TEST(ByteSizesTest, SizesReadInTheUnitThatFitsThem)
{
    // 999'949 rounds to 999.9 kB, but 999'950 would round to 1000.0 kB and so moves to MB.
    const struct
    {
        qint64 bytes;
        const char *shown;
    } rows[] = {
        {0, "0 bytes"},          {1, "1 byte"},
        {999, "999 bytes"},      {1000, "1.0 kB"},
        {16'467, "16.5 kB"},     {999'949, "999.9 kB"},
        {999'950, "1.0 MB"},     {10'485'761, "10.5 MB"},
        {30'600'000, "30.6 MB"}, {4'500'000'000, "4500.0 MB"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(sizeForPeople(row.bytes), QString::fromLatin1(row.shown)) << row.bytes;
}

} // namespace
} // namespace sw::test
