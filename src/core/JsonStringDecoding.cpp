#include "core/JsonStringDecoding.h"

#include "core/JsonStringRules.h"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace sw::jsondecode {

using jsonstring::EscapedUnits;
using jsonstring::hexValue;
using jsonstring::WrittenEscapes;

namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// How a character or escape at p decoded.
enum class Step : quint8 { Done, More, Fault };

// Decodes one character of two to four bytes (strict UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF) at p, whose lead byte is 0x80 or above.
[[gnu::always_inline]] inline Step decodeLonger(const char *&p, const char *end, char16_t *&out)
{
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0xC2 && c < 0xE0) {
        if (end - p < 2)
            return Step::More;
        if (!isContinuation(p[1]))
            return Step::Fault;
        *out++ = char16_t((c & 0x1F) << 6 | (static_cast<unsigned char>(p[1]) & 0x3F));
        p += 2;
        return Step::Done;
    }
    if (c >= 0xE0 && c < 0xF0) {
        if (end - p < 3)
            return Step::More;
        if (!isContinuation(p[1]) || !isContinuation(p[2]))
            return Step::Fault;
        const char32_t u = char32_t(c & 0x0F) << 12 |
                           char32_t(static_cast<unsigned char>(p[1]) & 0x3F) << 6 |
                           char32_t(static_cast<unsigned char>(p[2]) & 0x3F);
        if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))
            return Step::Fault;
        *out++ = char16_t(u);
        p += 3;
        return Step::Done;
    }
    if (c >= 0xF0 && c < 0xF5) {
        if (end - p < 4)
            return Step::More;
        if (!isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return Step::Fault;
        const char32_t u = char32_t(c & 0x07) << 18 |
                           char32_t(static_cast<unsigned char>(p[1]) & 0x3F) << 12 |
                           char32_t(static_cast<unsigned char>(p[2]) & 0x3F) << 6 |
                           char32_t(static_cast<unsigned char>(p[3]) & 0x3F);
        if (u < 0x10000 || u > 0x10FFFF)
            return Step::Fault;
        *out++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
        *out++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
        p += 4;
        return Step::Done;
    }
    return Step::Fault;
}

// Decodes the escape at p (a backslash).
[[gnu::always_inline]] inline Step decodeEscape(const char *&p, const char *end, char16_t *&out,
                                                Decoded *decoded)
{
    if (end - p < 2)
        return Step::More;
    const auto kind = static_cast<unsigned char>(p[1]);
    if (const char16_t unit = EscapedUnits[kind]) {
        decoded->plain = decoded->plain && WrittenEscapes[kind];
        *out++ = unit;
        p += 2;
        return Step::Done;
    }
    if (kind != 'u')
        return Step::Fault;
    if (end - p < 6)
        return Step::More;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hexValue(p[i]);
        if (digit < 0)
            return Step::Fault;
        unit = unit * 16 + digit;
    }
    decoded->plain = decoded->plain && jsonstring::isWrittenUnicodeEscape(p + 2, char16_t(unit));
    if (unit >= 0xd800 && unit <= 0xdfff)
        decoded->escapedSurrogate = true;
    // Lone surrogates are kept, as QString can hold them.
    *out++ = char16_t(unit);
    p += 6;
    return Step::Done;
}

// Widens the plain ASCII bytes from p into out, sixteen at a time (out has room for one unit per
// byte left), up to the first byte that needs a closer look or the last sixteen bytes.
[[gnu::always_inline]] inline void widenPlain(const char *&p, const char *end, char16_t *&out)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                         _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
        // All sixteen widened at once; as many count as are plain before the first other byte.
        const int bits = _mm_movemask_epi8(_mm_or_si128(v, special));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
        if (bits == 0) {
            p += 16;
            out += 16;
            continue;
        }
        const int run = __builtin_ctz(unsigned(bits));
        p += run;
        out += run;
        return;
    }
