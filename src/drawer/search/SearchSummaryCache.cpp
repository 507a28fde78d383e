/*
 * Files each summary under the address and byte length of its text's buffer, so a lookup hashes
 * two numbers and leaves the text unread. A producer calls claim(), makes the summary without
 * holding the lock, then hands it to insert(); searches look it up through a Reader. One mutex
 * guards both the entries and the marks.
 */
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

bool SearchSummaryCache::canKeep(const QByteArray &form)
{
    return form.capacity() > 0;
}

// The mutex is not recursive: calling claim(), insert() or count() on the thread that holds a
// Reader deadlocks.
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

const SearchSummary *SearchSummaryCache::Reader::find(const QByteArray &form) const
{
    const auto it = m_cache.m_entries.find(keyOf(form));
    return it == m_cache.m_entries.end() ? nullptr : it->second.summary.get();
}

bool SearchSummaryCache::claim(const QString &text)
{
    return canKeep(text) && claimKey(keyOf(text));
}

bool SearchSummaryCache::claim(const QByteArray &form)
{
    return canKeep(form) && claimKey(keyOf(form));
}

bool SearchSummaryCache::claimKey(const Key &key)
{
    QMutexLocker lock(&m_mutex);
    // Entries are tested first, so a text already kept leaves no mark behind. Of two threads
    // claiming one text, the second finds the mark and gets false.
    return !m_entries.contains(key) && m_claimed.insert(key).second;
}

void SearchSummaryCache::insert(const QString &text, std::unique_ptr<const SearchSummary> summary)
{
    if (canKeep(text) && summary)
        insertEntry(keyOf(text), Entry{text, {}, std::move(summary)});
}

void SearchSummaryCache::insert(const QByteArray &form,
                                std::unique_ptr<const SearchSummary> summary)
{
    if (canKeep(form) && summary)
        insertEntry(keyOf(form), Entry{{}, form, std::move(summary)});
}

void SearchSummaryCache::insertEntry(const Key &key, Entry entry)
{
    QMutexLocker lock(&m_mutex);
    // The mark goes and the entry arrives under one lock, so no other thread can claim the text in
    // between.
    m_claimed.erase(key);
    m_entries.insert_or_assign(key, std::move(entry));
}

void SearchSummaryCache::releaseUnshared()
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_entries, [](const auto &entry) {
        const Entry &e = entry.second;
        // Tells the two kinds of entry apart: a kept form has capacity, so a null form means the
        // entry holds a text. Detached means that the entry's own copy is the last reference.
        return e.form.isNull() ? e.text.isDetached() : e.form.isDetached();
    });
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
