/*
 * Keeps search summaries in one process-wide instance, each entry holding a copy of its text. The
 * methods that touch the entries take the mutex, and lookups hand out shared pointers, so a
 * summary in use survives the removal of its entry.
 */
#include "drawer/SearchSummaryCache.h"

namespace sw {

SearchSummaryCache &SearchSummaryCache::shared()
{
    static SearchSummaryCache cache;
    return cache;
}

bool SearchSummaryCache::canKeep(const QString &text)
{
    // A buffer the string does not own (raw or static data) has no capacity.
    return text.capacity() > 0;
}

std::shared_ptr<const SearchSummary> SearchSummaryCache::find(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(keyOf(text));
    return it == m_entries.constEnd() ? nullptr : it->summary;
}

void SearchSummaryCache::insert(const QString &text, std::shared_ptr<const SearchSummary> summary)
{
    if (!canKeep(text) || !summary)
        return;
    QMutexLocker lock(&m_mutex);
    m_entries.insert(keyOf(text), Entry{text, std::move(summary)});
}

void SearchSummaryCache::releaseUnshared()
{
    QMutexLocker lock(&m_mutex);
    // Detached means the entry's copy is the buffer's last reference, so only entries whose text
    // nobody else shares are dropped.
    m_entries.removeIf([](const auto &entry) { return entry.value().text.isDetached(); });
}

qsizetype SearchSummaryCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.size();
}

void SearchSummaryCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

} // namespace sw