#else
    Q_UNUSED(p);
    Q_UNUSED(end);
    Q_UNUSED(out);
#endif
}

} // namespace

namespace {

// The rest one byte at a time.
const char *findStringEndPlain(const char *p, const char *end)
{
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            if (p + 1 == end)
                return p;
            ++p; // whatever it escapes is never the end
        } else if (c == '"' || c < 0x20) {
            return p;
        }
    }
    return end;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The quotes and control characters among 32 bytes, a bit each.
[[gnu::target("avx2")]] inline quint64 stopsIn(__m256i v)
{
    return quint32(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')),
                        _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v))));
}

[[gnu::target("avx2")]] inline quint64 backslashesIn(__m256i v)
{
    return quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))));
}

// Sixty-four bytes at a time, without a branch per escape: a text's line breaks and quotes come
// every few words. Which bytes a backslash escapes follows from where each run of backslashes
// starts, odd or even, by one subtraction (the carry runs through each run); a run that ends
// the block escapes the next block's first byte.
[[gnu::target("avx2")]] const char *findStringEndAvx2(const char *p, const char *end)
{
    constexpr quint64 OddBits = 0xAAAAAAAAAAAAAAAAull;
    quint64 carried = 0; // the block's first byte is escaped
    while (end - p >= 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
        const quint64 stops = stopsIn(low) | stopsIn(high) << 32;
        const quint64 backslashes = backslashesIn(low) | backslashesIn(high) << 32;
        quint64 escaped = carried;
        carried = 0;
        if (backslashes) {
            // A backslash that is escaped starts nothing. Subtracting the others from the bytes
            // after them, with the odd bits set, leaves after XOR with the odd bits each run's
            // escaping backslashes and the byte the run escapes.
            const quint64 starting = backslashes & ~escaped;
            const quint64 codes = (((starting << 1) | OddBits) - starting) ^ OddBits;
            carried = (codes & backslashes) >> 63;
            escaped = codes ^ (backslashes | escaped);
        }
        if (const quint64 found = stops & ~escaped)
            return p + __builtin_ctzll(found);
        p += 64;
    }
    if (carried) {
        if (p == end)
            return p - 1; // the backslash's escape is in the next bytes
        ++p;
    }
    return findStringEndPlain(p, end);
}
#endif

} // namespace

const char *findStringEnd(const char *p, const char *end)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        return findStringEndAvx2(p, end);
#endif
    return findStringEndPlain(p, end);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define SW_DECODE_AVX2 1
// The same thirty-two at a time, on processors that have AVX2.
[[gnu::target("avx2")]] inline void widenPlainAvx2(const char *&p, const char *end, char16_t *&out)
{
    while (end - p >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i special =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')),
                                            _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))),
                            _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v));
        const auto bits = unsigned(_mm256_movemask_epi8(_mm256_or_si256(v, special)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                            _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
        if (bits == 0) {
            p += 32;
            out += 32;
            continue;
        }
        const int run = __builtin_ctz(bits);
        p += run;
        out += run;
        return;
    }
    widenPlain(p, end, out);
}

// For each set of backslashes in eight bytes (a bit each), the indices that keep the other
// bytes, packed to the front, and how many there are.
struct PackTable
{
    std::array<std::array<quint8, 16>, 256> keep{};
    std::array<quint8, 256> count{};
};

constexpr PackTable makePackTable()
{
    PackTable table;
    for (int dropped = 0; dropped < 256; ++dropped) {
        int k = 0;
        for (int i = 0; i < 8; ++i) {
            if (!(dropped >> i & 1))
                table.keep[size_t(dropped)][size_t(k++)] = quint8(i);
        }
        table.count[size_t(dropped)] = quint8(k);
        for (int i = k; i < 16; ++i)
            table.keep[size_t(dropped)][size_t(i)] = 0x80; // a zero byte
    }
    return table;
}

inline constexpr PackTable Pack = makePackTable();

