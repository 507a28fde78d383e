#include "drawer/search/FuzzySearch.h"

#include "core/CaseRun.h"
#include "core/ItemText.h"
#include "core/JsonStringRules.h"

#include "drawer/search/SearchSummary.h"
#include "drawer/search/SearchSummaryCache.h"
#include "platform/BoundedCache.h"

#include <QChar>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sw {
namespace {

constexpr int ContentWeight = 10;
constexpr int TitleWeight = 8;
constexpr int FileNameWeight = 7;
constexpr int AppNameWeight = 6;
constexpr int BundlePartWeight = 5;
constexpr int TypeLabelWeight = 4;

// The normalised query as UTF-8, built once per search and used for every field.
struct Query
{
    QByteArray text;
    // What a long text's stored bytes can be asked for without decoding them (withPlainRun()):
    // the run, and the other characters whose lower case holds some of it.
    QByteArray plainRun;
    QByteArray plainRunMates; // the run with each character as its case mate
    QList<QByteArray> plainRunSources;
};

struct ScoredItem
{
    qsizetype index;
    int score;
    qint64 time;
};

// A per-thread buffer for lower-cased fields, so that scoring allocates nothing for ASCII text.
class Scratch
{
public:
    char *reserve(qsizetype size)
    {
        if (m_bytes.size() < size_t(size))
            m_bytes.resize(size_t(size));
        return m_bytes.data();
    }

private:
    std::vector<char> m_bytes;
};

Scratch &threadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

qsizetype encodeUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xc0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xe0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3f));
        out[2] = char(0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = char(0xf0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3f));
    out[2] = char(0x80 | ((c >> 6) & 0x3f));
    out[3] = char(0x80 | (c & 0x3f));
    return 4;
}

// The most bytes lowerUtf8() writes per UTF-16 unit, and lowerPlainPrefix() per character.
constexpr qsizetype MaxBytesPerUnit = 4;

// Qt lower-cases one code point at a time, and the only code point whose lower case is longer
// than one is U+0130 (i and a combining dot above): the code points of c's lower case, the second
// 0 when there is one.
std::pair<char32_t, char32_t> lowerCase(char32_t c)
{
    if (c == 0x130)
        return {u'i', 0x307};
    return {QChar::toLower(c), 0};
}

qsizetype lowerCodePoint(char32_t c, char *out)
{
    const auto [first, second] = lowerCase(c);
    const qsizetype size = encodeUtf8(first, out);
    return second ? size + encodeUtf8(second, out + size) : size;
}

// Whether a code point outside ASCII is a character of its own whatever its neighbours are, as
// long as they are such code points too: letters, digits, punctuation, symbols and spaces, but
// not marks, joiners, format and control characters, regional indicators, conjoining jamo or the
// few other letters that attach to their neighbours.
bool standsAlone(char32_t c)
{
    if (c == 0xff9e || c == 0xff9f || (c >= 0x1f1e6 && c <= 0x1f1ff))
        return false;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Other:
    case QChar::Separator_Space:
        return true;
    case QChar::Letter_Other:
        // Kana, CJK ideographs and precomposed Hangul syllables; other scripts' letters may
        // join their neighbours.
        return (c >= 0x3040 && c <= 0x30ff) || (c >= 0x3400 && c <= 0x4dbf) ||
               (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xac00 && c <= 0xd7a3) ||
               (c >= 0xf900 && c <= 0xfaff) || (c >= 0x20000 && c <= 0x3ffff);
    default:
        return false;
    }
}

// What lowerUtf8() and lowerPlainPrefix() need of one UTF-16 unit, looked up instead of asking
// Qt for every code point outside ASCII: the UTF-8 bytes of its lower case in the low three bytes
// (first byte lowest), their count in bits 24-25, and two flags: surrogates take the slow path,
// since what they mean depends on the neighbouring unit, and a unit that does not stand alone may
// join its neighbours into one character.
constexpr quint32 UnitTakesSlowPath = 1u << 26;
constexpr quint32 UnitJoins = 1u << 27;

// The table for all 65,536 units (256 KiB), built once on first use; safe from any thread.
const quint32 *unitTable()
{
    static const std::unique_ptr<quint32[]> table = [] {
        auto entries = std::make_unique<quint32[]>(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            char bytes[2 * MaxBytesPerUnit] = {};
            const qsizetype size = QChar::isSurrogate(c) ? 0 : lowerCodePoint(c, bytes);
            // Every lower case in the plane takes at most three bytes (U+0130 takes exactly
            // three); should Qt ever map one further, that unit takes the slow path.
            if (size == 0 || size > 3) {
                entries[c] = UnitTakesSlowPath;
                continue;
            }
            quint32 entry = quint32(size) << 24;
            for (qsizetype b = 0; b < size; ++b)
                entry |= quint32(quint8(bytes[b])) << (8 * b);
            // ASCII is checked on its own (a carriage return by the run that passes it).
            if (c >= 0x80 && !standsAlone(c))
                entry |= UnitJoins;
            entries[c] = entry;
        }
        return entries;
    }();
    return table.get();
}

// What a query's run is made of (withPlainRun()), from the lower case of every code point of the
// Basic Multilingual Plane; beyond it no character lower-cases into it (a test checks).
struct RunTables
{
    // By unit: whether the character is its own lower case, so that it stands in a search form
    // where the text holds it or a character that lower-cases to it.
    std::vector<bool> ownLower = std::vector<bool>(0x10000, false);
    // By unit of its own lower case: the one character that lower-cases to it whose UTF-8 is as
    // long (its upper case, as a rule), or itself when there is none. The stored bytes are
    // asked for either, byte by byte.
    std::vector<char16_t> caseMate = std::vector<char16_t>(0x10000, 0);
    // The other characters whose lower case holds a unit (a second upper case such as the
    // Kelvin sign or the Angstrom sign, one of another length such as capital sharp s, a
    // lower case of two code points such as U+0130's), as (unit, character) pairs in the unit's
    // order: stored bytes that hold one leave the answer unsure.
    std::vector<std::pair<char16_t, char16_t>> otherSources;

    static const RunTables &instance()
    {
        static const RunTables tables;
        return tables;
    }

    // The characters other than unit and its case mate that lower-case to something holding it.
    auto othersOf(char16_t unit) const
    {
        return std::equal_range(otherSources.begin(), otherSources.end(),
                                std::pair<char16_t, char16_t>(unit, 0),
                                [](const auto &a, const auto &b) { return a.first < b.first; });
    }

private:
    RunTables()
    {
        const auto utf8Size = [](char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; };
        std::vector<std::pair<char16_t, char16_t>> sources;
        for (char32_t c = 0; c < 0x10000; ++c) {
            caseMate[c] = char16_t(c);
            if (QChar::isSurrogate(c))
                continue;
            const auto [first, second] = lowerCase(c);
            if (first == c && !second) {
                ownLower[c] = true;
                continue;
            }
            for (const char32_t x : {first, second}) {
                if (x != 0 && x < 0x10000)
                    sources.push_back({char16_t(x), char16_t(c)});
            }
        }
        // The upper case first, so that it is the mate whenever it can be.
        std::stable_sort(sources.begin(), sources.end(), [](const auto &a, const auto &b) {
            const bool aUpper = QChar::toUpper(char32_t(a.first)) == a.second;
            const bool bUpper = QChar::toUpper(char32_t(b.first)) == b.second;
            return a.first != b.first ? a.first < b.first : aUpper && !bUpper;
        });
        for (const auto &[unit, source] : sources) {
            const bool single = lowerCase(source).second == 0;
            if (ownLower[unit] && caseMate[unit] == unit && single &&
                utf8Size(source) == utf8Size(unit))
                caseMate[unit] = source;
            else
                otherSources.push_back({unit, source});
        }
    }
};

