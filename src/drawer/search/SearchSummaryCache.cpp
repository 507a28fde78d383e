#include "drawer/search/SearchSummaryCache.h"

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

SearchSummaryCache::Reader::Reader(const SearchSummaryCache &cache)
    : m_cache(cache)
    , m_lock(&cache.m_mutex)
{
}

const SearchSummary *SearchSummaryCache::Reader::find(const QString &text) const
{
    const auto it = m_cache.m_entries.find(keyOf(text));
    return it == m_cache.m_entries.end() ? nullptr : it->second.summary.get();
}

bool SearchSummaryCache::claim(const QString &text)
{
    if (!canKeep(text))
        return false;
    const Key key = keyOf(text);
    QMutexLocker lock(&m_mutex);
    return !m_entries.contains(key) && m_claimed.insert(key).second;
}

void SearchSummaryCache::insert(const QString &text, std::unique_ptr<const SearchSummary> summary)
{
    if (!canKeep(text) || !summary)
        return;
    const Key key = keyOf(text);
    QMutexLocker lock(&m_mutex);
    m_claimed.erase(key);
    m_entries.insert_or_assign(key, Entry{text, std::move(summary)});
}

void SearchSummaryCache::releaseUnshared()
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_entries, [](const auto &entry) { return entry.second.text.isDetached(); });
}

qsizetype SearchSummaryCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return qsizetype(m_entries.size());
}

void SearchSummaryCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_claimed.clear();
}

} // namespace sw
