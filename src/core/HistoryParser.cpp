/*
 * Reads a JSON array of clipboard items from a descriptor as a stream and hands each finished item
 * to a callback. run() takes the whole array and runPart() a byte range; both go through
 * readElements(), readElement() and readField() down to the readers of single values. All share
 * one buffer that more() refills and moves, so a position kept across a read must be shifted or
 * counted from m_mark. A false return stops the file, while a wrong value in a known field is only
 * noted as a fault and reported when its item ends.
 */
#include "core/HistoryParser.h"

#include "core/IsoDate.h"
#include "core/ItemText.h"
#include "core/JsonStringRules.h"
#include "core/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace sw {

using jsondecode::Decoded;
using jsondecode::DecodeStop;
using jsondecode::decodeString;
using jsondecode::decodeToQuote;
using jsondecode::findStringEnd;
using jsonstring::hexValue;

// The values index KeyNames and, up to Count, ElementState::faults, so the order must match both.
// BundleIdentifier shares Count's value, which gives the source application's keys a range of
// their own behind the element's.
enum class HistoryParser::Key : quint8 {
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

namespace {

using Type = ClipboardItem::ClipboardType;

// Each refill has at least this much room, 1 MiB, behind the bytes that must stay.
constexpr qsizetype ReadChunk = qsizetype(1) << 20;
// The array is level 1, its elements level 2; Qt's own parser stops at the same depth.
constexpr int MaxDepth = 1024;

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
    // The groups between the dashes all have an even number of digits, so a pair never straddles a
    // dash and text[i + 1] stays in range. The digits "3f" give 3 << 4 | 15 = 63.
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

// Names must match exactly; for anything else readField() notes a fault.
std::optional<Type> typeFromAscii(QByteArrayView text)
{
    for (const Type type : {Type::Text, Type::Image, Type::File, Type::Url}) {
        if (QLatin1StringView(text) == clipboardTypeString(type))
            return type;
    }
    return std::nullopt;
}

} // namespace

// One element while it is read. Each key's fault is kept until the key is read again (the
// last value of a repeated key counts) and reported when the element ends.
struct HistoryParser::ElementState
{
    CodableClipboardItem item;
    std::optional<QUuid> id;
    std::optional<QDateTime> timestamp;
    std::optional<Type> type;
    std::optional<bool> hasImage;
    // What the file's hasRTF said; readElement() settles the final flag.
    std::optional<bool> storedRTF;
    qsizetype contentStart = -1; // the text's bytes within the element
    qsizetype contentEnd = -1;
    bool contentPlain = false;
    // The first four keys, id, content, timestamp and type, start out as faults, so an element
    // that never names them is refused. The others start at null and may be absent.
    const char *faults[int(Key::Count)] = {"is missing", "is missing", "is missing", "is missing"};
};

// Reads further bytes behind those still needed and drops what lies before m_mark. Returns the
// number of bytes dropped, which callers subtract from positions held in local variables; 0 is a
// success too, so they must test for < 0. The result is -1 at the file's end or on a read error,
// and m_eof then keeps later calls from reading again. Pointers and views into the buffer do not
// survive a call.
qsizetype HistoryParser::more()
{
    if (m_eof)
        return -1;
    const qsizetype drop = m_mark;
    const qsizetype kept = m_end - drop;
    // Room for a chunk after what must stay; a buffer grown for one large element shrinks
    // again once it is read.
    qsizetype size = 2 * ReadChunk;
    // With 1.5 MiB kept, 2 MiB would leave only half a chunk of room, so the size goes to 4 MiB.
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
    // The same byte now lies drop places earlier; raising m_base by as much keeps m_base + m_pos
    // the byte's offset in the file.
    m_pos -= drop;
    m_mark = 0;
    m_base += drop;

    ssize_t n;
    do {
        // pread() leaves the descriptor's own offset alone, so parsers on several threads can
        // share one descriptor. A negative m_readAt reads on from that offset instead.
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

// Skips white space and returns the next byte without taking it, or -1 when there is none. The
// cast through unsigned char makes byte 0xFF come out as 255, so it cannot be taken for -1.
int HistoryParser::peek()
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

// Only the word's own bytes are compared. In "nullx" the word passes here, and the caller then
// stops at the 'x', where it wants a comma or a closing bracket.
bool HistoryParser::literal(const char *word)
{
    const auto length = qsizetype(std::strlen(word));
    while (m_end - m_pos < length && more() >= 0) {
    }
    if (m_end - m_pos < length || std::memcmp(m_data + m_pos, word, size_t(length)) != 0)
        return syntaxError("an unknown value");
    m_pos += length;
    return true;
}

// The first error stays, and a read error goes before the syntax error it led to. Returns false so
// that callers can return the call itself.
bool HistoryParser::fail(const QString &what)
{
    if (m_error.isEmpty())
        m_error = m_readError.isEmpty() ? what : m_readError;
    return false;
}

// m_pos must be at the offending byte, as its place in the file goes into the message.
bool HistoryParser::syntaxError(const char *what)
{
    return fail(QStringLiteral("malformed JSON at byte %1: %2")
                    .arg(m_base + m_pos)
                    .arg(QLatin1String(m_pos >= m_end && m_eof ? "unexpected end of file" : what)));
}

// The index counts from where readElements() began, so in a later part it is not the item's place
// in the whole array.
bool HistoryParser::elementError(qsizetype index, const QString &what)
{
    return fail(QStringLiteral("item %1: %2").arg(index).arg(what));
}

// Finds the end of a string without decoding it. m_pos must be just behind the opening quote and
// ends up just behind the closing one; start and stop enclose the raw bytes between them. They
// hold only until the next refill that moves the buffer.
bool HistoryParser::scanString(qsizetype *start, qsizetype *stop)
{
    qsizetype begin = m_pos;
    qsizetype i = m_pos;
    for (;;) {
        i = findStringEnd(m_data + i, m_data + m_end) - m_data;
        if (i < m_end && m_data[i] != '\\') {
            if (m_data[i] == '"') {
                *start = begin;
                *stop = i;
                m_pos = i + 1;
                return true;
            }
            m_pos = i;
            return syntaxError("a control character in a string");
        }
        // The end of what is read, or a backslash whose escape is still to come.
        const qsizetype moved = more();
        if (moved < 0) {
            m_pos = m_end;
            return syntaxError("an unterminated string");
        }
        // The search goes on from where it stopped, so a string longer than one chunk is not
        // scanned again from its start.
        begin -= moved;
        i -= moved;
    }
}

// Reads a string into memory of its own, with m_pos behind the opening quote. Faults in escapes or
// encoding show up in decodeString() and stop the file.
bool HistoryParser::readString(QString &out, Decoded *decoded)
{
    qsizetype start, stop;
    if (!scanString(&start, &stop))
        return false;
    Decoded unused;
    if (!decoded)
        decoded = &unused;
    *decoded = Decoded();
    if (stop == start) {
        // Empty but not null, so an empty string in the file stays distinct from an absent one.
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
    // Many escapes or multi-byte characters leave spare room. It is given back when it is over 64
    // units and over an eighth of the text: for 1000 units, 100 spare ones stay and 200 are
    // released.
    const qsizetype slack = out.capacity() - out.size();
    if (slack > 64 && slack * 8 > out.size())
        out.squeeze();
    return true;
}

// Decodes in a single pass, piece by piece, into a buffer reused from text to text, instead of
// finding the string's end first as readString() does.
bool HistoryParser::readText(QString &out, Decoded *decoded, QString &buffer)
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
        // A buffer of 4096 units with 4040 decoded has 56 left, so it doubles to 8192 and the
        // decoded part moves over.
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
    // Only the size shrinks; the capacity stays for the next call, which resizes the buffer back
    // to it.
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

// Decodes into m_scratch, which is reused: the view holds only until the next call, so callers
// compare or parse it at once.
bool HistoryParser::readScratch(QStringView *view)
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

// Tries the raw bytes against the names first and decodes only when none fits. The range searched
// depends on inSource, so "name" is known inside a source application but is Unknown as an
// element's key.
bool HistoryParser::readKey(bool inSource, Key *key)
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

// Without a backslash the raw bytes are handed out and decoded is left alone; otherwise raw
// becomes null and decoded views m_scratch. Exactly one of the two is to be used.
bool HistoryParser::readRaw(QByteArrayView *raw, QStringView *decoded)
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

// For values that recur across items: equal raw bytes get the same QString, whose data is then
// shared instead of allocated again. Anything but a string goes to readOptionalString().
bool HistoryParser::readInterned(std::optional<QString> &out, const char *&fault)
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
    // raw stays valid through this second scan, because the string is already complete in the
    // buffer and nothing is refilled.
    m_pos = start;
    out.emplace();
    if (!readString(*out))
        return false;
    // Both limits bound the memory held and the length of the linear search above.
    if (m_interned.size() < MaxInterned && raw.size() <= 256)
        m_interned.push_back(Interned{raw.toByteArray(), *out});
    return true;
}

// Passes over a value while still checking that it is valid JSON; strings are decoded just for
// that. depth is the level of the container the value stands in: 1 for the array's elements, 2 for
// an element's members.
bool HistoryParser::skipValue(int depth)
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

// Each look at a byte may refill the buffer, so a number may lie across two reads. Only m_pos is
// kept meanwhile, and more() moves that itself.
bool HistoryParser::skipNumber()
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
    // A leading zero must stand alone: of "012" only the 0 is taken, and the caller then fails at
    // the 1.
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

// Starts on the opening bracket and ends behind the closing one. The depth limit also bounds the
// recursion between this method and skipValue().
bool HistoryParser::skipContainer(int depth, char close)
{
    if (depth > MaxDepth)
        return syntaxError("nesting too deep");
    ++m_pos;
    if (peek() == close) {
        ++m_pos;
        return true;
    }
    // After a comma another member must follow, so "[1,]" and "{"a":1,}" are refused.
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

// The return value tells whether reading can go on, fault whether the value fits the field. Null
// is a valid absence; a value of another type is skipped and leaves a fault. Both outcomes replace
// what an earlier value of the same key left.
bool HistoryParser::readOptionalString(std::optional<QString> &out, const char *&fault)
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

// Leaves out empty for null, so the caller can tell an absent flag from false.
bool HistoryParser::readOptionalBool(std::optional<bool> &out, const char *&fault)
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
bool HistoryParser::readStrings(std::optional<Container> &out, const char *&fault, Element element)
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
            // Reading goes on so that the rest of the array is still checked and m_pos ends behind
            // it. Later good strings do not clear the fault.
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
        // Back to the unexpected byte, so that the message gives its place and the end of the file
        // is recognised.
        --m_pos;
        return syntaxError("a missing ',' or ']'");
    }
}

bool HistoryParser::readStringList(std::optional<QStringList> &out, const char *&fault)
{
    return readStrings(out, fault, [this](QStringList &list) {
        QString text;
        if (!readString(text))
            return false;
        list.append(text);
        return true;
    });
}

// Tags are a set, so a repeated tag counts once and the order in the file is lost.
bool HistoryParser::readTags(std::optional<ContentTags> &out, const char *&fault)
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
        // Returning true here keeps an unknown tag from stopping the file midway; it becomes the
        // field's fault below.
        unknown = true;
        return true;
    });
    // A value that was not a string is reported first.
    if (unknown && !fault)
        fault = "holds an unknown tag";
    return ok;
}