// The query with the longest run of its characters that a long text's stored bytes hold, as
// they are or as their case mate, wherever its form does (ItemText::headMayHold()): ASCII that
// no short escape stands for, and characters that are their own lower case. A text whose stored
// bytes lack that run is left unread, which spares the first search decoding and lower-casing
// every head; empty when the query has no such character.
Query withPlainRun(const QString &normalized)
{
    Query query{normalized.toUtf8(), {}, {}, {}};
    const RunTables &tables = RunTables::instance();
    const auto plain = [&](char16_t u) {
        return u < 0x80 ? jsonstring::hasNoShortEscape(static_cast<unsigned char>(u))
                        : bool(tables.ownLower[u]);
    };
    const auto utf8Size = [](char16_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; };
    qsizetype bestFrom = 0;
    qsizetype bestUnits = 0;
    qsizetype bestBytes = 0;
    const char16_t *q = QStringView(normalized).utf16();
    for (qsizetype i = 0; i < normalized.size();) {
        if (!plain(q[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        qsizetype bytes = 0;
        for (; j < normalized.size() && plain(q[j]); ++j)
            bytes += utf8Size(q[j]);
        if (bytes > bestBytes) {
            bestFrom = i;
            bestUnits = j - i;
            bestBytes = bytes;
        }
        i = j;
    }
    const QStringView run = QStringView(normalized).sliced(bestFrom, bestUnits);
    query.plainRun = run.toUtf8();
    QString mates(run.size(), Qt::Uninitialized);
    QList<char16_t> others;
    for (qsizetype i = 0; i < run.size(); ++i) {
        mates[i] = QChar(tables.caseMate[run[i].unicode()]);
        const auto [from, to] = tables.othersOf(run[i].unicode());
        for (auto it = from; it != to; ++it) {
            if (!others.contains(it->second))
                others.append(it->second);
        }
    }
    query.plainRunMates = mates.toUtf8();
    for (const char16_t other : others)
        query.plainRunSources.append(QStringView(&other, 1).toUtf8());
    return query;
}

// Writes the lower-cased bytes of a unit that is not a surrogate; answers how many. Writes four
// bytes whatever the count: buffers leave MaxBytesPerUnit per unit, and later bytes overwrite
// the spare one.
inline qsizetype storeUnit(quint32 entry, char *out)
{
    const quint32 bytes = qToLittleEndian(entry & 0xffffffu);
    std::memcpy(out, &bytes, sizeof bytes);
    return qsizetype((entry >> 24) & 3);
}

// Both vector loops below fold a whole block even when it holds a unit that is not ASCII: the
// run then ends at that unit, and what was written from there on is overwritten. Output buffers
// leave room for that (MaxBytesPerUnit per unit).

// How many units a run took and how many bytes it wrote. Returned rather than passed by
// reference: the stores through the output could otherwise alias the counters.
struct FoldedRun
{
    qsizetype units;
    qsizetype bytes;
};

#if defined(__x86_64__)
// One bit per unit of a 32-unit block, from two masks of 16-bit lanes. packs works per 128-bit
// lane; the permute puts the halves back in order.
__attribute__((target("avx2"))) inline unsigned unitBits(__m256i a, __m256i b)
{
    return unsigned(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xd8)));
}

// foldRun's loop, 32 units at a time. A unit outside ASCII is looked up in the table and the loop
// goes on after it, since leaving and coming back costs more than the unit; the loop stops at one
// whose entry has a stop bit. Advances i and o past what it wrote.
__attribute__((target("avx2"))) FoldedRun foldBlocksAvx2(const char16_t *s, qsizetype n, char *out,
                                                         const quint32 *table, quint32 stop,
                                                         bool &carriageReturn)
{
    qsizetype i = 0;
    qsizetype o = 0;
    const __m256i high = _mm256_set1_epi16(short(0xff80));
    const __m256i beforeA = _mm256_set1_epi16('A' - 1);
    const __m256i afterZ = _mm256_set1_epi16('Z' + 1);
    const __m256i caseBit = _mm256_set1_epi16(0x20);
    const __m256i cr = _mm256_set1_epi16('\r');
    const __m256i zero = _mm256_setzero_si256();
    bool sawCarriageReturn = false;
    while (i + 32 <= n) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i + 16));
        const unsigned ascii = unitBits(_mm256_cmpeq_epi16(_mm256_and_si256(a, high), zero),
                                        _mm256_cmpeq_epi16(_mm256_and_si256(b, high), zero));
        const unsigned crs = unitBits(_mm256_cmpeq_epi16(a, cr), _mm256_cmpeq_epi16(b, cr));
        const __m256i upperA =
            _mm256_and_si256(_mm256_cmpgt_epi16(a, beforeA), _mm256_cmpgt_epi16(afterZ, a));
        const __m256i upperB =
            _mm256_and_si256(_mm256_cmpgt_epi16(b, beforeA), _mm256_cmpgt_epi16(afterZ, b));
        a = _mm256_or_si256(a, _mm256_and_si256(upperA, caseBit));
        b = _mm256_or_si256(b, _mm256_and_si256(upperB, caseBit));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + o), packed);
        if (ascii == 0xffffffffu) {
            sawCarriageReturn = sawCarriageReturn || crs != 0;
            i += 32;
            o += 32;
            continue;
        }
        const int run = __builtin_ctz(~ascii);
        sawCarriageReturn = sawCarriageReturn || (crs & ((1u << run) - 1)) != 0;
        i += run;
        o += run;
        const quint32 entry = table[s[i]];
        if (entry & stop)
            break;
        o += storeUnit(entry, out + o);
        ++i;
    }
    carriageReturn = carriageReturn || sawCarriageReturn;
    return {i, o};
}
#endif

// Writes the lower-case bytes of the units at the start of s up to the first that is not ASCII,
// or on the vector path up to the first whose table entry has a stop bit; answers how many units
// it took and the bytes it wrote. Notes whether it passed a carriage return.
FoldedRun foldRun(const char16_t *s, qsizetype n, char *out, const quint32 *table, quint32 stop,
                  bool &carriageReturn)
{
    qsizetype i = 0;
    qsizetype written = 0;
#if defined(__x86_64__)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2) {
        // Stops at a unit with a stop bit, or leaves fewer than 32 for the loops below.
        const FoldedRun run = foldBlocksAvx2(s, n, out, table, stop, carriageReturn);
        i = run.units;
        written = run.bytes;
        if (i < n && s[i] >= 0x80)
            return run;
    }
#endif
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xff80));
    const __m128i beforeA = _mm_set1_epi16('A' - 1);
    const __m128i afterZ = _mm_set1_epi16('Z' + 1);
    const __m128i caseBit = _mm_set1_epi16(0x20);
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16, written += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8));
        const unsigned ascii = unsigned(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero),
                                              _mm_cmpeq_epi16(_mm_and_si128(b, high), zero))));
        const unsigned crs = unsigned(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, cr), _mm_cmpeq_epi16(b, cr))));
        const __m128i upperA =
            _mm_and_si128(_mm_cmpgt_epi16(a, beforeA), _mm_cmplt_epi16(a, afterZ));
        const __m128i upperB =
            _mm_and_si128(_mm_cmpgt_epi16(b, beforeA), _mm_cmplt_epi16(b, afterZ));
        a = _mm_or_si128(a, _mm_and_si128(upperA, caseBit));
        b = _mm_or_si128(b, _mm_and_si128(upperB, caseBit));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + written), _mm_packus_epi16(a, b));
        if (ascii != 0xffffu) {
            const int run = __builtin_ctz(~ascii);
            carriageReturn = carriageReturn || (crs & ((1u << run) - 1)) != 0;
            return {i + run, written + run};
        }
        carriageReturn = carriageReturn || crs != 0;
    }
#endif
    for (; i < n && s[i] < 0x80; ++i, ++written) {
        const char16_t c = s[i];
        carriageReturn = carriageReturn || c == u'\r';
        out[written] = char(c >= u'A' && c <= u'Z' ? c + 0x20 : c);
    }
    return {i, written};
}

// What QString::toLower().toUtf8() makes of a lone surrogate: toLower() turns it into U+FFFD once
// it has changed a code point before it, except in the run of high surrogates that ends the text,
// and leaves it alone otherwise; toUtf8() then writes "?".
class LoneSurrogates
{
public:
    LoneSurrogates(const char16_t *s, qsizetype n)
        : m_s(s)
        , m_n(n)
    {
    }

    // The code point written for the lone surrogate at index at. Scans the text once, and only
    // when it has lone surrogates.
    char32_t replacement(qsizetype at)
    {
        if (m_end < 0) {
            m_end = m_n;
            while (m_end > 0 && QChar::isHighSurrogate(m_s[m_end - 1]))
                --m_end;
        }
        if (at >= m_end)
            return u'?';
        while (!m_changed && m_scanned < at) {
            char32_t c = m_s[m_scanned++];
            if (QChar::isHighSurrogate(c) && m_scanned < m_n &&
                QChar::isLowSurrogate(m_s[m_scanned]))
                c = QChar::surrogateToUcs4(char16_t(c), m_s[m_scanned++]);
            m_changed = !QChar::isSurrogate(c) && (c == 0x130 || QChar::toLower(c) != c);
        }
        return m_changed ? char32_t(QChar::ReplacementCharacter) : U'?';
    }

private:
    const char16_t *m_s;
    qsizetype m_n;
    qsizetype m_end = -1;
    qsizetype m_scanned = 0;
    bool m_changed = false;
};

// Writes the lower-cased UTF-8 form of s, byte for byte what QString::toLower().toUtf8() gives,
// without allocating. Answers the bytes written. Goes on from unit from and byte o when the
// units before from, ending on no surrogate, were written by an earlier call.
qsizetype lowerUtf8(const char16_t *s, qsizetype n, char *out, qsizetype from = 0, qsizetype o = 0)
{
    const quint32 *table = unitTable();
    LoneSurrogates loneSurrogates(s, n);
    qsizetype i = from;
    bool carriageReturn = false;
    for (;;) {
        const FoldedRun run =
            foldRun(s + i, n - i, out + o, table, UnitTakesSlowPath, carriageReturn);
        i += run.units;
        o += run.bytes;
        if (i >= n)
            return o;
        // Text outside ASCII comes in runs (words of one script), so stay here until the next
        // ASCII unit instead of going back to the vector loop for every unit.
        do {
            const quint32 entry = table[s[i]];
            if (entry & UnitTakesSlowPath) {
                char32_t c = s[i++];
                if (QChar::isHighSurrogate(c) && i < n && QChar::isLowSurrogate(s[i]))
                    c = QChar::surrogateToUcs4(char16_t(c), s[i++]);
                else if (QChar::isSurrogate(c))
                    c = loneSurrogates.replacement(i - 1);
                o += lowerCodePoint(c, out + o);
            } else {
                o += storeUnit(entry, out + o);
                ++i;
            }
        } while (i < n && s[i] >= 0x80);
    }
}

