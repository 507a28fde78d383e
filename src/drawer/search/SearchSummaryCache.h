#pragma once

#include "drawer/search/SearchSummary.h"

#include <QHashFunctions>
#include <QMutex>
#include <QString>

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace sw {

// The summaries of long content texts, kept for as long as the texts live, so that a search
// reads a text in full once and afterwards passes over it whenever its summary rules the query
// out. A content is named by its text, or by the search form a long text keeps (a QByteArray).
//
// An entry holds a copy of its text or form. The shared buffer then cannot be freed, nor changed
// in place (a change detaches), so the buffer's address and length name exactly one text, and
// finding an entry never reads the text. An entry whose text nobody else holds any more is dropped
// by releaseUnshared(). A text that does not own its buffer (QString::fromRawData()) is never
// kept.
//
// Safe from any thread.
class SearchSummaryCache
{
public:
    // The one cache the search uses.
    static SearchSummaryCache &shared();

    // Whether a text can be kept: it owns its buffer.
    static bool canKeep(const QString &text);
    static bool canKeep(const QByteArray &form);

    // Finds summaries under the cache's lock, which it holds for as long as it lives; what it
    // finds stays valid until then. Keep one briefly, and change nothing in the cache meanwhile.
    class Reader
    {
    public:
        explicit Reader(const SearchSummaryCache &cache);

        // The summary kept for this very text, or null.
        const SearchSummary *find(const QString &text) const;
        const SearchSummary *find(const QByteArray &form) const;

    private:
        const SearchSummaryCache &m_cache;
        QMutexLocker<QMutex> m_lock;
    };

    // Marks a text whose summary is being made, so that it is made once: false when the text is
    // kept or marked already, or cannot be kept. insert() clears the mark.
    bool claim(const QString &text);
    bool claim(const QByteArray &form);

    // Keeps a summary for a text that canKeep() accepts; others are ignored.
    void insert(const QString &text, std::unique_ptr<const SearchSummary> summary);
    void insert(const QByteArray &form, std::unique_ptr<const SearchSummary> summary);

    // Drops the entries whose text only the cache still holds.
    void releaseUnshared();

    // The number of texts kept.
    qsizetype count() const;
    // Drops every entry and mark.
    void clear();

private:
    struct Key
    {
        const void *data;
        qsizetype size;

        friend bool operator==(const Key &, const Key &) = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &key) const { return qHashMulti(0, key.data, key.size); }
    };
    struct Entry
    {
        QString text; // or
        QByteArray form;
        std::unique_ptr<const SearchSummary> summary;
    };

    // Sizes in bytes, so that a text and a form in one buffer could not share a key.
    static Key keyOf(const QString &text) { return Key{text.constData(), text.size() * 2}; }
    static Key keyOf(const QByteArray &form) { return Key{form.constData(), form.size()}; }
    bool claimKey(const Key &key);
    void insertEntry(const Key &key, Entry entry);

    mutable QMutex m_mutex;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
    // Texts whose summaries are being made; whoever makes one holds a copy of the text.
    std::unordered_set<Key, KeyHash> m_claimed;
};

} // namespace sw
