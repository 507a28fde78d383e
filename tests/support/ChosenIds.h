#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <bit>
#include <vector>

namespace sw::test {

// Sets of item ids as an archive or a sync peer may choose them. Qt's qHash(QUuid) is
//   data1 ^ data2 ^ data3 << 16 ^ data4[0..3] ^ data4[4..7]
// (big-endian words, then the seed XORed in), so the chosen sets collide under it:
// - Random: version 4 ids, as the program makes them;
// - SharedHash: data1 equal to the last four bytes, all else fixed: one hash value for all;
// - InterleavedRanges: two sequential ranges of data1 whose tails differ by the same bits as
//   their data1, inserted alternately: every hash value twice, in one run of adjacent buckets.
enum class ChosenIds { Random, SharedHash, InterleavedRanges };

inline const char *chosenIdsName(ChosenIds kind)
{
    switch (kind) {
    case ChosenIds::Random:
        return "Random";
    case ChosenIds::SharedHash:
        return "SharedHash";
    case ChosenIds::InterleavedRanges:
        return "InterleavedRanges";
    }
    return "";
}

inline QUuid idWithTail(uint data1, uint tail)
{
    return QUuid(data1, 0x5a17, 0x4c0d, 0x9e, 0x31, 0x77, 0x02, uchar(tail >> 24),
                 uchar(tail >> 16), uchar(tail >> 8), uchar(tail));
}

// count distinct ids of the kind, in the order they are inserted.
inline QList<QUuid> chosenIds(ChosenIds kind, qsizetype count)
{
    QList<QUuid> ids;
    ids.reserve(count);
    switch (kind) {
    case ChosenIds::Random:
        for (qsizetype i = 0; i < count; ++i)
            ids.append(QUuid::createUuid());
        break;
    case ChosenIds::SharedHash:
        for (qsizetype i = 0; i < count; ++i) {
            const uint word = uint(i) * 2654435761u + 0x1234567u; // distinct for distinct i
            ids.append(idWithTail(word, word));
        }
        break;
    case ChosenIds::InterleavedRanges: {
        constexpr uint Base = 0x10000000u;
        constexpr uint Apart = 0x00c0ffeeu;
        constexpr uint Tail = 0x0badf00du;
        for (qsizetype i = 0; ids.size() < count; ++i) {
            ids.append(idWithTail(Base + uint(i), Tail));
            if (ids.size() < count)
                ids.append(idWithTail((Base + uint(i)) ^ Apart, Tail ^ Apart));
        }
        break;
    }
    }
    return ids;
}

// The mean number of occupied buckets an insert passes before it finds a free one, for these
// hash values inserted in order into a linearly probed table of at least twice as many buckets
// as values (QHash's load at most), buckets chosen by the low bits. Random hashes give well
// under one; a QHash inserting values that stack up scans that many entries per insert.
// Computed bucket by bucket (what overflows a bucket moves on to the next), so even a fully
// colliding set costs no more than a random one to measure.
template <typename Hashes> double meanProbeDistance(const Hashes &hashes)
{
    const size_t buckets = std::bit_ceil(size_t(hashes.size()) * 2);
    std::vector<qint64> load(buckets, 0);
    for (const size_t hash : hashes)
        ++load[hash & (buckets - 1)];
    // The first round finds what overflows the last bucket into the first; the second counts.
    qint64 carried = 0;
    for (size_t b = 0; b < buckets; ++b)
        carried = std::max<qint64>(load[b] + carried - 1, 0);
    double passed = 0;
    for (size_t b = 0; b < buckets; ++b) {
        carried = std::max<qint64>(load[b] + carried - 1, 0);
        passed += double(carried);
    }
    return hashes.empty() ? 0.0 : passed / double(hashes.size());
}

} // namespace sw::test