// The lower-cased form of the first count characters of s, when no character there is made of
// more than one code point: every code point up to the cut, and the one after it, is ASCII other
// than a carriage return (which pairs with a line feed) or stands alone. Then characters are
// code points and no search for character boundaries is needed. None otherwise.
//
// Where it stopped is kept in a PlainPrefix, so that a later call with a larger count goes on
// from there.
struct PlainPrefix
{
    qsizetype units = 0;
    qsizetype bytes = 0;
    qsizetype characters = 0;
};

std::optional<qsizetype> lowerPlainPrefix(const char16_t *s, qsizetype n, qsizetype count,
                                          char *out, PlainPrefix &done)
{
    const quint32 *table = unitTable();
    // Copies, since the stores through out could otherwise alias them.
    qsizetype i = done.units;
    qsizetype o = done.bytes;
    qsizetype characters = done.characters;
    const auto stopAt = [&](std::optional<qsizetype> result) {
        done = PlainPrefix{i, o, characters};
        return result;
    };
    bool carriageReturn = false;
    for (;;) {
        // Every unit the run takes is a character of its own.
        const FoldedRun run = foldRun(s + i, std::min(n - i, count - characters), out + o, table,
                                      UnitTakesSlowPath | UnitJoins, carriageReturn);
        i += run.units;
        o += run.bytes;
        characters += run.units;
        if (carriageReturn)
            return stopAt(std::nullopt);
        if (i == n)
            return stopAt(o);
        // Here either s[i] is not ASCII, or the cut is reached and s[i] is the unit after it.
        do {
            const quint32 entry = table[s[i]];
            if (entry & UnitTakesSlowPath) {
                char32_t c = s[i];
                qsizetype units = 1;
                if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                    c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
                    units = 2;
                }
                if (!standsAlone(c))
                    return stopAt(std::nullopt);
                if (characters == count)
                    return stopAt(o);
                o += lowerCodePoint(c, out + o);
                i += units;
            } else {
                if (entry & UnitJoins)
                    return stopAt(std::nullopt);
                if (characters == count)
                    return stopAt(o);
                o += storeUnit(entry, out + o);
                ++i;
            }
            ++characters;
        } while (i < n && s[i] >= 0x80);
    }
}

// The bytes lowerUtf8() writes for the units [i, end) of s, which hold no lone surrogate.
qsizetype loweredSize(const char16_t *s, qsizetype i, qsizetype end, const quint32 *table)
{
    char spare[2 * MaxBytesPerUnit];
    qsizetype bytes = 0;
    while (i < end) {
        const quint32 entry = table[s[i]];
        if (!(entry & UnitTakesSlowPath)) {
            bytes += qsizetype((entry >> 24) & 3);
            ++i;
        } else if (QChar::isHighSurrogate(s[i]) && i + 1 < end) {
            bytes += lowerCodePoint(QChar::surrogateToUcs4(s[i], s[i + 1]), spare);
            i += 2;
        } else {
            bytes += lowerCodePoint(s[i], spare);
            ++i;
        }
    }
    return bytes;
}

// The lower-cased form of the first count characters of s: the bytes lowerUtf8() writes for
// the first ItemText::characterPrefixLength(s, count) units, in one pass. Characters are counted
// as lowerPlainPrefix() counts them, a line feed after a carriage return joins it, and each run of
// units from U+0300 on that holds one that may join its neighbours (an accent mark, an emoji
// sequence, a flag) is handed with a neighbour on each side to the boundary finder, as
// characterPrefixLength() hands it. None when s holds a lone surrogate, whose lower case depends
// on the whole text, or when a run joins the unit after it (a prefix letter), which the finder
// would have to see further for: rare, and the caller then cuts by the rules. Writes up to
// MaxBytesPerUnit bytes for each unit it passes.
std::optional<qsizetype> lowerCharacterPrefix(const char16_t *s, qsizetype n, qsizetype count,
                                              char *out)
{
    const quint32 *table = unitTable();
    qsizetype i = 0;
    qsizetype o = 0;
    qsizetype characters = 0;
    if (count <= 0)
        return 0;
    for (;;) {
        const qsizetype runFrom = i;
        bool carriageReturn = false;
        const FoldedRun run = foldRun(s + i, std::min(n - i, count - characters), out + o, table,
                                      UnitTakesSlowPath | UnitJoins, carriageReturn);
        i += run.units;
        o += run.bytes;
        characters += run.units;
        if (carriageReturn || (runFrom > 0 && s[runFrom - 1] == u'\r')) {
            // The run counted each unit; a line feed after a carriage return starts nothing.
            for (qsizetype k = std::max<qsizetype>(runFrom, 1); k < i; ++k)
                characters -= s[k] == u'\n' && s[k - 1] == u'\r';
        }
        if (i == n)
            return o;
        if (s[i] < 0x80) {
            if (characters < count)
                continue;
            // The cut: a line feed after a carriage return still belongs to the last character.
            if (s[i] == u'\n' && s[i - 1] == u'\r') {
                out[o++] = '\n';
                ++i;
            }
            return o;
        }
        do {
            const quint32 entry = table[s[i]];
            char32_t c = s[i];
            qsizetype units = 1;
            if (entry & UnitTakesSlowPath) {
                if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                    c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
                    units = 2;
                } else if (QChar::isSurrogate(c)) {
                    return std::nullopt;
                }
            }
            // Below U+0300 every unit is a character of its own (but a line feed, above).
            bool joins = false;
            if (c >= 0x300)
                joins = units == 2 || (entry & UnitTakesSlowPath) ? !standsAlone(c)
                                                                  : (entry & UnitJoins) != 0;
            if (joins) {
                // The whole run of units from U+0300 on around this one, counted again.
                qsizetype r = i;
                while (r > 0 && s[r - 1] >= 0x300)
                    --r;
                for (qsizetype k = r; k < i; ++k)
                    characters -= !QChar::isLowSurrogate(s[k]);
                o -= loweredSize(s, r, i, table);
                qsizetype j = i;
                while (j < n && s[j] >= 0x300)
                    ++j;
                if (!QStringView(s + i, j - i).isValidUtf16())
                    return std::nullopt;
                if (r == 0)
                    ++characters; // the text's first character starts there
                const qsizetype from = std::max<qsizetype>(r - 1, 0);
                const qsizetype to = std::min(j + 1, n);
                const qsizetype first = std::max<qsizetype>(r, 1);
                unsigned char buffer[256];
                QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                                           reinterpret_cast<const QChar *>(s + from), to - from,
                                           buffer, sizeof buffer);
                bool boundaryAfter = j == n;
                for (qsizetype at = 0; (at = finder.toNextBoundary()) != -1;) {
                    const qsizetype p = from + at;
                    if (p >= j) {
                        boundaryAfter = p == j;
                        break;
                    }
                    if (p < first ||
                        (QChar::isHighSurrogate(s[p - 1]) && QChar::isLowSurrogate(s[p])))
                        continue;
                    if (characters == count)
                        return lowerUtf8(s, p, out, r, o);
                    ++characters;
                }
                if (!boundaryAfter)
                    return std::nullopt;
                o = lowerUtf8(s, j, out, r, o);
                i = j;
                break;
            }
            if (characters == count)
                return o;
            o += units == 2 || (entry & UnitTakesSlowPath) ? lowerCodePoint(c, out + o)
                                                           : storeUnit(entry, out + o);
            i += units;
            ++characters;
        } while (i < n && s[i] >= 0x80);
    }
}

// The first position at or after from where the needle starts, or -1.
qsizetype findBytes(const char *hay, qsizetype n, const char *needle, qsizetype k, qsizetype from)
{
    if (k == 0)
        return from <= n ? from : -1;
    if (n - from < k)
        return -1;
    if (k == 1) {
        const void *at = std::memchr(hay + from, needle[0], size_t(n - from));
        return at ? static_cast<const char *>(at) - hay : -1;
    }
    const qsizetype lastStart = n - k;
    qsizetype i = from;
#if defined(__SSE2__)
    // Compare the first and the last needle byte at 16 starts at once; check only the candidates.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    for (; i + 15 <= lastStart; i += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i + k - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(f, first), _mm_cmpeq_epi8(l, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(hay + i + bit + 1, needle + 1, size_t(k - 2)) == 0)
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (hay[i] == needle[0] && std::memcmp(hay + i + 1, needle + 1, size_t(k - 1)) == 0)
            return i;
    }
    return -1;
}