// The bytes of v whose bits are set in mask, as 0xff bytes.
[[gnu::target("avx2")]] inline __m256i bytesOf(quint32 mask)
{
    // Byte i takes the mask's byte i / 8, then tests its bit i % 8.
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(int(mask)), _mm256_setr_epi64x(0x0000000000000000, 0x0101010101010101,
                                                         0x0202020202020202, 0x0303030303030303));
    const __m256i bit = _mm256_set1_epi64x(qint64(0x8040201008040201));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// The short escapes of control characters for the vectors, by bits 1-4 of their letters: each
// letter, and the control character it stands for. The vectors take the other short escapes
// ('"' and '/') as standing for themselves and leave an escaped backslash to the caller.
struct ControlEscapeTable
{
    std::array<char, 16> letters{};
    std::array<char, 16> units{};
    bool fits = true; // every such letter has a place of its own, and no other escape is there
};

constexpr ControlEscapeTable makeControlEscapes()
{
    ControlEscapeTable table;
    for (const jsonstring::ShortEscape &e : jsonstring::ShortEscapes) {
        if (e.unit >= 0x20) {
            table.fits = table.fits && e.unit == char16_t(e.letter) &&
                         (e.letter == '"' || e.letter == '/' || e.letter == '\\');
            continue;
        }
        const size_t at = size_t(e.letter >> 1 & 0x0F);
        table.fits = table.fits && e.letter >= 0x20 && table.letters[at] == 0;
        table.letters[at] = e.letter;
        table.units[at] = char(e.unit);
    }
    return table;
}

inline constexpr ControlEscapeTable ControlEscapes = makeControlEscapes();
static_assert(ControlEscapes.fits, "the vectors decode short escapes of these kinds only");

// For each set of dropped bytes in eight (a bit each), the shuffle that packs the other eight
// bytes' 16-bit units to the front.
constexpr std::array<std::array<quint8, 16>, 256> makeUnitPack()
{
    std::array<std::array<quint8, 16>, 256> table{};
    for (int dropped = 0; dropped < 256; ++dropped) {
        int k = 0;
        for (int i = 0; i < 8; ++i) {
            if (!(dropped >> i & 1)) {
                table[size_t(dropped)][size_t(2 * k)] = quint8(2 * i);
                table[size_t(dropped)][size_t(2 * k + 1)] = quint8(2 * i + 1);
                ++k;
            }
        }
        for (int i = 2 * k; i < 16; ++i)
            table[size_t(dropped)][size_t(i)] = 0x80;
    }
    return table;
}

inline constexpr std::array<std::array<quint8, 16>, 256> UnitPack = makeUnitPack();

// The bits of a mask of bytes.
[[gnu::target("avx2")]] inline quint32 bitsOf(__m256i bytes)
{
    return quint32(_mm256_movemask_epi8(bytes));
}

