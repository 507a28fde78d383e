#include "core/ItemText.h"

#include "core/CaseRun.h"
#include "core/HistoryFile.h"
#include "core/HistoryReader.h"
#include "core/JsonStringDecoding.h"
#include "core/JsonWriter.h"
#include "core/Log.h"
#include "core/LongTextFile.h"

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <utility>

namespace sw {

// Outside the anonymous namespace, as ItemText::Long holds one. One keyed 64-bit hash over the
// whole, taken through the head's: two texts are the same only when their sizes, heads and
// digests are, a head read back alone is checked against the head's, and a second hash over a
// gigabyte of texts cost a tenth of a large history's load.
struct ItemTextDigest
{
    size_t value = 0;
    size_t head = 0; // of the head alone
    friend bool operator==(const ItemTextDigest &, const ItemTextDigest &) = default;
};
using Digest = ItemTextDigest;

namespace {

// Texts this thread could not read back from their copy.
thread_local quint64 failedReadsHere = 0;

// Random, so nobody can make two texts share a digest on purpose: the store of long texts keeps
// it (see useDigestKey), else chosen at the first digest. Never zero.
std::atomic<size_t> seed{0};

size_t digestSeed()
{
    if (const size_t known = seed.load(std::memory_order_acquire))
        return known;
    size_t expected = 0;
    const size_t fresh = size_t(QRandomGenerator::system()->generate64()) | 1;
    return seed.compare_exchange_strong(expected, fresh) ? fresh : expected;
}

// A keyed 64-bit hash of the text's UTF-16 (wyhash's construction), the same in every process
// for the same key: the store of long texts finds a text at the next start by it. (Qt's keyed
// qHash mixes in a seed of its own, random per process.) Its four secrets are derived from the
// key, so that no block can be chosen to cancel the state without knowing the key.
struct KeyedHash
{
    quint64 key;
    quint64 secret[4];

    explicit KeyedHash(quint64 key)
        : key(key)
    {
        quint64 x = key;
        for (quint64 &word : secret) {
            // splitmix64
            x += 0x9e3779b97f4a7c15ULL;
            quint64 z = x;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = (z ^ (z >> 31)) | 1;
        }
    }