std::optional<double> densityOf(const char *field, qsizetype n, const char *q, qsizetype k)
{
    if (k == 0)
        return std::nullopt;
    qsizetype j = 0;
    qsizetype first = -1;
    qsizetype pos = 0;
    while (pos < n) {
        const void *at = std::memchr(field + pos, q[j], size_t(n - pos));
        if (!at)
            return std::nullopt;
        pos = static_cast<const char *>(at) - field;
        if (first < 0)
            first = pos;
        if (j == k - 1) {
            if (k == 1)
                return 1.0;
            const qsizetype span = pos - first + 1;
            return double(k) / double(std::max(span, k));
        }
        ++j;
        ++pos;
    }
    return std::nullopt;
}

bool isWordStart(char before)
{
    return before == ' ' || before == '.' || before == '/';
}

// Scores a field from a growing prefix of its lower-cased form, remembering how far it has
// looked, so that each byte is searched once. scorePiece() takes prefixes shorter than the whole
// form and answers when one settles the score: a form that begins with the query, and is longer
// than it, scores 80; one that holds it after a space, dot or slash scores 70, since only 80 and
// 100 would beat that, and both need the query at the start. scoreWhole() takes the whole form.
class PieceScorer
{
public:
    PieceScorer(QByteArrayView q, int weight)
        : m_q(q)
        , m_weight(weight)
    {
    }

    std::optional<int> scorePiece(QByteArrayView piece)
    {
        const qsizetype k = m_q.size();
        if (k == 0 || piece.size() < k)
            return std::nullopt;
        if (!m_startChecked) {
            if (std::memcmp(piece.data(), m_q.data(), size_t(k)) == 0)
                return m_weight * 80;
            m_startChecked = true;
        }
        if (findAfterWordStart(piece))
            return m_weight * 70;
        return std::nullopt;
    }

    int scoreWhole(QByteArrayView form)
    {
        const qsizetype n = form.size();
        const qsizetype k = m_q.size();
        if (n == 0 || k == 0)
            return 0;
        if (!m_startChecked && n >= k && std::memcmp(form.data(), m_q.data(), size_t(k)) == 0)
            return n == k ? m_weight * 100 : m_weight * 80;
        if (findAfterWordStart(form))
            return m_weight * 70;
        if (m_inside)
            return m_weight * 60;
        if (n > FuzzySearch::MaxSubsequenceBytes)
            return 0;
        const std::optional<double> density = densityOf(form.data(), n, m_q.data(), k);
        if (!density)
            return 0;
        return int(double(m_weight * 40) * *density);
    }

private:
    // Looks at the starts not looked at before; true at one after a word start. Any occurrence
    // counts, not only the first.
    bool findAfterWordStart(QByteArrayView text)
    {
        const char *f = text.data();
        const qsizetype n = text.size();
        const qsizetype k = m_q.size();
        for (qsizetype at = findBytes(f, n, m_q.data(), k, m_next); at >= 0;
             at = findBytes(f, n, m_q.data(), k, at + 1)) {
            if (isWordStart(f[at - 1]))
                return true;
            m_inside = true;
        }
        m_next = std::max(m_next, n - k + 1);
        return false;
    }

    QByteArrayView m_q;
    int m_weight;
    // The first place where an occurrence has not been looked for; the start is checked apart.
    qsizetype m_next = 1;
    bool m_startChecked = false;
    bool m_inside = false;
};

int scoreBytes(QByteArrayView field, QByteArrayView q, int weight)
{
    return PieceScorer(q, weight).scoreWhole(field);
}

// The first place at or after from where the stored bytes hold the query's run, each character
// of it as itself or as its case mate, or -1.
qsizetype findRun(QByteArrayView raw, const Query &query, qsizetype from)
{
    return caserun::findEitherCase(raw, query.plainRun, query.plainRunMates, from);
}

// Whether the byte at `at` of stored bytes lies inside an escape after its backslash, as when
// a query starting with "n" meets \n, or "a" meets \u00ad. A backslash starts an escape when an
// odd number of them ends there; a \u escape is six bytes.
bool inEscape(const char *raw, qsizetype at)
{
    for (qsizetype d = 1; d <= 5 && d <= at; ++d) {
        if (raw[at - d] != '\\')
            continue;
        qsizetype run = 1;
        while (at - d - run >= 0 && raw[at - d - run] == '\\')
            ++run;
        if (run % 2 == 0)
            return false; // an escaped backslash, over before at
        return d == 1 || raw[at - d + 1] == 'u';
    }
    return false;
}

// Whether a \u escape in stored bytes may stand for a character that the run misses: one whose
// lower case is in the query, or a space, dot or slash, which may start a word before it.
bool escapesMayHide(QByteArrayView raw, const Query &query)
{
    const char *r = raw.data();
    const qsizetype n = raw.size();
    for (const char *at = static_cast<const char *>(std::memchr(r, '\\', size_t(n))); at;) {
        const qsizetype i = at - r;
        if (i + 1 >= n)
            break;
        qsizetype next = i + 2;
        if (r[i + 1] == 'u') {
            if (i + 6 > n)
                return true;
            bool ok = false;
            const uint code = QByteArrayView(r + i + 2, 4).toUInt(&ok, 16);
            if (!ok)
                return true;
            // A surrogate's character lies beyond the plane, which lower-cases into no run.
            if (!QChar::isSurrogate(code)) {
                if (code == ' ' || code == '.' || code == '/')
                    return true;
                char lowered[2 * MaxBytesPerUnit] = {};
                const qsizetype size = lowerCodePoint(char32_t(code), lowered);
                if (query.text.contains(QByteArrayView(lowered, size)) ||
                    (code == 0x130 && query.text.contains('i')))
                    return true;
            }
            next = i + 6;
        }
        at = next < n ? static_cast<const char *>(std::memchr(r + next, '\\', size_t(n - next)))
                      : nullptr;
    }
    return false;
}

// Counts, growing as asked, the bytes of stored bytes that start a code point or an escape: at
// least as many as the characters before them, so that an occurrence ending where at most
// MaxContentCharacters are counted lies inside the search form.
class CharacterBound
{
public:
    explicit CharacterBound(QByteArrayView raw)
        : m_raw(raw)
    {
    }

    // Whether the bytes before end hold at most MaxContentCharacters characters for sure.
    bool inside(qsizetype end)
    {
        if (end <= FuzzySearch::MaxContentCharacters)
            return true;
        for (; m_counted < end; ++m_counted)
            m_starts += (quint8(m_raw[m_counted]) & 0xc0) != 0x80;
        return m_starts <= FuzzySearch::MaxContentCharacters;
    }

private:
    QByteArrayView m_raw;
    qsizetype m_counted = 0;
    qsizetype m_starts = 0;
};

// The score of a long text's content from its stored bytes (see ItemText::readStoredHead()),
// when the whole query is the run they can be asked for: what PieceScorer gives its search form.
// An occurrence in the bytes is one in the form where it starts on no escape's second byte (or
// later) and ends among the form's characters; the byte before it is a space, dot or slash
// exactly when the form's is. Occurrences past where the form may end matter only where they
// could change the score: after a word start, or when none is inside. None when unsure: a
// character that lower-cases into the query is there, or such an occurrence past the bound.
std::optional<int> storedContentScore(QByteArrayView raw, bool unicodeEscape, const Query &query)
{
    // Each is a pass over every text's bytes: the candidates' first and last bytes are matched
    // 16 at a time (a generic search of a three-byte sign cost more than finding the run).
    for (const QByteArray &other : query.plainRunSources) {
        if (findBytes(raw.data(), raw.size(), other.constData(), other.size(), 0) >= 0)
            return std::nullopt;
    }
    if (unicodeEscape && escapesMayHide(raw, query))
        return std::nullopt;
    const qsizetype k = query.plainRun.size();
    CharacterBound bound(raw);
    bool inside = false;
    bool beyond = false;
    for (qsizetype at = findRun(raw, query, 0); at >= 0; at = findRun(raw, query, at + 1)) {
        if (inEscape(raw.data(), at))
            continue;
        // Once one may lie past the form's end, every later one may too.
        beyond = beyond || !bound.inside(at + k);
        if (at == 0)
            return ContentWeight * 80; // a long text's form is longer than any query
        if (isWordStart(raw[at - 1])) {
            if (beyond)
                return std::nullopt;
            return ContentWeight * 70;
        }
        // Past the bound, one inside a word adds nothing to a 60 found before it.
        if (beyond && !inside)
            return std::nullopt;
        inside = true;
    }
    // A long text's form is too long for the in-order rule.
    return inside ? ContentWeight * 60 : 0;
}

// Keys of the lower-case cache: the full content text.
struct CacheKey
{
    QString text;

    friend bool operator==(const CacheKey &a, const CacheKey &b)
    {
        return (a.text.constData() == b.text.constData() && a.text.size() == b.text.size()) ||
               a.text == b.text;
    }
};

// Hashing every long text in full on every keystroke would cost more than searching it, so a
// long text is hashed by its length and eight samples; equality still compares the whole text.
size_t qHash(const CacheKey &key, size_t seed)
{
    const QStringView text = key.text;
    constexpr qsizetype SampleLength = 32;
    constexpr int Samples = 8;
    if (text.size() <= SampleLength * Samples * 2)
        return ::qHash(text, seed);
    size_t hash = ::qHash(text.size(), seed);
    const qsizetype step = (text.size() - SampleLength) / (Samples - 1);
    for (int s = 0; s < Samples; ++s)
        hash = ::qHash(text.sliced(s * step, SampleLength), hash);
    return hash;
}

