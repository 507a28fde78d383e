/*
 * Checks computeImageHash against fixed lowercase hex strings, empty input included.
 */
#include "core/ImageHash.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(ImageHash, MatchesKnownValues)
{
    const struct
    {
        QByteArray bytes;
        const char *hash;
    } rows[] = {
        {QByteArray(), "cbf29ce484222325"},
        {QByteArray("abc"), "1922bb190541574b"},
    };
    // EXPECT_EQ lets the later rows run after a mismatch; the streamed bytes tell which row
    // failed.
    for (const auto &row : rows)
        EXPECT_EQ(computeImageHash(row.bytes), QString::fromLatin1(row.hash))
            << row.bytes.constData();
}

} // namespace
} // namespace sw