    static void multiply(quint64 &a, quint64 &b)
    {
        const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
        a = quint64(r);
        b = quint64(r >> 64);
    }
    static quint64 mix(quint64 a, quint64 b)
    {
        multiply(a, b);
        return a ^ b;
    }
    static quint64 read8(const uchar *p)
    {
        quint64 v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static quint64 read4(const uchar *p)
    {
        quint32 v;
        std::memcpy(&v, p, 4);
        return v;
    }

    quint64 operator()(QStringView text, quint64 seed) const
    {
        return bytes(reinterpret_cast<const uchar *>(text.utf16()), size_t(text.size()) * 2, seed);
    }

    quint64 bytes(const uchar *p, size_t len, quint64 seed) const
    {
        seed ^= mix(seed ^ secret[0], secret[1]);
        quint64 a = 0;
        quint64 b = 0;
        if (len <= 16) {
            if (len >= 4) {
                a = (read4(p) << 32) | read4(p + ((len >> 3) << 2));
                b = (read4(p + len - 4) << 32) | read4(p + len - 4 - ((len >> 3) << 2));
            } else if (len > 0) {
                a = (quint64(p[0]) << 16) | (quint64(p[len >> 1]) << 8) | p[len - 1];
            }
        } else {
            size_t i = len;
            if (i >= 48) {
                quint64 see1 = seed;
                quint64 see2 = seed;
                do {
                    seed = mix(read8(p) ^ secret[1], read8(p + 8) ^ seed);
                    see1 = mix(read8(p + 16) ^ secret[2], read8(p + 24) ^ see1);
                    see2 = mix(read8(p + 32) ^ secret[3], read8(p + 40) ^ see2);
                    p += 48;
                    i -= 48;
                } while (i >= 48);
                seed ^= see1 ^ see2;
            }
            while (i > 16) {
                seed = mix(read8(p) ^ secret[1], read8(p + 8) ^ seed);
                i -= 16;
                p += 16;
            }
            a = read8(p + i - 16);
            b = read8(p + i - 8);
        }
        a ^= secret[1];
        b ^= seed;
        multiply(a, b);
        return mix(a ^ secret[0] ^ len, b ^ secret[1]);
    }
};

// The hash of the key in use, made once per key.
const KeyedHash &keyedHash()
{
    static std::atomic<const KeyedHash *> made{nullptr};
    const KeyedHash *hash = made.load(std::memory_order_acquire);
    const quint64 key = digestSeed();
    if (hash && hash->key == key)
        return *hash;
    // The key is set once per process (before any digest, or never): made at most twice.
    static QMutex lock;
    QMutexLocker locker(&lock);
    hash = made.load(std::memory_order_acquire);
    if (!hash || hash->key != key) {
        hash = new KeyedHash(key); // lives as long as the process
        made.store(hash, std::memory_order_release);
    }
    return *hash;
}

Digest digestOf(QStringView text, qsizetype headUnits)
{
    const KeyedHash &hash = keyedHash();
    const size_t head = hash(text.first(headUnits), digestSeed());
    return {hash(text.sliced(headUnits), head), head};
}

bool isHead(QStringView text, const Digest &digest)
{
    return keyedHash()(text, digestSeed()) == digest.head;
}

// The bytes read for a head, each thread's own: reused, so a search reading ten thousand heads
// touches no new memory for them.
QByteArray &headBytes()
{
    thread_local QByteArray bytes;
    return bytes;
}

// The letters that join the character after them to theirs (the rest of that kind are format
// characters, which mayJoin() takes as joining on either side).
bool isPrependLetter(char32_t c)
{
    switch (c) {
    case 0x0d4e:
    case 0x111c2:
    case 0x111c3:
    case 0x1193f:
    case 0x11941:
    case 0x11a3a:
    case 0x11d46:
    case 0x11f02:
        return true;
    default:
        return c >= 0x11a84 && c <= 0x11a89;
    }
}

// Whether no character boundary can lie just before c, given the code point before it:
// conservative, so that a false answer is a sure boundary and counting those never counts more
// characters than the text has. Whatever follows a format character or a letter that joins its
// follower; below U+0300 only a line feed after a carriage return; above, whatever follows a
// joiner or a mark, and marks, format characters, conjoining jamo and syllables, regional
// indicators, the few letters that attach to a neighbour, and unassigned code points.
bool mayJoinSlowly(char32_t c, char32_t before)
{
    // Below U+0300 nothing joins what follows it but a carriage return.
    const QChar::Category kindBefore =
        before < 0x300 ? QChar::Other_Control : QChar::category(before);
    if (kindBefore == QChar::Other_Format || isPrependLetter(before))
        return true;
    if (c < 0x300)
        return c == u'\n' && before == u'\r';
    if (kindBefore == QChar::Mark_NonSpacing || kindBefore == QChar::Mark_SpacingCombining ||
        kindBefore == QChar::Mark_Enclosing)
        return true;
    if ((c >= 0x1100 && c <= 0x11ff) || (c >= 0xa960 && c <= 0xa97f) ||
        (c >= 0xac00 && c <= 0xd7ff) || (c >= 0x1f1e6 && c <= 0x1f1ff))
        return true;
    // Spacing vowels and sound marks that are letters, and (conservatively) the joining letters.
    if (c == 0x0e33 || c == 0x0eb3 || c == 0xff9e || c == 0xff9f || isPrependLetter(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Symbol_Modifier:
    case QChar::Letter_Modifier:
        return true;
    default:
        return false;
    }
}

// mayJoinSlowly()'s answers for the code points below U+10000, three bits each: whatever
// follows this one joins it (a format character, a prepend letter), a code point from U+0300 on
// after this one joins it (a mark), this one from U+0300 on joins whatever is before it. Built
// once, on first use (about a millisecond): a table lookup instead of Qt's for every code point
// of a text beyond Latin.
enum : quint8 { JoinsFollower = 1, JoinsHighFollower = 2, JoinsBefore = 4 };

const std::array<quint8, 0x10000> &joinTable()
{
    static const std::unique_ptr<std::array<quint8, 0x10000>> table = [] {
        auto bits = std::make_unique<std::array<quint8, 0x10000>>();
        for (char32_t c = 0; c < 0x10000; ++c) {
            quint8 b = 0;
            // What a code point below U+0300 makes of c, and c of what follows it.
            if (mayJoinSlowly(u'a', c))
                b |= JoinsFollower;
            if (mayJoinSlowly(0x4e00, c))
                b |= JoinsHighFollower;
            if (c >= 0x300 && mayJoinSlowly(c, u'a'))
                b |= JoinsBefore;
            (*bits)[c] = b;
        }
        return bits;
    }();
    return *table;
}

// Whether no character boundary can lie just before c, given the code point before it (see
// mayJoinSlowly()).
inline bool mayJoin(char32_t c, char32_t before)
{
    if (c > 0xffff || before > 0xffff)
        return mayJoinSlowly(c, before);
    const std::array<quint8, 0x10000> &table = joinTable();
    const quint8 b = table[before];
    if (b & JoinsFollower)
        return true;
    if (c < 0x300)
        return c == u'\n' && before == u'\r';
    return (b & JoinsHighFollower) || (table[c] & JoinsBefore);
}

// The length of a prefix that holds at least `characters` whole characters and the first code
// point of the next one, or text.size() when the text is not that long.
qsizetype headLength(QStringView text, qsizetype characters)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    qsizetype starts = 0;
    char32_t before = 0;
    for (qsizetype i = 0; i < n;) {
#ifdef __SSE2__
        // Eight units below U+0300 with no carriage return among them, after one below U+0300
        // that is not one either: each starts a character (only a line feed after a carriage
        // return joins there).
        if (i + 8 <= n && starts + 8 <= characters + 1 && before < 0x300 && before != u'\r') {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            const __m128i over = _mm_subs_epu16(units, _mm_set1_epi16(0x2ff)); // zero below U+0300
            const int below = _mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128()));
            const int returns = _mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'\r')));
            if (below == 0xffff && returns == 0) {
                starts += 8;
                before = s[i + 7];
                i += 8;
                continue;
            }
            // The units before the first that is not so start a character each too.
            const int run = __builtin_ctz(unsigned(~below | returns) | 0x10000u) / 2;
            if (run > 0) {
                starts += run;
                before = s[i + run - 1];
                i += run;
                continue;
            }
        }
#endif
        char32_t c = s[i];
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            width = 2;
        }
        // Stops before the next sure start past the one after the last character wanted.
        if (!mayJoin(c, before) && ++starts > characters + 1)
            return i;
        before = c;
        i += width;
    }
    return n;
}

