/*
 * Turns a clipboard item, together with inputs such as the current time, the image's dimensions
 * text or the list of pinboards, into the strings, colours and short lists that a card draws or
 * speaks. The functions share no changeable state, so they can be called in any order. The longer
 * texts build on the shorter ones: accessibilityLabel extends accessibilityDescription, which cuts
 * the result of previewText. itemColor alone decides whether a text counts as a colour, which
 * keeps the corner badge and the spoken label in step.
 */
#include "drawer/cards/CardTexts.h"

#include "drawer/cards/RelativeDateText.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace sw::CardTexts {

namespace {

// U+2028, U+2029 and U+0085 are the line separator, the paragraph separator and the next-line
// control; naming them keeps them trimmed whatever isSpace answers for them.
bool isTrimmedSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

// Moves two indexes inwards and copies once. For "  ab " start stops at 2 and end at 4, giving
// mid(2, 2). The second loop stops at start, so a text of nothing but space comes out empty
// instead of giving a negative length.
QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmedSpace(text.at(start)))
        ++start;
    while (end > start && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Where the first `count` characters (grapheme clusters) of the text end. Only a prefix is
// scanned: a boundary inside it depends on nothing after it, so the prefix grows until it holds
// the count-th boundary or the whole text, and a huge text costs what its first characters cost.
qsizetype endOfCharacters(const QString &text, qsizetype count)
{
    // A count such as -10 would make the first prefix -4, and doubling it would never bring it up
    // to the text's size.
    if (count <= 0)
        return 0;
    // The first guess allows two UTF-16 units a character plus some slack: 296 units for 140
    // characters, 3,016 for 1,500. Long clusters such as joined emoji may need more, and the
    // prefix then doubles.
    for (qsizetype prefix = 2 * count + 16;; prefix *= 2) {
        const bool whole = prefix >= text.size();
        const QStringView view = whole ? QStringView(text) : QStringView(text).left(prefix);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, view.data(), view.size());
        qsizetype seen = 0;
        qsizetype position = 0;
        while (seen < count && (position = finder.toNextBoundary()) != -1)
            ++seen;
        // When the text runs out before the count is reached, position is -1, so the text's size
        // is returned in its place.
        if (whole)
            return seen < count ? text.size() : position;
        // The finder also reports the end of the prefix as a boundary, although a combining accent
        // may follow there in the full text. Only a boundary strictly inside the prefix is
        // trusted; otherwise a longer one is tried.
        if (seen == count && position < view.size())
            return position;
    }
}

// Cutting at a cluster's end keeps surrogate pairs and accented letters whole. A text with fewer
// characters comes back unchanged.
QString firstCharacters(const QString &text, qsizetype count)
{
    return text.left(endOfCharacters(text, count));
}

} // namespace

QColor accentColor(ClipboardItem::ClipboardType type)
{
    switch (type) {
    case ClipboardItem::ClipboardType::Text:
        return QColor(0xFF, 0x95, 0x00);
    case ClipboardItem::ClipboardType::Image:
        return QColor(0xFF, 0x2D, 0x55);
    case ClipboardItem::ClipboardType::File:
        return QColor(0xAF, 0x52, 0xDE);
    case ClipboardItem::ClipboardType::Url:
        return QColor(0x00, 0x7A, 0xFF);
    }
    // Reached only by a value outside the four cases, which takes the colour of text.
    return QColor(0xFF, 0x95, 0x00);
}

QColor pinboardColor(PinboardColor color)
{
    switch (color) {
    case PinboardColor::Red:
        return QColor(0xFF, 0x3B, 0x30);
    case PinboardColor::Yellow:
        return QColor(0xFF, 0xCC, 0x00);
    case PinboardColor::Green:
        return QColor(0x34, 0xC7, 0x59);
    case PinboardColor::Blue:
        return QColor(0x00, 0x7A, 0xFF);
    case PinboardColor::Purple:
        return QColor(0xAF, 0x52, 0xDE);
    case PinboardColor::Orange:
        return QColor(0xFF, 0x95, 0x00);
    case PinboardColor::Pink:
        return QColor(0xFF, 0x2D, 0x55);
    case PinboardColor::Cyan:
        return QColor(0x32, 0xAD, 0xE6);
    }
    return QColor(0xFF, 0x3B, 0x30);
}

std::optional<ContentDetector::RGB> itemColor(const ClipboardItem &item)
{
    // Without the tag the content is not parsed at all, so a text that merely looks like a colour
    // keeps its character count and normal background.
    if (item.type != ClipboardItem::ClipboardType::Text ||
        !item.detectedTags.contains(ContentTag::Color))
        return std::nullopt;
    return ContentDetector::parseColor(item.content.head()); // a colour's text is short
}

