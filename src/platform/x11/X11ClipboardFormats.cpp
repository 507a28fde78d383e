/*
 * Translates between a clipboard owner's offer of X targets and a PasteboardContent snapshot,
 * without talking to the X server itself. Reading takes two steps around the caller's transfers:
 * targetsToRead or targetsToKeep picks names and byte caps from an offer, and contentFromTargets
 * turns the offer and the fetched bytes into a snapshot. All three go through choose(), so the
 * caller must pass the same offer to both steps for the picks to agree. Writing runs the other
 * way: mimeDataFromContent builds the MIME data, and targetsFromContent expands that into targets
 * with their bytes.
 */
#include "platform/x11/X11ClipboardFormats.h"

#include "platform/ByteSizes.h"
#include "platform/PasteboardTypes.h"

#include <QMimeData>
#include <QStringDecoder>

#include <initializer_list>
#include <memory>

namespace sw::X11ClipboardFormats {
namespace {

// The caps apply to one target each, not to a whole copy. The small one covers the password hint
// and the item id.
constexpr qsizetype MaxSmallBytes = 64 * KiB;
constexpr qsizetype MaxTextBytes = 16 * MiB;
constexpr qsizetype MaxImageBytes = 64 * MiB;

const QByteArray Utf8String = QByteArrayLiteral("UTF8_STRING");
const QByteArray Latin1String = QByteArrayLiteral("STRING");
const QByteArray TextPlainUtf8 = QByteArrayLiteral("text/plain;charset=utf-8");
const QByteArray TextPlain = QByteArrayLiteral("text/plain");
const QByteArray ImagePng = QByteArrayLiteral("image/png");
const QByteArray ImageTiff = QByteArrayLiteral("image/tiff");
const QByteArray ImageJpeg = QByteArrayLiteral("image/jpeg");
const QByteArray ImageBmp = QByteArrayLiteral("image/bmp");
const QByteArray ImageWebp = QByteArrayLiteral("image/webp");
const QByteArray TextRtf = QByteArrayLiteral("text/rtf");
const QByteArray ApplicationRtf = QByteArrayLiteral("application/rtf");
const QByteArray TextHtml = QByteArrayLiteral("text/html");
const QByteArray UriListTarget = QByteArrayLiteral("text/uri-list");
const QByteArray GnomeCopiedFiles = QByteArrayLiteral("x-special/gnome-copied-files");
const QByteArray PasswordManagerHint = QByteArrayLiteral("x-kde-passwordManagerHint");

// The offered name (exact spelling, needed to ask for it) of the candidate offered first.
// MIME names compare without regard to case ("text/plain;charset=UTF-8").
QByteArray firstOffered(const QList<QByteArray> &offered, std::initializer_list<QByteArray> wanted)
{
    // The outer loop runs over the offer, so the owner's order decides, not the order of `wanted`:
    // an offer of text/plain then UTF8_STRING yields text/plain, even if UTF8_STRING is wanted
    // first.
    for (const QByteArray &name : offered) {
        const QByteArray lower = name.toLower();
        for (const QByteArray &candidate : wanted) {
            if (lower == candidate.toLower())
                return name;
        }
    }
    // An empty name means nothing matched; callers test for it with isEmpty().
    return {};
}

// Which offered target serves each kind of content.
struct Choice
{
    // A field keeps the owner's own spelling, so it also works as a key into the fetched bytes. It
    // is empty when the offer has nothing of that kind.
    QByteArray text;
    QByteArray image;
    QByteArray rtf;
    QByteArray html;
    QByteArray uriList;
    QByteArray gnomeFiles;
    QByteArray hint;
    QByteArray itemId;
};

Choice choose(const QList<QByteArray> &offered)
{
    Choice c;
    // These three are all taken as UTF-8, so the owner's order may pick among them. STRING is
    // Latin-1 and cannot hold most characters, so it is considered only when none of the three is
    // offered.
    c.text = firstOffered(offered, {Utf8String, TextPlainUtf8, TextPlain});
    if (c.text.isEmpty())
        c.text = firstOffered(offered, {Latin1String});
    // PNG wins wherever it stands in the offer: image/jpeg followed by image/png gives image/png.
    // The owner's order matters only among the other formats.
    c.image = firstOffered(offered, {ImagePng});
    if (c.image.isEmpty())
        c.image = firstOffered(offered, {ImageTiff, ImageJpeg, ImageBmp, ImageWebp});
    c.rtf = firstOffered(offered, {TextRtf, ApplicationRtf});
    c.html = firstOffered(offered, {TextHtml});
    c.uriList = firstOffered(offered, {UriListTarget});
    c.gnomeFiles = firstOffered(offered, {GnomeCopiedFiles});
    c.hint = firstOffered(offered, {PasswordManagerHint});
    // Compared exactly, case included, unlike the names above.
    if (offered.contains(PasteboardType::ClipboardItemId.toLatin1()))
        c.itemId = PasteboardType::ClipboardItemId.toLatin1();
    return c;
}

// Only STRING needs converting: its single byte E9 (é) becomes C3 A9. Bytes of other targets pass
// through unchecked.
QByteArray textAsUtf8(const QByteArray &target, const QByteArray &bytes)
{
    if (target == Latin1String)
        return QString::fromLatin1(bytes).toUtf8();
    return bytes;
}

// Some browsers still write text/html as UTF-16 with a byte-order mark.
QByteArray htmlAsUtf8(const QByteArray &bytes)
{
    // The decoder takes the byte order from the mark and drops it, so FF FE 3C 00 comes out as
    // "<". Input without a mark is returned unchanged.
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder decoder(QStringConverter::Utf16);
        return QString(decoder(bytes)).toUtf8();
    }
    return bytes;
}

void addUriLines(const QList<QByteArray> &lines, UriList &list)
{
    for (QByteArray line : lines) {
        // Splitting at '\n' leaves the '\r' of a CRLF line behind. Trimming has to come before the
        // tests, or a blank CRLF line would not count as empty.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A bare path such as "/tmp/a" parses as a valid relative URL, so the scheme is tested as
        // well; without one the line is skipped.
        QUrl url(QString::fromUtf8(line), QUrl::TolerantMode);
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        if (url.scheme() == QLatin1String("file")) {
            // A file on another host cannot be opened here: neither a file nor a link.
            if (url.host() == QLatin1String("localhost"))
                url.setHost(QString());
            if (url.host().isEmpty())
                list.files.append(url);
            continue;
        }
        list.others.append(line);
    }
}

// Handles both URI targets in one go, because the second is only a fallback for the first. A
// target that was not offered or not fetched counts as an empty list.
void addFileAndLinkTypes(const Choice &choice, const QHash<QByteArray, QByteArray> &fetched,
                         PasteboardContent &content)
{
    UriList fromUriList;
    if (auto it = fetched.constFind(choice.uriList);
        !choice.uriList.isEmpty() && it != fetched.cend())
        fromUriList = parseUriList(*it);
    QList<QUrl> files = fromUriList.files;
    // Used only when text/uri-list gave no local file; owners often offer both with the same
    // files, which must not be added twice.
    if (auto it = fetched.constFind(choice.gnomeFiles);
        files.isEmpty() && !choice.gnomeFiles.isEmpty() && it != fetched.cend())
        files = parseGnomeCopiedFiles(*it).files;
    if (!files.isEmpty())
        content.setFileURLs(files);
    // The snapshot has room for one link, so further non-file entries are dropped.
    if (!fromUriList.others.isEmpty())
        content.setData(PasteboardType::URL, fromUriList.others.first());
}

} // namespace