BoundedCache<CacheKey, QByteArray> &lowercaseCache()
{
    static BoundedCache<CacheKey, QByteArray> cache(FuzzySearch::CacheCountLimit,
                                                    FuzzySearch::CacheCostLimit);
    return cache;
}

QByteArray searchForm(const QString &text)
{
    const CacheKey key{text};
    if (std::optional<QByteArray> hit = lowercaseCache().object(key))
        return *hit;
    QStringView kept = text;
    if (kept.size() > FuzzySearch::MaxContentCharacters)
        kept = kept.first(ItemText::characterPrefixLength(kept, FuzzySearch::MaxContentCharacters));
    QByteArray form(kept.size() * MaxBytesPerUnit, Qt::Uninitialized);
    form.truncate(lowerUtf8(kept.utf16(), kept.size(), form.data()));
    form.squeeze();
    lowercaseCache().insert(key, form, form.size());
    return form;
}

// Long content is lower-cased 1,024 units at a time and scored after each piece: a query found
// at the start or after a word start settles the score before the rest of the text is read.
constexpr qsizetype PieceUnits = 1024;

// The score of an item's content. Past the length limit the cut must fall between two
// characters; text made of code points that stand alone is cut by counting them, any other long
// text by the character rules, once, and then cached. Notes in readWhole, when given, whether no
// piece settled the score, so that the whole search form was read.
int scoreContent(const QString &content, QByteArrayView q, Scratch &scratch,
                 bool *readWhole = nullptr)
{
    const char16_t *s = QStringView(content).utf16();
    const qsizetype n = content.size();
    const qsizetype limit = FuzzySearch::MaxContentCharacters;
    const auto scoreWhole = [&](PieceScorer &scorer, QByteArrayView form) {
        if (readWhole)
            *readWhole = true;
        return scorer.scoreWhole(form);
    };
    PieceScorer scorer(q, ContentWeight);
    if (n <= limit) {
        char *out = scratch.reserve(n * MaxBytesPerUnit);
        qsizetype units = 0;
        qsizetype bytes = 0;
        for (qsizetype end = PieceUnits; end < n; end += PieceUnits) {
            // A surrogate's meaning depends on its neighbours, so a piece ends before one.
            qsizetype cut = end;
            while (cut > units && QChar::isSurrogate(s[cut - 1]))
                --cut;
            if (cut == units)
                continue;
            bytes = lowerUtf8(s, cut, out, units, bytes);
            units = cut;
            if (const std::optional<int> score = scorer.scorePiece(QByteArrayView(out, bytes)))
                return *score;
        }
        bytes = lowerUtf8(s, n, out, units, bytes);
        return scoreWhole(scorer, QByteArrayView(out, bytes));
    }
    char *out = scratch.reserve(limit * MaxBytesPerUnit);
    PlainPrefix done;
    // Each piece is a prefix of the search form whichever way the text is cut, as the cut keeps
    // at least 20,000 code points.
    qsizetype count = PieceUnits;
    while (const std::optional<qsizetype> size = lowerPlainPrefix(s, n, count, out, done)) {
        const QByteArrayView form(out, *size);
        if (count == limit)
            return scoreWhole(scorer, form);
        if (const std::optional<int> score = scorer.scorePiece(form))
            return *score;
        count = std::min(count + PieceUnits, limit);
    }
    PieceScorer fresh(q, ContentWeight);
    return scoreWhole(fresh, searchForm(content));
}

// The whole search form of a content, the same bytes scoreContent() reads: in scratch, or in
// held when it comes from the lower-case cache.
QByteArrayView wholeSearchForm(const QString &content, Scratch &scratch, QByteArray &held)
{
    const char16_t *s = QStringView(content).utf16();
    const qsizetype n = content.size();
    const qsizetype limit = FuzzySearch::MaxContentCharacters;
    if (n <= limit) {
        char *out = scratch.reserve(n * MaxBytesPerUnit);
        return QByteArrayView(out, lowerUtf8(s, n, out));
    }
    char *out = scratch.reserve(limit * MaxBytesPerUnit);
    PlainPrefix done;
    if (const std::optional<qsizetype> size = lowerPlainPrefix(s, n, limit, out, done))
        return QByteArrayView(out, *size);
    held = searchForm(content);
    return held;
}

// A long text's form is kept compact where that is exact: when it holds at most 128 distinct
// characters beyond ASCII (a text in one alphabet, such as Cyrillic, Greek, Hebrew or
// Devanagari, where UTF-8 takes two or three bytes a letter), each of them is one byte from 0x80
// on, indexed in a table of them before the bytes. ASCII stays itself, so word starts, the start
// and the length rules read the same; every character is one byte, so a query spelt by the same
// table occurs exactly where it occurs in the UTF-8 form, and a query with a character not in
// the table occurs nowhere. Laid out as 0xff (never a byte of UTF-8), the count, the characters
// (three bytes each, ascending), then the bytes.
namespace compactform {

constexpr quint8 Tag = 0xff;
constexpr int MaxCodes = 128;
constexpr qsizetype CodeBytes = 3;

struct View
{
    QByteArrayView bytes; // what search reads
    QByteArrayView codes; // the table; empty for a UTF-8 form
};

View viewOf(QByteArrayView form)
{
    if (form.size() < 2 || quint8(form[0]) != Tag)
        return {form, {}};
    const qsizetype tableBytes = CodeBytes * quint8(form[1]);
    return {form.sliced(2 + tableBytes), form.sliced(2, tableBytes)};
}

// The code point of valid UTF-8 at p, and its size; size 0 when the bytes are no such thing.
std::pair<char32_t, qsizetype> decodeAt(const char *p, const char *end)
{
    const quint8 lead = quint8(*p);
    const qsizetype size = lead < 0xc2   ? 0
                           : lead < 0xe0 ? 2
                           : lead < 0xf0 ? 3
                           : lead < 0xf5 ? 4
                                         : 0;
    if (size == 0 || end - p < size)
        return {0, 0};
    char32_t c = lead & (0x7f >> size);
    for (qsizetype j = 1; j < size; ++j) {
        if ((quint8(p[j]) & 0xc0) != 0x80)
            return {0, 0};
        c = (c << 6) | (quint8(p[j]) & 0x3f);
    }
    return {c, size};
}

// The distinct code points beyond ASCII of a form, in an open table of 256 slots.
class CodeSet
{
public:
    // The slot of c: where it is, or the empty one where it goes.
    int slotOf(char32_t c) const
    {
        int slot = int((c * 2654435761u) >> 24);
        while (m_codes[slot] != Empty && m_codes[slot] != c)
            slot = (slot + 1) & 0xff;
        return slot;
    }

    // False once there are more than MaxCodes.
    bool add(char32_t c)
    {
        const int slot = slotOf(c);
        if (m_codes[slot] == c)
            return true;
        if (m_count == MaxCodes)
            return false;
        m_codes[slot] = c;
        ++m_count;
        return true;
    }

    int count() const { return m_count; }

    // The codes ascending, each slot given its code's index.
    std::vector<char32_t> sortedAndIndexed()
    {
        std::vector<char32_t> sorted;
        for (int slot = 0; slot < 256; ++slot) {
            if (m_codes[slot] != Empty)
                sorted.push_back(m_codes[slot]);
        }
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i)
            m_index[slotOf(sorted[i])] = quint8(0x80 + i);
        return sorted;
    }

    quint8 byteOf(char32_t c) const { return m_index[slotOf(c)]; }

private:
    static constexpr char32_t Empty = 0xffffffff;
    std::array<char32_t, 256> m_codes = [] {
        std::array<char32_t, 256> codes;
        codes.fill(Empty);
        return codes;
    }();
    std::array<quint8, 256> m_index{};
    int m_count = 0;
};

// The compact form of a UTF-8 form, or that form, when it is not smaller or could read
// differently (a form of at most MaxSubsequenceBytes bytes takes the in-order rule, which
// counts bytes).
QByteArray of(QByteArrayView utf8)
{
    const char *const begin = utf8.data();
    const char *const end = begin + utf8.size();
    CodeSet set;
    qsizetype characters = 0;
    for (const char *p = begin; p < end; ++characters) {
        if (quint8(*p) < 0x80) {
            ++p;
            continue;
        }
        const auto [c, size] = decodeAt(p, end);
        if (size == 0 || !set.add(c))
            return utf8.toByteArray();
        p += size;
    }
    const qsizetype compactSize = 2 + CodeBytes * set.count() + characters;
    if (set.count() == 0 || compactSize >= utf8.size() ||
        characters <= FuzzySearch::MaxSubsequenceBytes)
        return utf8.toByteArray();
    const std::vector<char32_t> codes = set.sortedAndIndexed();
    QByteArray form(compactSize, Qt::Uninitialized);
    char *out = form.data();
    *out++ = char(Tag);
    *out++ = char(codes.size());
    for (const char32_t c : codes) {
        *out++ = char(c >> 16);
        *out++ = char(c >> 8);
        *out++ = char(c);
    }
    for (const char *p = begin; p < end;) {
        if (quint8(*p) < 0x80) {
            *out++ = *p++;
            continue;
        }
        const auto [c, size] = decodeAt(p, end);
        *out++ = char(set.byteOf(c));
        p += size;
    }
    return form;
}

