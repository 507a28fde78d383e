#include "core/HistoryReader.h"

#include "core/IsoDate.h"
#include "core/ItemText.h"
#include "core/Uuid.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sw {

namespace {

using Type = ClipboardItem::ClipboardType;

constexpr qsizetype ReadChunk = qsizetype(1) << 20;
// The array is level 1, its elements level 2; Qt's own parser stops at the same depth.
constexpr int MaxDepth = 1024;

// The first quote, backslash or control character in [p, end), or end.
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

constexpr std::array<qint8, 256> makeHexValues()
{
    std::array<qint8, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[size_t(c)] = c >= '0' && c <= '9'   ? qint8(c - '0')
                            : c >= 'a' && c <= 'f' ? qint8(c - 'a' + 10)
                            : c >= 'A' && c <= 'F' ? qint8(c - 'A' + 10)
                                                   : qint8(-1);
    }
    return values;
}

constexpr std::array<qint8, 256> HexValues = makeHexValues();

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

int hexValue(char c)
{
    return HexValues[static_cast<unsigned char>(c)];
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// What decoding learns of a text besides its units.
struct Decoded
{
    // False once an escape is seen that JsonWriter would not write (so encoding the text again
    // would change its bytes).
    bool plain = true;
    // Whether a \u escape gave a surrogate: only so can a text hold a lone one, as strict UTF-8
    // has no surrogates and a character beyond U+FFFF becomes a whole pair.
    bool escapedSurrogate = false;
};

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

// Decodes the bytes between a string's quotes (UTF-8 with escapes; the scanner has refused raw
// control characters and left no backslash at the end) into out, which has room for one unit
// per byte. Returns the end of the output, or null with *problem set.
char16_t *decodeString(const char *p, const char *end, char16_t *out, const char **problem,
                       Decoded *decoded)
{
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
            // Set for bytes that are not plain ASCII: a backslash or part of a longer character.
            const int special = _mm_movemask_epi8(_mm_or_si128(v, backslash));
            // All sixteen widened at once (out has room for one unit per byte left); as many
            // count as are plain before the first other byte, which is decoded on its own.
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
            if (special == 0) {
                p += 16;
                out += 16;
                continue;
            }
            const int run = __builtin_ctz(unsigned(special));
            p += run;
            out += run;
        }
#endif
        p = decodeOne(p, end, out, problem, decoded);
        if (!p)
            return nullptr;
    }
    return out;
}

enum class DecodeStop : quint8 {
    Quote, // at the string's closing quote
    More,  // at a character that needs bytes beyond end
    Fault, // at a control character or a character that does not decode
};

// Decodes a string's bytes from p up to its closing quote, as far as [p, end) holds whole
// characters: the scanner's and the decoder's work in one pass. out has room for one unit per
// byte up to end. Faults are only found, not told: the caller reads the string again the
// careful way, which tells the first fault as it always has.
const char *decodeToQuote(const char *p, const char *end, char16_t *&out, Decoded *decoded,
                          DecodeStop *stop)
{
    for (;;) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                             _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
            // As in decodeString: all sixteen widened, the plain prefix counted.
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
            break;
        }
#endif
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

enum class Key : quint8 {
    Id,
    Content,
    Timestamp,
    Type,
    HasImage,
    ImageHash,
    FileURLPaths,
    SourceApp,
    RtfBase64,
    DetectedTags,
    LinkFetched,
    LinkTitle,
    LinkHasImage,
    LinkHasIcon,
    HasRTF,
    Count,
    // sourceApp's own keys
    BundleIdentifier = Count,
    Name,
    Unknown,
};

// In the order decoding reports faults.
constexpr std::string_view KeyNames[] = {
    "id",           "content",      "timestamp",    "type",
    "hasImage",     "imageHash",    "fileURLPaths", "sourceApp",
    "rtfBase64",    "detectedTags", "linkFetched",  "linkTitle",
    "linkHasImage", "linkHasIcon",  "hasRTF",       "bundleIdentifier",
    "name",
};

