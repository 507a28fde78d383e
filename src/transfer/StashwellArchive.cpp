/*
 * Writes the clipboard history, pinboards and snippets as one JSON document and brings such a
 * document back. Exporting copies the state into a snapshot and streams it through an encoder,
 * either into memory or piece by piece into a file, with image and rich text bytes read from their
 * stores along the way. Importing has two routes. Data in memory is decoded whole and merged at
 * once, while a file is decoded without keeping its images, which a second pass over the file
 * restores, and its clips are prepared separately. On both routes an image or rich text file that
 * already exists is left alone.
 */
#include "transfer/StashwellArchive.h"

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/ImportJournal.h"
#include "core/IsoDate.h"
#include "core/ItemImages.h"
#include "core/JsonWriter.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/Uuid.h"
#include "platform/BlobFile.h"
#include "transfer/ArchiveExportCheck.h"
#include "transfer/ArchiveReader.h"
#include "transfer/ImportBudget.h"
#include "transfer/ImportTextSpill.h"
#include "transfer/JsonStreamReader.h"
#include "transfer/SnippetSource.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <functional>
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

// The color is stored by name and the item ids keep the pinboard's order.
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

// The encoded document, handed on in pieces of about FlushBytes when a sink is given (an
// export to a file), checked against the import's limits when a check is given.
class Encoder
{
public:
    using Sink = std::function<bool(QByteArrayView)>;
    // Compared only after a whole item or blob has been written, so one piece can be much larger
    // than this.
    static constexpr qsizetype FlushBytes = qsizetype(1) << 20;

    // The writer is borrowed and must outlive the encoder. An empty sink leaves the whole document
    // in the writer, and a null check means no limits.
    Encoder(JsonWriter &w, Sink sink, ArchiveExportCheck *check)
        : m_w(w)
        , m_sink(std::move(sink))
        , m_check(check)
    {
    }

    // Whether run() stopped at a text that could not be read whole.
    bool textUnreadable() const { return m_textUnreadable; }

    // Returns false for an unreadable text, a refused limit or a failed sink, leaving an
    // incomplete document behind. The caller finds the cause through textUnreadable() and the
    // check.
    bool run(const StashwellArchive::Contents &contents, const ImageStore &images,
             const RTFStore &rtf, const QDateTime &now)
    {
        m_w.beginObject();
        m_w.key("version");
        m_w.integer(StashwellArchive::FormatVersion);
        m_w.key("exportedAt");
        m_w.asciiString(formatIsoDate(now).toLatin1());
        m_w.key("items");
        m_w.beginArray();
        for (const CodableClipboardItem &item : contents.items) {
            const qsizetype before = m_w.size();
            // Tells whether a comma will precede this item, so it can be left out of the measured
            // size. If the buffer goes from 80 to 111 bytes, a later item counts 111 - 80 - 1 =
            // 30. After a flush the buffer is empty but the comma is still due, which the before >
            // 0 test covers while also guarding back().
            const bool first = before > 0 && m_w.bytes().back() == '[';
            CodableClipboardItem::TextPlace place;
            if (!item.encode(m_w, &place)) {
                // Never an archive that holds a text shorter than it is.
                m_textUnreadable = true;
                return false;
            }
            const qint64 element = m_w.size() - before - (first ? 0 : 1);
            // A negative start means that no text position was recorded, which counts as zero
            // bytes.
            const qint64 text = place.start < 0 ? 0 : place.end - place.start;
            // The item is measured and checked before flushing, because a flush empties the buffer
            // that the sizes refer to.
            if ((m_check && !m_check->item(element, text, item.content)) || !flushIfFull())
                return false;
        }
        m_w.endArray();
        m_w.key("images");
        if (!writeBlobs(
                contents.items, [](const CodableClipboardItem &i) { return i.hasImage; },
                [&images](const QUuid &id) { return images.read(id); },
                [this](qint64 n) { return !m_check || m_check->image(n); }))
            return false;
        m_w.key("richText");
        if (!writeBlobs(
                contents.items, [](const CodableClipboardItem &i) { return i.hasRTF; },
                [&rtf](const QUuid &id) { return rtf.read(id); },
                [this](qint64 n) { return !m_check || m_check->richText(n); }))
            return false;
        m_w.key("pinboards");
        // No flush may happen between here and the check below: it would shrink the buffer and
        // spoil the subtraction. The snippets are measured the same way.
        qsizetype before = m_w.size();
        m_w.beginArray();
        for (const Pinboard &pinboard : contents.pinboards)
            writePinboard(m_w, pinboard);
        m_w.endArray();
        if (m_check && !m_check->pinboards(m_w.size() - before))
            return false;
        m_w.key("snippets");
        before = m_w.size();
        m_w.beginArray();
        for (const ArchiveSnippet &snippet : contents.snippets)
            writeSnippet(m_w, snippet);
        m_w.endArray();
        if (m_check && !m_check->snippets(m_w.size() - before))
            return false;
        m_w.endObject();
        // Hands on what is left below FlushBytes; without a sink the document simply stays in the
        // writer.
        return flush();
    }

private:
    // Writes one object that maps item ids to base64 text, for the items that wanted() selects. A
    // blob that cannot be read is left out without failing the export, although its item has
    // already been written.
    template <typename Wanted, typename Read, typename Count>
    bool writeBlobs(const QList<CodableClipboardItem> &items, Wanted wanted, Read read, Count count)
    {
        m_w.beginObject();
        IdSet written;
        for (const CodableClipboardItem &item : items) {
            if (!wanted(item) || written.contains(item.id))
                continue;
            const std::optional<QByteArray> bytes = read(item.id);
            if (!bytes)
                continue;
            // Marked only after a successful read, so a later item with the same id gets another
            // try, while a written id never appears twice as a key.
            written.insert(item.id);
            // The check sees the raw size, not the base64 size, which is a third larger: 3 bytes
            // become 4 characters. It runs first, so a refused blob is never encoded.
            if (!count(bytes->size()))
                return false;
            m_w.key(uuidString(item.id).toLatin1());
            m_w.asciiString(bytes->toBase64());
            if (!flushIfFull())
                return false;
        }
        m_w.endObject();
        return true;
    }

