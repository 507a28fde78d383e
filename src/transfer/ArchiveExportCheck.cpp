/*
 * Replays the charges an import would make, so an export can stop as soon as its file would be
 * refused. The counting methods open a new item in the budget, spend the bytes to be read and keep
 * the bytes to be held. Images leave only their largest size behind. The first refusal is stored
 * and ends the counting, and finish() adds the image check that needs the final sums.
 */
#include "transfer/ArchiveExportCheck.h"

#include "transfer/ArchiveReader.h"
#include "transfer/ValueCost.h"

#include <algorithm>

namespace sw {

ArchiveExportCheck::ArchiveExportCheck(ImportBudget::Limits limits)
    : m_budget(limits)
{
}

// Turns the budget's refusal into the error finish() reports. An earlier error stays, and the
// constant false lets callers return this call directly.
bool ArchiveExportCheck::refused()
{
    if (!m_error) {
        const bool one = m_budget.refusedBy() != ImportBudget::Limit::Total;
        m_error = DataArchiveError::tooLarge(one, one ? m_budget.limits().itemBytes
                                                      : m_budget.limits().totalBytes);
    }
    return false;
}

bool ArchiveExportCheck::item(qint64 elementBytes, qint64 contentBytes, const ItemText &content)
{
    if (m_error)
        return false;
    m_budget.beginItem();
    // The import takes each item's bytes with the bracket it reads them in.
    if (!m_budget.spend(elementBytes + 1) ||
        !m_budget.keep(ArchiveReader::itemHeld(elementBytes, contentBytes, content, true)))
        return refused();
    return true;
}

bool ArchiveExportCheck::image(qint64 bytes)
{
    if (m_error)
        return false;
    if (bytes > m_budget.limits().itemBytes) {
        m_budget.beginItem();
        m_budget.refuse(bytes);
        return refused();
    }
    // Not charged as kept: only the largest matters, because images are held one at a time.
    m_largestImage = std::max(m_largestImage, bytes);
    return true;
}

bool ArchiveExportCheck::richText(qint64 bytes)
{
    if (m_error)
        return false;
    m_budget.beginItem();
    if (bytes > m_budget.itemLeft()) {
        m_budget.refuse(bytes);
        return refused();
    }
    if (!m_budget.keep(ValueCost::bytes(bytes)))
        return refused();
    return true;
}

bool ArchiveExportCheck::pinboards(qint64 rawBytes)
{
    if (m_error)
        return false;
    m_budget.beginItem();
    if (!m_budget.spend(rawBytes) || !m_budget.keep(ArchiveReader::listHeld(rawBytes)))
        return refused();
    return true;
}

bool ArchiveExportCheck::snippets(qint64 rawBytes)
{
    if (m_error)
        return false;
    m_budget.beginItem();
    // Both amounts count against one item, so a list costs five times its bytes: 60 MiB needs 300
    // MiB and fails a 256 MiB limit.
    if (!m_budget.spend(rawBytes) ||
        !m_budget.spend(ArchiveReader::SnippetParseFactor * rawBytes) ||
        !m_budget.keep(ArchiveReader::listHeld(rawBytes)))
        return refused();
    return true;
}

std::optional<DataArchiveError> ArchiveExportCheck::finish() const
{
    if (m_error)
        return m_error;
    const ImportBudget::Limits &limits = m_budget.limits();
    // With a total of 1280 MiB and 1100 MiB kept, an image of 180 MiB still fits.
    if (m_largestImage > limits.totalBytes - m_budget.kept())
        return DataArchiveError::tooLarge(false, limits.totalBytes);
    return std::nullopt;
}

} // namespace sw