// A text of at most LongUnits units whose UTF-8 takes more than this many bytes leaves memory
// too (Chinese or Hindi text of more than about 7,000 characters, Russian of more than about
// 11,000): a history of them is read at every start as bytes, which cost more to decode into
// memory than to look up in the store by their spelling.
constexpr qsizetype LongUtf8Bytes = ItemText::LongUnits;

// Whether text's UTF-8 takes more than LongUtf8Bytes: one byte per unit, one more from U+0080
// on, and one more again from U+0800 on for units that are not surrogates (a pair takes four).
bool takesManyBytes(QStringView text)
{
    const qsizetype n = text.size();
    if (n * 3 <= LongUtf8Bytes)
        return false;
    const char16_t *s = text.utf16();
    qsizetype bytes = n;
    qsizetype i = 0;
#ifdef __SSE2__
    // Counted 8 units at a time: the comparisons give -1 per unit, summed in 16-bit lanes
    // flushed before they can overflow (2 at most per unit).
    const __m128i sign = _mm_set1_epi16(short(0x8000));
    const __m128i over7f = _mm_set1_epi16(short(0x807f));
    const __m128i over7ff = _mm_set1_epi16(short(0x87ff));
    const __m128i surrogateBase = _mm_set1_epi16(short(0xd800));
    while (i + 8 <= n) {
        __m128i sum = _mm_setzero_si128();
        const qsizetype end = std::min(n - n % 8, i + 8 * 8192);
        for (; i < end; i += 8) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            const __m128i biased = _mm_xor_si128(u, sign); // unsigned order as signed
            const __m128i two = _mm_cmpgt_epi16(biased, over7f);
            const __m128i three = _mm_cmpgt_epi16(biased, over7ff);
            // Surrogates lie within 0x7ff past U+D800.
            const __m128i notSurrogate =
                _mm_cmpgt_epi16(_mm_xor_si128(_mm_sub_epi16(u, surrogateBase), sign), over7ff);
            sum = _mm_sub_epi16(sum, two);
            sum = _mm_sub_epi16(sum, _mm_and_si128(three, notSurrogate));
        }
        alignas(16) quint16 lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sum);
        for (const quint16 lane : lanes)
            bytes += lane;
        if (bytes > LongUtf8Bytes)
            return true;
    }
#endif
    for (; i < n; ++i) {
        const char16_t u = s[i];
        bytes += (u >= 0x80) + (u >= 0x800 && !QChar::isSurrogate(u));
    }
    return bytes > LongUtf8Bytes;
}

} // namespace

struct ItemText::Long
{
    qsizetype size = 0;
    qsizetype headUnits = 0;
    Digest digest;
    qsizetype characters = -1; // counted before the whole leaves memory, or when first asked

    // The head, taken from the whole or read from the file when first asked for: a large history
    // loads without copying four hundred megabytes of heads that no search may read.
    mutable QMutex headLock; // one reader of the head at a time
    mutable std::atomic<bool> headHeld{false};
    mutable QString head; // set once, before headHeld
    // A form of the head kept in its place (headForm()), made under headLock.
    mutable std::atomic<bool> formHeld{false};
    mutable QByteArray form;      // set once, before formHeld
    mutable HeadForm formMaker{}; // the maker of form, set with it

    mutable QMutex lock; // guards whole and the place
    QString whole;
    std::shared_ptr<LongTextFile> file;
    mutable qint64 record = -1; // changed by a read that stores the text anew
    mutable qint64 recordBytes = 0;
    // Where the load read the text's bytes: the history file while the writer still holds it,
    // for a record the store does not give back.
    std::weak_ptr<const HistoryFile> origin;
    qint64 originAt = -1;
    qint64 originBytes = 0;

    Long() = default;
    Long(const Long &) = delete;
    Long &operator=(const Long &) = delete;
    ~Long()
    {
        if (file)
            file->release(record);
    }

    std::optional<QString> readBack() const;
    // The whole from the file, checked, else from where it was loaded; nothing when it cannot
    // be read whole.
    std::optional<QString> readWhole() const;
    std::optional<QString> readOrigin(const std::shared_ptr<LongTextFile> &from, qint64 at) const;
    // Where the load read the text's bytes (held under lock).
    void setOrigin(const std::shared_ptr<const HistoryFile> &in, qint64 at, qint64 bytes)
    {
        origin = in;
        originAt = at;
        originBytes = bytes;
    }
    const QString &takeHead() const;
    // takeHead() with headLock held.
    const QString &takeHeadLocked() const;
    // The head from the first bytes of the file's record, checked; nothing when they do not
    // give it.
    std::optional<QString> readHead(const std::shared_ptr<LongTextFile> &from, qint64 at,
                                    qint64 bytes) const;
    // How many of a record's bytes to read first for the head: as many as the whole has per
    // unit, and a little more (twice as many again when the head lies further in).
    qint64 headBytesToRead(qint64 bytes) const
    {
        return std::min(bytes, bytes * headUnits / std::max<qsizetype>(size, 1) * 17 / 16 + 64);
    }
    // The same into out, whose capacity is kept; false when the bytes do not give the head.
    bool readHeadInto(const std::shared_ptr<LongTextFile> &from, qint64 at, qint64 bytes,
                      QString &out) const;
    // The rules by which a text is whole, in one place: its length and digest are the ones
    // taken when it was whole. Bytes of a record are so when they decode to such a text, or
    // when they are the very spelling the store noted for it (only ever noted from bytes that
    // gave the text), which spares decoding them.
    bool holds(const QString &text) const
    {
        return text.size() == size && digestOf(text, headUnits) == digest;
    }
    std::optional<QString> decodeWhole(QByteArrayView raw) const
    {
        std::optional<QString> text = HistoryReader::decodeText(raw);
        if (!text || !holds(*text))
            return std::nullopt;
        return text;
    }
    bool spelledWhole(QByteArrayView raw, const TextSpelling &noted) const
    {
        return !noted.isNull() && ItemText::spellingOf(raw) == noted;
    }
    LongTextKey key() const { return {size, digest.value, digest.head}; }
};

