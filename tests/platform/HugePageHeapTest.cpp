/*
 * Tests the two text decisions behind huge pages for the heap: what to add to the glibc tunables,
 * and whether the kernel's mode allows it.
 */
#include "platform/HugePageHeap.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(HugePageHeapTest, AddsHugePagesToWhatTheUserSetUnlessTheyChose)
{
    // A new setting joins existing ones after a colon, but a hugetlb value already there is the
    // user's choice.
    const struct
    {
        QByteArray current;
        QByteArray expected;
    } cases[] = {
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", ""},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HugePageHeap::tunablesWithHugePages(c.current), c.expected) << c.current.data();
}

// The bracketed word is the mode in force.
TEST(HugePageHeapTest, OnlyModesThatLetAProgramAskCount)
{
    EXPECT_TRUE(HugePageHeap::kernelOffersHugePages("always [madvise] never\n"));
    EXPECT_TRUE(HugePageHeap::kernelOffersHugePages("[always] madvise never\n"));
    EXPECT_FALSE(HugePageHeap::kernelOffersHugePages("always madvise [never]\n"));
    EXPECT_FALSE(HugePageHeap::kernelOffersHugePages(""));
}

} // namespace
} // namespace sw
