/*
 * Fills a paste store with clips and lists, imports it into a real clipboard manager and pinboard
 * manager, and checks the counts, the history, the image files and the pins. Each import test adds
 * its rows first and then calls importStore, which closes the store, reads its folder and hands
 * the contents to the importer. A separate table test checks how counts turn into the summary
 * sentence.
 */
#include "transfer/PasteImporter.h"
#include "core/ImageHash.h"
#include "core/PinboardManager.h"
#include "support/CoreFixture.h"
#include "transfer/PasteFixtureBase.h"
#include "transfer/PasteStoreReader.h"

#include <QFile>

namespace sw::test {
namespace {

// A fixed clock for the reader, so that results don't depend on the day the tests run.
const QDateTime Now(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC);

// Pads n in decimal to twelve digits: uuid(7) ends in 000000000007. The same text serves as a
// clip's identifier and, once parsed, as the id expected in the history.
QString uuid(int n)
{
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

QByteArray textBlob(const QString &t)
{
    return PasteStore::pasteboardItems({types({{"public.utf8-plain-text", t}})});
}

class PasteImportTest : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        environment.set("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("tmp"))));
        startManager();
        pinboards = std::make_unique<PinboardManager>(*defaults);
        store = std::make_unique<PasteStore>(dir.filePath(QStringLiteral("paste")));
    }
    void TearDown() override
    {
        // The pinboard manager was built on the base's defaults, so it goes before the base tears
        // down.
        pinboards.reset();
        CoreFixture::TearDown();
    }

    // Runs the whole path from database file to history. A second call works because closing an
    // already closed store does nothing, but no rows can be added after the first.
    PasteImportCounts importStore()
    {
        store->close();
        auto read = PasteStoreReader::readFolder(store->folder(), Now);
        EXPECT_TRUE(std::holds_alternative<PasteStoreContents>(read));
        // If the read failed, the expectation above only records it; std::get then throws, which
        // ends the test before any import.
        const PasteImportCounts counts = PasteImporter::importItems(
            std::get<PasteStoreContents>(read), {*manager, *pinboards, nullptr, *images, *rtf});
        scheduler.advance(std::chrono::seconds(2)); // the history's debounced save
        return counts;
    }

    // Null when no history item has the id, which is how a dropped clip shows.
    const ClipboardItem *find(const QString &id) const
    {
        for (const ClipboardItem &item : manager->history()) {
            if (item.id == QUuid::fromString(id))
                return &item;
        }
        return nullptr;
    }

    ScopedEnvironment environment;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<PasteStore> store;
};

// Covers the clip kinds and list rules in one import, since the expected counts and pin order
// depend on how the rows interact. Each clip below stands for one case, told apart by its number.
TEST_F(PasteImportTest, BringsClipsAndListsIn)
{
    // Already here under another id: counted as present, and pinned in its place.
    ClipboardItem mine;
    // Clip 6 carries this same text under a different id, so a match has to come from the content.
    mine.content = QStringLiteral("already mine");
    mine.timestamp = Now;
    manager->importItems({mine});

    // Unequal sides make a swapped width and height show up in the "4×3" checked below.
    const QByteArray tiff = tiffBytes(4, 3);
    const QByteArray heic =
        QByteArray::fromHex("0000001866747970686569630000000068656963") + QByteArray(20, '\0');
    store->addList(1, 2, QStringLiteral("Work"),
                   BinaryPlistWriter::write(QVariantMap{{QStringLiteral("colorCode"), 0x007AFF}}),
                   0);
    store->addList(2, 2, QStringLiteral("WORK"), {}, 1); // the same pinboard
    store->addList(3, 2, QStringLiteral("Pictures"), {}, 2);
    // Clip 1 has the later timestamp but display order 2, while clip 2 has order 1. The expected
    // pins start with clip 2, so sorting by time would fail the test.
    store->addClip({0, uuid(1), {}, 10.0, {}, 1, 2, textBlob(QStringLiteral("first text"))});
    store->addClip({4,
                    uuid(2),
                    QStringLiteral("Example"),
                    9.0,
                    {},
                    1,
                    1,
                    PasteStore::pasteboardItems({types({{"public.url", "https://example.com"}})})});
    // The untitled twin of clip 2: without a title, no link metadata is expected.
    store->addClip(
        {4,
         uuid(3),
         {},
         8.0,
         {},
         {},
         {},
         PasteStore::pasteboardItems({types({{"public.url", "https://untitled.org"}})})});
    store->addClip({1,
                    uuid(4),
                    {},
                    7.0,
                    {},
                    {},
                    {},
                    PasteStore::pasteboardItems({types({{"public.tiff", tiff}})})});
    // Two pasteboard items in one clip become one history item. The second path ends in a slash,
    // and its name must still come out as "b" rather than as empty text.
    store->addClip({3,
                    uuid(5),
                    {},
                    6.0,
                    {},
                    2,
                    0,
                    PasteStore::pasteboardItems({types({{"public.file-url", "file:///tmp/a.txt"}}),
                                                 types({{"public.file-url", "file:///tmp/b/"}})})});
    store->addClip({0, uuid(6), {}, 5.0, {}, 2, 1, textBlob(QStringLiteral("already mine"))});
    store->addClip({1,
                    uuid(7),
                    {},
                    4.0,
                    {},
                    {},
                    {},
                    PasteStore::pasteboardItems({types({{"public.heic", heic}})})});
    // Claims to be a PNG but can't be decoded. It is also the only clip on "Pictures", so that
    // list must leave no pinboard behind.
    store->addClip(
        {1,
         uuid(8),
         {},
         3.0,
         {},
         3,
         0,
         PasteStore::pasteboardItems({types({{"public.png", QByteArray("no image")}})})});

    // The fields are clips imported, clips already present, new pinboards, pins, and items with
    // nothing to import. Here clips 1 to 5 are new, clip 6 is present, "Work" is the one pinboard,
    // clips 1, 2, 5 and 6 are pinned, and clip 7 is the empty one. Clip 8 appears in no count.
    const PasteImportCounts counts = importStore();
    // Converted: 1-6 (8 is an undecodable picture: dropped; 7 is HEIC: nothing to import).
    EXPECT_EQ(counts, (PasteImportCounts{5, 1, 1, 4, 1}));
    EXPECT_EQ(PasteImporter::summarizeImport(counts),
              QStringLiteral("Imported 5 clips from Paste. 4 pins on 1 new pinboard. 1 clip was "
                             "already in Stashwell. 1 item had nothing to import."));

    ASSERT_TRUE(find(uuid(1)));
    // The name comes from the application row that the store creates for itself; clips refer to it
    // unless withApp is false.
    EXPECT_EQ(find(uuid(1))->sourceApp->name, QStringLiteral("Safari"));
    ASSERT_TRUE(find(uuid(2))->linkMetadata);
    EXPECT_EQ(find(uuid(2))->linkMetadata->title(), QStringLiteral("Example"));
    EXPECT_FALSE(find(uuid(3))->linkMetadata);
    const ClipboardItem *image = find(uuid(4));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->content, QStringLiteral("4×3"));
    const auto stored = images->read(image->id);
    ASSERT_TRUE(stored);
    // The clip held TIFF, so the PNG signature proves a conversion. The hash is checked against
    // the stored bytes, not against the clip's original ones.
    EXPECT_TRUE(stored->startsWith("\x89PNG"));
    EXPECT_EQ(image->imageHash, computeImageHash(*stored));
    EXPECT_EQ(find(uuid(5))->content, QStringLiteral("a.txt, b"));
    EXPECT_FALSE(find(uuid(8)));