ItemText::ItemText(const QString &text)
    : ItemText(QString(text))
{
}

ItemText::ItemText(QString &&text)
    : ItemText(std::move(text), false)
{
}

ItemText ItemText::fromValidUtf16(QString &&text)
{
    return ItemText(std::move(text), true);
}

ItemText::ItemText(QString &&text, bool validUtf16)
{
    if (text.size() <= LongUnits && !takesManyBytes(text)) {
        m_text = std::move(text);
        return;
    }
    // A lone surrogate is stored as '?', so such a text stays whole in memory, as it was copied.
    if (!(validUtf16 || QStringView(text).isValidUtf16())) {
        m_text = std::move(text);
        return;
    }
    // A head of the whole (a text of fewer characters than a head holds, as a long Korean or
    // Hindi text, whose syllables may join, is counted) is still worth it: it stays on disk
    // until something reads it, and a later start finds the text by its spelling instead of
    // decoding it.
    const qsizetype head = std::min(headLength(text, HeadCharacters), text.size());
    m_long = std::make_shared<Long>();
    m_long->headUnits = head;
    m_long->size = text.size();
    m_long->digest = digestOf(text, head);
    m_long->whole = std::move(text);
}

const QString &ItemText::head() const
{
    if (!m_long)
        return m_text;
    if (m_long->headHeld.load(std::memory_order_acquire))
        return m_long->head;
    return m_long->takeHead();
}

bool ItemText::isHeadInMemory() const
{
    if (!m_long || m_long->headHeld.load(std::memory_order_acquire))
        return true;
    QMutexLocker locker(&m_long->lock);
    return !m_long->whole.isNull();
}

QByteArray ItemText::headForm(HeadForm make, bool keepMade) const
{
    if (!m_long)
        return {};
    Long &l = *m_long;
    if (l.formHeld.load(std::memory_order_acquire) && l.formMaker == make)
        return l.form;
    QMutexLocker reading(&l.headLock);
    const bool keep = keepMade && !l.formHeld.load(std::memory_order_relaxed);
    if (l.formHeld.load(std::memory_order_relaxed) && l.formMaker == make)
        return l.form;
    QByteArray made;
    if (l.headHeld.load(std::memory_order_relaxed)) {
        made = make(l.head);
    } else {
        std::shared_ptr<LongTextFile> from;
        qint64 at = -1;
        qint64 bytes = 0;
        {
            QMutexLocker locker(&l.lock);
            if (!l.whole.isNull()) {
                made = make(QStringView(l.whole).first(l.headUnits));
            } else {
                from = l.file;
                at = l.record;
                bytes = l.recordBytes;
            }
        }
        // Each thread's buffer, used again: reading ten thousand heads this way touches no new
        // memory for them.
        thread_local QString buffer;
        if (made.isNull() && from && l.readHeadInto(from, at, bytes, buffer))
            made = make(buffer);
        if (made.isNull()) {
            // Bytes that do not give the head: the head the way takeHead() can have it, kept.
            const QString &head = l.takeHeadLocked();
            if (head.isEmpty())
                return {};
            made = make(head);
        }
    }
    if (keep) {
        l.form = made;
        l.formMaker = make;
        l.formHeld.store(true, std::memory_order_release);
    }
    return made;
}

bool ItemText::headMayHold(QByteArrayView run, QByteArrayView mates,
                           const QList<QByteArray> &others) const
{
    if (run.isEmpty() || mates.size() != run.size())
        return true;
    bool mayHold = true;
    readStoredHead(false, [&](QByteArrayView raw, bool) {
        // At least the head: bytes past the head can only add a match.
        for (const QByteArray &other : others) {
            if (raw.indexOf(other) >= 0)
                return StoredAnswer::Answered;
        }
        mayHold = caserun::findEitherCase(raw, run, mates) >= 0;
        return StoredAnswer::Answered;
    });
    return mayHold;
}