    bool flushIfFull() { return m_w.size() < FlushBytes || flush(); }
    bool flush()
    {
        if (!m_sink)
            return true;
        // The sink gets a view into the writer's buffer and must finish with it before returning,
        // because the bytes are discarded right after.
        if (!m_sink(m_w.bytes()))
            return false;
        m_w.discardBytes();
        return true;
    }

    JsonWriter &m_w;
    Sink m_sink;
    ArchiveExportCheck *m_check;
    bool m_textUnreadable = false;
};

QString unreadableTextMessage()
{
    return QStringLiteral("A text in the history could not be read whole from the disk, so "
                          "nothing was exported.");
}

// QFileInfo::exists() follows links and is false for a dangling one. Testing for the link as well
// makes it count as taken, so an import does not write there.
bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// Blobs for the export are read from the stores later, in Encoder::run(), so one that is gone by
// then is left out. Without a snippet source the snippet list stays empty.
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

// Builds the document in memory with no limits applied. Having neither sink nor check, the run can
// fail only on an unreadable text, and that is what an empty result means.
QByteArray StashwellArchive::encode(const Contents &contents, const ImageStore &images,
                                    const RTFStore &rtf, const QDateTime &now)
{
    JsonWriter w;
    if (!Encoder(w, {}, nullptr).run(contents, images, rtf, now))
        return QByteArray();
    return w.take();
}

// Yields monostate on success, DataArchiveError when a limit is passed, and otherwise a message.
// QSaveFile puts the new file in place only on commit(), so a failed export leaves an existing
// file at path untouched.
std::variant<std::monostate, DataArchiveError, QString>
StashwellArchive::exportFile(const QString &path, const Contents &contents,
                             const ImageStore &images, const RTFStore &rtf, const QDateTime &now,
                             std::optional<ImportBudget::Limits> limits)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The default is the same set of limits that decode() applies, so an export too large to be
    // imported again is refused here.
    ArchiveExportCheck check(limits.value_or(ArchiveReader::Limits));
    JsonWriter w;
    Encoder encoder(
        w,
        [&file](QByteArrayView bytes) {
            // A short write counts as a failure and stops the encoder.
            return file.write(bytes.data(), bytes.size()) == bytes.size();
        },
        &check);
    const bool written = encoder.run(contents, images, rtf, now);
    // run() returns false for each kind of failure, so the specific causes are asked about before
    // the general write error.
    if (encoder.textUnreadable()) {
        file.cancelWriting();
        return unreadableTextMessage();
    }
    if (const auto tooLarge = check.finish()) {
        file.cancelWriting();
        return *tooLarge;
    }
    if (!written || !file.commit()) {
        // The text is taken before cancelWriting(), which can replace it.
        const QString error = file.errorString();
        file.cancelWriting();
        return error.isEmpty() ? QStringLiteral("The file could not be written.") : error;
    }
    // The archive holds the clipboard history, so only the owner may read it. This follows
    // commit(), which is what puts the file at path.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return std::monostate();
}

// Decodes from memory and keeps the images in the result, because merge() has no file to fetch
// them from. Without a budget, a fresh one with the default limits is used.
std::variant<StashwellArchive::Decoded, DataArchiveError>
StashwellArchive::decode(QByteArrayView data, ImportBudget *budget)
{
    ImportBudget fresh(ArchiveReader::Limits);
    ImportBudget &spending = budget ? *budget : fresh;
    JsonStreamReader in(data, &spending);
    return ArchiveReader::read(in, spending, ArchiveReader::Images::Keep);
}