// Sixteen bytes from p as 16-bit units.
[[gnu::target("avx2")]] inline __m256i widened(const char *p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// Decodes thirty-two bytes at a time while they hold no quote or control character but short
// escapes and characters of two or three bytes (a text with quotes, line breaks, accented
// letters and Chinese every few words decodes without leaving the vectors); stops before the
// first byte that is not so (a character of four bytes, a \\u escape, an escaped backslash, the
// closing quote, a fault, a character or escape cut by the block's end), which the caller takes
// on its own.
[[gnu::target("avx2")]] inline void decodeEscapedAvx2(const char *&p, const char *end,
                                                      char16_t *&out, bool &plain)
{
    while (end - p >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const quint32 backslashes = bitsOf(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')));
        const quint32 escaped = backslashes << 1;
        const quint32 high = bitsOf(v);
        const quint32 controls =
            bitsOf(_mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v));
        const quint32 quotes = bitsOf(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')));
        // The letters of short escapes for control characters, each found by its bits 1-4.
        const __m256i index = _mm256_and_si256(_mm256_srli_epi16(v, 1), _mm256_set1_epi8(0x0F));
        const __m256i isLetter = _mm256_cmpeq_epi8(
            v, _mm256_shuffle_epi8(
                   _mm256_broadcastsi128_si256(_mm_loadu_si128(
                       reinterpret_cast<const __m128i *>(ControlEscapes.letters.data()))),
                   index));
        const quint32 slashes = bitsOf(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('/')));
        const quint32 letters = bitsOf(isLetter);
        // The bytes of longer characters: leads of two bytes (C2-DF), of three (E0-EF, but
        // for overlong forms and surrogates), and the continuations each lead expects.
        quint32 continuations = 0;
        quint32 expected = 0;
        quint32 leads2 = 0;
        quint32 leads3 = 0;
        quint32 longer = 0; // what the vectors do not take of the bytes above 0x7f
        if (high) {
            if (end - p < 34)
                return; // the units below read two bytes past the block
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1));
            continuations = bitsOf(_mm256_cmpeq_epi8(
                _mm256_and_si256(v, _mm256_set1_epi8(char(0xC0))), _mm256_set1_epi8(char(0x80))));
            leads2 =
                bitsOf(_mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(char(0xC2))), v)) &
                bitsOf(_mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(char(0xDF))), v));
            leads3 = bitsOf(_mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(char(0xF0))),
                                              _mm256_set1_epi8(char(0xE0))));
            // E0 needs A0 or above after it (else overlong), ED below A0 (else a surrogate).
            const quint32 nextHigh = bitsOf(
                _mm256_cmpeq_epi8(_mm256_max_epu8(next, _mm256_set1_epi8(char(0xA0))), next));
            const quint32 bad3 =
                (bitsOf(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(0xE0)))) & ~nextHigh) |
                (bitsOf(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(0xED)))) & nextHigh);
            expected = leads2 << 1 | leads3 << 1 | leads3 << 2;
            longer =
                (high & ~(leads2 | leads3 | continuations)) | (continuations ^ expected) | bad3;
        }
        // What this loop leaves to the caller: the longer characters above, controls, a quote
        // not escaped, an escape of another kind (a backslash escaped is one too).
        const quint32 other =
            longer | controls | (quotes & ~escaped) | (escaped & ~(letters | quotes | slashes));
        // A character or an escape cut by the block's end: the next block starts with it.
        const quint32 cut =
            (leads2 & 0x80000000u) | (leads3 & 0xC0000000u) | (backslashes & 0x80000000u);
        int take = (other | cut) ? __builtin_ctz(other | cut) : 32;
        const bool stop = other && __builtin_ctz(other) == take;
        // Not within a character left to the caller, nor the backslash of such an escape.
        while (take > 0 && take < 32 && (expected >> take & 1))
            --take;
        if (take > 0 && take < 32 && (backslashes >> (take - 1) & 1))
            --take;
        if (take == 0)
            return;
        const quint32 within = take == 32 ? ~0u : (1u << take) - 1;
        plain = plain && (jsonstring::WrittenEscapes['/'] || !(escaped & slashes & within));
        // The escaped letters become their control characters; the backslashes are dropped.
        const __m256i controlUnits = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(ControlEscapes.units.data())));
        const __m256i escapedLetters = _mm256_and_si256(bytesOf(escaped), isLetter);
        const __m256i units =
            _mm256_blendv_epi8(v, _mm256_shuffle_epi8(controlUnits, index), escapedLetters);
        // Every lane is written (out has room for a unit per byte up to end); only the units of
        // the bytes taken count.
        char16_t *to = out;
        if (!high) {
            const __m128i halves[2] = {_mm256_castsi256_si128(units),
                                       _mm256_extracti128_si256(units, 1)};
#pragma GCC unroll 4
            for (int lane = 0; lane < 4; ++lane) {
                const auto dropped = size_t(backslashes >> (8 * lane) & 0xff);
                __m128i keep =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(Pack.keep[dropped].data()));
                // Indices into the lane's half: its upper eight bytes for odd lanes.
                keep = _mm_add_epi8(keep, _mm_set1_epi8(lane & 1 ? 8 : 0));
                const __m128i packed = _mm_shuffle_epi8(halves[lane >> 1], keep);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_cvtepu8_epi16(packed));
                to += Pack.count[dropped];
            }
            out += take - __builtin_popcount(backslashes & within);
        } else {
            // Each lead's unit at its place, from it and the one or two bytes after; the
            // continuations are dropped with the backslashes.
            const quint32 dropped = backslashes | continuations;
#pragma GCC unroll 2
            for (int half = 0; half < 2; ++half) {
                const char *at = p + 16 * half;
                const __m256i a = widened(at);
                const __m256i b = _mm256_and_si256(widened(at + 1), _mm256_set1_epi16(0x3F));
                const __m256i c = _mm256_and_si256(widened(at + 2), _mm256_set1_epi16(0x3F));
                const __m256i two = _mm256_or_si256(
                    _mm256_slli_epi16(_mm256_and_si256(a, _mm256_set1_epi16(0x1F)), 6), b);
                const __m256i three = _mm256_or_si256(
                    _mm256_or_si256(_mm256_slli_epi16(a, 12), _mm256_slli_epi16(b, 6)), c);
                __m256i unit = _mm256_cvtepu8_epi16(half ? _mm256_extracti128_si256(units, 1)
                                                         : _mm256_castsi256_si128(units));
                unit =
                    _mm256_blendv_epi8(unit, two, _mm256_cmpgt_epi16(a, _mm256_set1_epi16(0xBF)));
                unit =
                    _mm256_blendv_epi8(unit, three, _mm256_cmpgt_epi16(a, _mm256_set1_epi16(0xDF)));
                const __m128i quarters[2] = {_mm256_castsi256_si128(unit),
                                             _mm256_extracti128_si256(unit, 1)};
                for (int q = 0; q < 2; ++q) {
                    const auto drop = size_t(dropped >> (16 * half + 8 * q) & 0xff);
                    const __m128i keep =
                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(UnitPack[drop].data()));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                                     _mm_shuffle_epi8(quarters[q], keep));
                    to += Pack.count[drop];
                }
            }
            out += take - __builtin_popcount(dropped & within);
        }
        p += take;
        if (stop)
            return;
    }
}
#endif

