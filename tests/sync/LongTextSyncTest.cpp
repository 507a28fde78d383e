#include "support/CoreFixture.h"

#include "core/HistoryStore.h"
#include "sync/ClipConversion.h"
#include "sync/ContentHash.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

class LongTextSyncTest : public test::CoreFixture
{
};

// A long text that only the history file holds goes out whole in its record, with the hash
// of the whole text, and comes back as the same item.
TEST_F(LongTextSyncTest, RecordCarriesTheWholeText)
{
    QString whole = QStringLiteral("#1 ");
    while (whole.size() < 150000)
        whole += QStringLiteral("a \"long\" synced text \u00e9\U0001F600\n");
    ClipboardItem original;
    original.content = whole;
    original.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    HistoryStore(historyPath(), *rtf, scheduler, scheduler).saveNow({original});
    const QList<ClipboardItem> loaded =
        HistoryStore(historyPath(), *rtf, scheduler, scheduler).load();
    ASSERT_EQ(loaded.size(), 1);
    const ClipboardItem &item = loaded.first();
    ASSERT_FALSE(item.content.isHeld());

    const std::optional<SyncClip> clip = makeSyncClip(item, nullptr, QStringLiteral("Laptop"));
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->content == whole);
    EXPECT_EQ(clip->contentHash, typedContentHash(QStringLiteral("text"), whole));
    const ClipboardItem back = makeClipboardItem(*clip, &item, false, false);
    EXPECT_TRUE(back.content == item.content);
    EXPECT_TRUE(back.content.toString() == whole);
}

} // namespace
} // namespace sw
