#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/RTFStore.h"
#include "core/Uuid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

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
    EXPECT_EQ(images.readPrefix(id, 12), QByteArray("12345"));
    EXPECT_TRUE(images.filePath(id).endsWith(uuidString(id) + QStringLiteral(".dat")));
    images.remove(id);
    images.remove(id);
    images.write(id, QByteArray());
    EXPECT_FALSE(images.readPrefix(id, 12).has_value());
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
    writeAged(d + uuidString(live).toLower() + QStringLiteral(".rtf"), now.addSecs(-3600));
    writeAged(d + uuidString(live) + QStringLiteral(".dat"), now.addSecs(-3600));
    writeAged(d + uuidString(dead) + QStringLiteral(".rtf"), now.addSecs(-300));
    writeAged(d + uuidString(young) + QStringLiteral(".rtf"), now.addSecs(-299));
    writeAged(d + QStringLiteral("stray.txt"), now.addSecs(-3600));
    rtf.removeOrphans({live}, now);
    QStringList left = QDir(rtf.directory()).entryList(QDir::Files);
    left.sort();
    QStringList expected = {uuidString(live).toLower() + QStringLiteral(".rtf"),
                            uuidString(live) + QStringLiteral(".dat"),
                            uuidString(young) + QStringLiteral(".rtf")};
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(Stores, LinkImagePruneAndNames)
{
    QTemporaryDir dir;
    LinkImageStore store(dir.path());
    EXPECT_EQ(LinkImageStore::linkFileName(QUrl(QStringLiteral("abc"))), QStringLiteral("b885c8b"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUrl live(QStringLiteral("https://live.example/")),
        gone(QStringLiteral("https://gone.example/"));
    writeAged(store.imagePath(live), now.addSecs(-9999));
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
    EXPECT_EQ(rtf.attributedString(id), first) << "served from the cache";
    const RTFStore copy = rtf; // copies share the cache, so a save through one is seen by all
    copy.save("{\\rtf1\\ansi new}", id);
    EXPECT_EQ(rtf.attributedString(id)->toPlainText(), QStringLiteral("new"));
    rtf.save("not rtf at all", id);
    EXPECT_EQ(rtf.attributedString(id), nullptr);
}

} // namespace
} // namespace sw