// The members of an object whose '{' is read, up to and with its '}': each key read (as an
// element's, or inSource as a source application's) and its value left to readValue.
template <typename ReadValue> bool HistoryParser::readMembers(bool inSource, ReadValue &&readValue)
{
    if (peek() == '}') {
        ++m_pos;
        return true;
    }
    for (;;) {
        if (peek() != '"')
            return syntaxError("a missing key");
        ++m_pos;
        Key key;
        if (!readKey(inSource, &key))
            return false;
        if (peek() != ':')
            return syntaxError("a missing ':'");
        ++m_pos;
        if (!readValue(key))
            return false;
        const int next = peek();
        ++m_pos;
        if (next == ',')
            continue;
        if (next == '}')
            return true;
        --m_pos;
        return syntaxError("a missing ',' or '}'");
    }
}

// A null gives no source application and no fault. An object must have a name, while its
// bundleIdentifier may be absent or null and its unknown keys are skipped.
bool HistoryParser::readSourceApp(std::optional<CodableSourceApp> &out, const char *&fault)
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
    const bool read = readMembers(true, [&](Key key) {
        if (key == Key::BundleIdentifier)
            return readInterned(app.bundleIdentifier, bundleFault);
        if (key != Key::Name)
            return skipValue(3);
        std::optional<QString> name;
        if (!readInterned(name, nameFault))
            return false;
        // A null name counts as none, and the last of several names decides.
        hasName = name.has_value();
        app.name = name.value_or(QString());
        return true;
    });
    if (!read)
        return false;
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

