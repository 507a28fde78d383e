#include "drawer/search/SearchSummary.h"

#include <QtEndian>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sw {
namespace {

constexpr int FollowerFlags = 256 * SearchSummary::FollowerClasses;
static_assert(SearchSummary::FollowerClasses == 4 && SearchSummary::TripleBits == 4096,
              "the indexes below assume these sizes");

inline quint32 followerIndex(quint32 byte, quint32 next)
{
    return byte * 4 + (next & 3u);
}

// Fibonacci hashing: the top bits of the product depend on every bit of the triple, whose first
// byte is the lowest.
inline quint32 tripleIndex(quint32 triple)
{
    return (triple * 0x9e3779b1u) >> 20;
}

inline bool hasBit(const quint64 *bits, quint32 index)
{
    return (bits[index / 64] >> (index % 64)) & 1u;
}

// Packs flags of 0 or 0xff into bits, 64 flags a word.
template <size_t Words> void packFlags(const quint8 *flags, std::array<quint64, Words> &bits)
{
    for (size_t w = 0; w < Words; ++w) {
        const quint8 *block = flags + 64 * w;
        quint64 word = 0;
#if defined(__SSE2__)
        for (int part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
            word |= quint64(unsigned(_mm_movemask_epi8(v))) << (16 * part);
        }
#else
        for (int b = 0; b < 64; ++b)
            word |= quint64(block[b] & 1u) << b;
#endif
        bits[w] = word;
    }
}

} // namespace

SearchSummary SearchSummary::of(QByteArrayView form)
{
    // Flags a byte each: a store per byte costs less than setting a bit in place.
    quint8 followers[FollowerFlags];
    quint8 triples[TripleBits];
    std::memset(followers, 0, sizeof followers);
    std::memset(triples, 0, sizeof triples);
    const quint8 *f = reinterpret_cast<const quint8 *>(form.data());
    const qsizetype n = form.size();
    qsizetype i = 0;
    // Each place is read on its own, so that no step waits for the one before.
    for (; i + 4 <= n; ++i) {
        const quint32 word = qFromLittleEndian<quint32>(f + i);
        followers[followerIndex(word & 0xffu, word >> 8)] = 0xff;
        triples[tripleIndex(word & 0xffffffu)] = 0xff;
    }
    for (; i < n; ++i) {
        // The last byte is followed by nothing; any class marks that it occurs.
        followers[followerIndex(f[i], i + 1 < n ? f[i + 1] : 0)] = 0xff;
        if (i + 2 < n)
            triples[tripleIndex(quint32(f[i]) | quint32(f[i + 1]) << 8 | quint32(f[i + 2]) << 16)] =
                0xff;
    }
    SearchSummary summary;
    packFlags(followers, summary.m_followers);
    packFlags(triples, summary.m_triples);
    summary.m_formSize = n;
    return summary;
}

bool SearchSummary::hasByte(quint8 byte) const
{
    return (m_followers[byte / 16] >> (byte % 16 * 4)) & 0xfu;
}

bool SearchSummary::hasPair(quint8 first, quint8 second) const
{
    return hasBit(m_followers.data(), followerIndex(first, second));
}

bool SearchSummary::hasTriple(quint32 triple) const
{
    return hasBit(m_triples.data(), tripleIndex(triple));
}

bool SearchSummary::mayContain(QByteArrayView query) const
{
    const qsizetype k = query.size();
    if (k > m_formSize)
        return false;
    if (k == 0)
        return true;
    const quint8 *q = reinterpret_cast<const quint8 *>(query.data());
    if (!hasByte(q[k - 1]))
        return false;
    for (qsizetype i = 0; i + 1 < k; ++i) {
        if (!hasPair(q[i], q[i + 1]))
            return false;
    }
    for (qsizetype i = 0; i + 2 < k; ++i) {
        if (!hasTriple(quint32(q[i]) | quint32(q[i + 1]) << 8 | quint32(q[i + 2]) << 16))
            return false;
    }
    return true;
}

bool SearchSummary::mayHoldBytesOf(QByteArrayView query) const
{
    for (const char c : query) {
        if (!hasByte(quint8(c)))
            return false;
    }
    return true;
}

} // namespace sw
