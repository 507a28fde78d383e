/*
 * Keeps the entries in a list ordered by last use, and a hash from each key to its list position,
 * so that finding, refreshing and dropping an entry need no search through the list. Both
 * containers and the cost total change together under one mutex.
 */
#pragma once

#include <QHash>
#include <QMutex>

#include <list>
#include <optional>

namespace sw {

// A thread-safe least-recently-used cache bounded by entry count and total cost.
// A limit of 0 means no limit of that kind; an entry dearer than the cost limit is not kept.
// Safe from any thread.
template <typename Key, typename Value> class BoundedCache
{
public:
    static constexpr qint64 NoLimit = 0;

    BoundedCache(qsizetype countLimit, qint64 costLimit)
        : m_countLimit(countLimit)
        , m_costLimit(costLimit)
    {
    }

    std::optional<Value> object(const Key &key) const
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return std::nullopt;
        // splice() relinks the node without copying it, so the iterators stored in the index stay
        // valid.
        m_order.splice(m_order.begin(), m_order, *it);
        return (*it)->value;
    }

    void insert(const Key &key, const Value &value, qint64 cost = 1)
    {
        QMutexLocker lock(&m_mutex);
        // The old entry goes first, so a new value too dear to keep still removes the one it was
        // to replace.
        removeLocked(key);
        cost = std::max<qint64>(cost, 0);
        if (m_costLimit > 0 && cost > m_costLimit)
            return;
        m_order.push_front(Entry{key, value, cost});
        m_index.insert(key, m_order.begin());
        m_totalCost += cost;
        // With a cost limit of 10 and entries of 4 (oldest) and 5, adding 3 makes 12; dropping the
        // oldest leaves 8.
        while (!m_order.empty() && ((m_countLimit > 0 && m_index.size() > m_countLimit) ||
                                    (m_costLimit > 0 && m_totalCost > m_costLimit)))
            removeLocked(m_order.back().key);
    }

    void remove(const Key &key)
    {
        QMutexLocker lock(&m_mutex);
        removeLocked(key);
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_index.clear();
        m_order.clear();
        m_totalCost = 0;
    }

    qsizetype count() const
    {
        QMutexLocker lock(&m_mutex);
        return m_index.size();
    }

    qint64 totalCost() const
    {
        QMutexLocker lock(&m_mutex);
        return m_totalCost;
    }

private:
    struct Entry
    {
        Key key;
        Value value;
        qint64 cost;
    };
    using Iterator = typename std::list<Entry>::iterator;

    // The caller must hold the mutex. The key may live inside the entry being erased, so it is not
    // used after the lookup.
    void removeLocked(const Key &key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return;
        m_totalCost -= (*it)->cost;
        m_order.erase(*it);
        m_index.erase(it);
    }

    mutable QMutex m_mutex;
    mutable std::list<Entry> m_order; // most recent first
    QHash<Key, Iterator> m_index;
    qsizetype m_countLimit;
    qint64 m_costLimit;
    qint64 m_totalCost = 0;
};

} // namespace sw