// Reads the value behind a key, with m_pos after the ':', and stores it or its fault in s. False
// means the file cannot be read further.
bool HistoryParser::readField(Key key, ElementState &s)
{
    CodableClipboardItem &c = s.item;
    const char *&fault = s.faults[int(key)];
    switch (key) {
    case Key::Id:
    case Key::Timestamp:
    case Key::Type: {
        const int next = peek();
        // These keys are required, so null is treated like an absent key.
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
        // An empty string gives a view of size 0 that is not null, so it still takes the plain
        // path and fails there as a wrong value.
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
        // Forgets the place of an earlier content value, in case this one turns out not to be a
        // string.
        s.contentStart = -1;
        const int next = peek();
        if (next != '"') {
            c.content = ItemText();
            fault = next == 'n' ? "is missing" : "is not a string";
            return next == 'n' ? literal("null") : skipValue(2);
        }
        ++m_pos;
        fault = nullptr;
        // A long text known by its bytes is not decoded (a later start reads its history so).
        if (m_known) {
            qsizetype from, to;
            if (!scanString(&from, &to))
                return false;
            if (std::optional<ItemText> known =
                    to - from > ItemText::LongUnits
                        ? m_known(QByteArrayView(m_data + from, to - from))
                        : std::nullopt) {
                c.content = std::move(*known);
                s.contentPlain = true;
                s.contentStart = from - m_mark;
                s.contentEnd = to - m_mark;
                return true;
            }
            // Not known after all: back to the first byte of the text, to decode it in the usual
            // way.
            m_pos = from;
        }
        // Counted from the element's start, which reading more of the file does not move.
        const qsizetype start = m_pos - m_mark;
        QString text;
        Decoded decoded;
        if (!readText(text, &decoded, m_longText))
            return false;
        s.contentPlain = decoded.plain;
        // An escape can spell half of a surrogate pair, so a text with escaped surrogates does not
        // go through fromValidUtf16().
        c.content = decoded.escapedSurrogate ? ItemText(std::move(text))
                                             : ItemText::fromValidUtf16(std::move(text));
        // A long text that stays whole in memory gets a buffer of its own size.
        if (!c.content.isLong() && !m_longText.isDetached() &&
            c.content.head().constData() == m_longText.constData())
            c.content = QString(m_longText.constData(), m_longText.size());
        s.contentStart = start;
        // m_pos is behind the closing quote, which does not belong to the text.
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
        // The value of an unknown key is checked and passed over; it remains only in the element's
        // raw bytes.
        return skipValue(2);
    }
}

// Expects m_pos and m_mark on the '{'. m_mark must stay there until the callback returns, as it
// keeps the element's bytes in the buffer however often it is refilled.
bool HistoryParser::readElement(qsizetype index)
{
    ++m_pos; // the '{'
    ElementState s;
    if (!readMembers(false, [&](Key key) { return readField(key, s); }))
        return false;
    // Checked only now, because a later value of a repeated key may have cleared a fault. With
    // several faults the first in Key order is reported.
    for (int k = 0; k < int(Key::Count); ++k) {
        if (s.faults[k])
            return elementError(index,
                                QStringLiteral("key \"%1\" %2")
                                    .arg(QLatin1String(KeyNames[k]), QLatin1String(s.faults[k])));
    }
    CodableClipboardItem &c = s.item;
    // No fault is left, so id, timestamp and type all hold a value.
    c.id = *s.id;
    c.timestamp = *s.timestamp;
    c.type = *s.type;
    c.hasImage = s.hasImage.value_or(false);
    // m_rtfExists() is asked only when neither the stored flag nor embedded RTF says yes; a stored
    // false is asked about too.
    c.hasRTF = (s.storedRTF.value_or(false) || c.rtfBase64) ? true : m_rtfExists(c.id);
    // The byte view points into the buffer, which later reads overwrite, so the callback must copy
    // what it wants to keep.
    HistoryReader::Element element{
        std::move(c),   m_base + m_mark, QByteArrayView(m_data + m_mark, m_pos - m_mark),
        s.contentStart, s.contentEnd,    s.contentPlain};
    m_onElement(element);
    return true;
}

// Skips a UTF-8 byte order mark, if there is one, and takes the '['.
bool HistoryParser::readArrayStart()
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
    m_mark = m_pos;
    return true;
}