// The query (normalised UTF-8) as a compact form with these codes spells it, in out; false when
// a character of it is not among them, so that it occurs nowhere in the form.
bool spell(QByteArrayView query, QByteArrayView codes, QVarLengthArray<char, 64> &out)
{
    out.clear();
    const char *const end = query.data() + query.size();
    const qsizetype count = codes.size() / CodeBytes;
    for (const char *p = query.data(); p < end;) {
        if (quint8(*p) < 0x80) {
            out.append(*p++);
            continue;
        }
        const auto [c, size] = decodeAt(p, end);
        if (size == 0)
            return false;
        p += size;
        qsizetype low = 0;
        qsizetype high = count;
        while (low < high) {
            const qsizetype mid = (low + high) / 2;
            const char *entry = codes.data() + CodeBytes * mid;
            const char32_t at = (char32_t(quint8(entry[0])) << 16) |
                                (char32_t(quint8(entry[1])) << 8) | quint8(entry[2]);
            if (at == c) {
                low = mid;
                break;
            }
            if (at < c)
                low = mid + 1;
            else
                high = mid;
        }
        if (low >= count || low >= high)
            return false;
        out.append(char(0x80 + low));
    }
    return true;
}

// Whether a query is spelt the same in every form (ASCII only).
bool spellsAlike(QByteArrayView query)
{
    return std::all_of(query.begin(), query.end(), [](char b) { return quint8(b) < 0x80; });
}

} // namespace compactform

// Each thread's buffer for a long text's form before it is kept: the form is then copied into
// memory of exactly its size, so a history's ten thousand forms leave no unused ends behind.
Scratch &formScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

// The UTF-8 search form of a long text's head (the bytes wholeSearchForm() gives), in each
// thread's form buffer.
QByteArrayView lowerLongContent(QStringView head)
{
    const char16_t *s = head.utf16();
    const qsizetype n = head.size();
    const qsizetype limit = FuzzySearch::MaxContentCharacters;
    char *out = formScratch().reserve(n * MaxBytesPerUnit);
    qsizetype size = 0;
    if (const std::optional<qsizetype> cut = lowerCharacterPrefix(s, n, limit, out)) {
        size = *cut;
    } else {
        const QStringView kept =
            n > limit ? head.first(ItemText::characterPrefixLength(head, limit)) : head;
        size = lowerUtf8(kept.utf16(), kept.size(), out);
    }
    return QByteArrayView(out, size);
}

// The search form of a long text's content, which the text keeps in place of its head
// (ItemText::headForm): compact where that is exact (compactform).
QByteArray longContentForm(QStringView head)
{
    return compactform::of(lowerLongContent(head));
}

// The form of a long text read for one search alone, which no one keeps: UTF-8, as making it
// compact would cost that search more than it saves.
QByteArray longContentFormForOneSearch(QStringView head)
{
    return lowerLongContent(head).toByteArray();
}

// The score of a content by a long text's form (see longContentForm()), as PieceScorer scores
// its UTF-8 form.
int scoreLongForm(QByteArrayView form, QByteArrayView q)
{
    const compactform::View view = compactform::viewOf(form);
    if (view.codes.isEmpty() || compactform::spellsAlike(q))
        return PieceScorer(q, ContentWeight).scoreWhole(view.bytes);
    QVarLengthArray<char, 64> spelt;
    if (!compactform::spell(q, view.codes, spelt))
        return 0;
    return PieceScorer(QByteArrayView(spelt.data(), spelt.size()), ContentWeight)
        .scoreWhole(view.bytes);
}

// The search form a long text keeps (see longContentForm()); null when its head cannot be read.
QByteArray keptForm(const ItemText &content)
{
    return content.headForm(&longContentForm);
}

bool isFormInMemory(const ItemText &content)
{
    return content.isHeadFormInMemory(&longContentForm);
}

// The same form for one search: the kept one, else made for this read alone. A search keeps no
// form itself: memory the process never touched costs as much to take as the form to make, so
// ten thousand forms kept by the first search would double its time; they are kept in the
// background afterwards (HeadReader).
QByteArray searchedForm(const ItemText &content)
{
    if (isFormInMemory(content))
        return keptForm(content);
    return content.headForm(&longContentFormForOneSearch, false);
}

// The lower-cased UTF-8 form of a field other than the content.
QByteArrayView lowerField(QStringView text, Scratch &scratch)
{
    char *out = scratch.reserve(text.size() * MaxBytesPerUnit);
    return QByteArrayView(out, lowerUtf8(text.utf16(), text.size(), out));
}

// The last dot-separated piece, skipping empty pieces; the whole text when there is none.
QByteArrayView lastIdentifierPart(QByteArrayView identifier)
{
    qsizetype end = identifier.size();
    while (end > 0 && identifier[end - 1] == '.')
        --end;
    if (end == 0)
        return identifier;
    qsizetype begin = end;
    while (begin > 0 && identifier[begin - 1] != '.')
        --begin;
    return identifier.sliced(begin, end - begin);
}

QString lastPathComponent(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    path.truncate(end);
    if (path == u"/")
        return path;
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

// What is known of an item's content before it is scored.
enum class ContentCheck : quint8 {
    // Scored; too short to keep a summary for.
    Score,
    // Scored, and summarised later should the whole search form be read.
    ScoreAndSummarise,
    // Scored: its summary allows a match.
    MayMatch,
    // Not read: its summary rules every match out, so it scores 0.
    NoMatch,
};

// A long text keeps only its head in memory, and the head holds all that search reads.
static_assert(FuzzySearch::MaxContentCharacters <= ItemText::HeadCharacters);

// The best score of an item; readWhole as for scoreContent(). Notes in contentAbsent, when
// given, whether the content is known not to hold the query by any rule.
int scoreItem(const ClipboardItem &item, const Query &query, Scratch &scratch,
              ContentCheck check = ContentCheck::Score, bool *readWhole = nullptr,
              bool *contentAbsent = nullptr)
{
    const QByteArrayView q = query.text;
    int best = 0;
    bool absent = check == ContentCheck::NoMatch;
    if (check != ContentCheck::NoMatch && item.content.isLong()) {
        // The whole form is at hand: a match at the start or after a word start ends the scan as
        // it ends scoreContent()'s reading.
        std::optional<int> stored;
        // A query that is all run is scored from the stored bytes where they settle it; where
        // they do not, they hold the run or cannot be asked.
        const bool askStored = !isFormInMemory(item.content);
        const bool scoreStored = askStored && query.plainRun.size() == q.size();
        if (scoreStored) {
            const auto read = [&](QByteArrayView raw, bool unicodeEscape) {
                using Answer = ItemText::StoredAnswer;
                stored = storedContentScore(raw, unicodeEscape, query);
                if (!stored)
                    return Answer::Unsure;
                // Found only in bytes that are the text's: a record changed under us finds
                // nothing.
                return *stored > 0 ? Answer::AnsweredIfTheText : Answer::Answered;
            };
            if (!item.content.readStoredHead(true, read))
                stored.reset();
        }
        if (stored) {
            best = *stored;
            if (readWhole)
                *readWhole = best < ContentWeight * 70;
            absent = best == 0;
        } else if (askStored && !scoreStored &&
                   !item.content.headMayHold(query.plainRun, query.plainRunMates,
                                             query.plainRunSources)) {
            // Its form holds no run of the query, so the query cannot be in it: as good as read
            // whole.
            absent = true;
            if (readWhole)
                *readWhole = true;
        } else {
            const QByteArray form = searchedForm(item.content);
            best = scoreLongForm(form, q);
            if (readWhole)
                *readWhole = best < ContentWeight * 70;
            // Only the in-order rule scores a form whose substring rules all fail, and not one
            // this long; an empty one is a head that could not be read, asked again next time.
            absent = best == 0 && form.size() > FuzzySearch::MaxSubsequenceBytes;
        }
    } else if (check != ContentCheck::NoMatch) {
        best = scoreContent(item.content.head(), q, scratch, readWhole);
        // A form has at least a byte per unit, so a longer content gets no in-order match: a 0
        // means the query is not in it. A shorter one may score 0 for a sparse in-order match.
        absent = best == 0 && item.content.size() > FuzzySearch::MaxSubsequenceBytes;
    }
    if (contentAbsent)
        *contentAbsent = absent;
    // A field cannot beat the best so far when even its exact match would not.
    const auto consider = [&](QStringView field, int weight) {
        if (best < weight * 100)
            best = std::max(best, scoreBytes(lowerField(field, scratch), q, weight));
    };
    if (item.linkMetadata && item.linkMetadata->title())
        consider(*item.linkMetadata->title(), TitleWeight);
    if (item.fileURLs && best < FileNameWeight * 100) {
        for (const QUrl &url : *item.fileURLs)
            consider(lastPathComponent(url), FileNameWeight);
    }
    if (item.sourceApp) {
        consider(item.sourceApp->name, AppNameWeight);
        const std::optional<QString> &identifier = item.sourceApp->bundleIdentifier;
        if (identifier && best < BundlePartWeight * 100) {
            const QByteArrayView lowered = lowerField(*identifier, scratch);
            best = std::max(best, scoreBytes(lastIdentifierPart(lowered), q, BundlePartWeight));
        }
    }
    if (best < TypeLabelWeight * 100)
        consider(item.typeLabel(), TypeLabelWeight);
    return std::max(best, 0);
}

// Below this much text a list is scored on the calling thread alone; a helper's start costs more.
constexpr qsizetype ParallelWorkUnits = 256 * 1024;
constexpr qsizetype MinChunkUnits = 64 * 1024;

// How much text scoring an item reads, in UTF-16 units.
qsizetype scoringWork(const ClipboardItem &item, ContentCheck check)
{
    if (check == ContentCheck::NoMatch)
        return 64;
    return std::min(item.content.size(), FuzzySearch::MaxContentCharacters + 1) + 64;
}

// Whether a summary proves that the content scores 0: the substring rules need the query as one
// run of bytes, and the in-order rule, which applies only to short forms, all of its bytes.
bool rulesOut(const SearchSummary &summary, QByteArrayView q)
{
    if (summary.mayContain(q))
        return false;
    return summary.formSize() > FuzzySearch::MaxSubsequenceBytes || !summary.mayHoldBytesOf(q);
}

// The checks of every item's content from the kept summaries, made on the calling thread before
// the scoring starts. Answers how many items have a kept summary.
qsizetype checkContents(const QList<ClipboardItem> &items, QByteArrayView q,
                        std::vector<ContentCheck> &checks)
{
    const SearchSummaryCache::Reader cache(SearchSummaryCache::shared());
    const bool spellsAlike = compactform::spellsAlike(q);
    qsizetype summarised = 0;
    checks.assign(size_t(items.size()), ContentCheck::Score);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ItemText &text = items[i].content;
        if (text.size() < FuzzySearch::SummaryMinUnits)
            continue;
        // A summary is kept with a long text's kept form: one without has none yet.
        if (text.isLong() && !isFormInMemory(text)) {
            checks[size_t(i)] = ContentCheck::ScoreAndSummarise;
            continue;
        }
        const QByteArray form = text.isLong() ? keptForm(text) : QByteArray();
        const SearchSummary *summary = text.isLong() ? cache.find(form) : cache.find(text.head());
        if (summary) {
            ++summarised;
            // A compact form's summary is of its bytes, which spell the query by its table.
            bool ruledOut = false;
            const compactform::View view = compactform::viewOf(form);
            if (view.codes.isEmpty() || spellsAlike) {
                ruledOut = rulesOut(*summary, q);
            } else {
                QVarLengthArray<char, 64> spelt;
                ruledOut = !compactform::spell(q, view.codes, spelt) ||
                           rulesOut(*summary, QByteArrayView(spelt.data(), spelt.size()));
            }
            checks[size_t(i)] = ruledOut ? ContentCheck::NoMatch : ContentCheck::MayMatch;
        } else {
            // Whether the text can be kept is asked only when there is a summary to keep: it
            // reads the text's buffer header, which is slow memory for a long history.
            checks[size_t(i)] = ContentCheck::ScoreAndSummarise;
        }
    }
    return summarised;
}