    ASSERT_EQ(pinboards->pinboards().size(), 1);
    const Pinboard &work = pinboards->pinboards().first();
    EXPECT_EQ(work.name, QStringLiteral("Work"));
    EXPECT_EQ(work.color, PinboardColor::Blue);
    // List 1 by display order, then list 2 (same name): the files clip and the existing item.
    EXPECT_EQ(work.itemIds, (QList<QUuid>{QUuid::fromString(uuid(2)), QUuid::fromString(uuid(1)),
                                          QUuid::fromString(uuid(5)), mine.id}));
    // Exists only because importStore moved the scheduler past the save delay.
    EXPECT_TRUE(QFile::exists(historyPath()));
}

// The second run must recognize both clips and also add no pin or pinboard again, so every count
// but "already present" drops to 0.
TEST_F(PasteImportTest, ImportingTheSameStoreTwiceAddsNothing)
{
    store->addList(1, 2, QStringLiteral("Work"), {}, 0);
    store->addClip({0, uuid(1), {}, 10.0, {}, 1, 0, textBlob(QStringLiteral("one"))});
    store->addClip({0, uuid(2), {}, 9.0, {}, {}, {}, textBlob(QStringLiteral("two"))});
    EXPECT_EQ(importStore(), (PasteImportCounts{2, 0, 1, 1, 0}));
    // With the first run's file gone, a file found after the second import could only come from a
    // new save.
    QFile::remove(historyPath());
    const PasteImportCounts again = importStore();
    EXPECT_EQ(again, (PasteImportCounts{0, 2, 0, 0, 0}));
    EXPECT_EQ(PasteImporter::summarizeImport(again),
              QStringLiteral("Nothing new in Paste. 2 clips were already in Stashwell."));
    EXPECT_FALSE(QFile::exists(historyPath())) << "a history that did not grow is not written";
}

TEST_F(PasteImportTest, AnExistingImageFileIsNotReplaced)
{
    const QByteArray png = pngBytes(2, 2);
    // Puts different bytes under the id that the clip will bring, so an overwrite by the importer
    // would be visible.
    ASSERT_TRUE(images->write(QUuid::fromString(uuid(1)), "older bytes"));
    store->addClip({1,
                    uuid(1),
                    {},
                    10.0,
                    {},
                    {},
                    {},
                    PasteStore::pasteboardItems({types({{"public.png", png}})})});
    importStore();
    EXPECT_EQ(images->read(QUuid::fromString(uuid(1))), QByteArray("older bytes"));
}

// Pins singular and plural forms and which sentences are left out at 0. In the third row no clip
// is new but 2 pins are, so the text says "Imported 0 clips" instead of "Nothing new". The
// sentences name pins before pinboards, while the counts hold them the other way round.
TEST(PasteImportSummary, WordsTheCounts)
{
    const struct
    {
        PasteImportCounts counts;
        const char *text;
    } rows[] = {
        {{0, 0, 0, 0, 0}, "Nothing new in Paste."},
        {{1, 1, 1, 1, 1},
         "Imported 1 clip from Paste. 1 pin on 1 new pinboard. 1 clip was already in Stashwell. "
         "1 item had nothing to import."},
        {{0, 4, 0, 2, 0},
         "Imported 0 clips from Paste. 2 pins on 0 new pinboards. 4 clips were already in "
         "Stashwell."},
        {{5, 2, 1, 3, 1},
         "Imported 5 clips from Paste. 3 pins on 1 new pinboard. 2 clips were already in "
         "Stashwell. 1 item had nothing to import."},
        {{0, 0, 0, 0, 3}, "Nothing new in Paste. 3 items had nothing to import."},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PasteImporter::summarizeImport(row.counts), QString::fromUtf8(row.text));
}

} // namespace
} // namespace sw::test