bool ItemText::readStoredHead(bool unicodeEscapes, const StoredBytesReader &read) const
{
    if (!m_long)
        return false;
    const Long &l = *m_long;
    if (l.headHeld.load(std::memory_order_acquire) || l.formHeld.load(std::memory_order_acquire))
        return false;
    std::shared_ptr<LongTextFile> from;
    qint64 at = -1;
    qint64 bytes = 0;
    {
        QMutexLocker locker(&l.lock);
        if (!l.whole.isNull() || !l.file)
            return false;
        from = l.file;
        at = l.record;
        bytes = l.recordBytes;
    }
    // As readHeadInto() reads: enough bytes for the head, more when they turn out too few.
    qint64 want = l.headBytesToRead(bytes);
    QByteArray &raw = headBytes();
    bool unicodeEscape = false;
    for (;;) {
        if (!from->read(at, &raw, want))
            return false;
        const jsondecode::Survey survey =
            jsondecode::surveyString(raw.constData(), raw.constData() + raw.size());
        unicodeEscape = survey.unicodeEscape;
        if (unicodeEscape && !unicodeEscapes)
            return false;
        if (survey.unitsAtLeast >= l.headUnits || raw.size() < want || want >= bytes)
            break;
        want = std::min(bytes, 2 * want);
    }
    switch (read(raw, unicodeEscape)) {
    case StoredAnswer::Unsure:
        return false;
    case StoredAnswer::Answered:
        return true;
    case StoredAnswer::AnsweredIfTheText:
        break;
    }
    // Decoded into each thread's own buffer, reused: a search checking thousands of heads takes
    // no new memory for them.
    thread_local QString decoded;
    decoded.resize(raw.size());
    char16_t *const begin = reinterpret_cast<char16_t *>(decoded.data());
    char16_t *end = begin;
    jsondecode::Decoded info;
    jsondecode::DecodeStop stop;
    jsondecode::decodeToQuote(raw.constData(), raw.constData() + raw.size(), end, &info, &stop);
    return stop == jsondecode::DecodeStop::More && end - begin >= l.headUnits &&
           isHead(QStringView(begin, l.headUnits), l.digest);
}

bool ItemText::isHeadFormInMemory(HeadForm make) const
{
    if (!m_long)
        return true;
    // The maker is set before formHeld and never changes after.
    return m_long->formHeld.load(std::memory_order_acquire) && m_long->formMaker == make;
}

const QString &ItemText::Long::takeHead() const
{
    QMutexLocker reading(&headLock);
    return takeHeadLocked();
}

const QString &ItemText::Long::takeHeadLocked() const
{
    if (headHeld.load(std::memory_order_relaxed))
        return head;
    std::shared_ptr<LongTextFile> from;
    qint64 at = -1;
    qint64 bytes = 0;
    std::optional<QString> taken;
    {
        QMutexLocker locker(&lock);
        if (!whole.isNull()) {
            taken = whole.first(headUnits);
        } else {
            from = file;
            at = record;
            bytes = recordBytes;
        }
    }
    if (!taken && from)
        taken = readHead(from, at, bytes);
    if (!taken) {
        // Bytes that do not give the head: the whole, checked, or nothing.
        if (std::optional<QString> all = readWhole())
            taken = all->first(headUnits);
    }
    if (!taken) {
        ++failedReadsHere;
        logLine(QStringLiteral("[HistoryStore] The start of a text of %1 characters could not be "
                               "read back")
                    .arg(size));
        static const QString nothing;
        return nothing; // asked again next time: the disk may answer then
    }
    head = std::move(*taken);
    headHeld.store(true, std::memory_order_release);
    return head;
}

std::optional<QString> ItemText::Long::readHead(const std::shared_ptr<LongTextFile> &from,
                                                qint64 at, qint64 bytes) const
{
    QString out;
    if (!readHeadInto(from, at, bytes, out))
        return std::nullopt;
    out.squeeze();
    return out;
}

bool ItemText::Long::readHeadInto(const std::shared_ptr<LongTextFile> &from, qint64 at,
                                  qint64 bytes, QString &out) const
{
    qint64 want = headBytesToRead(bytes);
    QByteArray &raw = headBytes();
    for (;;) {
        if (!from->read(at, &raw, want))
            return false;
        // resize() keeps a larger capacity, so a buffer used again is not allocated again.
        out.resize(raw.size());
        char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
        char16_t *end = begin;
        jsondecode::Decoded decoded;
        jsondecode::DecodeStop stop;
        jsondecode::decodeToQuote(raw.constData(), raw.constData() + raw.size(), end, &decoded,
                                  &stop);
        if (stop != jsondecode::DecodeStop::More)
            return false;
        if (end - begin >= headUnits) {
            out.truncate(headUnits);
            return isHead(out, digest);
        }
        if (raw.size() < want || want >= bytes)
            return false; // the record ends before its head
        want = std::min(bytes, 2 * want);
    }
}

qsizetype ItemText::size() const
{
    return m_long ? m_long->size : m_text.size();
}

bool ItemText::isHeld() const
{
    if (!m_long)
        return true;
    QMutexLocker locker(&m_long->lock);
    return !m_long->whole.isNull();
}

WholeText ItemText::whole() const
{
    if (!m_long)
        return WholeText::of(m_text);
    {
        QMutexLocker locker(&m_long->lock);
        if (!m_long->whole.isNull())
            return WholeText::of(m_long->whole);
    }
    if (std::optional<QString> text = m_long->readBack())
        return WholeText::of(std::move(*text));
    return WholeText::unreadable();
}

std::optional<QString> ItemText::Long::readBack() const
{
    if (std::optional<QString> text = readWhole())
        return text;
    // A failing disk, or someone writing into our store. The history writer sees the count and
    // writes the text from elsewhere, or keeps the item's element, or does not write at all.
    ++failedReadsHere;
    logLine(QStringLiteral("[HistoryStore] A text of %1 characters could not be read back whole; "
                           "until it can, only its start is shown, and it is neither handed on "
                           "nor saved shorter")
                .arg(size));
    return std::nullopt;
}