QThreadPool &searchPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

// One search: the items, what is known of their contents, and where scores go, and which
// contents to summarise.
struct Scoring
{
    const QList<ClipboardItem> &items;
    const Query &query;
    const std::vector<ContentCheck> &checks;
    std::vector<int> &scores;
    // Set for the items to summarise; one byte each, so that threads never share one.
    std::vector<char> &readWhole;
    // Set for the items whose content cannot hold the query (see FuzzySearch::Narrowing).
    std::vector<char> &absent;
    // Null: the search runs to its end.
    const FuzzySearch::Cancelled *cancelled = nullptr;
    // Set once some item was left unscored.
    std::atomic<bool> &stopped;

    void scoreRange(qsizetype begin, qsizetype end, Scratch &scratch) const
    {
        for (qsizetype i = begin; i < end; ++i) {
            if (cancelled && (stopped.load(std::memory_order_relaxed) || (*cancelled)())) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            const ContentCheck check = checks[size_t(i)];
            bool whole = false;
            bool none = false;
            scores[size_t(i)] = scoreItem(items[i], query, scratch, check, &whole, &none);
            if (check == ContentCheck::ScoreAndSummarise)
                readWhole[size_t(i)] = whole;
            absent[size_t(i)] = none;
        }
    }
};

// Work split into chunks [bounds[k], bounds[k + 1]). The calling thread and the helpers claim
// chunks until none is left; a helper that starts after the last claim touches nothing, so the
// caller never waits for a helper that has not started.
struct ChunkJob
{
    using Run = std::function<void(qsizetype begin, qsizetype end)>;

    ChunkJob(Run run, std::vector<qsizetype> bounds)
        : run(std::move(run))
        , bounds(std::move(bounds))
        , chunkCount(int(this->bounds.size()) - 1)
        , done(chunkCount)
    {
    }

    void work()
    {
        for (int chunk = next++; chunk < chunkCount; chunk = next++) {
            run(bounds[chunk], bounds[chunk + 1]);
            done.count_down();
        }
    }

    // Runs every chunk on the calling thread and up to `helpers` of the search's.
    static void runAll(Run run, std::vector<qsizetype> bounds, int helpers)
    {
        auto job = std::make_shared<ChunkJob>(std::move(run), std::move(bounds));
        for (int h = 0; h < std::min(helpers, job->chunkCount - 1); ++h)
            searchPool().start([job] { job->work(); });
        job->work();
        job->done.wait();
    }

    const Run run;
    const std::vector<qsizetype> bounds;
    const int chunkCount;
    std::atomic<int> next{0};
    std::latch done;
};

void scoreInParallel(const Scoring &scoring)
{
    const QList<ClipboardItem> &items = scoring.items;
    qsizetype total = 0;
    for (qsizetype i = 0; i < items.size(); ++i)
        total += scoringWork(items[i], scoring.checks[size_t(i)]);
    // Several chunks per thread even out items of unequal length and helpers that start late.
    const int helpers = searchPool().maxThreadCount();
    const qsizetype chunks = std::min<qsizetype>(4 * (helpers + 1), total / MinChunkUnits);
    if (total < ParallelWorkUnits || chunks < 2) {
        scoring.scoreRange(0, items.size(), threadScratch());
        return;
    }
    std::vector<qsizetype> bounds{0};
    qsizetype work = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        work += scoringWork(items[i], scoring.checks[size_t(i)]);
        if (work * chunks >= total * qsizetype(bounds.size()) && qsizetype(bounds.size()) < chunks)
            bounds.push_back(i + 1);
    }
    if (bounds.back() != items.size())
        bounds.push_back(items.size());
    ChunkJob::runAll([&scoring](qsizetype begin,
                                qsizetype end) { scoring.scoreRange(begin, end, threadScratch()); },
                     std::move(bounds), helpers);
}

SearchSummary summaryOf(const QString &content)
{
    QByteArray held;
    return SearchSummary::of(wholeSearchForm(content, threadScratch(), held));
}

// A content to summarise: a text scored as it is, or a long text's kept search form.
struct ToSummarise
{
    QString text;
    QByteArray form;
};

// Makes summaries on one thread of its own, so that no search waits for them. It is made after
// the tables and caches it reads, and so destroyed before them: its destructor drops the work not
// started and waits for the text at hand.
class Summariser
{
public:
    static Summariser &instance()
    {
        static Summariser summariser(unitTable(), lowercaseCache(), SearchSummaryCache::shared());
        return summariser;
    }

    // Summarises the contents not kept yet nor on their way, in order, and keeps their summaries.
    void summarise(const QList<ToSummarise> &contents)
    {
        QList<ToSummarise> claimed;
        for (const ToSummarise &content : contents) {
            if (content.form.isNull() ? m_cache.claim(content.text) : m_cache.claim(content.form))
                claimed.append(content);
        }
        if (claimed.isEmpty())
            return;
        m_pool.start([this, claimed] {
            for (const ToSummarise &content : claimed) {
                if (m_stopping)
                    return;
                if (content.form.isNull())
                    m_cache.insert(content.text,
                                   std::make_unique<const SearchSummary>(summaryOf(content.text)));
                else
                    m_cache.insert(content.form,
                                   std::make_unique<const SearchSummary>(
                                       SearchSummary::of(compactform::viewOf(content.form).bytes)));
            }
        });
    }

    void wait() { m_pool.waitForDone(); }

    ~Summariser()
    {
        m_stopping = true;
        m_pool.clear();
        m_pool.waitForDone();
    }

private:
    Summariser(const quint32 *, BoundedCache<CacheKey, QByteArray> &, SearchSummaryCache &cache)
        : m_cache(cache)
    {
        m_pool.setMaxThreadCount(1);
    }

    SearchSummaryCache &m_cache;
    QThreadPool m_pool;
    std::atomic<bool> m_stopping{false};
};