// The canonical 8-4-4-4-12 form in either case, as parseUuid() takes it, straight from bytes.
std::optional<QUuid> uuidFromAscii(QByteArrayView text)
{
    if (text.size() != 36)
        return std::nullopt;
    uchar bytes[16];
    int count = 0;
    for (qsizetype i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[count++] = uchar(high << 4 | low);
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

std::optional<Type> typeFromAscii(QByteArrayView text)
{
    for (const Type type : {Type::Text, Type::Image, Type::File, Type::Url}) {
        if (QLatin1StringView(text) == clipboardTypeString(type))
            return type;
    }
    return std::nullopt;
}

// One element while it is read. Each key's fault is kept until the key is read again (the
// last value of a repeated key counts) and reported when the element ends.
struct ElementState
{
    CodableClipboardItem item;
    std::optional<QUuid> id;
    std::optional<QDateTime> timestamp;
    std::optional<Type> type;
    std::optional<bool> hasImage;
    std::optional<bool> storedRTF;
    qsizetype contentStart = -1; // the text's bytes within the element
    qsizetype contentEnd = -1;
    bool contentPlain = false;
    const char *faults[int(Key::Count)] = {"is missing", "is missing", "is missing", "is missing"};
};

class Parser
{
public:
    Parser(int fd, const CodableClipboardItem::RtfExists &rtfExists,
           const HistoryReader::ElementHandler &onElement)
        : m_fd(fd)
        , m_rtfExists(rtfExists)
        , m_onElement(onElement)
    {
    }

    Parser(QByteArrayView bytes, const CodableClipboardItem::RtfExists &rtfExists,
           const HistoryReader::ElementHandler &onElement)
        : m_data(bytes.data())
        , m_end(bytes.size())
        , m_eof(true)
        , m_rtfExists(rtfExists)
        , m_onElement(onElement)
    {
    }

    bool run();
    const QString &error() const { return m_error; }
    // Reads the elements from file offset `from` (with pread, leaving the file position alone)
    // up to the first element that starts at or after stopAt, whose offset goes to *stoppedAt;
    // the first part also reads the array's start, the last one its end and stops only there.
    bool runPart(qint64 from, bool first, bool last, qint64 stopAt, qint64 *stoppedAt);

private:
    // Input. Bytes from m_mark on stay in the buffer; more() may move them to its start and
    // returns by how much indices moved back, or -1 when nothing more can be read.
    qsizetype more();
    int peek();
    bool literal(const char *word);

    bool fail(const QString &what);
    bool syntaxError(const char *what);
    bool elementError(qsizetype index, const QString &what);

    bool scanString(qsizetype *start, qsizetype *stop);
    // decoded, when given, tells what decoding learnt of the text.
    bool readString(QString &out, Decoded *decoded = nullptr);
    // The same in one pass over the bytes, for texts that may be long: decoded into buffer,
    // which a long text shares and a shorter one is copied from.
    bool readText(QString &out, Decoded *decoded, QString &buffer);
    bool readScratch(QStringView *view);
    bool readKey(bool inSource, Key *key);
    // A string's bytes when it has no escapes, else its decoded text in the scratch buffer.
    bool readRaw(QByteArrayView *raw, QStringView *decoded);
    // Texts that repeat from item to item (source applications) share one QString.
    bool readInterned(std::optional<QString> &out, const char *&fault);

    bool skipValue(int depth);
    bool skipNumber();
    bool skipContainer(int depth, char close);

    bool readElement(qsizetype index);
    bool readField(Key key, ElementState &state);
    bool readOptionalString(std::optional<QString> &out, const char *&fault);
    bool readOptionalBool(std::optional<bool> &out, const char *&fault);
    template <typename Container, typename Element>
    bool readStrings(std::optional<Container> &out, const char *&fault, Element element);
    bool readStringList(std::optional<QStringList> &out, const char *&fault);
    bool readTags(std::optional<ContentTags> &out, const char *&fault);
    bool readSourceApp(std::optional<CodableSourceApp> &out, const char *&fault);

    int m_fd = -1;
    QByteArray m_buffer;
    const char *m_data = nullptr;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    qsizetype m_mark = 0;
    qint64 m_base = 0;    // file offset of m_data[0]
    qint64 m_readAt = -1; // where the next pread reads; -1 while reading from the file position
    bool m_eof = false;
    QString m_readError;

    const CodableClipboardItem::RtfExists &m_rtfExists;
    const HistoryReader::ElementHandler &m_onElement;
    QString m_scratch;
    // Long texts are decoded here: the buffer comes back once the text has left memory, so
    // the next one needs neither an allocation nor pages the kernel must clear.
    QString m_longText;
    QString m_error;

    struct Interned
    {
        QByteArray raw;
        QString text;
    };
    static constexpr std::size_t MaxInterned = 64;
    std::vector<Interned> m_interned;
};

qsizetype Parser::more()
{
    if (m_eof)
        return -1;
    const qsizetype drop = m_mark;
    const qsizetype kept = m_end - drop;
    // Room for a chunk after what must stay; a buffer grown for one large element shrinks
    // again once it is read.
    qsizetype size = 2 * ReadChunk;
    while (size < kept + ReadChunk)
        size *= 2;
    if (size != m_buffer.size()) {
        QByteArray next(size, Qt::Uninitialized);
        if (kept > 0)
            std::memcpy(next.data(), m_data + drop, size_t(kept));
        m_buffer = std::move(next);
    } else if (drop > 0 && kept > 0) {
        std::memmove(m_buffer.data(), m_data + drop, size_t(kept));
    }
    m_data = m_buffer.constData();
    m_end = kept;
    m_pos -= drop;
    m_mark = 0;
    m_base += drop;

    ssize_t n;
    do {
        n = m_readAt < 0 ? ::read(m_fd, m_buffer.data() + m_end, size_t(size - m_end))
                         : ::pread(m_fd, m_buffer.data() + m_end, size_t(size - m_end), m_readAt);
    } while (n < 0 && errno == EINTR);
    if (n > 0 && m_readAt >= 0)
        m_readAt += n;
    if (n < 0) {
        m_readError = qt_error_string(errno);
        m_eof = true;
        return -1;
    }
    if (n == 0) {
        m_eof = true;
        return -1;
    }
    m_end += n;
    return drop;
}

int Parser::peek()
{
    for (;;) {
        while (m_pos < m_end) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return static_cast<unsigned char>(c);
            ++m_pos;
        }
        if (more() < 0)
            return -1;
    }
}

bool Parser::literal(const char *word)
{
    const auto length = qsizetype(std::strlen(word));
    while (m_end - m_pos < length && more() >= 0) {
    }
    if (m_end - m_pos < length || std::memcmp(m_data + m_pos, word, size_t(length)) != 0)
        return syntaxError("an unknown value");
    m_pos += length;
    return true;
}

bool Parser::fail(const QString &what)
{
    if (m_error.isEmpty())
        m_error = m_readError.isEmpty() ? what : m_readError;
    return false;
}

bool Parser::syntaxError(const char *what)
{
    return fail(QStringLiteral("malformed JSON at byte %1: %2")
                    .arg(m_base + m_pos)
                    .arg(QLatin1String(m_pos >= m_end && m_eof ? "unexpected end of file" : what)));
}

bool Parser::elementError(qsizetype index, const QString &what)
{
    return fail(QStringLiteral("item %1: %2").arg(index).arg(what));
}

bool Parser::scanString(qsizetype *start, qsizetype *stop)
{
    qsizetype begin = m_pos;
    qsizetype i = m_pos;
    for (;;) {
        i = findSpecial(m_data + i, m_data + m_end) - m_data;
        if (i < m_end) {
            const char c = m_data[i];
            if (c == '"') {
                *start = begin;
                *stop = i;
                m_pos = i + 1;
                return true;
            }
            if (c != '\\') {
                m_pos = i;
                return syntaxError("a control character in a string");
            }
            // The escaped character is never the end, whatever it is.
            if (i + 1 < m_end) {
                i += 2;
                continue;
            }
        }
        const qsizetype moved = more();
        if (moved < 0) {
            m_pos = m_end;
            return syntaxError("an unterminated string");
        }
        begin -= moved;
        i -= moved;
    }
}

bool Parser::readString(QString &out, Decoded *decoded)
{
    qsizetype start, stop;
    if (!scanString(&start, &stop))
        return false;
    Decoded unused;
    if (!decoded)
        decoded = &unused;
    *decoded = Decoded();
    if (stop == start) {
        out = QStringLiteral("");
        return true;
    }
    // One unit per byte is enough; plain ASCII, the common case, fits exactly.
    out = QString(stop - start, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    const char *problem = nullptr;
    char16_t *const end = decodeString(m_data + start, m_data + stop, begin, &problem, decoded);
    if (!end)
        return syntaxError(problem);
    out.truncate(end - begin);
    const qsizetype slack = out.capacity() - out.size();
    if (slack > 64 && slack * 8 > out.size())
        out.squeeze();
    return true;
}

bool Parser::readText(QString &out, Decoded *decoded, QString &buffer)
{
    // The buffer still held by a text in memory is left to it; the next is as large.
    if (!buffer.isDetached())
        buffer = QString(std::max<qsizetype>(buffer.capacity(), 4096), Qt::Uninitialized);
    else
        buffer.resize(buffer.capacity());
    *decoded = Decoded();
    qsizetype start = m_pos;
    qsizetype i = m_pos;
    qsizetype size = 0; // units decoded
    for (;;) {
        qsizetype room = buffer.size() - size;
        if (room < 64) {
            QString larger(2 * buffer.size(), Qt::Uninitialized);
            std::memcpy(larger.data(), buffer.constData(), size_t(size) * sizeof(char16_t));
            buffer = std::move(larger);
            room = buffer.size() - size;
        }
        char16_t *const begin = reinterpret_cast<char16_t *>(buffer.data());
        char16_t *into = begin + size;
        // At most one byte per unit of room.
        const qsizetype to = std::min(m_end, i + room);
        DecodeStop stop;
        i = decodeToQuote(m_data + i, m_data + to, into, decoded, &stop) - m_data;
        size = into - begin;
        if (stop == DecodeStop::Quote) {
            m_pos = i + 1;
            break;
        }
        if (stop == DecodeStop::More && to < m_end)
            continue; // the room was the limit
        const qsizetype moved = stop == DecodeStop::More ? more() : -1;
        if (moved < 0) {
            // A fault, or the file's end: read the string again the careful way, which tells
            // the fault just as for every other string.
            m_pos = start;
            return readString(out, decoded);
        }
        start -= moved;
        i -= moved;
    }
    buffer.truncate(size);
    // A long text shares the buffer (the item lets it go when the text leaves memory); a
    // shorter one gets its own of its size.
    if (size > ItemText::LongUnits)
        out = buffer;
    else if (size > 0)
        out = QString(buffer.constData(), size);
    else
        out = QStringLiteral("");
    return true;
}

bool Parser::readScratch(QStringView *view)
{
    qsizetype start, stop;
    if (!scanString(&start, &stop))
        return false;
    m_scratch.resize(stop - start);
    char16_t *const begin = reinterpret_cast<char16_t *>(m_scratch.data());
    const char *problem = nullptr;
    Decoded decoded;
    char16_t *const end = decodeString(m_data + start, m_data + stop, begin, &problem, &decoded);
    if (!end)
        return syntaxError(problem);
    *view = QStringView(begin, end - begin);
    return true;
}

bool Parser::readKey(bool inSource, Key *key)
{
    qsizetype start, stop;
    if (!scanString(&start, &stop))
        return false;
    const int first = inSource ? int(Key::BundleIdentifier) : 0;
    const int last = inSource ? int(Key::Unknown) : int(Key::Count);
    const std::string_view raw(m_data + start, size_t(stop - start));
    *key = Key::Unknown;
    for (int k = first; k < last; ++k) {
        if (KeyNames[k] == raw) {
            *key = Key(k);
            return true;
        }
    }
    // Not a plain known name: decode it, which checks it and finds names written with escapes.
    const qsizetype end = m_pos;
    m_pos = start;
    QStringView name;
    if (!readScratch(&name))
        return false;
    m_pos = end;
    for (int k = first; k < last; ++k) {
        if (name == QLatin1StringView(KeyNames[k].data(), qsizetype(KeyNames[k].size()))) {
            *key = Key(k);
            break;
        }
    }
    return true;
}

bool Parser::readRaw(QByteArrayView *raw, QStringView *decoded)
{
    qsizetype start, stop;
    if (!scanString(&start, &stop))
        return false;
    *raw = QByteArrayView(m_data + start, stop - start);
    if (!raw->contains('\\'))
        return true;
    const qsizetype end = m_pos;
    m_pos = start;
    if (!readScratch(decoded))
        return false;
    m_pos = end;
    *raw = QByteArrayView();
    return true;
}

bool Parser::readInterned(std::optional<QString> &out, const char *&fault)
{
    if (peek() != '"')
        return readOptionalString(out, fault);
    ++m_pos;
    qsizetype start, stop;
    if (!scanString(&start, &stop))
        return false;
    fault = nullptr;
    const QByteArrayView raw(m_data + start, stop - start);
    for (const Interned &known : m_interned) {
        if (known.raw == raw) {
            out = known.text;
            return true;
        }
    }
    m_pos = start;
    out.emplace();
    if (!readString(*out))
        return false;
    if (m_interned.size() < MaxInterned && raw.size() <= 256)
        m_interned.push_back(Interned{raw.toByteArray(), *out});
    return true;
}

bool Parser::skipValue(int depth)
{
    switch (peek()) {
    case '"': {
        ++m_pos;
        QStringView ignored;
        return readScratch(&ignored);
    }
    case '{':
        return skipContainer(depth + 1, '}');
    case '[':
        return skipContainer(depth + 1, ']');
    case 't':
        return literal("true");
    case 'f':
        return literal("false");
    case 'n':
        return literal("null");
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return skipNumber();
    default:
        return syntaxError("an unexpected character");
    }
}

bool Parser::skipNumber()
{
    const auto at = [this]() -> int {
        if (m_pos >= m_end && more() < 0)
            return -1;
        return static_cast<unsigned char>(m_data[m_pos]);
    };
    const auto digit = [](int c) { return c >= '0' && c <= '9'; };
    const auto digits = [&]() {
        if (!digit(at()))
            return false;
        while (digit(at()))
            ++m_pos;
        return true;
    };
    if (at() == '-')
        ++m_pos;
    if (at() == '0')
        ++m_pos;
    else if (!digits())
        return syntaxError("a malformed number");
    if (at() == '.') {
        ++m_pos;
        if (!digits())
            return syntaxError("a malformed number");
    }
    if (at() == 'e' || at() == 'E') {
        ++m_pos;
        if (at() == '+' || at() == '-')
            ++m_pos;
        if (!digits())
            return syntaxError("a malformed number");
    }
    return true;
}

bool Parser::skipContainer(int depth, char close)
{
    if (depth > MaxDepth)
        return syntaxError("nesting too deep");
    ++m_pos;
    if (peek() == close) {
        ++m_pos;
        return true;
    }
    for (;;) {
        if (close == '}') {
            if (peek() != '"')
                return syntaxError("a missing key");
            ++m_pos;
            QStringView ignored;
            if (!readScratch(&ignored))
                return false;
            if (peek() != ':')
                return syntaxError("a missing ':'");
            ++m_pos;
        }
        if (!skipValue(depth))
            return false;
        const int c = peek();
        if (c == ',') {
            ++m_pos;
            continue;
        }
        if (c == close) {
            ++m_pos;
            return true;
        }
        return syntaxError(close == '}' ? "a missing ',' or '}'" : "a missing ',' or ']'");
    }
}

bool Parser::readOptionalString(std::optional<QString> &out, const char *&fault)
{
    switch (peek()) {
    case '"':
        ++m_pos;
        out.emplace();
        fault = nullptr;
        return readString(*out);
    case 'n':
        out.reset();
        fault = nullptr;
        return literal("null");
    default:
        out.reset();
        fault = "is not a string";
        return skipValue(2);
    }
}

bool Parser::readOptionalBool(std::optional<bool> &out, const char *&fault)
{
    out.reset();
    fault = nullptr;
    switch (peek()) {
    case 't':
        out = true;
        return literal("true");
    case 'f':
        out = false;
        return literal("false");
    case 'n':
        return literal("null");
    default:
        fault = "is not a Boolean";
        return skipValue(2);
    }
}

// An array of strings, each read by `element` into the container (false stops the file). A
// value that is not a string is a fault of the field; null leaves `out` empty.
template <typename Container, typename Element>
bool Parser::readStrings(std::optional<Container> &out, const char *&fault, Element element)
{
    out.reset();
    fault = nullptr;
    const int c = peek();
    if (c == 'n')
        return literal("null");
    if (c != '[') {
        fault = "is not an array";
        return skipValue(2);
    }
    ++m_pos;
    Container &container = out.emplace();
    if (peek() == ']') {
        ++m_pos;
        return true;
    }
    for (;;) {
        if (peek() == '"') {
            ++m_pos;
            if (!element(container))
                return false;
        } else {
            fault = "holds a value that is not a string";
            if (!skipValue(3))
                return false;
        }
        const int next = peek();
        ++m_pos;
        if (next == ',')
            continue;
        if (next == ']')
            return true;
        --m_pos;
        return syntaxError("a missing ',' or ']'");
    }
}

bool Parser::readStringList(std::optional<QStringList> &out, const char *&fault)
{
    return readStrings(out, fault, [this](QStringList &list) {
        QString text;
        if (!readString(text))
            return false;
        list.append(text);
        return true;
    });
}

bool Parser::readTags(std::optional<ContentTags> &out, const char *&fault)
{
    bool unknown = false;
    const bool ok = readStrings(out, fault, [this, &unknown](ContentTags &tags) {
        QStringView text;
        if (!readScratch(&text))
            return false;
        for (const ContentTag tag : allContentTags) {
            if (text == contentTagString(tag)) {
                tags.insert(tag);
                return true;
            }
        }
        unknown = true;
        return true;
    });
    if (unknown && !fault)
        fault = "holds an unknown tag";
    return ok;
}

bool Parser::readSourceApp(std::optional<CodableSourceApp> &out, const char *&fault)
{
    out.reset();
    fault = nullptr;
    const int c = peek();
    if (c == 'n')
        return literal("null");
    if (c != '{') {
        fault = "is not an object";
        return skipValue(2);
    }
    ++m_pos;
    CodableSourceApp app;
    bool hasName = false;
    const char *bundleFault = nullptr;
    const char *nameFault = nullptr;
    if (peek() == '}') {
        ++m_pos;
    } else {
        for (;;) {
            if (peek() != '"')
                return syntaxError("a missing key");
            ++m_pos;
            Key key;
            if (!readKey(true, &key))
                return false;
            if (peek() != ':')
                return syntaxError("a missing ':'");
            ++m_pos;
            if (key == Key::BundleIdentifier) {
                if (!readInterned(app.bundleIdentifier, bundleFault))
                    return false;
            } else if (key == Key::Name) {
                std::optional<QString> name;
                if (!readInterned(name, nameFault))
                    return false;
                hasName = name.has_value();
                app.name = name.value_or(QString());
            } else if (!skipValue(3)) {
                return false;
            }
            const int next = peek();
            ++m_pos;
            if (next == ',')
                continue;
            if (next == '}')
                break;
            --m_pos;
            return syntaxError("a missing ',' or '}'");
        }
    }
    if (bundleFault)
        fault = "has a bundleIdentifier that is not a string";
    else if (nameFault)
        fault = "has a name that is not a string";
    else if (!hasName)
        fault = "has no name";
    else
        out = std::move(app);
    return true;
}

bool Parser::readField(Key key, ElementState &s)
{
    CodableClipboardItem &c = s.item;
    const char *&fault = s.faults[int(key)];
    switch (key) {
    case Key::Id:
    case Key::Timestamp:
    case Key::Type: {
        const int next = peek();
        if (next == 'n') {
            fault = "is missing";
            return literal("null");
        }
        if (next != '"') {
            fault = "is not a string";
            return skipValue(2);
        }
        ++m_pos;
        QByteArrayView raw;
        QStringView text;
        if (!readRaw(&raw, &text))
            return false;
        fault = nullptr;
        const bool plain = !raw.isNull();
        if (key == Key::Id) {
            s.id = plain ? uuidFromAscii(raw) : parseUuid(text);
            if (!s.id)
                fault = "is not a UUID";
        } else if (key == Key::Timestamp) {
            s.timestamp = plain ? parseIsoDate(QLatin1StringView(raw)) : parseIsoDate(text);
            if (!s.timestamp)
                fault = "is not an ISO 8601 date with whole seconds";
        } else {
            s.type = plain ? typeFromAscii(raw) : clipboardTypeFromString(text);
            if (!s.type)
                fault = "has an unknown value";
        }
        return true;
    }
    case Key::Content: {
        s.contentStart = -1;
        const int next = peek();
        if (next != '"') {
            c.content = ItemText();
            fault = next == 'n' ? "is missing" : "is not a string";
            return next == 'n' ? literal("null") : skipValue(2);
        }
        ++m_pos;
        fault = nullptr;
        // Counted from the element's start, which reading more of the file does not move.
        const qsizetype start = m_pos - m_mark;
        QString text;
        Decoded decoded;
        if (!readText(text, &decoded, m_longText))
            return false;
        s.contentPlain = decoded.plain;
        c.content = decoded.escapedSurrogate ? ItemText(std::move(text))
                                             : ItemText::fromValidUtf16(std::move(text));
        // A long text that stays whole in memory gets a buffer of its own size.
        if (!c.content.isLong() && !m_longText.isDetached() &&
            c.content.head().constData() == m_longText.constData())
            c.content = QString(m_longText.constData(), m_longText.size());
        s.contentStart = start;
        s.contentEnd = m_pos - 1 - m_mark;
        return true;
    }
    case Key::HasImage:
        return readOptionalBool(s.hasImage, fault);
    case Key::HasRTF:
        return readOptionalBool(s.storedRTF, fault);
    case Key::ImageHash:
        return readOptionalString(c.imageHash, fault);
    case Key::RtfBase64:
        return readOptionalString(c.rtfBase64, fault);
    case Key::LinkTitle:
        return readOptionalString(c.linkTitle, fault);
    case Key::LinkFetched:
        return readOptionalBool(c.linkFetched, fault);
    case Key::LinkHasImage:
        return readOptionalBool(c.linkHasImage, fault);
    case Key::LinkHasIcon:
        return readOptionalBool(c.linkHasIcon, fault);
    case Key::FileURLPaths:
        return readStringList(c.fileURLPaths, fault);
    case Key::DetectedTags:
        return readTags(c.detectedTags, fault);
    case Key::SourceApp:
        return readSourceApp(c.sourceApp, fault);
    default:
        return skipValue(2);
    }
}

bool Parser::readElement(qsizetype index)
{
    ++m_pos; // the '{'
    ElementState s;
    if (peek() == '}') {
        ++m_pos;
    } else {
        for (;;) {
            if (peek() != '"')
                return syntaxError("a missing key");
            ++m_pos;
            Key key;
            if (!readKey(false, &key))
                return false;
            if (peek() != ':')
                return syntaxError("a missing ':'");
            ++m_pos;
            if (!readField(key, s))
                return false;
            const int next = peek();
            ++m_pos;
            if (next == ',')
                continue;
            if (next == '}')
                break;
            --m_pos;
            return syntaxError("a missing ',' or '}'");
        }
    }
    for (int k = 0; k < int(Key::Count); ++k) {
        if (s.faults[k])
            return elementError(index,
                                QStringLiteral("key \"%1\" %2")
                                    .arg(QLatin1String(KeyNames[k]), QLatin1String(s.faults[k])));
    }
    CodableClipboardItem &c = s.item;
    c.id = *s.id;
    c.timestamp = *s.timestamp;
    c.type = *s.type;
    c.hasImage = s.hasImage.value_or(false);
    c.hasRTF = (s.storedRTF.value_or(false) || c.rtfBase64) ? true : m_rtfExists(c.id);
    HistoryReader::Element element{
        std::move(c),   m_base + m_mark, QByteArrayView(m_data + m_mark, m_pos - m_mark),
        s.contentStart, s.contentEnd,    s.contentPlain};
    m_onElement(element);
    return true;
}

bool Parser::run()
{
    while (m_end - m_pos < 3 && more() >= 0) {
    }
    if (m_end - m_pos >= 3 && std::memcmp(m_data + m_pos, "\xEF\xBB\xBF", 3) == 0)
        m_pos += 3;
    const int first = peek();
    if (first != '[')
        return first == '{' ? fail(QStringLiteral("the file does not hold an array"))
                            : syntaxError("the file does not start with '['");
    ++m_pos;
    if (peek() == ']') {
        ++m_pos;
    } else {
        for (qsizetype index = 0;; ++index) {
            m_mark = m_pos;
            if (peek() != '{') {
                // Whatever it is, it must still be JSON before it counts as a wrong element.
                if (!skipValue(1))
                    return false;
                return elementError(index, QStringLiteral("is not an object"));
            }
            m_mark = m_pos;
            if (!readElement(index))
                return false;
            m_mark = m_pos;
            const int next = peek();
            ++m_pos;
            if (next == ',')
                continue;
            if (next == ']')
                break;
            --m_pos;
            return syntaxError("a missing ',' or ']'");
        }
    }
    m_mark = m_pos;
    if (peek() != -1)
        return syntaxError("data after the array");
    if (!m_readError.isEmpty())
        return fail(m_readError);
    return true;
}

bool Parser::runPart(qint64 from, bool first, bool last, qint64 stopAt, qint64 *stoppedAt)
{
    m_readAt = from;
    m_base = from;
    if (first) {
        while (m_end - m_pos < 3 && more() >= 0) {
        }
        if (m_end - m_pos >= 3 && std::memcmp(m_data + m_pos, "\xEF\xBB\xBF", 3) == 0)
            m_pos += 3;
        if (peek() != '[')
            return false;
        ++m_pos;
        m_mark = m_pos;
        if (peek() == ']') {
            ++m_pos;
            return last && peek() == -1 && m_readError.isEmpty();
        }
    }
    for (qsizetype index = 0;; ++index) {
        m_mark = m_pos;
        if (peek() != '{')
            return false;
        m_mark = m_pos;
        if (!last && m_base + m_pos >= stopAt) {
            *stoppedAt = m_base + m_pos;
            return true;
        }
        if (!readElement(index))
            return false;
        m_mark = m_pos;
        const int next = peek();
        ++m_pos;
        if (next == ']')
            break;
        if (next != ',')
            return false;
    }
    // Only the last part may hold the array's end.
    m_mark = m_pos;
    return last && peek() == -1 && m_readError.isEmpty();
}

// Where an element our writer wrote starts at or after `from` and before `to` (its '{' after
// "}," and maybe spaces), or -1. The pattern cannot begin inside a string of a valid file: a
// quote there would end the string, and "id" cannot follow a string. In a file of another shape
// a start found here may be wrong; the parts' ends then do not meet and the file is read again
// in one pass.
qint64 findElementStart(int fd, qint64 from, qint64 to)
{
    static constexpr std::string_view Pattern = "{\"id\":\"";
    constexpr qsizetype Window = qsizetype(1) << 18;
    constexpr qsizetype Before = 64; // room for looking back at the "},"
    std::vector<char> buffer(size_t(Before + Window));
    for (qint64 at = from; at < to; at += Window - qsizetype(Pattern.size())) {
        const qint64 readFrom = std::max<qint64>(at - Before, 0);
        const qsizetype want = qsizetype(at - readFrom) + Window;
        ssize_t n;
        do {
            n = ::pread(fd, buffer.data(), size_t(want), readFrom);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return -1;
        const std::string_view window(buffer.data(), size_t(n));
        for (size_t hit = size_t(at - readFrom); (hit = window.find(Pattern, hit)) != window.npos;
             ++hit) {
            const qint64 offset = readFrom + qint64(hit);
            if (offset >= to)
                return -1;
            qsizetype i = qsizetype(hit) - 1;
            const auto space = [&] {
                while (i >= 0 && (window[size_t(i)] == ' ' || window[size_t(i)] == '\n' ||
                                  window[size_t(i)] == '\r' || window[size_t(i)] == '\t'))
                    --i;
            };
            space();
            if (i < 0 || window[size_t(i)] != ',')
                continue;
            --i;
            space();
            if (i >= 0 && window[size_t(i)] == '}')
                return offset;
        }
        if (n < want)
            return -1;
    }
    return -1;
}

} // namespace

qint64 HistoryReader::elementStart(int fd, qint64 from, qint64 to)
{
    return findElementStart(fd, from, to);
}

bool HistoryReader::readInParallel(int fd, int threads, qsizetype partBytes,
                                   const CodableClipboardItem::RtfExists &rtfExists,
                                   const PartHandler &onElement, qint64 from, qint64 to)
{
    const qint64 start = from >= 0 ? from : ::lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (start < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const qint64 end = to >= 0 ? std::min<qint64>(to, st.st_size) : st.st_size;
    if (end <= start)
        return false;
    const qint64 size = end - start;
    // Parts of about partBytes each, a few per thread so that uneven ones even out.
    const qint64 wanted =
        std::clamp<qint64>(size / std::max<qsizetype>(partBytes, 1), 1, qint64(threads) * 4);
    std::vector<qint64> starts{start};
    for (qint64 k = 1; k < wanted; ++k) {
        const qint64 low = start + size * k / wanted;
        const qint64 high = start + size * (k + 1) / wanted;
        const qint64 found = findElementStart(fd, std::max(low, starts.back() + 1), high);
        if (found > starts.back())
            starts.push_back(found);
    }
    const qsizetype parts = qsizetype(starts.size());
    std::vector<qint64> stops(size_t(parts), -1);
    std::atomic<qsizetype> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (qsizetype part; !failed && (part = next.fetch_add(1)) < parts;) {
            const ElementHandler handler = [&onElement, part](Element &element) {
                onElement(part, element);
            };
            Parser parser(fd, rtfExists, handler);
            // The array's end only when the range reaches it; a range that ends at an element
            // stops there like any part.
            const bool last = part == parts - 1 && to < 0;
            const qint64 stopAt = part == parts - 1 ? to : starts[size_t(part + 1)];
            if (!parser.runPart(starts[size_t(part)], part == 0 && from < 0, last, stopAt,
                                &stops[size_t(part)]))
                failed = true;
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::min<qsizetype>(threads, parts); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the ones there are read every part
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    if (failed)
        return false;
    // Each part must end exactly where the next begins, else a start was not an element's;
    // and a range that ends at an element must end exactly there.
    for (qsizetype part = 0; part + 1 < parts; ++part) {
        if (stops[size_t(part)] != starts[size_t(part + 1)])
            return false;
    }
    return to < 0 || stops[size_t(parts - 1)] == to;
}

bool HistoryReader::read(int fd, const CodableClipboardItem::RtfExists &rtfExists,
                         const ElementHandler &onElement, QString *error)
{
    Parser parser(fd, rtfExists, onElement);
    if (parser.run())
        return true;
    if (error)
        *error = parser.error();
    return false;
}

bool HistoryReader::read(QByteArrayView bytes, const CodableClipboardItem::RtfExists &rtfExists,
                         const ElementHandler &onElement, QString *error)
{
    Parser parser(bytes, rtfExists, onElement);
    if (parser.run())
        return true;
    if (error)
        *error = parser.error();
    return false;
}

} // namespace sw

namespace sw {

std::optional<QString> HistoryReader::decodeText(QByteArrayView raw)
{
    const char *p = raw.data();
    const char *end = p + raw.size();
    // What the scanner refuses: a raw control character or quote, a backslash at the end.
    for (const char *q = p; q < end; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        if (c < 0x20 || c == '"')
            return std::nullopt;
        if (c == '\\' && ++q == end)
            return std::nullopt;
    }
    QString out(raw.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    const char *problem = nullptr;
    Decoded decoded;
    char16_t *const stop = decodeString(p, end, begin, &problem, &decoded);
    if (!stop)
        return std::nullopt;
    out.truncate(stop - begin);
    return out;
}

} // namespace sw
