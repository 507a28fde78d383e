#pragma once

#include "transfer/ImportBudget.h"
#include "transfer/StashwellArchive.h"

namespace sw {

class ImageStore;
class ImportJournal;
class ImportTextSpill;
class ItemText;
class JsonStreamReader;

// Reads the program's archive as a stream, so a file of any size is read with little memory.
// read() checks the whole document and keeps what the merge needs: the items, pinboards,
// snippets and rich text; image bytes are kept only when asked (an archive in memory), else
// they are only checked and restoreImages() reads the file again to write them one at a time.
//
// What is kept is charged to the budget: an item, a rich text or an image over the item
// allowance, or kept data over the total, makes the file too large to import (images only
// checked are free). Safe from any thread; touches no manager.
class ArchiveReader
{
public:
    // One item or blob may take 256 MiB (the largest image the program stores). What the
    // import holds at once (items, pinboards, snippets and rich text, then one image at a time)
    // stays within 1.25 GiB: the largest history the program keeps (550 MB of text) holds up to
    // about 1.1 GB of it in memory when its texts are short, and so does its import.
    static constexpr ImportBudget::Limits Limits{qint64(256) << 20, qint64(1280) << 20};

    // What an item read from the archive holds in memory: its fields and its text as UTF-16,
    // of a long text only the head when the text waits in the import's spill file. The
    // export counts its items the same way, so what it writes imports again.
    static qint64 itemHeld(qint64 elementBytes, qint64 contentBytes, const ItemText &content,
                           bool spilled);
    // What a list (pinboards, snippets) held as values costs.
    static qint64 listHeld(qint64 rawBytes);
    // What reading the snippets takes while they are parsed (a document tree), beyond their bytes.
    static constexpr int SnippetParseFactor = 4;

    enum class Images { Keep, CheckOnly };

    ArchiveReader() = delete;

    // With a spill, long texts leave memory as they are read.
    static std::variant<StashwellArchive::Decoded, DataArchiveError>
    read(JsonStreamReader &in, ImportBudget &budget, Images images,
         ImportTextSpill *spill = nullptr);
    // Writes the archive's missing image files from a second reading of the file (never over
    // an existing one). An image over the budget is left out (logged); its item stays. False
    // when the reading stopped (cancelled or the file changed).
    static bool restoreImages(JsonStreamReader &in, const StashwellArchive::Decoded &archive,
                              const ImageStore &images, ImportBudget &budget,
                              QList<QUuid> *written = nullptr, ImportJournal *journal = nullptr);
};

} // namespace sw