// Reads the archive from disk with its images checked but not kept; restoreImages() with the same
// path fetches them later. A QString result says why the file could not be opened, a
// DataArchiveError what was wrong with its content.
std::variant<StashwellArchive::Decoded, DataArchiveError, QString>
StashwellArchive::decodeFile(const QString &path, ImportBudget &budget, const QString &spillFolder)
{
    const auto file = BlobFile::openRegular(path);
    if (!file) {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            return QStringLiteral("It is not a regular file.");
        // openRegular() gives no reason, so a plain open is tried just to obtain the system's
        // error text.
        QFile probe(path);
        return probe.open(QIODevice::ReadOnly) ? QStringLiteral("It could not be opened.")
                                               : probe.errorString();
    }
    JsonStreamReader in(file->handle(), &budget);
    // An empty folder name means no spill. The spill object lives until this function returns, so
    // it outlasts the read that borrows it.
    const auto spill = spillFolder.isEmpty() ? nullptr : ImportTextSpill::open(spillFolder);
    auto result = ArchiveReader::read(in, budget, ArchiveReader::Images::CheckOnly, spill.get());
    if (auto *error = std::get_if<DataArchiveError>(&result))
        return *error;
    return std::move(std::get<Decoded>(result));
}

// Second pass over the file, for the images that decodeFile() did not keep. The file is opened and
// parsed anew and the reading is charged to the budget; false also covers a file that no longer
// opens.
bool StashwellArchive::restoreImages(const QString &path, const Decoded &archive,
                                     const ImageStore &images, ImportBudget &budget,
                                     QList<QUuid> *written, ImportJournal *journal)
{
    const auto file = BlobFile::openRegular(path);
    if (!file)
        return false;
    JsonStreamReader in(file->handle(), &budget);
    return ArchiveReader::restoreImages(in, archive, images, budget, written, journal);
}

// Saves the rich text of the decoded clips and returns them ready for the clipboard manager. It
// changes the archive: ids go into writtenRichText and the richText table is emptied, so a second
// call would find no table entries to save.
QList<ClipboardItem> StashwellArchive::prepareItems(Decoded &archive, const RTFStore &rtf,
                                                    ImportJournal *journal)
{
    // The journal entry comes before the file is written, so an interruption cannot leave a
    // written file without an entry. If the note fails, that rich text is skipped but its clip is
    // still returned.
    const auto noted = [&](const QUuid &id) {
        if (journal && !journal->note(ImportJournal::Kind::RichText, id))
            return false;
        archive.writtenRichText.append(id);
        return true;
    };
    QList<ClipboardItem> items;
    items.reserve(archive.items.size());
    for (const CodableClipboardItem &item : std::as_const(archive.items)) {
        // noted() stands last in both conditions because it records the id. Called earlier, it
        // would list a file that was there before the import as one that the import wrote.
        if (item.hasRTF) {
            const auto bytes = archive.richText.constFind(item.id);
            // save() drops the cached document of the id before it writes.
            if (bytes != archive.richText.cend() && !fileExists(rtf.filePath(item.id)) &&
                noted(item.id))
                rtf.save(*bytes, item.id);
        }
        // Inline rich text is a fallback: if the table entry has just been saved, the file exists
        // and this is skipped.
        if (item.rtfBase64 && !fileExists(rtf.filePath(item.id)) && noted(item.id))
            item.saveInlineRichText(rtf);
        items.append(item.toClipboardItem());
    }
    // The bytes are in their files now.
    archive.richText.clear();
    return items;
}

// Writes images held in memory. If two items share an id, the second finds the first one's file
// and is skipped.
void StashwellArchive::restoreImages(const Decoded &archive, const ImageStore &images)
{
    for (const CodableClipboardItem &item : archive.items) {
        if (!item.hasImage)
            continue;
        const auto bytes = archive.images.constFind(item.id);
        if (bytes != archive.images.cend() && !fileExists(images.filePath(item.id))) {
            // forgetImage() runs only after a successful write, so a failed one leaves ItemImages
            // as it was.
            if (images.write(item.id, *bytes))
                ItemImages::forgetImage(item.id);
        }
    }
}

// Images and rich text go to disk before the clips are added, so a clip's files are in place by
// the time the manager receives it.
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
    // Clips must come before pinboards: importItems() returns the id map through which
    // mergeImported() matches the pinboards' item ids to clips.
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

// A decoding error returns before merge(), so a refused archive changes nothing in the targets.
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
    // Only a count of exactly 1 is singular, so 1, 0 and 3 read "1 clip, 0 pinboards and 3
    // snippets".
    const auto noun = [](qsizetype count, const char *word) {
        return QString::number(count) + QLatin1Char(' ') + QLatin1String(word) +
               (count == 1 ? QString() : QStringLiteral("s"));
    };
    return QStringLiteral("Added ") + noun(counts.clips, "clip") + QStringLiteral(", ") +
           noun(counts.pinboards, "pinboard") + QStringLiteral(" and ") +
           noun(counts.snippets, "snippet") +
           QStringLiteral(". Anything you already had was left as it was.");
}

// The date is taken in UTC, so an export made at 00:30 in a zone two hours ahead carries the
// previous day's date.
QString StashwellArchive::exportFileName(const QDateTime &now)
{
    return QStringLiteral("Stashwell Export ") +
           now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

} // namespace sw
