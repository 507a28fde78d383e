/*
 * Checks the conversion between X11 clipboard targets and PasteboardContent on literal names and
 * bytes, so no clipboard owner takes part. In one direction, offered target names are narrowed to
 * a list to fetch, and the offer plus the fetched bytes become typed content. In the other,
 * content becomes a QMimeData whose formats are what gets offered. Order carries meaning both
 * ways, so the expectations compare whole lists, not just membership. The cases share no state and
 * can run in any order.
 */
#include "platform/x11/X11ClipboardFormats.h"
#include "platform/PasteboardTypes.h"

#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using namespace X11ClipboardFormats;

// Keeps order and duplicates, so one list comparison checks which targets were chosen, in what
// sequence, and that none is chosen twice.
QList<QByteArray> targetNames(const QList<TargetToRead> &targets)
{
    QList<QByteArray> names;
    for (const auto &t : targets)
        names.append(t.target);
    return names;
}

TEST(X11ClipboardFormats, ReadsOnlyTheTargetsItMaps)
{
    // text/plain stands before UTF8_STRING here, so it is the text target expected below. HTML is
    // offered before both and still has to come out last, which shows that the read order is not
    // the offer order.
    const QList<QByteArray> offered = {"TARGETS",
                                       "TIMESTAMP",
                                       "text/html",
                                       "text/plain",
                                       "UTF8_STRING",
                                       "image/jpeg",
                                       "image/png",
                                       "text/uri-list",
                                       "x-kde-passwordManagerHint",
                                       "org.nspasteboard.TransientType",
                                       "application/x-private"};
    // The password hint first, then text; PNG wins over an earlier JPEG; markers need no read.
    EXPECT_EQ(targetNames(targetsToRead(offered)),
              (QList<QByteArray>{"x-kde-passwordManagerHint", "text/plain", "image/png",
                                 "text/uri-list", "text/html"}));
    // With no mapped target in the offer the list is empty, so there is nothing to fetch.
    EXPECT_TRUE(targetsToRead({"TARGETS", "application/x-private"}).isEmpty());
}

TEST(X11ClipboardFormats, AFullCopyKeepsEveryFormatButTheProtocolsOwn)
{
    // The last name holds a parameter with quotes, spaces and parentheses. It has to survive
    // whole, since a format can only be offered again under its exact name.
    const QList<QByteArray> offered = {
        "TARGETS",
        "TIMESTAMP",
        "MULTIPLE",
        "SAVE_TARGETS",
        "UTF8_STRING",
        "STRING",
        "TEXT",
        "text/plain;charset=utf-8",
        "application/x-foo",
        "image/png",
        "x-kde-passwordManagerHint",
        "application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\""};
    // One text (the others are conversions of it), every named format in the owner's order.
    EXPECT_EQ(targetNames(targetsToKeep(offered)),
              (QList<QByteArray>{"UTF8_STRING", "application/x-foo", "image/png",
                                 "x-kde-passwordManagerHint", offered.last()}));

    // Put back, each is offered again under its own name with its own bytes.
    PasteboardContent content;
    content.setString(PasteboardType::String, QStringLiteral("text"));
    // The bytes 00 ff are a NUL and a byte that is not valid UTF-8, so a detour through a C string
    // or a text conversion would change the data and fail the comparison.
    content.nativeFormats = {{"UTF8_STRING", "text"},
                             {"application/x-foo", QByteArray::fromHex("00ff") + "foo"}};
    const std::unique_ptr<QMimeData> mime(mimeDataFromContent(content));
    EXPECT_EQ(mime->text(), QStringLiteral("text"));
    EXPECT_EQ(mime->data(QStringLiteral("application/x-foo")), QByteArray::fromHex("00ff") + "foo");
}

