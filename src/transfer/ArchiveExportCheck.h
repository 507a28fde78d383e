#pragma once

#include "transfer/DataArchiveError.h"
#include "transfer/ImportBudget.h"

#include <optional>

namespace sw {

class ItemText;

// Follows an export as it is written and counts what importing the file would hold, value by
// value and in the order the import reads them, against the import's own limits
// (ArchiveReader::Limits, ArchiveReader::itemHeld()): an export that no import could take back
// is refused instead of written. Used by one thread at a time.
class ArchiveExportCheck
{
public:
    explicit ArchiveExportCheck(ImportBudget::Limits limits);

    // Each returns false once the file has become too large (the rest need not be counted).
    bool item(qint64 elementBytes, qint64 contentBytes, const ItemText &content);
    bool image(qint64 bytes);
    bool richText(qint64 bytes);
    bool pinboards(qint64 rawBytes);
    bool snippets(qint64 rawBytes);
    // After the last value: what was too large, if anything. The images are written one at a
    // time while everything else is held, so each must fit beside it.
    std::optional<DataArchiveError> finish() const;

private:
    bool refused();

    ImportBudget m_budget;
    qint64 m_largestImage = 0;
    std::optional<DataArchiveError> m_error;
};

} // namespace sw