// decodeToQuote() with the widening given: inlined into each caller, so that the AVX2 one's
// loop is all AVX2 code.
template <bool Avx2>
[[gnu::always_inline]] inline const char *decodeToQuoteWith(const char *p, const char *end,
                                                            char16_t *&out, Decoded *decoded,
                                                            DecodeStop *stop)
{
    for (;;) {
#ifdef SW_DECODE_AVX2
        if constexpr (Avx2) {
            decodeEscapedAvx2(p, end, out, decoded->plain);
            widenPlainAvx2(p, end, out);
        } else
#endif
            widenPlain(p, end, out);
        if (p == end)
            return *stop = DecodeStop::More, p;
        const auto c = static_cast<unsigned char>(*p);
        Step step;
        if (c >= 0x80) {
            // Longer characters come in runs (a word of Chinese, an accented letter and the
            // rest of its word): decoded here while they last, back to the vectors after.
            do
                step = decodeLonger(p, end, out);
            while (step == Step::Done && p < end && static_cast<unsigned char>(*p) >= 0x80);
        } else if (c == '\\') {
            step = decodeEscape(p, end, out, decoded);
        } else if (c == '"' || c < 0x20) {
            return *stop = c == '"' ? DecodeStop::Quote : DecodeStop::Fault, p;
        } else {
            // Plain ASCII in the last bytes, which the vectors leave.
            *out++ = c;
            ++p;
            continue;
        }
        if (step != Step::Done)
            return *stop = step == Step::More ? DecodeStop::More : DecodeStop::Fault, p;
    }
}