QList<TargetToRead> targetsToRead(const QList<QByteArray> &offered)
{
    // Takes at most one target of each kind. An offer of TARGETS, STRING, UTF8_STRING and
    // text/html gives UTF8_STRING and text/html, each capped at 16 MiB.
    const Choice c = choose(offered);
    // The hint comes first: if the owner exits early, a password must not be taken for text.
    const TargetToRead order[] = {
        {c.hint, MaxSmallBytes},   {c.text, MaxTextBytes},       {c.image, MaxImageBytes},
        {c.uriList, MaxTextBytes}, {c.gnomeFiles, MaxTextBytes}, {c.html, MaxTextBytes},
        {c.rtf, MaxTextBytes},     {c.itemId, MaxSmallBytes},
    };
    QList<TargetToRead> targets;
    // Kinds the owner does not offer have an empty name and must not become requests.
    for (const TargetToRead &t : order) {
        if (!t.target.isEmpty())
            targets.append(t);
    }
    return targets;
}

QList<TargetToRead> targetsToKeep(const QList<QByteArray> &offered)
{
    const Choice c = choose(offered);
    QList<TargetToRead> targets;
    for (const QByteArray &name : offered) {
        // Other text targets are conversions of the one text we keep.
        const bool text = name == c.text;
        // A slash marks a MIME name. The hint and the three markers are named one by one because
        // they have to pass even without a slash, whereas TARGETS or TIMESTAMP stops here.
        if (!text && name != c.hint && !name.contains('/') &&
            name != PasteboardType::Concealed.toLatin1() &&
            name != PasteboardType::Transient.toLatin1() &&
            name != PasteboardType::ClipboardItemId.toLatin1())
            continue;
        // An offer of UTF8_STRING, text/plain, image/png and TIMESTAMP therefore keeps just
        // UTF8_STRING (16 MiB) and image/png (64 MiB).
        if (!text && name.toLower().startsWith("text/plain"))
            continue;
        const qsizetype cap = name.startsWith("image/") ? MaxImageBytes
                              : name == c.hint          ? MaxSmallBytes
                                                        : MaxTextBytes;
        targets.append({name, cap});
    }
    return targets;
}