// Reads elements up to the ']' or, with stopAt >= 0, up to the first one that starts at or after
// stopAt, whose offset goes to stoppedAt. That element is not read, and stoppedAt is untouched if
// the array ends earlier. Elements before an error have already gone to the callback.
bool HistoryParser::readElements(qint64 stopAt, qint64 *stoppedAt)
{
    for (qsizetype index = 0;; ++index) {
        m_mark = m_pos;
        if (peek() != '{') {
            // Whatever it is, it must still be JSON before it counts as a wrong element.
            if (!skipValue(1))
                return false;
            return elementError(index, QStringLiteral("is not an object"));
        }
        // Set again behind the white space, because element offsets and content positions count
        // from the '{' itself.
        m_mark = m_pos;
        if (stopAt >= 0 && m_base + m_pos >= stopAt) {
            *stoppedAt = m_base + m_pos;
            return true;
        }
        if (!readElement(index))
            return false;
        // Lets go of the element just handed on, so a refill need not carry it along.
        m_mark = m_pos;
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

// Nothing but white space may follow the ']'.
bool HistoryParser::readArrayEnd()
{
    m_mark = m_pos;
    if (peek() != -1)
        return syntaxError("data after the array");
    // peek() gives -1 for a failed read as well, which must not pass for a proper end.
    if (!m_readError.isEmpty())
        return fail(m_readError);
    return true;
}

// An empty array is a success without a single callback.
bool HistoryParser::run()
{
    if (!readArrayStart())
        return false;
    if (peek() == ']')
        ++m_pos;
    else if (!readElements(-1, nullptr))
        return false;
    return readArrayEnd();
}

// Reads the elements from offset from on. first means that from is the file's start, with the '['
// still to come; last means that the part runs to the array's end and stopAt is ignored. With
// stopAt 5000 and an element reaching from 4900 to 5200, stoppedAt becomes the start of the
// element after it, say 5203, and the mismatch tells readInParallel() that 5000 was not an
// element's start.
bool HistoryParser::runPart(qint64 from, bool first, bool last, qint64 stopAt, qint64 *stoppedAt)
{
    m_readAt = from;
    m_base = from;
    if (first) {
        if (!readArrayStart())
            return false;
        if (peek() == ']') {
            ++m_pos;
            // An empty array has no element for a next part to begin at, so it is accepted only
            // when this part is also the last.
            return last && readArrayEnd();
        }
    }
    qint64 stopped = -1;
    if (!readElements(last ? -1 : stopAt, &stopped))
        return false;
    if (stopped >= 0) {
        *stoppedAt = stopped;
        return true;
    }
    // Only the last part may hold the array's end.
    return last && readArrayEnd();
}

} // namespace sw