std::optional<QString> ItemText::Long::readWhole() const
{
    std::shared_ptr<LongTextFile> from;
    qint64 at;
    {
        QMutexLocker locker(&lock);
        if (!whole.isNull())
            return whole; // given back meanwhile (restoreWhole)
        from = file;
        at = record;
    }
    QByteArray raw;
    if (from && from->read(at, &raw)) {
        if (std::optional<QString> text = decodeWhole(raw))
            return text;
    }
    // Not this text any more (cut or changed under us): the text is never found there again.
    if (from)
        from->forget(at);
    return readOrigin(from, at);
}

std::optional<QString> ItemText::Long::readOrigin(const std::shared_ptr<LongTextFile> &from,
                                                  qint64 at) const
{
    const std::shared_ptr<const HistoryFile> in = origin.lock();
    if (!in || originAt < 0)
        return std::nullopt;
    QByteArray raw(originBytes, Qt::Uninitialized);
    for (qint64 got = 0; got < raw.size();) {
        const ssize_t n =
            ::pread(in->fd(), raw.data() + got, size_t(raw.size() - got), originAt + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    std::optional<QString> text = decodeWhole(raw);
    if (!text)
        return std::nullopt;
    logLine(QStringLiteral("[HistoryStore] A text of %1 characters was taken whole from the "
                           "history file")
                .arg(size));
    // Stored anew, so that it reads from the store again.
    const qint64 fresh = from ? from->append(raw, key()) : -1;
    if (fresh >= 0) {
        QMutexLocker locker(&lock);
        const bool same = file == from && record == at;
        if (same) {
            record = fresh;
            recordBytes = raw.size();
        }
        locker.unlock();
        from->release(same ? at : fresh);
    }
    return text;
}

namespace {

// The first unit at or after i that is U+0300 or above, or n; adds to *joined the line feeds
// after a carriage return on the way.
qsizetype skipBelow300(const char16_t *s, qsizetype i, qsizetype n, qsizetype *joined)
{
    for (;;) {
#ifdef __SSE2__
        // Eight units at a time while they are below U+0300 and no carriage return.
        const __m128i limit = _mm_set1_epi16(0x2ff);
        const __m128i zero = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi16(u'\r');
        for (; i + 8 <= n; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            const __m128i below = _mm_cmpeq_epi16(_mm_subs_epu16(units, limit), zero);
            if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi16(units, cr), below)) != 0xffff)
                break;
        }
#endif
        if (i >= n || s[i] >= 0x300)
            return std::min(i, n);
        *joined += s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n';
        ++i;
    }
}

// The boundaries at the code point starts in [first, last] of the run from i (one unit past it
// at most, where a unit below U+0300 follows), when mayJoin() is sure of each; else -1.
qsizetype sureBoundaries(const char16_t *s, qsizetype n, qsizetype i, qsizetype first,
                         qsizetype last)
{
    qsizetype sure = 0;
    char32_t before = i > 0 ? s[i - 1] : 0;
    for (qsizetype k = i; k <= last;) {
        char32_t c = s[k];
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && k + 1 < n && QChar::isLowSurrogate(s[k + 1])) {
            c = QChar::surrogateToUcs4(s[k], s[k + 1]);
            width = 2;
        }
        if (k >= first) {
            if (mayJoin(c, before))
                return -1;
            ++sure;
        }
        before = c;
        k += width;
    }
    return sure;
}

} // namespace

qsizetype ItemText::characterCount(QStringView text)
{
    // A text has one character more than boundaries between its code units. Between two units
    // below U+0300 the only non-boundary is a line feed after a carriage return. Each run of
    // other units is handed, with one neighbour on each side, to the boundary finder: no rule
    // looks further (a mark joins its base, a prefix its follower, emoji, jamo and flag
    // sequences lie within the run), so the boundaries at the run's edges and inside it are
    // what the finder finds over the whole text.
    const qsizetype n = text.size();
    if (n == 0)
        return 0;
    const char16_t *s = text.utf16();
    qsizetype joined = 0;   // line feeds after a carriage return
    qsizetype nearRuns = 0; // positions next to or inside a run
    qsizetype found = 0;    // boundaries among them
    for (qsizetype i = skipBelow300(s, 0, n, &joined); i < n; i = skipBelow300(s, i, n, &joined)) {
        qsizetype j = i;
        while (j < n && s[j] >= 0x300)
            ++j;
        const qsizetype from = std::max<qsizetype>(i - 1, 0);
        const qsizetype to = std::min(j + 1, n);
        const qsizetype first = std::max<qsizetype>(i, 1);
        const qsizetype last = std::min(j, n - 1);
        nearRuns += std::max<qsizetype>(last - first + 1, 0);
        // Most runs (ideographs, Greek, Cyrillic, symbols, emoji without joiners) have a
        // boundary before each code point, which mayJoin() can tell without the finder.
        if (const qsizetype sure = sureBoundaries(s, n, i, first, last); sure >= 0) {
            found += sure;
            i = j;
            continue;
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                                   reinterpret_cast<const QChar *>(s + from), to - from);
        // Not inside a surrogate pair, where the finder can see one after a spacing mark or a
        // prefix letter: no character ends halfway through a code point.
        for (qsizetype at = 0; (at = finder.toNextBoundary()) != -1;) {
            const qsizetype p = from + at;
            if (p >= first && p <= last &&
                !(QChar::isHighSurrogate(s[p - 1]) && QChar::isLowSurrogate(s[p])))
                ++found;
        }
        i = j;
    }
    return 1 + (n - 1 - nearRuns - joined) + found;
}