PasteboardContent contentFromTargets(const QList<QByteArray> &offered,
                                     const QHash<QByteArray, QByteArray> &fetched)
{
    const Choice c = choose(offered);
    PasteboardContent content;
    bool urisDone = false;
    // Walking the offer rather than the fetched hash gives the types the owner's order. A chosen
    // target whose bytes are missing adds nothing, except for the hint.
    for (const QByteArray &name : offered) {
        const auto it = fetched.constFind(name);
        const bool have = it != fetched.cend();
        if (name == c.text) {
            if (have)
                content.setData(PasteboardType::String, textAsUtf8(name, *it));
        } else if (name == c.image) {
            if (have)
                content.setData(name == ImagePng ? PasteboardType::PNG : PasteboardType::TIFF, *it);
        } else if (name == c.rtf) {
            if (have)
                content.setData(PasteboardType::RTF, *it);
        } else if (name == c.html) {
            if (have)
                content.setData(PasteboardType::HTML, htmlAsUtf8(*it));
        } else if (name == c.uriList || name == c.gnomeFiles) {
            // Whichever URI target comes first fixes the position of the file and link types; the
            // flag keeps the second from adding them again.
            if (!urisDone)
                addFileAndLinkTypes(c, fetched, content);
            urisDone = true;
        } else if (name == c.hint) {
            // An unreadable hint counts as "secret": better to miss a copy than keep a password.
            if (!have || it->trimmed() == "secret")
                content.setData(PasteboardType::Concealed, {});
        } else if (name == c.itemId) {
            if (have)
                content.setData(PasteboardType::ClipboardItemId, *it);
        } else if (name == PasteboardType::Concealed.toLatin1() ||
                   name == PasteboardType::Transient.toLatin1()) {
            // Being offered is enough for these markers, so their bytes are never looked at and
            // targetsToRead does not request them.
            content.setData(QString::fromLatin1(name), {});
        }
    }
    return content;
}

UriList parseUriList(const QByteArray &bytes)
{
    // Empty input splits into one empty line, which is skipped, so the result is two empty lists.
    UriList list;
    addUriLines(bytes.split('\n'), list);
    return list;
}

UriList parseGnomeCopiedFiles(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty()) {
        // The first line goes only if it is one of the two verbs, so a list without a verb keeps
        // its first file. The difference between copy and cut is not passed on.
        const QByteArray first = lines.first().trimmed();
        if (first == "copy" || first == "cut")
            lines.removeFirst();
    }
    UriList list;
    addUriLines(lines, list);
    return list;
}