// Gives what the heads read and lowered for a search left free in the threads' arenas back to
// the system before the reader keeps forms, which would otherwise come on top of it. Not again
// once the forms are kept: the next keys would take those pages back one fault at a time.
void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Makes and keeps, on a thread of its own, the search forms a search of a list would read heads
// from disk for: while the drawer is open, and after a search that read them for itself. Made
// like the Summariser: its destructor drops the work not started and waits for the form at hand.
class HeadReader
{
public:
    static HeadReader &instance()
    {
        static HeadReader reader;
        return reader;
    }

    // A later list replaces an earlier one not read yet. The forms of the items at the indices
    // in summarise are summarised once kept: a search read them in full without keeping them.
    void readSoon(const QList<ClipboardItem> &items, std::vector<qsizetype> summarise = {})
    {
        const auto missing = [](const ClipboardItem &item) {
            return !isFormInMemory(item.content);
        };
        if (summarise.empty() && std::none_of(items.cbegin(), items.cend(), missing))
            return;
        const int generation = ++m_generation;
        m_pool.start([this, items, generation, summarise = std::move(summarise)] {
            giveBackFreeMemory();
            QList<ToSummarise> kept;
            auto next = summarise.cbegin();
            for (qsizetype i = 0; i < items.size(); ++i) {
                yieldToASearch();
                if (m_stopping || m_generation != generation)
                    return;
                QByteArray form = keptForm(items[i].content);
                if (next == summarise.cend() || *next != i)
                    continue;
                ++next;
                if (SearchSummaryCache::canKeep(form))
                    kept.append({{}, std::move(form)});
                // Handed over in batches, so that summaries come while the rest is kept.
                if (kept.size() == 64) {
                    Summariser::instance().summarise(kept);
                    kept.clear();
                }
            }
            if (!kept.isEmpty())
                Summariser::instance().summarise(kept);
        });
    }

    void wait() { m_pool.waitForDone(); }

    // One search runs for the object's life.
    class Searching
    {
    public:
        explicit Searching(HeadReader &reader)
            : m_reader(reader)
        {
            std::lock_guard<std::mutex> lock(m_reader.m_mutex);
            ++m_reader.m_searches;
        }
        ~Searching()
        {
            {
                std::lock_guard<std::mutex> lock(m_reader.m_mutex);
                --m_reader.m_searches;
            }
            m_reader.m_idle.notify_all();
        }
        Searching(const Searching &) = delete;
        Searching &operator=(const Searching &) = delete;

    private:
        HeadReader &m_reader;
    };

    ~HeadReader()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_idle.notify_all();
        m_pool.clear();
        m_pool.waitForDone();
    }

private:
    HeadReader()
    {
        // Made before this reader, so destroyed after it: the reader hands it work.
        Summariser::instance();
        m_pool.setMaxThreadCount(1);
    }

    // A search that comes while forms are being kept has the processor to itself: the reader
    // waits, between two texts, until it is over (that search reads what it needs for itself).
    // Keys typed during a search are searched together (ContentView), so searches come a few
    // at a time and the forms are kept between them.
    void yieldToASearch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_searches == 0)
            return;
        m_idle.wait(lock, [this] { return m_searches == 0 || m_stopping; });
    }

    QThreadPool m_pool;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_generation{0};
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_searches = 0; // running now; under m_mutex
};

bool narrowingAppliesTo(const FuzzySearch::Narrowing &narrowing, const QByteArray &query,
                        qsizetype count)
{
    return narrowing.absent.size() == size_t(count) && !narrowing.query.isEmpty() &&
           query.contains(narrowing.query);
}

// None when the search was cancelled before it scored every item: then it leaves nothing
// behind, neither narrowing nor forms nor summaries to make.
std::optional<std::vector<int>> scoreAll(const QList<ClipboardItem> &items, const Query &query,
                                         FuzzySearch::Narrowing *narrowing,
                                         const FuzzySearch::Cancelled *cancelled)
{
    const HeadReader::Searching searching(HeadReader::instance());
    std::vector<ContentCheck> checks;
    const qsizetype summarised = checkContents(items, query.text, checks);
    // A query that holds the last one can only be in the contents that held that one.
    const bool narrowed = narrowing && narrowingAppliesTo(*narrowing, query.text, items.size());
    if (narrowed) {
        for (size_t i = 0; i < checks.size(); ++i) {
            if (narrowing->absent[i])
                checks[i] = ContentCheck::NoMatch;
        }
    }
    std::vector<int> scores(size_t(items.size()), 0);
    std::vector<char> readWhole(size_t(items.size()), 0);
    std::vector<char> absent(size_t(items.size()), 0);
    std::atomic<bool> stopped{false};
    scoreInParallel(Scoring{items, query, checks, scores, readWhole, absent, cancelled, stopped});
    if (narrowing) {
        // Cut short, the items never reached keep what the given narrowing said of them: both
        // say only "cannot hold", each of a query this one holds.
        if (stopped && narrowed) {
            for (size_t i = 0; i < absent.size(); ++i)
                absent[i] = absent[i] || narrowing->absent[i];
        }
        narrowing->query = query.text;
        narrowing->absent = std::move(absent);
    }
    if (stopped)
        return std::nullopt;

    // Contents read in full are the ones whose summaries may spare the next search reading them.
    // A long text's summary is kept with its kept form: one this search read without keeping it
    // is summarised once the form is kept, in the background.
    QList<ToSummarise> toSummarise;
    std::vector<qsizetype> onceKept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!readWhole[size_t(i)])
            continue;
        const ItemText &text = items[i].content;
        if (text.isLong()) {
            if (!isFormInMemory(text))
                onceKept.push_back(i);
            else if (QByteArray form = keptForm(text); SearchSummaryCache::canKeep(form))
                toSummarise.append({{}, std::move(form)});
        } else if (SearchSummaryCache::canKeep(text.head()))
            toSummarise.append({text.head(), {}});
    }
    if (!toSummarise.isEmpty())
        Summariser::instance().summarise(toSummarise);
    // The forms this search made for itself alone, kept now for the next.
    HeadReader::instance().readSoon(items, std::move(onceKept));
    // Entries this search did not use belong to other lists, or to texts that are gone.
    SearchSummaryCache &cache = SearchSummaryCache::shared();
    if (cache.count() > summarised)
        cache.releaseUnshared();
    return scores;
}

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

qint64 sortTime(const QDateTime &timestamp)
{
    return timestamp.isValid() ? timestamp.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

bool FuzzySearch::narrowingApplies(const Narrowing &narrowing, const QString &query,
                                   qsizetype count)
{
    return narrowingAppliesTo(narrowing, normalizedQuery(query).toUtf8(), count);
}

QString FuzzySearch::normalizedQuery(const QString &query)
{
    const QString lowered = query.toLower();
    qsizetype begin = 0;
    qsizetype end = lowered.size();
    while (begin < end && isSpaceOrTab(lowered[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(lowered[end - 1]))
        --end;
    return lowered.sliced(begin, end - begin);
}

QList<ClipboardItem> FuzzySearch::search(const QString &query, const QList<ClipboardItem> &items,
                                         Narrowing *narrowing)
{
    return *search(query, items, narrowing, Cancelled());
}

std::optional<QList<ClipboardItem>> FuzzySearch::search(const QString &query,
                                                        const QList<ClipboardItem> &items,
                                                        Narrowing *narrowing,
                                                        const Cancelled &cancelled)
{
    const QString normalized = normalizedQuery(query);
    if (normalized.isEmpty()) {
        if (narrowing)
            *narrowing = {};
        return items;
    }
    const Query q = withPlainRun(normalized);

    const std::optional<std::vector<int>> scored =
        scoreAll(items, q, narrowing, cancelled ? &cancelled : nullptr);
    if (!scored)
        return std::nullopt;
    const std::vector<int> &scores = *scored;
    std::vector<ScoredItem> kept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (scores[size_t(i)] >= 1)
            kept.push_back({i, scores[size_t(i)], sortTime(items[i].timestamp)});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ScoredItem &a, const ScoredItem &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.time > b.time;
    });

    QList<ClipboardItem> result;
    result.reserve(qsizetype(kept.size()));
    for (const ScoredItem &scored : kept)
        result.append(items[scored.index]);
    return result;
}

int FuzzySearch::score(const ClipboardItem &item, const QString &query)
{
    const QString normalized = normalizedQuery(query);
    if (normalized.isEmpty())
        return 0;
    return scoreItem(item, withPlainRun(normalized), threadScratch());
}

int FuzzySearch::scoreField(const QString &field, const QString &query, int weight)
{
    return scoreBytes(field.toUtf8(), query.toUtf8(), weight);
}

std::optional<double> FuzzySearch::subsequenceDensity(QByteArrayView field, QByteArrayView query)
{
    return densityOf(field.data(), field.size(), query.data(), query.size());
}

void FuzzySearch::waitForSummaries()
{
    // Long texts' summaries wait for their forms to be kept.
    HeadReader::instance().wait();
    Summariser::instance().wait();
}

void FuzzySearch::readHeadsSoon(const QList<ClipboardItem> &items)
{
    HeadReader::instance().readSoon(items);
}

void FuzzySearch::waitForHeads()
{
    HeadReader::instance().wait();
}

QString FuzzySearch::lowercasedForSearch(const QString &text)
{
    return QString::fromUtf8(searchForm(text));
}

} // namespace sw
