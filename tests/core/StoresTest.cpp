/*
 * Checks the disk stores for images, rich text and link pictures, each built over a fresh
 * temporary directory. The tests cover what a read gives when a file is absent, empty, replaced or
 * oversized, which leftover files the sweeps delete, and when parsed rich text is reused. Sweeps
 * take the current time as an argument and judge files by modification time, so the tests backdate
 * files instead of waiting. The last test puts named pipes where stored files belong and runs a
 * watchdog beside the reads, so that a blocked read shows up as a failure.
 */
#include "FifoWatchdog.h"
#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadata.h"
#include "core/RTFStore.h"
#include "core/Uuid.h"
#include "platform/BlobFile.h"
#include "platform/ImageUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sw {
namespace {

// ASSERT_TRUE needs a function returning void, and a failed open leaves just this helper: the
// calling test goes on without the file.
void writeAged(const QString &path, const QDateTime &modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush(); // a later flush would move the time again
    f.setFileTime(modified, QFileDevice::FileModificationTime);
}

TEST(Stores, ReadPrefixAndSilentDeletes)
{
    QTemporaryDir dir;
    ImageStore images(dir.path());
    const QUuid id = QUuid::createUuid();
    EXPECT_FALSE(images.readPrefix(id, 12).has_value());
    images.write(id, "12345");
    // Asking for more bytes than the file holds gives what is there: 12 requested, 5 returned.
    EXPECT_EQ(images.readPrefix(id, 12), QByteArray("12345"));
    EXPECT_TRUE(images.filePath(id).endsWith(uuidString(id) + QStringLiteral(".dat")));
    images.remove(id);
    // The second remove finds no file and has to pass quietly, so callers need not check first.
    images.remove(id);
    // An empty image counts as no image: the prefix read then gives no value, not an empty array.
    images.write(id, QByteArray());
    EXPECT_FALSE(images.readPrefix(id, 12).has_value());
    // Clearing the store empties the directory but leaves it in place for later writes.
    images.removeAll();
    EXPECT_TRUE(QDir(images.directory()).exists());
    EXPECT_TRUE(QDir(images.directory()).isEmpty());
}

TEST(Stores, OrphanSweepKeepsLiveAndRecentFiles)
{
    QTemporaryDir dir;
    RTFStore rtf(dir.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUuid live = QUuid::createUuid(), dead = QUuid::createUuid(), young = QUuid::createUuid();
    const QString d = rtf.directory() + QLatin1Char('/');
    // A live id protects its file even when the name is in lower case, however old the file is.
    writeAged(d + uuidString(live).toLower() + QStringLiteral(".rtf"), now.addSecs(-3600));
    // The extension plays no part in that protection: a live id keeps a .dat file in the rich text
    // directory too.
    writeAged(d + uuidString(live) + QStringLiteral(".dat"), now.addSecs(-3600));
    // The age limit includes its edge: at exactly 300 seconds this orphan goes, while the next
    // one, at 299, stays.
    writeAged(d + uuidString(dead) + QStringLiteral(".rtf"), now.addSecs(-300));
    writeAged(d + uuidString(young) + QStringLiteral(".rtf"), now.addSecs(-299));
    // A name that holds no id belongs to no item, so once old enough it is swept as well.
    writeAged(d + QStringLiteral("stray.txt"), now.addSecs(-3600));
    rtf.removeOrphans({live}, now);
    QStringList left = QDir(rtf.directory()).entryList(QDir::Files);
    left.sort();
    QStringList expected = {uuidString(live).toLower() + QStringLiteral(".rtf"),
                            uuidString(live) + QStringLiteral(".dat"),
                            uuidString(young) + QStringLiteral(".rtf")};
    // The ids are random, so neither list has a predictable order until both are sorted.
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(Stores, LinkImagePruneAndNames)
{
    QTemporaryDir dir;
    LinkImageStore store(dir.path());
    // Pins the mapping from link to file name. If it changed, pictures already on disk would no
    // longer be found under their links.
    EXPECT_EQ(LinkImageStore::linkFileName(QUrl(QStringLiteral("abc"))), QStringLiteral("b885c8b"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUrl live(QStringLiteral("https://live.example/")),
        gone(QStringLiteral("https://gone.example/"));
    writeAged(store.imagePath(live), now.addSecs(-9999));
    // Age is judged for each file, not for each link: of the two files of the same dead link, the
    // icon at 301 seconds goes and the image at 10 seconds stays.
    writeAged(store.iconPath(gone), now.addSecs(-301));
    writeAged(store.imagePath(gone), now.addSecs(-10));
    store.pruneOrphans({live}, now);
    EXPECT_TRUE(QFile::exists(store.imagePath(live)));
    EXPECT_FALSE(QFile::exists(store.iconPath(gone)));
    EXPECT_TRUE(QFile::exists(store.imagePath(gone)));
    store.removeAll();
    EXPECT_TRUE(QDir(store.imageDir()).isEmpty());
    EXPECT_TRUE(QDir(store.iconDir()).exists());
}

} // namespace
} // namespace sw

#include <QTextDocument>

namespace sw {
namespace {

TEST(Stores, RichTextIsParsedOnceAndReparsedAfterSave)
{
    QTemporaryDir dir;
    RTFStore rtf(dir.path());
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(rtf.attributedString(id), nullptr);
    rtf.save("{\\rtf1\\ansi old}", id);
    const auto first = rtf.attributedString(id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toPlainText(), QStringLiteral("old"));
    // This compares pointers, not text. Because first still holds the document, a newly parsed one
    // could not have the same address.
    EXPECT_EQ(rtf.attributedString(id), first) << "served from the cache";
    const RTFStore copy = rtf; // copies share the cache, so a save through one is seen by all
    copy.save("{\\rtf1\\ansi new}", id);
    EXPECT_EQ(rtf.attributedString(id)->toPlainText(), QStringLiteral("new"));
    // Text that does not parse still replaces what was saved, so the result is null and not the
    // last good document.
    rtf.save("not rtf at all", id);
    EXPECT_EQ(rtf.attributedString(id), nullptr);
}

} // namespace
} // namespace sw

namespace sw {
namespace {

// Stored files swapped for a pipe or grown past any size we write are refused, not read: a
// read that waits on a pipe would hang whoever asked (the main thread, for a card's Ctrl+C).
TEST(Stores, PipesAndHugeFilesInTheStoresAreNotRead)
{
    QTemporaryDir dir;
    ImageStore images(dir.path());
    RTFStore rtf(dir.path());
    LinkImageStore linkImages(dir.path());
    const QUuid piped = QUuid::createUuid(), huge = QUuid::createUuid();
    const QUrl link(QStringLiteral("https://pipe.example/"));
    const QStringList fifos = {images.filePath(piped), rtf.filePath(piped),
                               linkImages.imagePath(link), linkImages.iconPath(link)};
    // mkfifo fails if the path exists, so the pipes are made before anything is stored under these
    // names.
    for (const QString &fifo : fifos)
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile big(images.filePath(huge));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A PNG header in front of more bytes than any image we store (sparse: no disk used).
    big.write(ImageUtils::encodePNG(QImage(7, 5, QImage::Format_ARGB32)));
    // One byte over the limit is the smallest size that must be refused.
    ASSERT_TRUE(big.resize(BlobFile::MaxBytes + 1));
    big.close();

    // The item claims an image but carries no bytes itself, so the loaders have to turn to the
    // store, where the pipe waits.
    ClipboardItem image;
    image.id = piped;
    image.type = ClipboardItem::ClipboardType::Image;
    image.content = QStringLiteral("Image");
    image.hasImage = true;
    ClipboardItem hugeImage = image;
    hugeImage.id = huge;
    const auto metadata = std::make_shared<const LinkMetadata>(std::nullopt, link, true, true);

    // Has to start before the first read below, since a read that blocked earlier would hang the
    // test with nobody to notice.
    test::FifoWatchdog watchdog(fifos);
    EXPECT_FALSE(images.read(piped).has_value());
    EXPECT_FALSE(images.readPrefix(piped, 12).has_value());
    EXPECT_TRUE(ItemImages::loadImage(image, images).isNull());
    EXPECT_TRUE(ItemImages::loadThumbnail(image, images).isNull());
    EXPECT_FALSE(ItemImages::dimensionsText(image, images).has_value());
    EXPECT_FALSE(rtf.read(piped).has_value());
    EXPECT_EQ(rtf.attributedString(piped), nullptr);
    EXPECT_TRUE(metadata->image(linkImages).isNull());
    EXPECT_TRUE(metadata->icon(linkImages).isNull());
    EXPECT_FALSE(images.read(huge).has_value());
    EXPECT_TRUE(ItemImages::loadImage(hugeImage, images).isNull());
    // The size label needs only the header, however large the file.
    EXPECT_EQ(ItemImages::dimensionsText(hugeImage, images), QStringLiteral("7 × 5"));
    EXPECT_FALSE(watchdog.stop()) << "a read waited on a pipe";
}

} // namespace
} // namespace sw