QMimeData *mimeDataFromContent(const PasteboardContent &content)
{
    auto *mime = new QMimeData;
    // Collected over the file and link types and set once after the loop, since each setUrls()
    // call replaces the list before it.
    QList<QUrl> uris;
    for (const QString &type : content.types) {
        const QByteArray bytes = content.data.value(type);
        if (type == PasteboardType::String) {
            mime->setText(QString::fromUtf8(bytes));
        } else if (type == PasteboardType::RTF) {
            // Offered under both names, so a reader that knows only one of them still finds it.
            mime->setData(QString::fromLatin1(TextRtf), bytes);
            mime->setData(QString::fromLatin1(ApplicationRtf), bytes);
        } else if (type == PasteboardType::HTML) {
            mime->setData(QString::fromLatin1(TextHtml), bytes);
        } else if (type == PasteboardType::PNG) {
            mime->setData(QString::fromLatin1(ImagePng), bytes);
        } else if (type == PasteboardType::JPEG) {
            mime->setData(QString::fromLatin1(ImageJpeg), bytes);
        } else if (type == PasteboardType::TIFF) {
            mime->setData(QString::fromLatin1(ImageTiff), bytes);
        } else if (type == PasteboardType::FileURL) {
            uris += content.fileURLs;
            QByteArray gnome = "copy";
            for (const QUrl &url : content.fileURLs)
                gnome += '\n' + url.toEncoded();
            mime->setData(QString::fromLatin1(GnomeCopiedFiles), gnome);
        } else if (type == PasteboardType::URL) {
            const QUrl url(QString::fromUtf8(bytes), QUrl::StrictMode);
            if (url.isValid() && !url.scheme().isEmpty())
                uris.append(url);
            // The link doubles as plain text only if the snapshot has no text of its own, wherever
            // that stands in the type order.
            if (!content.hasType(PasteboardType::String))
                mime->setText(QString::fromUtf8(bytes));
        } else if (type == PasteboardType::Concealed) {
            mime->setData(type, bytes);
            // What Linux clipboard managers look for to leave passwords alone.
            mime->setData(QString::fromLatin1(PasswordManagerHint), "secret");
        } else {
            // The markers, our own item id and any other type travel under their own names.
            mime->setData(type, bytes);
        }
    }
    if (!uris.isEmpty())
        mime->setUrls(uris);
    // A full copy goes back byte for byte, also in the formats we do not know.
    for (const auto &[target, bytes] : content.nativeFormats) {
        // A MIME-named format replaces what the loop above set under the same name. A name such as
        // UTF8_STRING becomes text, but only while no text is set.
        if (target.contains('/'))
            mime->setData(QString::fromLatin1(target), bytes);
        else if (!mime->hasText())
            mime->setText(target == Latin1String ? QString::fromLatin1(bytes)
                                                 : QString::fromUtf8(bytes));
    }
    return mime;
}

QList<std::pair<QByteArray, QByteArray>> targetsFromContent(const PasteboardContent &content)
{
    // Built from the same MIME data as our normal offer, so the two cannot drift apart. It is
    // needed only while the bytes are collected.
    const std::unique_ptr<QMimeData> mime(mimeDataFromContent(content));
    QList<std::pair<QByteArray, QByteArray>> targets;
    for (const QString &format : mime->formats()) {
        // One text format fans out into five targets. For "é" four of them carry C3 A9 and STRING
        // carries E9; characters outside Latin-1 do not survive in STRING.
        if (format == QLatin1String(TextPlain)) {
            const QString text = mime->text();
            const QByteArray utf8 = text.toUtf8();
            targets.append({Utf8String, utf8});
            targets.append({TextPlainUtf8, utf8});
            targets.append({TextPlain, utf8});
            targets.append({Latin1String, text.toLatin1()});
            targets.append({QByteArrayLiteral("TEXT"), utf8});
        } else {
            targets.append({format.toLatin1(), mime->data(format)});
        }
    }
    return targets;
}

} // namespace sw::X11ClipboardFormats
