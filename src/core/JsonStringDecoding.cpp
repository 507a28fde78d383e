#include "core/JsonStringDecoding.h"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace sw::jsondecode {

namespace {

// The unit each short escape stands for (\\x -> ShortEscapes['x']), 0 for other characters.
constexpr std::array<char16_t, 256> makeShortEscapes()
{
    std::array<char16_t, 256> units{};
    units['"'] = u'"';
    units['\\'] = u'\\';
    units['/'] = u'/';
    units['b'] = u'\b';
    units['f'] = u'\f';
    units['n'] = u'\n';
    units['r'] = u'\r';
    units['t'] = u'\t';
    return units;
}

constexpr std::array<char16_t, 256> ShortEscapes = makeShortEscapes();

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Decodes one character or escape of a string's bytes; returns where the next begins, or null
// with *problem set.
const char *decodeOne(const char *p, const char *end, char16_t *&out, const char **problem,
                      Decoded *decoded)
{
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80 && c != '\\') {
        *out++ = c;
        return p + 1;
    }
    if (c == '\\') {
        const char kind = p[1];
        p += 2;
        switch (kind) {
        case '/':
            decoded->plain = false;
            [[fallthrough]];
        case '"':
        case '\\':
            *out++ = char16_t(kind);
            break;
        case 'b':
            *out++ = u'\b';
            break;
        case 'f':
            *out++ = u'\f';
            break;
        case 'n':
            *out++ = u'\n';
            break;
        case 'r':
            *out++ = u'\r';
            break;
        case 't':
            *out++ = u'\t';
            break;
        case 'u': {
            int unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = p + i < end ? hexValue(p[i]) : -1;
                if (digit < 0)
                    return *problem = "a malformed \\u escape", nullptr;
                unit = unit * 16 + digit;
            }
            // JsonWriter escapes only control characters without a short form this way,
            // in lower case.
            if (unit >= 0x20 || unit == '\b' || unit == '\t' || unit == '\n' || unit == '\f' ||
                unit == '\r' || (p[3] >= 'A' && p[3] <= 'F'))
                decoded->plain = false;
            if (unit >= 0xd800 && unit <= 0xdfff)
                decoded->escapedSurrogate = true;
            // Lone surrogates are kept, as QString can hold them.
            *out++ = char16_t(unit);
            p += 4;
            break;
        }
        default:
            return *problem = "an unknown escape", nullptr;
        }
        return p;
    }
    // Multi-byte UTF-8, strict: no overlong forms, no surrogates, nothing above U+10FFFF.
    char32_t u = 0;
    int length = 0;
    if (c >= 0xC2 && c < 0xE0) {
        u = c & 0x1F;
        length = 2;
    } else if (c >= 0xE0 && c < 0xF0) {
        u = c & 0x0F;
        length = 3;
    } else if (c >= 0xF0 && c < 0xF5) {
        u = c & 0x07;
        length = 4;
    } else {
        return *problem = "invalid UTF-8", nullptr;
    }
    if (end - p < length)
        return *problem = "invalid UTF-8", nullptr;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i]))
            return *problem = "invalid UTF-8", nullptr;
        u = (u << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    }
    if ((length == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) ||
        (length == 4 && (u < 0x10000 || u > 0x10FFFF)))
        return *problem = "invalid UTF-8", nullptr;
    if (u >= 0x10000) {
        *out++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
        *out++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
        *out++ = char16_t(u);
    }
    return p + length;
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

const char *findSpecial(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
        if (const int bits = _mm_movemask_epi8(hit))
            return p + __builtin_ctz(unsigned(bits));
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20)
            return p;
    }
    return end;
}

