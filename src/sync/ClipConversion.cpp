/*
 * Converts between history items and the clip records that sync carries. makeSyncClip builds a
 * record from an item, preferring the metadata entry for the creation time, change time and
 * device. makeClipboardItem goes the other way, preferring the existing item for source app and
 * link preview. An item's timestamp travels as the record's lastUsedAt and comes back from it. An
 * image's content is its caption, from which the record's width and height are parsed.
 */
#include "sync/ClipConversion.h"

#include "core/ContentDetector.h"
#include "core/Log.h"
#include "sync/ContentHash.h"

#include <QUrl>

#include <limits>

namespace sw {

namespace {

// Line breaks are not in this set, so a number with one beside it fails to parse in decimal().
bool isTrimmedSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Accepts ASCII digits with an optional sign; empty text, a lone sign, another character or a
// value outside qint64 gives nothing.
std::optional<qint64> decimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate negatively so that the most negative value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Checked before the step, as signed overflow is undefined. For digit 8 the limit is
        // -922337203685477580, which leads exactly to the minimum; for digit 9 it is
        // -922337203685477579, so the same value is rejected.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in qint64, so negating it would overflow.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

std::optional<std::pair<qint64, qint64>> imageSizeFromCaption(const QString &caption)
{
    QList<qint64> numbers;
    for (QStringView piece : QStringView(caption).split(QChar(0x00D7), Qt::SkipEmptyParts)) {
        qsizetype start = 0, end = piece.size();
        while (start < end && isTrimmedSpace(piece[start]))
            ++start;
        while (end > start && isTrimmedSpace(piece[end - 1]))
            --end;
        if (start == end)
            continue;
        // A piece that is no number is skipped, not fatal: "Photo × 1920 × 1080" still gives 1920
        // and 1080, while "1920×1080×3" gives three numbers and so no size.
        if (const auto number = decimal(piece.mid(start, end - start)))
            numbers.append(*number);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

std::optional<SyncClip> makeSyncClip(const ClipboardItem &item, const SyncMeta::Clip *entry,
                                     const QString &deviceName)
{
    SyncClip clip;
    // Decided before the content is read, so a file item costs no disk access. A type added to the
    // enum needs its own case here, or clip.type keeps its default.
    switch (item.type) {
    case ClipboardItem::ClipboardType::File:
        return std::nullopt;
    case ClipboardItem::ClipboardType::Text:
        clip.type = SyncClipType::Text;
        break;
    case ClipboardItem::ClipboardType::Url:
        clip.type = SyncClipType::Link;
        break;
    case ClipboardItem::ClipboardType::Image:
        clip.type = SyncClipType::Image;
        break;
    }
    clip.id = item.id;
    WholeText text = item.content.whole();
    if (!text) {
        // Never sent shorter than it is; the store's own line says which text.
        logLine(QStringLiteral("[Sync] A clip was not sent: its text could not be read whole "
                               "from the disk"));
        return std::nullopt;
    }
    clip.content = std::move(text).text();
    if (item.linkMetadata)
        clip.title = item.linkMetadata->title();
    // Without an entry, the item's timestamp serves as creation, last use and change time alike.
    clip.createdAt = entry ? entry->createdAt : item.timestamp;
    clip.lastUsedAt = item.timestamp;
    clip.modifiedAt = entry ? entry->modifiedAt : item.timestamp;
    if (item.sourceApp) {
        clip.sourceApp = item.sourceApp->name;
        clip.sourceBundleID = item.sourceApp->bundleIdentifier;
    }
    clip.device = entry ? entry->device : deviceName;
    if (clip.type == SyncClipType::Image) {
        // A caption that states no size leaves width and height unset; the record is still made.
        if (const auto size = imageSizeFromCaption(clip.content)) {
            clip.imageWidth = size->first;
            clip.imageHeight = size->second;
        }
    }
    // The text read once: the hash of an image is no digest of it.
    if (clip.type == SyncClipType::Image)
        clip.contentHash = computeContentHash(item).value_or(QString());
    else
        clip.contentHash = typedContentHash(
            clip.type == SyncClipType::Link ? QStringLiteral("link") : QStringLiteral("text"),
            clip.content);
    return clip;
}

// Builds a new item from the record, taking only the image hash, source app and link preview from
// existing, which may be null. Whether image or rich text data is there is for the caller to say,
// through hasImage and hasRTF.
ClipboardItem makeClipboardItem(const SyncClip &clip, const ClipboardItem *existing, bool hasImage,
                                bool hasRTF)
{
    ClipboardItem item;
    item.id = clip.id;
    item.content = clip.content;
    item.timestamp = clip.lastUsedAt;
    switch (clip.type) {
    case SyncClipType::Text:
        item.type = ClipboardItem::ClipboardType::Text;
        break;
    case SyncClipType::Link:
        item.type = ClipboardItem::ClipboardType::Url;
        break;
    case SyncClipType::Image:
        item.type = ClipboardItem::ClipboardType::Image;
        break;
    }
    item.hasImage = hasImage;
    if (existing)
        item.imageHash = existing->imageHash;
    if (existing && existing->sourceApp) {
        item.sourceApp = existing->sourceApp;
    } else {
        SourceApp source;
        source.bundleIdentifier = clip.sourceBundleID;
        // A record that names no source app shows the device it came from instead.
        source.name = clip.sourceApp.value_or(clip.device);
        item.sourceApp = source;
    }
    if (existing && existing->linkMetadata) {
        item.linkMetadata = existing->linkMetadata;
    } else if (clip.type == SyncClipType::Link && clip.title) {
        // The title is kept only if the content parses strictly as a URL, because the preview
        // needs one; otherwise the item stays a link without a preview.
        const QUrl url(clip.content, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            item.linkMetadata = std::make_shared<const LinkMetadata>(clip.title, url, false, false);
    }
    item.hasRTF = hasRTF;
    // An image's content is only its caption, so no tags are looked for in it.
    if (clip.type != SyncClipType::Image)
        item.detectedTags = ContentDetector::detect(clip.content);
    return item;
}

} // namespace sw
