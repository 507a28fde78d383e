/*
 * Keeps two byte counters, one for the item being read and one for what the import keeps; spend()
 * must fit within both allowances, keep() only within the total.
 */
#include "transfer/ImportBudget.h"

#include <algorithm>

namespace sw {

bool ImportBudget::spend(qint64 n)
{
    if (isCancelled())
        return false;
    if (n < 0 || n > itemLeft()) {
        refuse(n);
        return false;
    }
    m_item += n;
    return true;
}

void ImportBudget::refuse(qint64 n)
{
    m_overBudget = true;
    // With 100 bytes left of the item but 50 of the total, refusing 80 blames the total.
    m_refusedBy = n < 0 || m_item + n > m_limits.itemBytes ? Limit::Item : Limit::Total;
}

qint64 ImportBudget::itemLeft() const
{
    // keep() can raise the total while the item's own charge still stands, so the difference may
    // be negative.
    return std::max<qint64>(
        0, std::min(m_limits.itemBytes - m_item, m_limits.totalBytes - m_total - m_item));
}

bool ImportBudget::keep(qint64 n)
{
    if (isCancelled())
        return false;
    if (n < 0 || n > m_limits.totalBytes - m_total) {
        m_overBudget = true;
        m_refusedBy = Limit::Total;
        return false;
    }
    m_total += n;
    return true;
}

} // namespace sw
