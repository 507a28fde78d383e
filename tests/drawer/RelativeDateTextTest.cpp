/*
 * Pins the wording relativeDateText gives for the age of a date, with rows placed at the edges
 * where one unit gives way to the next.
 */
#include "drawer/cards/RelativeDateText.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(RelativeDateText, AgesRoundDownToTheLargestWholeUnit)
{
    const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);
    struct Row
    {
        qint64 msAgo;
        const char *expected;
    };
    const Row rows[] = {
        {0, "Just now"},
        {4900, "Just now"},
        {5000, "5 sec. ago"},
        {59'999, "59 sec. ago"},
        {60'000, "1 min. ago"},
        {3'599'000, "59 min. ago"},
        {3'600'000, "1 hr. ago"},
        {86'399'000, "23 hr. ago"},
        {86'400'000, "1 day ago"},
        {6 * 86'400'000LL, "6 days ago"},
        {7 * 86'400'000LL, "1 wk. ago"},
        {29 * 86'400'000LL, "4 wk. ago"},
        {32 * 86'400'000LL, "1 mo. ago"},
        {300 * 86'400'000LL, "9 mo. ago"},
        {366 * 86'400'000LL, "1 yr. ago"},
        {3 * 366 * 86'400'000LL, "3 yr. ago"},
        {-60'000, "Just now"},
    };
    for (const Row &row : rows) {
        // The date is made by taking the age away from a fixed now, so the clock has no say; the
        // -60'000 row lies one minute in the future and still reads "Just now".
        EXPECT_EQ(relativeDateText(now.addMSecs(-row.msAgo), now), QString::fromUtf8(row.expected))
            << row.msAgo << " ms";
    }
}

TEST(RelativeDateText, InvalidDatesShowJustNow)
{
    EXPECT_EQ(relativeDateText(QDateTime(), QDateTime::currentDateTimeUtc()), u"Just now");
}

} // namespace
} // namespace sw