char16_t *decodeString(const char *p, const char *end, char16_t *out, const char **problem,
                       Decoded *decoded)
{
    // Between a string's quotes the scanner left no quote or control character: the plain run
    // ends at a backslash or a longer character, which is decoded on its own.
    while (p < end) {
        widenPlain(p, end, out);
        if (p == end)
            break;
        p = decodeOne(p, end, out, problem, decoded);
        if (!p)
            return nullptr;
    }
    return out;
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

// Decodes thirty-two bytes at a time while they are ASCII with no quote or control character
// but short escapes (a text with quotes and line breaks every few words decodes without leaving
// the vectors); stops before the first byte that is not so (a longer character, a \\u escape,
// an escaped backslash, the closing quote), which the caller takes on its own.
[[gnu::target("avx2")]] inline void decodeEscapedAvx2(const char *&p, const char *end,
                                                      char16_t *&out, bool &plain)
{
    while (end - p >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const auto backslashes =
            quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))));
        const quint32 escaped = backslashes << 1;
        // Bytes above 0x7f (sign bit) or below 0x20.
        const auto controlOrHigh = quint32(_mm256_movemask_epi8(
            _mm256_or_si256(v, _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v))));
        const auto quotes =
            quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))));
        const __m256i n = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('n'));
        const __m256i t = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('t'));
        const __m256i r = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('r'));
        const __m256i b = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('b'));
        const __m256i f = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('f'));
        const auto slashes =
            quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('/'))));
        const auto letters = quint32(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(n, t), _mm256_or_si256(r, b)), f)));
        // What this loop leaves to the caller: longer characters and controls, a quote not
        // escaped, an escape of another kind (a backslash escaped is one too), and a backslash
        // whose escaped byte lies past the block.
        const quint32 other = controlOrHigh | (quotes & ~escaped) |
                              (escaped & ~(letters | quotes | slashes)) |
                              (backslashes & 0x80000000u);
        int take = other ? __builtin_ctz(other) : 32;
        // Not the backslash of an escape left to the caller.
        if (take > 0 && take < 32 && (backslashes >> (take - 1) & 1))
            --take;
        if (take == 0)
            return;
        const quint32 within = take == 32 ? ~0u : (1u << take) - 1;
        plain = plain && !(escaped & slashes & within);
        // The escaped letters become their control characters; the backslashes are dropped.
        // Each letter's control character by bits 1-4 of the letter: b 1, f 3, n 7, r 9, t 10.
        const __m256i controls =
            _mm256_setr_epi8(0, '\b', 0, '\f', 0, 0, 0, '\n', 0, '\r', '\t', 0, 0, 0, 0, 0, //
                             0, '\b', 0, '\f', 0, 0, 0, '\n', 0, '\r', '\t', 0, 0, 0, 0, 0);
        const __m256i index = _mm256_and_si256(_mm256_srli_epi16(v, 1), _mm256_set1_epi8(0x0F));
        const __m256i escapedLetters = _mm256_and_si256(
            bytesOf(escaped),
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(n, t), _mm256_or_si256(r, b)), f));
        const __m256i units =
            _mm256_blendv_epi8(v, _mm256_shuffle_epi8(controls, index), escapedLetters);
        const __m128i halves[2] = {_mm256_castsi256_si128(units),
                                   _mm256_extracti128_si256(units, 1)};
        // Every lane is written (out has room for a unit per byte up to end); only the units of
        // the bytes taken count.
        char16_t *to = out;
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
        p += take;
        if (take < 32)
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
        if (c == '"')
            return *stop = DecodeStop::Quote, p;
        if (c < 0x20)
            return *stop = DecodeStop::Fault, p;
        // The short escapes, a common sight in texts (quotes, new lines, tabs), right here.
        if (c == '\\' && end - p >= 2) {
            if (const char16_t unit = ShortEscapes[static_cast<unsigned char>(p[1])]) {
                decoded->plain = decoded->plain && unit != u'/';
                *out++ = unit;
                p += 2;
                continue;
            }
        }
        // Bytes the character needs (an invalid lead byte fails in decodeOne).
        const qsizetype needs = c == '\\'   ? (end - p >= 2 && p[1] == 'u' ? 6 : 2)
                                : c >= 0xF0 ? 4
                                : c >= 0xE0 ? 3
                                : c >= 0x80 ? 2
                                            : 1;
        if (end - p < needs)
            return *stop = DecodeStop::More, p;
        const char *problem = nullptr;
        const char *next = decodeOne(p, end, out, &problem, decoded);
        if (!next)
            return *stop = DecodeStop::Fault, p;
        p = next;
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