QColor textColorOn(const ContentDetector::RGB &rgb)
{
    // A luminance of exactly 0.6 takes white; components in 255ths can sum to a hair above it.
    const double luminance = 0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b;
    // The weights add up to 1, so the luminance of components from 0 to 1 stays in that range.
    // Full yellow gives 0.299 + 0.587 = 0.886 and takes black; full red gives 0.299 and takes
    // white.
    if (luminance > 0.6 + 1e-9)
        return QColor::fromRgbF(0, 0, 0, 0.85f);
    return QColor::fromRgbF(1, 1, 1, 0.95f);
}

QString previewText(const QString &content)
{
    // A text of at most textCut units cannot hold more than textCut characters, so it skips the
    // boundary scan. The cut comes before the trim: leading space uses up part of the 1,500, and a
    // text that opens with 1,500 spaces previews as empty.
    if (content.size() > textCut)
        return trimmed(firstCharacters(content, textCut));
    return trimmed(content);
}

QString ageSuffix(const QDateTime &timestamp, const QDateTime &now)
{
    return QStringLiteral(" · ") + relativeDateText(timestamp, now);
}

std::optional<QString> cornerBadgeText(const ClipboardItem &item,
                                       const std::optional<QString> &dimensions)
{
    switch (item.type) {
    case ClipboardItem::ClipboardType::Image:
        return dimensions;
    case ClipboardItem::ClipboardType::File: {
        // An item without a file list counts as zero files and, like a single file, gets no badge.
        const qsizetype count = item.fileURLs ? item.fileURLs->size() : 0;
        if (count < 2)
            return std::nullopt;
        return QString::number(count) + QStringLiteral(" files");
    }
    case ClipboardItem::ClipboardType::Url:
        return std::nullopt;
    case ClipboardItem::ClipboardType::Text:
        if (itemColor(item))
            return std::nullopt;
        return QString::number(item.content.characterCount());
    }
    return std::nullopt;
}

// Matches by item id and asks each pinboard once, so a pinboard adds one dot at most. The dots and
// their tooltip both start from this list and therefore agree in number and order.
QList<Pinboard> pinboardsHolding(const ClipboardItem &item, const QList<Pinboard> &pinboards)
{
    QList<Pinboard> holding;
    for (const Pinboard &pinboard : pinboards) {
        if (pinboard.itemIds.contains(item.id))
            holding.append(pinboard);
    }
    return holding;
}

QString pinnedTooltip(const QList<Pinboard> &holding)
{
    // The empty string tells the card's tooltip code that there is nothing to show.
    if (holding.isEmpty())
        return {};
    QStringList names;
    for (const Pinboard &pinboard : holding)
        names.append(pinboard.name);
    return QStringLiteral("Pinned to ") + names.join(QStringLiteral(", "));
}

QList<ContentTag> badgeTags(ContentTags tags)
{
    QList<ContentTag> list;
    for (ContentTag tag : allContentTags) {
        if (tags.contains(tag))
            list.append(tag);
    }
    // Sorting by name makes the order independent of allContentTags. The card calls this
    // separately for layout, painting and tooltips and pairs the results by index, so equal tags
    // must give an equal order.
    std::sort(list.begin(), list.end(),
              [](ContentTag a, ContentTag b) { return contentTagString(a) < contentTagString(b); });
    return list;
}

QString tagTooltip(ContentTag tag)
{
    switch (tag) {
    case ContentTag::Color:
        return QStringLiteral("Color");
    case ContentTag::Email:
        return QStringLiteral("Email");
    case ContentTag::Phone:
        return QStringLiteral("Phone");
    case ContentTag::Code:
        return QStringLiteral("Code");
    case ContentTag::Json:
        return QStringLiteral("JSON");
    case ContentTag::Address:
        return QStringLiteral("Addr");
    }
    return {};
}

// These names are looked up in SymbolIcon by ItemCard::paintHeader, which retries without ".fill"
// before it falls back to tagGlyph.
QString tagSymbol(ContentTag tag)
{
    switch (tag) {
    case ContentTag::Color:
        return QStringLiteral("paintpalette.fill");
    case ContentTag::Email:
        return QStringLiteral("envelope.fill");
    case ContentTag::Phone:
        return QStringLiteral("phone.fill");
    case ContentTag::Code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ContentTag::Json:
        return QStringLiteral("curlybraces");
    case ContentTag::Address:
        return QStringLiteral("mappin");
    }
    return {};
}

