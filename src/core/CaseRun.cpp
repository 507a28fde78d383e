/*
 * Searches UTF-8 bytes for a run whose characters may each take one of two equally long spellings.
 * findEitherCase() settles empty and impossible input, sifts 16 starts at a time where SSE2 is
 * available, then walks the remaining starts singly; spellsAt() decides on each candidate. Starts
 * are tried in rising order, so the first match is the lowest.
 */
#include "core/CaseRun.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace sw::caserun {
namespace {

// Whether the bytes at `at` spell run, character by character as in run or as in mates.
bool spellsAt(const char *bytes, qsizetype at, const char *run, const char *mates, qsizetype k)
{
    for (qsizetype j = 0; j < k;) {
        const quint8 lead = quint8(run[j]);
        // The lead byte gives the length: 0xc3 means 2 bytes, 0xe2 means 3. A character cut off by
        // the run's end is compared only up to k.
        const qsizetype size = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        const qsizetype take = size <= k - j ? size : k - j;
        if (std::memcmp(bytes + at + j, run + j, size_t(take)) != 0 &&
            std::memcmp(bytes + at + j, mates + j, size_t(take)) != 0)
            return false;
        j += take;
    }
    return true;
}

} // namespace

qsizetype findEitherCase(QByteArrayView bytes, QByteArrayView run, QByteArrayView mates,
                         qsizetype from)
{
    const char *r = bytes.data();
    const qsizetype n = bytes.size();
    const char *q = run.data();
    const char *m = mates.data();
    const qsizetype k = run.size();
    from = from < 0 ? 0 : from;
    if (k == 0)
        return from <= n ? from : -1;
    // Also catches a from beyond n, so lastStart is never below from.
    if (mates.size() != k || n - from < k)
        return -1;
    const qsizetype lastStart = n - k;
    qsizetype i = from;
#if defined(__SSE2__)
    // The first and the last byte at 16 starts at once; only the candidates are compared.
    const __m128i first = _mm_set1_epi8(q[0]);
    const __m128i firstMate = _mm_set1_epi8(m[0]);
    const __m128i last = _mm_set1_epi8(q[k - 1]);
    const __m128i lastMate = _mm_set1_epi8(m[k - 1]);
    // The last of the 16 starts must fit too, so the load at i + k - 1 ends by byte n - 1.
    for (; i + 15 <= lastStart; i += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + i + k - 1));
        const __m128i atFirst =
            _mm_or_si128(_mm_cmpeq_epi8(f, first), _mm_cmpeq_epi8(f, firstMate));
        const __m128i atLast = _mm_or_si128(_mm_cmpeq_epi8(l, last), _mm_cmpeq_epi8(l, lastMate));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(atFirst, atLast)));
        // Bit b stands for start i + b; taking the lowest first keeps the earliest match.
        while (mask) {
            const qsizetype at = i + __builtin_ctz(mask);
            if (spellsAt(r, at, q, m, k))
                return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (spellsAt(r, i, q, m, k))
            return i;
    }
    return -1;
}

} // namespace sw::caserun
