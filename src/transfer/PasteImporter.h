#pragma once

#include "core/ClipboardItem.h"
#include "transfer/PasteImportCounts.h"
#include "transfer/PasteStoreContents.h"
#include "transfer/TransferTargets.h"

#include "platform/IdKey.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace sw {

class ImageStore;
class ImportJournal;

// Brings the clips and lists read from the other application's store into the history and the
// pinboards. It only adds: history items are never replaced, pinboards found by name keep their
// name and colour and only gain clips, and no existing image file is overwritten.
//
// prepare() does the heavy part (image conversion, hashing, content tags, writing new image
// files) and is safe from any thread; merge() changes the managers and runs on the main thread.
class PasteImporter
{
public:
    // Clips converted to history items, with what the lists need to know of every clip.
    struct Prepared
    {
        struct Member
        {
            QUuid id;
            std::optional<qint64> listKey;
            qint64 order = 0;
        };
        QList<ClipboardItem> items;
        QList<Member> members;
        QList<PasteList> lists;
        qsizetype nothingToImport = 0;
        qsizetype tooLarge = 0;
        // The image files prepareItem() wrote (to take back if the import is dropped).
        QList<QUuid> storedImages;
    };

    PasteImporter() = delete;

    static Prepared prepare(const PasteStoreContents &contents, const ImageStore &images);
    // One clip at a time, as it is read (its image is converted and written now, so its bytes
    // can go); the lists and counts are added with finishPrepared() once the reading is done.
    // Each image file is noted in the journal before it is written.
    static void prepareItem(const PasteItem &clip, const ImageStore &images, Prepared &out,
                            ImportJournal *journal = nullptr);
    static void finishPrepared(const PasteStoreContents &contents, Prepared &out);
    static PasteImportCounts merge(const Prepared &prepared, const TransferTargets &targets);
    // The two halves of merge() after the items went through ClipboardManager's merge (which
    // may run on a worker): which of the clips the lists name are in the merged history (safe
    // from any thread), then the lists and counts (main thread).
    static IdSet presentMembers(const Prepared &prepared, const IdHash<QUuid> &idMap,
                                const QList<ClipboardItem> &history);
    static PasteImportCounts mergeLists(const Prepared &prepared, const TransferTargets &targets,
                                        const IdHash<QUuid> &idMap, const IdSet &inHistory,
                                        qsizetype grown);
    // Both at once, on the main thread.
    static PasteImportCounts importItems(const PasteStoreContents &contents,
                                         const TransferTargets &targets);

    // "Imported 5 clips from Paste. 3 pins on 1 new pinboard. …"
    static QString summarizeImport(const PasteImportCounts &counts);
};

} // namespace sw