#ifdef SW_DECODE_AVX2
std::atomic<bool> &wideVectors()
{
    static std::atomic<bool> wide = __builtin_cpu_supports("avx2");
    return wide;
}

[[gnu::target("avx2")]] const char *decodeToQuoteAvx2(const char *p, const char *end,
                                                      char16_t *&out, Decoded *decoded,
                                                      DecodeStop *stop)
{
    return decodeToQuoteWith<true>(p, end, out, decoded, stop);
}
#endif

} // namespace

const char *decodeToQuote(const char *p, const char *end, char16_t *&out, Decoded *decoded,
                          DecodeStop *stop)
{
#ifdef SW_DECODE_AVX2
    if (wideVectors().load(std::memory_order_relaxed))
        return decodeToQuoteAvx2(p, end, out, decoded, stop);
#endif
    return decodeToQuoteWith<false>(p, end, out, decoded, stop);
}

char16_t *decodeString(const char *p, const char *end, char16_t *out, const char **problem,
                       Decoded *decoded)
{
    DecodeStop stop;
    const char *at = decodeToQuote(p, end, out, decoded, &stop);
    if (stop == DecodeStop::More && at == end)
        return out;
    const auto c = static_cast<unsigned char>(*at);
    *problem = c == '"'                       ? "a quote in a string"
               : c < 0x20                     ? "a control character in a string"
               : c != '\\'                    ? "invalid UTF-8"
               : at + 1 < end && at[1] == 'u' ? "a malformed \\u escape"
                                              : "an unknown escape";
    return nullptr;
}

Survey surveyString(const char *p, const char *end)
{
    // Each byte that does not continue a UTF-8 character starts a unit, a lead of four bytes
    // starts two, and a short escape's two bytes make one: a backslash takes one off, which
    // counts an escaped backslash as none, so the count is a lower bound.
    qint64 continuations = 0;
    qint64 leads4 = 0;
    qint64 backslashes = 0;
    bool unicodeEscape = false;
    const char *const begin = p;
#if defined(__SSE2__) && defined(__x86_64__)
    // Counted in byte lanes (a match subtracts -1), summed before a lane can overflow.
    const __m128i zero = _mm_setzero_si128();
    __m128i escapes = zero;
    while (end - p >= 17) {
        __m128i c = zero;
        __m128i l = zero;
        __m128i b = zero;
        for (int block = 0; block < 255 && end - p >= 17; ++block, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
            const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
            c = _mm_sub_epi8(c, _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))),
                                               _mm_set1_epi8(char(0x80))));
            l = _mm_sub_epi8(l, _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(0xF0))), v));
            b = _mm_sub_epi8(b, slash);
            escapes = _mm_or_si128(escapes,
                                   _mm_and_si128(slash, _mm_cmpeq_epi8(next, _mm_set1_epi8('u'))));
        }
        const auto sum = [&](__m128i lanes) {
            const __m128i halves = _mm_sad_epu8(lanes, zero);
            return qint64(_mm_cvtsi128_si64(halves)) +
                   qint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
        };
        continuations += sum(c);
        leads4 += sum(l);
        backslashes += sum(b);
    }
    unicodeEscape = _mm_movemask_epi8(escapes) != 0;
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        continuations += (c & 0xC0) == 0x80;
        leads4 += c >= 0xF0;
        if (c == '\\') {
            ++backslashes;
            unicodeEscape = unicodeEscape || (p + 1 < end && p[1] == 'u');
        }
    }
    return {qsizetype(end - begin - continuations + leads4 - backslashes), unicodeEscape};
}

bool setWideVectorsForTesting(bool wide)
{
#ifdef SW_DECODE_AVX2
    if (wide && !__builtin_cpu_supports("avx2"))
        return false;
    wideVectors() = wide;
    return true;
#else
    return !wide;
#endif
}

} // namespace sw::jsondecode
