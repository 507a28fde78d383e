#pragma once

#include "transfer/ImportBudget.h"
#include "transfer/StashwellArchive.h"

namespace sw {

class ImageStore;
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
    // One item or blob may take 256 MiB (the largest image the program stores); what the
    // import keeps of items, pinboards, snippets and rich text stays within 512 MiB.
    static constexpr ImportBudget::Limits Limits{qint64(256) << 20, qint64(512) << 20};

    enum class Images { Keep, CheckOnly };

    ArchiveReader() = delete;

    static std::variant<StashwellArchive::Decoded, DataArchiveError>
    read(JsonStreamReader &in, ImportBudget &budget, Images images);
    // Writes the archive's missing image files from a second reading of the file (never over
    // an existing one). An image over the budget is left out (logged); its item stays. False
    // when the reading stopped (cancelled or the file changed).
    static bool restoreImages(JsonStreamReader &in, const StashwellArchive::Decoded &archive,
                              const ImageStore &images, ImportBudget &budget,
                              QList<QUuid> *written = nullptr);
};

} // namespace sw