QString tagGlyph(ContentTag tag)
{
    switch (tag) {
    case ContentTag::Color:
        return QStringLiteral("◐");
    case ContentTag::Email:
        return QStringLiteral("@");
    case ContentTag::Phone:
        return QStringLiteral("☎");
    case ContentTag::Code:
        return QStringLiteral("</>");
    case ContentTag::Json:
        return QStringLiteral("{}");
    case ContentTag::Address:
        return QStringLiteral("⌖");
    }
    return {};
}

QString accessibilityHint()
{
    return QStringLiteral("Pastes this clip");
}

QString accessibilityDescription(const ClipboardItem &item,
                                 const std::optional<QString> &dimensions)
{
    QStringList parts{item.typeLabel()};
    if (item.sourceApp)
        parts.append(QStringLiteral("from ") + item.sourceApp->name);
    switch (item.type) {
    case ClipboardItem::ClipboardType::File:
        parts.append(item.content.head());
        break;
    case ClipboardItem::ClipboardType::Image:
        parts.append(dimensions.value_or(QStringLiteral("image")));
        break;
    case ClipboardItem::ClipboardType::Text:
    case ClipboardItem::ClipboardType::Url:
        // The 140 characters are counted after trimming, so blank lines at the start do not use up
        // the spoken summary.
        parts.append(firstCharacters(previewText(item.content.head()), 140));
        break;
    }
    return parts.join(QStringLiteral(", "));
}

QString tagSpokenName(ContentTag tag)
{
    return tag == ContentTag::Address ? QStringLiteral("Address") : tagTooltip(tag);
}

QString accessibilityLabel(const ClipboardItem &item, const std::optional<QString> &dimensions,
                           const QDateTime &now, bool showTimestamps)
{
    QStringList parts{accessibilityDescription(item, dimensions)};
    for (const ContentTag tag : badgeTags(item.detectedTags))
        parts.append(tagSpokenName(tag));
    if (showTimestamps)
        parts.append(relativeDateText(item.timestamp, now));
    // The same test as in cornerBadgeText, but the words are built here because the badge holds a
    // bare number: "1 character", "7 characters". An image adds nothing, as its dimensions are
    // already in the description.
    if (item.type == ClipboardItem::ClipboardType::Text && !itemColor(item)) {
        const qsizetype count = item.content.characterCount();
        parts.append(QString::number(count) +
                     (count == 1 ? QStringLiteral(" character") : QStringLiteral(" characters")));
    } else if (item.type == ClipboardItem::ClipboardType::File) {
        // Empty for fewer than two files, and the label then ends without a count.
        if (const auto files = cornerBadgeText(item, dimensions))
            parts.append(*files);
    }
    return parts.join(QStringLiteral(", "));
}

FileKind fileKind(const QUrl &url)
{
    static const QStringList images{QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                    QStringLiteral("png"),  QStringLiteral("gif"),
                                    QStringLiteral("bmp"),  QStringLiteral("tiff"),
                                    QStringLiteral("tif"),  QStringLiteral("webp"),
                                    QStringLiteral("heic"), QStringLiteral("heif")};
    static const QStringList videos{QStringLiteral("mp4"),  QStringLiteral("mov"),
                                    QStringLiteral("avi"),  QStringLiteral("mkv"),
                                    QStringLiteral("webm"), QStringLiteral("m4v"),
                                    QStringLiteral("wmv"),  QStringLiteral("flv")};
    static const QStringList audios{QStringLiteral("mp3"), QStringLiteral("wav"),
                                    QStringLiteral("aac"), QStringLiteral("flac"),
                                    QStringLiteral("m4a"), QStringLiteral("ogg"),
                                    QStringLiteral("wma"), QStringLiteral("aiff")};
    // Works on the path's text alone, without touching the disk. Only the part after the last dot
    // counts: "Photo.JPG" is an image, "a.tar.gz" has the suffix "gz" and is Other, as is a name
    // without a dot.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    if (images.contains(extension))
        return FileKind::Image;
    if (videos.contains(extension))
        return FileKind::Video;
    if (audios.contains(extension))
        return FileKind::Audio;
    return FileKind::Other;
}

QString moreFilesText(qsizetype fileCount)
{
    // Holds from five files up, where it gives "+ 1 more..."; four would read "+ 0 more..." and
    // fewer would go negative, so the caller must check the count first.
    return QStringLiteral("+ ") + QString::number(fileCount - 4) + QStringLiteral(" more...");
}

} // namespace sw::CardTexts