TEST(X11ClipboardFormats, ContentFollowsOfferOrderAndFallbacks)
{
    const struct
    {
        const char *name;
        // Its order decides both which of several equivalent targets wins and the order of the
        // resulting types: a uri-list offered before UTF8_STRING gives URL, then String.
        QList<QByteArray> offered;
        // A target that is offered but has no entry here stands for a failed read. An image is
        // then dropped, while a password hint still yields Concealed.
        QHash<QByteArray, QByteArray> fetched;
        QStringList types;
        QString type; // one type to check the bytes of
        // The expected bytes are those after conversion: Latin-1 e9 becomes UTF-8 c3 a9, and the 8
        // bytes of UTF-16 HTML lose their byte order mark and become the 3 bytes of <b>. The WebP
        // bytes stay unchanged under the TIFF type.
        QByteArray bytes;
    } rows[] = {
        {"latin-1 STRING only",
         {"STRING"},
         {{"STRING", "caf\xe9"}},
         {PasteboardType::String},
         PasteboardType::String,
         "caf\xc3\xa9"},
        {"first offered text target wins",
         {"text/plain;charset=UTF-8", "UTF8_STRING"},
         {{"text/plain;charset=UTF-8", "a"}, {"UTF8_STRING", "b"}},
         {PasteboardType::String},
         PasteboardType::String,
         "a"},
        {"first other image as tiff",
         {"image/webp", "image/tiff"},
         {{"image/webp", "RIFF"}, {"image/tiff", "II*"}},
         {PasteboardType::TIFF},
         PasteboardType::TIFF,
         "RIFF"},
        {"unread target is left out",
         {"image/png", "UTF8_STRING"},
         {{"UTF8_STRING", "t"}},
         {PasteboardType::String},
         PasteboardType::String,
         "t"},
        {"unreadable hint counts as secret",
         {"UTF8_STRING", "x-kde-passwordManagerHint"},
         {{"UTF8_STRING", "pw"}},
         {PasteboardType::String, PasteboardType::Concealed},
         PasteboardType::String,
         "pw"},
        {"utf-16 html",
         {"text/html"},
         {{"text/html", QByteArray("\xff\xfe<\0b\0>\0", 8)}},
         {PasteboardType::HTML},
         PasteboardType::HTML,
         "<b>"},
        {"application/rtf",
         {"application/rtf"},
         {{"application/rtf", "{\\rtf1}"}},
         {PasteboardType::RTF},
         PasteboardType::RTF,
         "{\\rtf1}"},
        {"link only",
         {"text/uri-list", "UTF8_STRING"},
         {{"text/uri-list", "https://a.example/\r\n"}, {"UTF8_STRING", "https://a.example/"}},
         {PasteboardType::URL, PasteboardType::String},
         PasteboardType::URL,
         "https://a.example/"},
        {"gnome files after a uri-list without files",
         {"x-special/gnome-copied-files", "text/uri-list"},
         {{"x-special/gnome-copied-files", "copy\nfile:///tmp/a"}, {"text/uri-list", ""}},
         {PasteboardType::FileURL},
         {},
         {}},
        {"nothing readable", {"TARGETS", "SAVE_TARGETS"}, {}, {}, {}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const PasteboardContent content = contentFromTargets(row.offered, row.fetched);
        EXPECT_EQ(content.types, row.types);
        // An empty type means the row checks only the list of types.
        if (!row.type.isEmpty()) {
            EXPECT_EQ(content.dataForType(row.type), row.bytes);
        }
    }
}

TEST(X11ClipboardFormats, UriListsKeepLocalFilesOnly)
{
    // Line ends are mixed on purpose, CRLF and bare LF. The file on another host must land in
    // neither list, and file:/tmp/short counts as local although it has no host part.
    const UriList list = parseUriList("# comment\n"
                                      "file:///home/u/%C3%A9t%C3%A9.txt\r\n"
                                      "file://otherhost/share/x\r\n"
                                      "\r\n"
                                      "not a uri\r\n"
                                      "file:/tmp/short\n"
                                      "ftp://example.com/f\n");
    EXPECT_EQ(list.files, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/été.txt")),
                                       QUrl::fromLocalFile(QStringLiteral("/tmp/short"))}));
    EXPECT_EQ(list.others, QList<QByteArray>{"ftp://example.com/f"});

    // The first line names the operation and must not become a file.
    EXPECT_EQ(parseGnomeCopiedFiles("cut\nfile:///a\nfile:///b").files,
              (QList<QUrl>{QUrl(QStringLiteral("file:///a")), QUrl(QStringLiteral("file:///b"))}));
    // Without an operation line the first line is already a file, so skipping it unconditionally
    // would lose it.
    EXPECT_EQ(parseGnomeCopiedFiles("file:///a").files,
              QList<QUrl>{QUrl(QStringLiteral("file:///a"))});
}

TEST(X11ClipboardFormats, WrittenContentOffersMimeTypesInTypeOrder)
{
    PasteboardContent content;
    content.setData(PasteboardType::HTML, "<p>x</p>");
    content.setString(PasteboardType::URL, QStringLiteral("https://example.com/"));
    // Markers carry no bytes; the presence of the type is the whole message.
    content.setData(PasteboardType::Transient, {});
    content.setData(PasteboardType::Concealed, {});
    const std::unique_ptr<QMimeData> mime(mimeDataFromContent(content));
    // The link yields two formats: plain text at the link's own place in the order, and the
    // uri-list after everything else. Concealed also adds the KDE hint right behind its own name.
    EXPECT_EQ(mime->formats(),
              (QStringList{QStringLiteral("text/html"), QStringLiteral("text/plain"),
                           PasteboardType::Transient, PasteboardType::Concealed,
                           QStringLiteral("x-kde-passwordManagerHint"),
                           QStringLiteral("text/uri-list")}));
    // No String was set, so the link itself serves as the text for programs that paste only plain
    // text.
    EXPECT_EQ(mime->text(), QStringLiteral("https://example.com/"));
    EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/"))});
}

} // namespace
} // namespace sw
