/*
 * Puts the in-memory pasteboard through its write and read cycle. Each write raises the change
 * count and queues a snapshot stamped with it; taking the snapshots empties that queue but leaves
 * the current content in place. The queue is bounded both by number and by bytes, and the two
 * halves of the second test overfill it each way.
 */
#include "platform/PasteboardTypes.h"
#include "platform/memory/MemoryPasteboard.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

PasteboardContent text(const QString &s)
{
    PasteboardContent c;
    c.setString(PasteboardType::String, s);
    return c;
}

TEST(PasteboardTest, SnapshotsAreTakenOnceInOrderWithTheirCounts)
{
    MemoryPasteboard pasteboard;
    for (const char *s : {"a", "b", "c"})
        pasteboard.write(text(QString::fromUtf8(s)));
    const QList<PasteboardSnapshot> taken = pasteboard.takeSnapshots();
    ASSERT_EQ(taken.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(taken[i].changeCount, i + 1);
        EXPECT_EQ(taken[i].content.stringForType(PasteboardType::String), QString(QChar(u'a' + i)));
    }
    EXPECT_TRUE(pasteboard.takeSnapshots().isEmpty());
    EXPECT_EQ(pasteboard.content().stringForType(PasteboardType::String), QStringLiteral("c"));
}

// Nobody reading (monitoring off): the queue forgets the oldest, never the newest.
TEST(PasteboardTest, UnreadQueueIsBoundedAndKeepsTheNewest)
{
    MemoryPasteboard pasteboard;
    for (int i = 0; i < Pasteboard::MaxPendingSnapshots + 10; ++i)
        pasteboard.write(text(QString::number(i)));
    QList<PasteboardSnapshot> taken = pasteboard.takeSnapshots();
    ASSERT_EQ(taken.size(), Pasteboard::MaxPendingSnapshots);
    // Ten writes too many push out counts 1 to 10, so the oldest one left is 11.
    EXPECT_EQ(taken.first().changeCount, 11);
    EXPECT_EQ(taken.last().changeCount, pasteboard.changeCount());

    // The take above emptied the queue, so only these three images count. Each is one byte over
    // half the byte limit, and of the three the queue keeps two, the newest among them.
    const QByteArray big(Pasteboard::MaxPendingBytes / 2 + 1, 'x');
    for (int i = 0; i < 3; ++i) {
        PasteboardContent c;
        c.setData(PasteboardType::PNG, big);
        pasteboard.write(c);
    }
    taken = pasteboard.takeSnapshots();
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken.last().changeCount, pasteboard.changeCount());
}

} // namespace
} // namespace sw
