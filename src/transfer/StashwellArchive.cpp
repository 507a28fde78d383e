#include "transfer/StashwellArchive.h"

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/IsoDate.h"
#include "core/ItemImages.h"
#include "core/JsonWriter.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/Uuid.h"
#include "platform/BlobFile.h"
#include "transfer/ArchiveReader.h"
#include "transfer/ImportBudget.h"
#include "transfer/JsonStreamReader.h"
#include "transfer/SnippetSource.h"

#include <QFileInfo>
#include <QSet>

#include <optional>

namespace sw {

namespace {

void writeSnippet(JsonWriter &w, const ArchiveSnippet &snippet)
{
    w.beginObject();
    w.field("id", uuidString(snippet.id));
    w.field("name", snippet.name);
    w.field("trigger", snippet.trigger);
    w.field("content", snippet.content);
    w.field("isEnabled", snippet.isEnabled);
    w.endObject();
}

void writePinboard(JsonWriter &w, const Pinboard &pinboard)
{
    w.beginObject();
    w.field("id", uuidString(pinboard.id));
    w.field("name", pinboard.name);
    w.field("color", pinboardColorName(pinboard.color));
    w.key("itemIds");
    w.beginArray();
    for (const QUuid &id : pinboard.itemIds)
        w.string(uuidString(id));
    w.endArray();
    w.endObject();
}

template <typename Read>
void writeBlobs(JsonWriter &w, const QList<CodableClipboardItem> &items,
                bool (*wanted)(const CodableClipboardItem &), Read read)
{
    w.beginObject();
    IdSet written;
    for (const CodableClipboardItem &item : items) {
        if (!wanted(item) || written.contains(item.id))
            continue;
        const std::optional<QByteArray> bytes = read(item.id);
        if (!bytes)
            continue;
        written.insert(item.id);
        w.key(uuidString(item.id).toLatin1());
        w.asciiString(bytes->toBase64());
    }
    w.endObject();
}

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

StashwellArchive::Contents StashwellArchive::snapshot(const TransferTargets &targets)
{
    Contents contents;
    const QList<ClipboardItem> &history = targets.clipboard.history();
    contents.items.reserve(history.size());
    for (const ClipboardItem &item : history)
        contents.items.append(CodableClipboardItem::fromItem(item));
    contents.pinboards = targets.pinboards.pinboards();
    if (targets.snippets)
        contents.snippets = targets.snippets->snippets();
    return contents;
}

QByteArray StashwellArchive::encode(const Contents &contents, const ImageStore &images,
                                    const RTFStore &rtf, const QDateTime &now)
{
    JsonWriter w;
    w.beginObject();
    w.key("version");
    w.integer(FormatVersion);
    w.key("exportedAt");
    w.asciiString(formatIsoDate(now).toLatin1());
    w.key("items");
    w.beginArray();
    for (const CodableClipboardItem &item : contents.items)
        item.encode(w);
    w.endArray();
    w.key("images");
    writeBlobs(
        w, contents.items, [](const CodableClipboardItem &i) { return i.hasImage; },
        [&images](const QUuid &id) { return images.read(id); });
    w.key("richText");
    writeBlobs(
        w, contents.items, [](const CodableClipboardItem &i) { return i.hasRTF; },
        [&rtf](const QUuid &id) { return rtf.read(id); });
    w.key("pinboards");
    w.beginArray();
    for (const Pinboard &pinboard : contents.pinboards)
        writePinboard(w, pinboard);
    w.endArray();
    w.key("snippets");
    w.beginArray();
    for (const ArchiveSnippet &snippet : contents.snippets)
        writeSnippet(w, snippet);
    w.endArray();
    w.endObject();
    return w.take();
}

std::variant<StashwellArchive::Decoded, DataArchiveError>
StashwellArchive::decode(QByteArrayView data, ImportBudget *budget)
{
    ImportBudget fresh(ArchiveReader::Limits);
    ImportBudget &spending = budget ? *budget : fresh;
    JsonStreamReader in(data, &spending);
    return ArchiveReader::read(in, spending, ArchiveReader::Images::Keep);
}

std::variant<StashwellArchive::Decoded, DataArchiveError, QString>
StashwellArchive::decodeFile(const QString &path, ImportBudget &budget)
{
    const auto file = BlobFile::openRegular(path);
    if (!file) {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            return QStringLiteral("It is not a regular file.");
        QFile probe(path);
        return probe.open(QIODevice::ReadOnly) ? QStringLiteral("It could not be opened.")
                                               : probe.errorString();
    }
    JsonStreamReader in(file->handle(), &budget);
    auto result = ArchiveReader::read(in, budget, ArchiveReader::Images::CheckOnly);
    if (auto *error = std::get_if<DataArchiveError>(&result))
        return *error;
    return std::move(std::get<Decoded>(result));
}

bool StashwellArchive::restoreImages(const QString &path, const Decoded &archive,
                                     const ImageStore &images, ImportBudget &budget,
                                     QList<QUuid> *written)
{
    const auto file = BlobFile::openRegular(path);
    if (!file)
        return false;
    JsonStreamReader in(file->handle(), &budget);
    return ArchiveReader::restoreImages(in, archive, images, budget, written);
}

void StashwellArchive::restoreImages(const Decoded &archive, const ImageStore &images)
{
    for (const CodableClipboardItem &item : archive.items) {
        if (!item.hasImage)
            continue;
        const auto bytes = archive.images.constFind(item.id);
        if (bytes != archive.images.cend() && !fileExists(images.filePath(item.id))) {
            if (images.write(item.id, *bytes))
                ItemImages::forgetImage(item.id);
        }
    }
}

StashwellArchive::ImportCounts StashwellArchive::merge(const Decoded &archive,
                                                       const TransferTargets &targets)
{
    restoreImages(archive, targets.images);
    for (const CodableClipboardItem &item : archive.items) {
        if (item.hasRTF) {
            const auto bytes = archive.richText.constFind(item.id);
            // save() drops the cached document of the id before it writes.
            if (bytes != archive.richText.cend() && !fileExists(targets.rtf.filePath(item.id)))
                targets.rtf.save(*bytes, item.id);
        }
    }

    QList<ClipboardItem> items;
    items.reserve(archive.items.size());
    for (const CodableClipboardItem &item : archive.items)
        items.append(item.toClipboardItem(targets.rtf));

    ImportCounts counts;
    const auto [added, idMap] = targets.clipboard.importItems(items);
    counts.clips = added;
    counts.pinboards = targets.pinboards.mergeImported(archive.pinboards, idMap);
    if (targets.snippets)
        counts.snippets = targets.snippets->mergeImportedSnippets(archive.snippets);
    return counts;
}

QByteArray StashwellArchive::exportData(const TransferTargets &targets, const QDateTime &now)
{
    return encode(snapshot(targets), targets.images, targets.rtf, now);
}

std::variant<StashwellArchive::ImportCounts, DataArchiveError>
StashwellArchive::importData(QByteArrayView data, const TransferTargets &targets)
{
    auto decoded = decode(data);
    if (const auto *error = std::get_if<DataArchiveError>(&decoded))
        return *error;
    return merge(std::get<Decoded>(decoded), targets);
}

QString StashwellArchive::summarizeImport(const ImportCounts &counts)
{
    if (counts.clips == 0 && counts.pinboards == 0 && counts.snippets == 0)
        return QStringLiteral("Everything in this file was already in Stashwell.");
    const auto noun = [](qsizetype count, const char *word) {
        return QString::number(count) + QLatin1Char(' ') + QLatin1String(word) +
               (count == 1 ? QString() : QStringLiteral("s"));
    };
    return QStringLiteral("Added ") + noun(counts.clips, "clip") + QStringLiteral(", ") +
           noun(counts.pinboards, "pinboard") + QStringLiteral(" and ") +
           noun(counts.snippets, "snippet") +
           QStringLiteral(". Anything you already had was left as it was.");
}

QString StashwellArchive::exportFileName(const QDateTime &now)
{
    return QStringLiteral("Stashwell Export ") +
           now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

} // namespace sw
