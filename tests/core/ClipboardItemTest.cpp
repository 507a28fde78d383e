/*
 * Tests what a clipboard item counts as equal to, which key identifies its content, and how it is
 * labelled and pictured. Equality and identityKey() answer different questions: the first includes
 * the id and notices a change to a preview or tag, while the second finds the same content in
 * separate items. The image tests write small PNG files to an ImageStore in a temporary folder,
 * under the item's id, and read them back through ItemImages.
 */
#include "support/CoreFixture.h"

#include "core/ClipboardItem.h"
#include "core/ItemImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

using Type = ClipboardItem::ClipboardType;

ClipboardItem item(Type type, const QString &content)
{
    ClipboardItem i;
    i.type = type;
    i.content = content;
    i.timestamp = QDateTime::currentDateTimeUtc();
    return i;
}

QList<QUrl> files(std::initializer_list<const char *> paths)
{
    QList<QUrl> out;
    for (const char *p : paths)
        out.append(QUrl(QString::fromUtf8(p)));
    return out;
}

TEST(ClipboardItem, EqualityIgnoresTimestampSourceHashAndFiles)
{
    ClipboardItem a = item(Type::Text, QStringLiteral("hello"));
    // The copy shares the id, without which the two could not be equal.
    ClipboardItem b = a;
    b.timestamp = a.timestamp.addSecs(60);
    b.sourceApp = SourceApp{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    b.imageHash = QStringLiteral("abc");
    b.fileURLs = files({"file:///tmp/a"});
    EXPECT_TRUE(a == b);

    ClipboardItem otherId = a;
    otherId.id = QUuid::createUuid();
    EXPECT_FALSE(a == otherId);

    // A link preview that arrives makes the item different; the same record does not.
    ClipboardItem withPreview = a;
    withPreview.linkMetadata = std::make_shared<LinkMetadata>(
        std::nullopt, QUrl(QStringLiteral("https://a.b")), false, false);
    EXPECT_FALSE(a == withPreview);
    ClipboardItem samePreview = withPreview;
    EXPECT_TRUE(withPreview == samePreview);
    // A copy of the record with the same content still makes the items different: the shared
    // pointers are compared, not what they point to.
    samePreview.linkMetadata = std::make_shared<LinkMetadata>(*withPreview.linkMetadata);
    EXPECT_FALSE(withPreview == samePreview);

    ClipboardItem tagged = a;
    tagged.detectedTags.insert(ContentTag::Email);
    EXPECT_FALSE(a == tagged);
}

// The prefix keeps files and images apart from each other. Paths are sorted before they are
// joined, so the order in which files were copied does not matter.
TEST(ClipboardItem, IdentityKeys)
{
    ClipboardItem twoFiles = item(Type::File, QStringLiteral("b.txt, a.txt"));
    twoFiles.fileURLs = files({"file:///tmp/b.txt", "file:///tmp/a.txt"});
    ClipboardItem reversed = twoFiles;
    reversed.fileURLs = files({"file:///tmp/a.txt", "file:///tmp/b.txt"});
    EXPECT_EQ(twoFiles.identityKey(), QStringLiteral("file-/tmp/a.txt,/tmp/b.txt"));
    EXPECT_EQ(twoFiles.identityKey(), reversed.identityKey());

    // Without a file list the key falls back to the item's own id, so two such items do not match.
    // A list that is present but empty is a different case and gives the bare prefix.
    ClipboardItem noFiles = item(Type::File, QString());
    EXPECT_EQ(noFiles.identityKey(),
              QStringLiteral("file-") + noFiles.id.toString(QUuid::WithoutBraces).toUpper());
    noFiles.fileURLs = QList<QUrl>();
    EXPECT_EQ(noFiles.identityKey(), QStringLiteral("file-"));

    ClipboardItem image = item(Type::Image, QStringLiteral("1×1"));
    image.imageData = QByteArray("abc");
    // Copied before the hash is worked out, so this one still lacks it.
    ClipboardItem unhashed = image;
    image.completeImageHash();
    EXPECT_EQ(image.identityKey(), QStringLiteral("image-1922bb190541574b"));
    // With the data gone there is nothing to hash. The key must still be an image key, but not
    // that of the hashed picture.
    unhashed.imageData.reset();
    unhashed.completeImageHash();
    EXPECT_NE(unhashed.identityKey(), image.identityKey());
    EXPECT_TRUE(unhashed.identityKey().startsWith(QStringLiteral("image-")));

    // The type plays no part here: a link stored as text and the same link stored as a URL count
    // as the same content.
    EXPECT_EQ(item(Type::Text, QStringLiteral("https://a.b")).identityKey(),
              item(Type::Url, QStringLiteral("https://a.b")).identityKey());
}

// The extension is compared without regard to case, and JPEG is shortened to JPG. A trailing slash
// marks a folder. Two files get the general label even if both are PNGs.
TEST(ClipboardItem, TypeLabels)
{
    const struct
    {
        Type type;
        std::optional<QList<QUrl>> urls;
        const char *label;
    } rows[] = {
        {Type::Text, std::nullopt, "Text"},
        {Type::Image, std::nullopt, "Image"},
        {Type::Url, std::nullopt, "Link"},
        {Type::File, std::nullopt, "File"},
        {Type::File, files({"file:///p/Photo.JPEG"}), "JPG"},
        {Type::File, files({"file:///p/notes.md"}), "MD"},
        {Type::File, files({"file:///p/clip.MOV"}), "Video"},
        {Type::File, files({"file:///p/song.m4a"}), "Audio"},
        {Type::File, files({"file:///p/doc.pdf"}), "PDF"},
        {Type::File, files({"file:///p/folder/"}), "Folder"},
        {Type::File, files({"file:///p/Makefile"}), "File"},
        {Type::File, files({"file:///p/a.png", "file:///p/b.png"}), "File"},
    };
    for (const auto &row : rows) {
        ClipboardItem i = item(row.type, QString());
        i.fileURLs = row.urls;
        EXPECT_EQ(i.typeLabel(), QString::fromUtf8(row.label)) << row.label;
    }
}

// The caption is tried first, and stray spaces or a plus sign do no harm. If it does not hold two
// numbers, as with "12×", the size comes from the stored 7 x 5 file. The last row needs an id
// under which nothing was stored.
TEST(ClipboardItem, DimensionsFromCaptionOrImageFile)
{
    QTemporaryDir dir;
    ImageStore store(dir.path());
    const struct
    {
        const char *content;
        bool writeFile;
        std::optional<QString> expected;
    } rows[] = {
        {"1920×1080", false, QStringLiteral("1920 × 1080")},
        {" +3 × 4 ", false, QStringLiteral("3 × 4")},
        {"Image", true, QStringLiteral("7 × 5")},
        {"12×", true, QStringLiteral("7 × 5")},
        {"Image", false, std::nullopt},
    };
    for (const auto &row : rows) {
        ClipboardItem i = item(Type::Image, QString::fromUtf8(row.content));
        if (row.writeFile)
            store.write(i.id, test::pngBytes(7, 5));
        EXPECT_EQ(ItemImages::dimensionsText(i, store), row.expected) << row.content;
    }
}

TEST(ClipboardItem, ImageCaptionAndMissingFiles)
{
    EXPECT_EQ(ItemImages::imageCaption(test::pngBytes(20, 10)), QStringLiteral("20×10"));
    EXPECT_EQ(ItemImages::imageCaption(QByteArray("not an image")), QStringLiteral("Image"));

    QTemporaryDir dir;
    ImageStore store(dir.path());
    ClipboardItem i = item(Type::Image, QStringLiteral("Image"));
    // The item claims to have an image, but neither the item nor the store holds any data yet.
    i.hasImage = true;
    EXPECT_TRUE(ItemImages::loadImage(i, store).isNull());
    // Nothing was cached: once the file exists the next call finds it.
    store.write(i.id, test::pngBytes(600, 300));
    EXPECT_EQ(ItemImages::loadImage(i, store).size(), QSize(600, 300));
    // The thumbnail keeps the proportions: 600 x 300 shrinks to 440 x 220.
    EXPECT_EQ(ItemImages::loadThumbnail(i, store).size(), QSize(440, 220));
}

// A missing icon must not be remembered, or an application installed later would never show its
// own.
TEST(ClipboardItem, AppIconIsAskedAgainWhenNotInstalled)
{
    MemoryWorkspace workspace;
    EXPECT_TRUE(ItemImages::appIcon(QStringLiteral("org.example.Missing"), workspace).isNull());
    EXPECT_TRUE(ItemImages::appIcon(std::nullopt, workspace).isNull());
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    workspace.install(QStringLiteral("org.example.Missing"), QIcon(pixmap));
    EXPECT_FALSE(ItemImages::appIcon(QStringLiteral("org.example.Missing"), workspace).isNull());
    ItemImages::appIcon(QStringLiteral("org.example.Missing"), workspace);
    // Two calls follow the installation, but the icon is fetched once; the second call is answered
    // from the cache.
    EXPECT_EQ(workspace.iconLookups(), 1);
}

} // namespace
} // namespace sw
