#include "support/CoreFixture.h"

#include "core/HistoryStore.h"
#include "support/UnreadableText.h"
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
    EXPECT_TRUE(back.content.whole().text() == whole);
}

// A text that cannot be read whole is never sent shorter: no record, no content hash (its
// metadata stays as it was).
TEST_F(LongTextSyncTest, ATextThatCannotBeReadWholeMakesNoRecord)
{
    ClipboardItem item;
    item.content = test::unreadableText(dir.filePath(QStringLiteral("elsewhere")));
    item.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    for (const auto type :
         {ClipboardItem::ClipboardType::Text, ClipboardItem::ClipboardType::Url}) {
        item.type = type;
        EXPECT_FALSE(makeSyncClip(item, nullptr, QStringLiteral("Laptop")));
        EXPECT_FALSE(computeContentHash(item));
    }
    EXPECT_EQ(logLines.filter(QStringLiteral("[Sync] A clip was not sent")).size(), 2);
}

} // namespace
} // namespace sw
