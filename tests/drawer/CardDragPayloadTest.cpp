/*
 * Checks which MIME formats a dragged card offers, in what order and with what bytes. A table
 * pairs a recipe for an item with the expected formats; the loop makes the item, builds its
 * payload from the temporary stores and compares. Recipes write to the stores first, because the
 * payload reads stored files while it is being built. The private id comes first in each row, even
 * where the content cannot be offered. Two further tests fix the spelling of the id and the moment
 * the files are read.
 */
#include "drawer/drag/CardDragPayload.h"

#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "core/RTFStore.h"
#include "support/UnreadableText.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace sw {
namespace {

using Type = ClipboardItem::ClipboardType;

// Spelled out here and not taken from the payload class, so a changed format name fails these
// tests.
const QString idFormat = QStringLiteral("com.varnhollow.stashwell.clipboard-item-id");

// The buffer writes straight into bytes, which therefore has to be declared before it and outlive
// it.
QByteArray encoded(QSize size, QColor color, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class CardDragPayloadTest : public ::testing::Test
{
protected:
    CardDragPayloadTest()
        : m_images(m_dir.path())
        , m_richText(m_dir.path())
    {
    }

    // The id stays as the default constructor leaves it. Rows that need a stored file save it
    // under that same id, which is how the payload finds it.
    ClipboardItem item(Type type, const QString &content)
    {
        ClipboardItem i;
        i.type = type;
        i.content = content;
        return i;
    }

    // Must stay the first member: members are initialised in declaration order, and both stores
    // take their path from this directory.
    QTemporaryDir m_dir;
    ImageStore m_images;
    RTFStore m_richText;
};

// What each kind of card offers, in order, behind the private id.
TEST_F(CardDragPayloadTest, OffersTheItemsContentBehindItsIdByType)
{
    const QByteArray rtf = "{\\rtf1\\ansi {\\b bold} text}";
    // The three pictures differ in size, 8 by 6, 9 by 7 and 5 by 4, so a mix-up between rows shows
    // in the size checks.
    const QByteArray jpeg = encoded(QSize(8, 6), Qt::red, "JPEG");
    const QByteArray bmp = encoded(QSize(9, 7), Qt::green, "BMP");
    const QByteArray png = encoded(QSize(5, 4), Qt::blue, "PNG");
    const QList<QUrl> threeFiles = {QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")),
                                    QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf")),
                                    QUrl::fromLocalFile(QStringLiteral("/tmp/c"))};
    // The recipe is a function, not a finished item, so its writes to the stores happen right
    // before its own payload is built. Its lambdas capture the test's locals by reference and run
    // while those are alive.
    struct Row
    {
        const char *name;
        std::function<ClipboardItem()> make;
        // Compared as a list, so order counts as well as presence: receivers commonly take the
        // first format they understand.
        QStringList formats;
        // Extra checks on the payload.
        std::function<void(const ClipboardItem &, const QMimeData &)> check;
    };
    const Row rows[] = {
        {"plain text",
         [&] { return item(Type::Text, QStringLiteral("grüße 🙂")); },
         {idFormat, u"text/plain"_qs},
         [](const ClipboardItem &i, const QMimeData &m) {
             EXPECT_EQ(m.data(u"text/plain"_qs), i.content.whole().text().toUtf8());
             EXPECT_EQ(m.text(), i.content);
         }},
        {"rich text",
         [&] {
             ClipboardItem i = item(Type::Text, QStringLiteral("bold text"));
             i.hasRTF = true;
             m_richText.save(rtf, i.id);
             return i;
         },
         {idFormat, u"text/rtf"_qs, u"application/rtf"_qs, u"text/plain"_qs},
         [&](const ClipboardItem &i, const QMimeData &m) {
             // Both names for rich text carry the stored bytes untouched, since different programs
             // ask for one or the other.
             EXPECT_EQ(m.data(u"text/rtf"_qs), rtf);
             EXPECT_EQ(m.data(u"application/rtf"_qs), rtf);
             EXPECT_EQ(m.text(), i.content);
         }},
        {"rich text whose file is gone",
         [&] {
             ClipboardItem i = item(Type::Text, QStringLiteral("bold text"));
             // The flag promises rich text but nothing was saved, so the payload has to fall back
             // to plain text and not offer an empty format.
             i.hasRTF = true;
             return i;
         },
         {idFormat, u"text/plain"_qs},
         nullptr},
        {"link",
         [&] { return item(Type::Url, QStringLiteral("https://example.com/a?b=c")); },
         {idFormat, u"text/uri-list"_qs, u"text/plain"_qs},
         [](const ClipboardItem &i, const QMimeData &m) {
             EXPECT_EQ(m.urls(), QList<QUrl>{QUrl(i.content.whole().text())});
             EXPECT_EQ(m.text(), i.content);
         }},
        {"link text that is no URL",
         [&] { return item(Type::Url, QStringLiteral("see example.com now")); },
         {idFormat, u"text/plain"_qs},
         nullptr},
        {"a text that cannot be read whole: only the id, never its start",
         [&] {
             ClipboardItem i = item(Type::Text, {});
             i.content = test::unreadableText(m_dir.filePath(QStringLiteral("store")));
             return i;
         },
         {idFormat},
         [](const ClipboardItem &, const QMimeData &m) {
             // The cast holds because the loop below builds each payload as a CardDragPayload. The
             // flag lets a caller tell a missing text from an item that had nothing to offer.
             EXPECT_FALSE(static_cast<const CardDragPayload &>(m).isWhole());
         }},
        {"stored JPEG, unchanged",
         [&] {
             ClipboardItem i = item(Type::Image, {});
             m_images.write(i.id, jpeg);
             return i;
         },
         {idFormat, u"image/jpeg"_qs},
         [&](const ClipboardItem &, const QMimeData &m) {
             // Comparing bytes, not pictures, proves that the JPEG was not encoded again, which
             // would lose quality.
             EXPECT_EQ(m.data(u"image/jpeg"_qs), jpeg);
         }},
        {"stored BMP, as PNG",
         [&] {
             ClipboardItem i = item(Type::Image, {});
             m_images.write(i.id, bmp);
             return i;
         },
         {idFormat, u"image/png"_qs},
         [](const ClipboardItem &, const QMimeData &m) {
             // Naming the format makes the decoder reject anything but PNG, so BMP bytes passed on
             // under the PNG name would give a null image and fail the size check.
             const QImage image = QImage::fromData(m.data(u"image/png"_qs), "PNG");
             EXPECT_EQ(image.size(), QSize(9, 7));
         }},
        {"no stored file: the bytes in memory",
         [&] {
             ClipboardItem i = item(Type::Image, {});
             // Nothing is written to the store in this row, so these bytes are the sole source.
             i.imageData = png;
             return i;
         },
         {idFormat, u"image/png"_qs},
         [&](const ClipboardItem &, const QMimeData &m) {
             EXPECT_EQ(m.data(u"image/png"_qs), png);
         }},
        {"no bytes, but the full image is still at hand",
         [&] {
             ClipboardItem i = item(Type::Image, {});
             m_images.write(i.id, png);
             // Loading leaves the decoded picture in memory. With the file then removed, that
             // picture is all the payload can find, hence the Qt image format and no encoded one.
             EXPECT_FALSE(ItemImages::loadImage(i, m_images).isNull());
             m_images.remove(i.id);
             return i;
         },
         {idFormat, u"application/x-qt-image"_qs},
         [](const ClipboardItem &, const QMimeData &m) {
             EXPECT_EQ(qvariant_cast<QImage>(m.imageData()).size(), QSize(5, 4));
         }},
        {"no image at all", [&] { return item(Type::Image, {}); }, {idFormat}, nullptr},
        {"undecodable bytes",
         [&] {
             ClipboardItem i = item(Type::Image, {});
             // The store accepts any bytes, so the payload has to find out itself that these are
             // no picture and offer nothing under an image type.
             m_images.write(i.id, "not a picture");
             return i;
         },
         {idFormat},
         nullptr},
        {"three files in order",
         [&] {
             ClipboardItem i = item(Type::File, {});
             // The list is not in alphabetical order and one name contains a space, so sorting or
             // faulty escaping would both show.
             i.fileURLs = threeFiles;
             return i;
         },
         {idFormat, u"text/uri-list"_qs},
         [&](const ClipboardItem &, const QMimeData &m) { EXPECT_EQ(m.urls(), threeFiles); }},
        {"file item without files",
         [&] { return item(Type::File, QStringLiteral("gone")); },
         {idFormat},
         nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ClipboardItem i = row.make();
        // Built after the recipe has run: files saved later would not be part of it.
        const CardDragPayload payload(i, &m_images, &m_richText);
        EXPECT_EQ(payload.formats(), row.formats);
        EXPECT_TRUE(payload.hasFormat(idFormat));
        EXPECT_EQ(payload.data(idFormat), i.id.toString(QUuid::WithoutBraces).toUpper().toUtf8());
        // Some rows have no extra check, and calling an empty std::function throws.
        if (row.check)
            row.check(i, payload);
    }
}

TEST_F(CardDragPayloadTest, ItemIdIsThirtySixUpperCaseCharacters)
{
    // Twenty random ids make it practically certain that letters occur, so a lower-case spelling
    // could not slip through on digits alone.
    for (int n = 0; n < 20; ++n) {
        const QUuid id = QUuid::createUuid();
        const QByteArray bytes = CardDragPayload::itemIdBytes(id);
        // The pattern adds up to 8 + 3 × 5 + 1 + 12 = 36 characters, with no braces around them.
        EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_qs)
                        .match(QString::fromLatin1(bytes))
                        .hasMatch())
            << bytes.constData();
        // Parsing the bytes back gives the same id, so a drop target can look the item up from
        // them.
        EXPECT_EQ(QUuid::fromString(QLatin1String(bytes)), id);
    }
}

// The files are read when the drag starts: later changes do not reach a running drag.
TEST_F(CardDragPayloadTest, StoredFilesAreReadWhenTheDragStarts)
{
    ClipboardItem i = item(Type::Text, QStringLiteral("text"));
    i.hasRTF = true;
    m_richText.save("{\\rtf1 one}", i.id);
    const CardDragPayload payload(i, &m_images, &m_richText);
    // The file is gone before anyone asks for the data, so the bytes below can only come from the
    // payload's own copy.
    m_richText.remove(i.id);
    EXPECT_EQ(payload.data(u"text/rtf"_qs), QByteArray("{\\rtf1 one}"));
}

} // namespace
} // namespace sw
