/*
 * Checks the short texts and symbol names that describe a stack entry: a format label, a type
 * symbol and a line naming a file's kind. The label comes from a file's extension or, for an image
 * without a file, from its first bytes, which may be held in the item or in an ImageStore. The two
 * helpers build items with just the fields these functions look at.
 */
#include "pastestack/StackItemFormat.h"
#include "core/ImageStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

ClipboardItem imageWithBytes(const QByteArray &bytes)
{
    ClipboardItem item;
    item.type = ClipboardItem::ClipboardType::Image;
    item.imageData = bytes;
    return item;
}

ClipboardItem files(const QStringList &paths)
{
    ClipboardItem item;
    item.type = ClipboardItem::ClipboardType::File;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    item.fileURLs = urls;
    return item;
}

TEST(StackItemFormat, LabelsAndSymbolsByContent)
{
    // The bytes begin like a PNG but the file is named .JPEG, and the expected label is "jpeg":
    // the extension wins over the bytes. It is put in lower case and otherwise kept, while sniffed
    // JPEG bytes give "jpg".
    ClipboardItem imageFromFile = imageWithBytes("\x89PNG....");
    imageFromFile.fileURLs = QList<QUrl>{QUrl::fromLocalFile("/tmp/x.JPEG")};
    ClipboardItem link;
    link.type = ClipboardItem::ClipboardType::Url;
    struct Case
    {
        const char *name;
        ClipboardItem item;
        std::optional<QString> label;
        QString symbol;
    };
    // The literals with zero bytes need QByteArrayLiteral, which takes the length from the
    // literal; a plain char pointer would end at the first zero. The HEIC literal is in two pieces
    // because the f of "ftyp" is a hex digit and would be read as part of the \x18 escape. The
    // short WebP stops one byte before its mark is complete, so it gets no label.
    const QList<Case> cases = {
        {"png bytes", imageWithBytes("\x89PNG\r\n\x1a\n...."), "png", "photo"},
        {"jpeg bytes", imageWithBytes("\xFF\xD8\xFF\xE0"), "jpg", "photo"},
        {"gif bytes", imageWithBytes("GIF89a"), "gif", "photo"},
        {"webp bytes", imageWithBytes(QByteArrayLiteral("RIFF\0\0\0\0WEBPVP8 ")), "webp", "photo"},
        {"short webp", imageWithBytes(QByteArrayLiteral("RIFF\0\0\0\0WEB")), std::nullopt, "photo"},
        {"heic bytes",
         imageWithBytes(QByteArrayLiteral("\0\0\0\x18"
                                          "ftypheic")),
         std::nullopt, "photo"},
        {"image with a file", imageFromFile, "jpeg", "photo"},
        {"video file", files({"/tmp/clip.MOV"}), "mov", "video"},
        {"audio file", files({"/tmp/song.flac"}), "flac", "waveform"},
        {"image file", files({"/tmp/photo.HEIC"}), "heic", "photo"},
        {"no extension", files({"/tmp/README"}), std::nullopt, "doc"},
        {"two files", files({"/tmp/a.png", "/tmp/b.png"}), std::nullopt, "doc"},
        {"no files", files({}), std::nullopt, "doc"},
        {"text", ClipboardItem{}, std::nullopt, "text.alignleft"},
        {"link", link, std::nullopt, "link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No store is passed, so these labels can come only from the item itself.
        EXPECT_EQ(StackItemFormat::formatLabel(c.item, nullptr), c.label);
        EXPECT_EQ(StackItemFormat::typeSymbol(c.item), c.symbol);
    }
}

TEST(StackItemFormat, StoredImageIsSniffedFromItsFirstBytes)
{
    QTemporaryDir dir;
    ImageStore store(dir.path());
    ClipboardItem item = imageWithBytes({});
    // Resetting leaves the item with no bytes of its own, which is different from holding an empty
    // array, so the label has to come from the store.
    item.imageData.reset();
    // With nothing stored under the id there is no label. The same call succeeds after the write,
    // so the miss must not be remembered.
    EXPECT_EQ(StackItemFormat::formatLabel(item, &store), std::nullopt);
    ASSERT_TRUE(store.write(item.id, QByteArray("\xFF\xD8\xFF\xE0 rest of a jpeg")));
    EXPECT_EQ(StackItemFormat::formatLabel(item, &store), QStringLiteral("jpg"));
}

TEST(StackItemFormat, FileKindLines)
{
    EXPECT_EQ(StackItemFormat::fileKindLabel(QUrl::fromLocalFile("/a/clip.MOV")),
              QStringLiteral("Video \u2022 MOV"));
    EXPECT_EQ(StackItemFormat::fileKindLabel(QUrl::fromLocalFile("/a/b.mp3")),
              QStringLiteral("Audio \u2022 MP3"));
    EXPECT_EQ(StackItemFormat::fileKindLabel(QUrl::fromLocalFile("/a/b.tif")),
              QStringLiteral("Image \u2022 TIF"));
    EXPECT_EQ(StackItemFormat::fileKindLabel(QUrl::fromLocalFile("/a/b.pdf")),
              QStringLiteral("PDF"));
    // Without an extension the line is empty. PDF is shown alone, with no kind in front of it.
    EXPECT_EQ(StackItemFormat::fileKindLabel(QUrl::fromLocalFile("/a/README")), QString());
}

} // namespace
} // namespace sw
