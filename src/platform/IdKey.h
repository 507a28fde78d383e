#pragma once

#include <QHashFunctions>
#include <QUuid>
#include <QtCore/qcontainerfwd.h>

#include <cstddef>
#include <functional>

namespace sw {

// An id (an item's, a pinboard's, a snippet's, a sync record's) as the key of a hash table.
// Qt's own qHash(QUuid) XORs the id's words without mixing, and QHash probes linearly, so ids
// that an archive or a sync peer chooses to share one such value (data1 equal to the last four
// bytes, two interleaved sequential ranges) turn every insert into a scan of all of them. This
// key hashes all sixteen bytes with Qt's seeded byte hash (SipHash, or AES rounds where the
// processor has them) under the table's seed, which is random per process: no chosen set of
// ids shares a bucket more than random ones do.
//
// It is a QUuid in every other way: it converts from one implicitly and is one, so a table keyed
// by it takes and gives ids as before. Every hash table keyed by an id uses it (IdSet, IdHash,
// IdMultiHash, BoundedCache<IdKey, …>); a key type holding an id holds an IdKey, so that its own
// qHash mixes the id too. QHash, QSet, QMultiHash and QCache keyed by a bare QUuid do not
// compile (see below; the build includes this header in every C++ file).
class IdKey : public QUuid
{
public:
    constexpr IdKey() noexcept = default;
    constexpr IdKey(const QUuid &id) noexcept
        : QUuid(id)
    {
    }
};

// A seed of 0 (what qHashMulti gives the parts of a composite key) takes the table's global
// seed instead, so an id inside another key is no easier to aim.
inline size_t qHash(const IdKey &key, size_t seed = 0) noexcept
{
    static_assert(sizeof(QUuid) == 16, "a QUuid is its sixteen bytes");
    return qHashBits(static_cast<const QUuid *>(&key), sizeof(QUuid),
                     seed ? seed : size_t(QHashSeed::globalSeed()));
}

using IdSet = QSet<IdKey>;
template <typename T> using IdHash = QHash<IdKey, T>;
template <typename T> using IdMultiHash = QMultiHash<IdKey, T>;

template <typename> inline constexpr bool bareUuidKey = false;

} // namespace sw

template <> struct std::hash<sw::IdKey>
{
    size_t operator()(const sw::IdKey &key) const noexcept
    {
        return qHash(key, QHashSeed::globalSeed());
    }
};

// Hash tables keyed by a bare QUuid would use Qt's qHash(QUuid): they stop the build instead.
template <typename T> class QHash<QUuid, T>
{
    static_assert(sw::bareUuidKey<T>, "key ids by sw::IdKey (IdSet, IdHash<T>): qHash(QUuid) "
                                      "lets chosen ids collide");
};
template <typename T> class QMultiHash<QUuid, T>
{
    static_assert(sw::bareUuidKey<T>, "key ids by sw::IdKey (IdMultiHash<T>): qHash(QUuid) "
                                      "lets chosen ids collide");
};
template <typename T> class QCache<QUuid, T>
{
    static_assert(sw::bareUuidKey<T>, "key ids by sw::IdKey (QCache<sw::IdKey, T>): "
                                      "qHash(QUuid) lets chosen ids collide");
};