qsizetype ItemText::characterPrefixLength(QStringView text, qsizetype count)
{
    // The boundaries of characterCount(), in order: between two units below U+0300 each but a
    // line feed after a carriage return, and for each run of other units those mayJoin() is
    // sure of or, failing that, the finder's over the run and a neighbour on each side.
    const qsizetype n = text.size();
    if (count <= 0)
        return 0;
    const char16_t *s = text.utf16();
    qsizetype found = 0; // boundaries up to position i
    for (qsizetype i = 0;;) {
        qsizetype joined = 0;
        const qsizetype r = skipBelow300(s, i, n, &joined);
        // The positions between two units of [i, r).
        const qsizetype inside = std::max<qsizetype>(r - 1 - i, 0) - joined;
        if (found + inside >= count) {
            for (qsizetype q = i + 1;; ++q) {
                if (!(s[q - 1] == u'\r' && s[q] == u'\n') && ++found == count)
                    return q;
            }
        }
        found += inside;
        if (r >= n)
            return n;
        qsizetype j = r;
        while (j < n && s[j] >= 0x300)
            ++j;
        const qsizetype first = std::max<qsizetype>(r, 1);
        const qsizetype last = std::min(j, n - 1);
        const qsizetype sure = sureBoundaries(s, n, r, first, last);
        if (sure >= 0 && found + sure < count) {
            found += sure;
        } else if (sure >= 0) {
            // Each code point start from first on.
            for (qsizetype k = r; k <= last;) {
                if (k >= first && ++found == count)
                    return k;
                k += QChar::isHighSurrogate(s[k]) && k + 1 < n && QChar::isLowSurrogate(s[k + 1])
                         ? 2
                         : 1;
            }
        } else {
            const qsizetype from = std::max<qsizetype>(r - 1, 0);
            const qsizetype to = std::min(j + 1, n);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                                       reinterpret_cast<const QChar *>(s + from), to - from);
            for (qsizetype at = 0; (at = finder.toNextBoundary()) != -1;) {
                const qsizetype p = from + at;
                if (p >= first && p <= last &&
                    !(QChar::isHighSurrogate(s[p - 1]) && QChar::isLowSurrogate(s[p])) &&
                    ++found == count)
                    return p;
            }
        }
        if (j >= n)
            return n;
        i = j;
    }
}

qsizetype ItemText::characterCount() const
{
    if (!m_long)
        return characterCount(m_text);
    QMutexLocker locker(&m_long->lock);
    if (m_long->characters < 0 && !m_long->whole.isNull())
        m_long->characters = characterCount(m_long->whole);
    if (m_long->characters >= 0)
        return m_long->characters;
    locker.unlock();
    // A text loaded from a file is counted when first shown, from the whole read back.
    const std::optional<QString> whole = m_long->readBack();
    if (!whole)
        return characterCount(head()); // of what could be read; asked again next time
    const qsizetype counted = characterCount(*whole);
    locker.relock();
    m_long->characters = counted;
    return counted;
}

QString ItemText::identity() const
{
    if (!m_long)
        return m_text;
    // Starts with a lone low surrogate and carries a random-seeded digest, so no short text
    // is ever mistaken for it.
    return QStringLiteral(u"\xdc00long:%1:%2")
        .arg(m_long->size)
        .arg(m_long->digest.value, 16, 16, QLatin1Char('0'));
}

void ItemText::keepIn(const std::shared_ptr<LongTextFile> &file, QByteArrayView escaped,
                      const std::shared_ptr<const HistoryFile> &in, qint64 at,
                      bool writersSpelling) const
{
    if (!m_long || !file)
        return;
    // A text read from a file (a history, an archive) leaves its head there too, until asked
    // for; any other keeps its head, which is about to be read (a card of a new copy).
    const bool keepHead = escaped.isNull();
    QMutexLocker heading(&m_long->headLock);
    if (!keepHead)
        heading.unlock();
    QMutexLocker locker(&m_long->lock);
    if (m_long->file || m_long->whole.isNull()) {
        // Found by its spelling at the load: where its bytes lie in the history, as below.
        if (m_long->file == file && in && at >= 0 && !escaped.isNull() && m_long->originAt < 0)
            m_long->setOrigin(in, at, escaped.size());
        return;
    }
    if (m_long->characters < 0 && keepHead)
        m_long->characters = characterCount(m_long->whole);
    // The store may hold it already (an earlier run, an equal text).
    const LongTextKey key = m_long->key();
    qint64 record = file->find(key);
    qint64 bytes = 0;
    TextSpelling spelling;
    if (record >= 0) {
        bytes = file->recordBytes(record);
        if (writersSpelling && !escaped.isNull())
            spelling = spellingOf(escaped);
    } else {
        JsonWriter encoded;
        if (keepHead) {
            encoded.string(m_long->whole);
            escaped = encoded.bytes().sliced(1, encoded.size() - 2); // between the quotes
        }
        record = file->append(escaped, key);
        bytes = escaped.size();
        // Taken while encoded still holds the bytes; a text encoded here is spelt as written.
        if (writersSpelling || keepHead)
            spelling = spellingOf(escaped);
    }
    if (record < 0)
        return;
    file->noteSpelling(record, spelling, m_long->headUnits);
    m_long->file = file;
    m_long->record = record;
    m_long->recordBytes = bytes;
    if (in && at >= 0 && !escaped.isNull())
        m_long->setOrigin(in, at, escaped.size());
    if (keepHead && !m_long->headHeld.load(std::memory_order_relaxed)) {
        m_long->head = m_long->whole.first(m_long->headUnits);
        m_long->headHeld.store(true, std::memory_order_release);
    }
    m_long->whole = QString();
}

