#pragma once

#include "core/CodableClipboardItem.h"
#include "core/Pinboard.h"
#include "platform/IdKey.h"
#include "transfer/ArchiveSnippet.h"
#include "transfer/DataArchiveError.h"
#include "transfer/ImportBudget.h"
#include "transfer/TransferTargets.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace sw {

class ImportJournal;

// The program's own archive: one compact JSON object with the keys "version", "exportedAt",
// "items" (the history file's stored items, newest first), "images" and "richText" (item id to
// the base64 bytes of its blob file), "pinboards" and "snippets", written in that order.
//
// Reading is strict: all seven keys with the right types, dates as whole-second ISO 8601 text,
// strict base64, ids and blob keys as UUID text; anything else makes the whole file unreadable
// before a single file is written. Blob files are named from the parsed id, never from text in
// the file. Nesting deeper than MaxNesting is refused. A file of any size is read as a stream
// (decodeFile(), then restoreImages() with the path): the images are written one at a time and
// never held together; what is kept for the merge is bounded by ArchiveReader's budget.
//
// An import only adds: existing items, pinboards, snippets and blob files stay as they are.
//
// Threads: snapshot() and merge() (and the exportData()/importData() that wrap them) run on the
// main thread; encode(), decode(), decodeFile() and restoreImages() touch no manager and are
// safe from any thread.
class StashwellArchive
{
public:
    static constexpr qint64 FormatVersion = 1;
    static constexpr int MaxNesting = 64;

    // What an export holds besides the blob bytes, taken from the managers.
    struct Contents
    {
        QList<CodableClipboardItem> items;
        QList<Pinboard> pinboards;
        QList<ArchiveSnippet> snippets;
    };

    // A file that passed every check, ready to merge. Read from a file, `images` stays empty:
    // the image files are written from the file by restoreImages().
    struct Decoded
    {
        qint64 version = FormatVersion;
        QDateTime exportedAt;
        QList<CodableClipboardItem> items;
        IdHash<QByteArray> images;
        IdHash<QByteArray> richText;
        QList<Pinboard> pinboards;
        QList<ArchiveSnippet> snippets;
        // The image and rich-text files the import wrote (to take back if it is dropped).
        QList<QUuid> writtenImages;
        QList<QUuid> writtenRichText;
    };

    struct ImportCounts
    {
        qsizetype clips = 0;
        qsizetype pinboards = 0;
        qsizetype snippets = 0;

        friend bool operator==(const ImportCounts &, const ImportCounts &) = default;
    };

    static Contents snapshot(const TransferTargets &targets);
    // Reads each blob file now; a file that cannot be read is left out, its item stays. Empty
    // when a text cannot be read whole (never an archive with a text shorter than it is).
    static QByteArray encode(const Contents &contents, const ImageStore &images,
                             const RTFStore &rtf, const QDateTime &now);
    // Writes the archive to path atomically (0600), as a stream, while checking that an import
    // could take it back: when it could not, nothing is written and the answer says what is too
    // large. A failed write gives the system's words; a text that cannot be read whole, a
    // sentence that says so (nothing is written either). The limits are the import's
    // (ArchiveReader::Limits) unless a test scales them.
    static std::variant<std::monostate, DataArchiveError, QString>
    exportFile(const QString &path, const Contents &contents, const ImageStore &images,
               const RTFStore &rtf, const QDateTime &now,
               std::optional<ImportBudget::Limits> limits = std::nullopt);
    // An archive in memory, images included.
    static std::variant<Decoded, DataArchiveError> decode(QByteArrayView data,
                                                          ImportBudget *budget = nullptr);
    // The archive at path, read as a stream within the budget (which can also cancel it); a
    // file that cannot be opened gives the system's words. With a spill folder (the storage
    // folder), long texts wait in a private file there instead of memory (ImportTextSpill).
    static std::variant<Decoded, DataArchiveError, QString>
    decodeFile(const QString &path, ImportBudget &budget, const QString &spillFolder = {});
    // Writes the archive's missing image files (never over an existing one). merge() does it
    // too; calling it first on a worker leaves the main thread only the merge.
    static void restoreImages(const Decoded &archive, const ImageStore &images);
    // The same for an archive read with decodeFile(): the file is read again for its images.
    // False when that reading failed or was cancelled.
    // Each file is noted in the journal before it is written.
    static bool restoreImages(const QString &path, const Decoded &archive, const ImageStore &images,
                              ImportBudget &budget, QList<QUuid> *written = nullptr,
                              ImportJournal *journal = nullptr);
    // Writes the archive's missing rich-text files (never over an existing one), also those
    // items carry inline, noting each in the journal first, and converts the items for the
    // merge. merge() does the same; calling it first on a worker leaves the main thread only
    // the swap. Safe from any thread.
    static QList<ClipboardItem> prepareItems(Decoded &archive, const RTFStore &rtf,
                                             ImportJournal *journal);
    // Writes missing blob files (never over an existing one), then merges items, pinboards and
    // snippets through their managers.
    static ImportCounts merge(const Decoded &archive, const TransferTargets &targets);

    static QByteArray exportData(const TransferTargets &targets, const QDateTime &now);
    static std::variant<ImportCounts, DataArchiveError> importData(QByteArrayView data,
                                                                   const TransferTargets &targets);

    // "Added 2 clips, 0 pinboards and 1 snippet. …", or that nothing was new.
    static QString summarizeImport(const ImportCounts &counts);
    // "Stashwell Export 2025-03-07.json", dated in UTC.
    static QString exportFileName(const QDateTime &now);
};

} // namespace sw