std::optional<ItemText> ItemText::fromKnownSpelling(const std::shared_ptr<LongTextFile> &file,
                                                    QByteArrayView escaped)
{
    if (!file || escaped.size() <= LongUnits)
        return std::nullopt;
    LongTextKey key;
    qint64 headUnits = 0;
    const qint64 record = file->findSpelling(spellingOf(escaped), &key, &headUnits);
    if (record < 0)
        return std::nullopt;
    ItemText text;
    text.m_long = std::make_shared<Long>();
    Long &l = *text.m_long;
    l.size = key.units;
    l.headUnits = headUnits;
    l.digest = {key.digest, key.head};
    l.file = file;
    l.record = record;
    l.recordBytes = file->recordBytes(record);
    return text;
}

TextSpelling ItemText::spellingOf(QByteArrayView escaped)
{
    return {escaped.size(), keyedHash().bytes(reinterpret_cast<const uchar *>(escaped.data()),
                                              size_t(escaped.size()), digestSeed())};
}

bool ItemText::useDigestKey(quint64 key)
{
    size_t expected = 0;
    return key != 0 && (seed.compare_exchange_strong(expected, size_t(key)) || expected == key);
}

quint64 ItemText::digestKey()
{
    return digestSeed();
}

quint64 ItemText::digestCheck(quint64 key)
{
    // A text long enough to take the hash's every path, under the key.
    static const QString sample = [] {
        QString text;
        for (int i = 0; i < 64; ++i)
            text += QStringLiteral("long texts \u00e9\u65e5 %1 ").arg(i);
        return text;
    }();
    return KeyedHash(key)(sample, key);
}

quint64 ItemText::failedReads()
{
    return failedReadsHere;
}

void ItemText::noteItem(const std::function<QByteArray()> &element, bool changed) const
{
    if (!m_long)
        return;
    std::shared_ptr<LongTextFile> in;
    qint64 at;
    {
        QMutexLocker locker(&m_long->lock);
        in = m_long->file;
        at = m_long->record;
    }
    if (in)
        in->noteItem(at, element, changed);
}

std::optional<ItemText> ItemText::fromRecord(const std::shared_ptr<LongTextFile> &file,
                                             qint64 record)
{
    QByteArray raw;
    LongTextKey key;
    TextSpelling spelling;
    qint64 headUnits = 0;
    if (!file || !file->recordKey(record, &key, &spelling, &headUnits) || !file->read(record, &raw))
        return std::nullopt;
    std::optional<QString> decoded = HistoryReader::decodeText(raw);
    if (!decoded)
        return std::nullopt;
    ItemText text(std::move(*decoded));
    if (!text.m_long || text.m_long->key() != key || !file->useRecord(record))
        return std::nullopt;
    Long &l = *text.m_long;
    l.file = file;
    l.record = record;
    l.recordBytes = raw.size();
    l.whole = QString();
    return text;
}

bool ItemText::checkStored() const
{
    if (!m_long)
        return true;
    std::shared_ptr<LongTextFile> from;
    qint64 at;
    {
        QMutexLocker locker(&m_long->lock);
        if (!m_long->whole.isNull())
            return true;
        from = m_long->file;
        at = m_long->record;
    }
    if (!from)
        return false;
    QByteArray raw;
    LongTextKey key;
    TextSpelling spelling;
    qint64 headUnits = 0;
    if (from->recordKey(at, &key, &spelling, &headUnits) && key == m_long->key() &&
        from->read(at, &raw) && (m_long->spelledWhole(raw, spelling) || m_long->decodeWhole(raw)))
        return true;
    from->forget(at);
    return m_long->readOrigin(from, at).has_value();
}

bool ItemText::restoreWhole(const QString &text) const
{
    if (!m_long || !m_long->holds(text))
        return false;
    QMutexLocker locker(&m_long->lock);
    if (m_long->whole.isNull()) {
        m_long->whole = text;
        if (m_long->file)
            m_long->file->release(m_long->record);
        m_long->file.reset();
        m_long->record = -1;
    }
    return true;
}

bool operator==(const ItemText &a, const ItemText &b)
{
    if (a.m_long && b.m_long) {
        return a.m_long == b.m_long ||
               (a.m_long->size == b.m_long->size && a.m_long->digest == b.m_long->digest &&
                a.head() == b.head());
    }
    if (a.m_long || b.m_long)
        return false; // a long text never equals a short one: being long is the text's own
    const QString &x = a.m_text;
    const QString &y = b.m_text;
    return (x.constData() == y.constData() && x.size() == y.size()) || x == y;
}

size_t qHash(const ItemText &text, size_t seed)
{
    if (!text.m_long)
        return qHash(text.m_text, seed);
    return qHashMulti(seed, text.m_long->size, text.m_long->digest.value);
}

} // namespace sw
