/*
 * Checks and walks one JSON document through a window of bytes, either a 256 KiB buffer refilled
 * from a descriptor or the caller's whole memory. Bytes come through peek() and get(), which call
 * fill() when the window is used up. Containers are read in two ways: beginObject(), nextKey() and
 * their array twins keep an explicit stack between the caller's calls, while skipValue() and
 * captureValue() recurse through value(). A fault sets m_failed, after which the reading calls
 * give false or 0.
 */
#include "transfer/JsonStreamReader.h"

#include "core/JsonStringRules.h"
#include "transfer/ImportBudget.h"

#include <cerrno>
#include <unistd.h>

namespace sw {

namespace {

constexpr qsizetype ChunkBytes = 256 * 1024;
// No number the archive holds needs more digits than this.
constexpr qsizetype MaxNumberBytes = 256;

int hexValue(int c)
{
    return c < 0 ? -1 : jsonstring::HexValues[size_t(c) & 0xFF];
}

// Writes one to four bytes to out and returns how many; U+20AC becomes E2 82 AC. Surrogates are
// not looked for here, since string() has already paired or refused them.
qsizetype appendUtf8(char *out, char32_t c)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

bool isSpace(int c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

JsonStreamReader::JsonStreamReader(int fd, const ImportBudget *cancel)
    : m_fd(fd)
    , m_buffer(ChunkBytes, Qt::Uninitialized)
    , m_data(m_buffer.constData())
    , m_cancel(cancel)
{
}

// The bytes are not copied, so they must outlive the reader. m_eof is set from the start because
// there is no descriptor to refill from.
JsonStreamReader::JsonStreamReader(QByteArrayView bytes, const ImportBudget *cancel)
    : m_data(bytes.data())
    , m_size(bytes.size())
    , m_eof(true)
    , m_cancel(cancel)
{
}

bool JsonStreamReader::fail()
{
    m_failed = true;
    return false;
}

bool JsonStreamReader::flushCapture()
{
    if (!m_capture)
        return true;
    const qsizetype n = m_pos - m_captureMark;
    // The difference is the room left: with 10 bytes of room, a flush of 11 appends nothing, sets
    // m_overCap and fails.
    if (n > m_captureMax - m_capture->size()) {
        m_overCap = true;
        return fail();
    }
    m_capture->append(m_data + m_captureMark, n);
    m_captureMark = m_pos;
    return true;
}

bool JsonStreamReader::fill()
{
    if (m_failed || m_eof)
        return false;
    // The flush has to come before the window is reset, because the captured bytes since the mark
    // exist only in the buffer that read() is about to overwrite.
    if ((m_cancel && m_cancel->isCancelled()) || !flushCapture())
        return fail();
    // Adding the whole old window keeps position() right when m_pos goes back to 0.
    m_consumed += m_size;
    m_pos = 0;
    m_size = 0;
    m_captureMark = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), size_t(m_buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail();
        if (n == 0) {
            // The end of the file is not a fault: m_failed stays false, which lets atEnd() and
            // number() tell it from a read error.
            m_eof = true;
            return false;
        }
        m_size = n;
        return true;
    }
}

int JsonStreamReader::peek()
{
    if (m_pos >= m_size && !fill())
        return -1;
    // The cast keeps bytes from 0x80 up positive, so -1 can only mean the end or a fault.
    return static_cast<unsigned char>(m_data[m_pos]);
}

int JsonStreamReader::get()
{
    const int c = peek();
    if (c >= 0)
        ++m_pos;
    return c;
}

void JsonStreamReader::skipSpace()
{
    while (isSpace(peek()))
        ++m_pos;
}

bool JsonStreamReader::expect(char c)
{
    return get() == static_cast<unsigned char>(c) || fail();
}

char JsonStreamReader::peekValue()
{
    if (m_failed)
        return 0;
    skipSpace();
    const int c = peek();
    return c < 0 ? 0 : char(c);
}

bool JsonStreamReader::beginObject()
{
    if (peekValue() != '{')
        return fail();
    ++m_pos;
    m_open.append('{');
    // m_open and m_seen grow and shrink together, one byte each for every open container. A zero
    // here lets the first member come without a comma.
    m_seen.append('\0');
    return true;
}

bool JsonStreamReader::beginArray()
{
    if (peekValue() != '[')
        return fail();
    ++m_pos;
    m_open.append('[');
    m_seen.append('\0');
    return true;
}

// Before the next member of the innermost open container: true when one follows, false at its
// end (consumed) or on a fault.
bool JsonStreamReader::separatorOrEnd(char close)
{
    // Asking for the wrong kind of member, such as nextElement() inside an object, is a fault.
    if (m_failed || m_open.isEmpty() || m_open.back() != (close == '}' ? '{' : '['))
        return fail();
    skipSpace();
    const int c = peek();
    if (c == close) {
        ++m_pos;
        m_open.chop(1);
        m_seen.chop(1);
        return false;
    }
    if (m_seen.back()) {
        if (c != ',')
            return fail();
        // A closing bracket after this comma is not caught here: true is returned, and reading the
        // member then fails on the bracket.
        ++m_pos;
        skipSpace();
    }
    m_seen.back() = '\1';
    return true;
}

bool JsonStreamReader::nextKey(QByteArray &key, qsizetype maxKeyBytes)
{
    key.clear();
    if (!separatorOrEnd('}'))
        return false;
    if (!expect('"') || !stringInto(key, maxKeyBytes))
        return fail();
    // Repeated keys are not looked for; the caller is handed each one as it comes.
    skipSpace();
    return expect(':');
}

bool JsonStreamReader::nextElement()
{
    return separatorOrEnd(']');
}

bool JsonStreamReader::readString(const Piece &piece)
{
    if (peekValue() != '"')
        return fail();
    ++m_pos;
    return string(&piece);
}

bool JsonStreamReader::readString(QByteArray &out, qsizetype maxBytes)
{
    if (peekValue() != '"')
        return fail();
    ++m_pos;
    return stringInto(out, maxBytes);
}

bool JsonStreamReader::stringInto(QByteArray &out, qsizetype maxBytes)
{
    const Piece append = [&out, maxBytes](QByteArrayView part) {
        // The cap covers all that out holds, and readString() does not clear it: with 10 bytes
        // already there and a cap of 256, only 246 more fit.
        if (part.size() > maxBytes - out.size())
            return false;
        out.append(part);
        return true;
    };
    return string(&append);
}

bool JsonStreamReader::string(const Piece *piece)
{
    if (m_failed)
        return false;
    // Each round hands on one plain run straight from the window, then deals with one special
    // byte. A run cut off by the window's end is handed on first, since the refill overwrites it;
    // a piece is therefore valid only during the call that receives it.
    for (;;) {
        if (m_pos >= m_size && !fill())
            return fail();
        const qsizetype start = m_pos;
        while (m_pos < m_size) {
            if (jsonstring::isSpecial(static_cast<unsigned char>(m_data[m_pos])))
                break;
            ++m_pos;
        }
        if (m_pos > start && piece && *piece &&
            !(*piece)(QByteArrayView(m_data + start, m_pos - start)))
            return fail();
        if (m_pos >= m_size)
            continue;
        const int c = get();
        if (c == '"')
            return true;
        if (c != '\\')
            return fail(); // a raw control character
        char out[8];
        qsizetype n = 1;
        const int kind = get();
        // When the input ends after the backslash, kind is negative: unit becomes 0, the 'u' test
        // fails too, and the string ends in a fault.
        if (const char16_t unit = kind < 0 ? 0 : jsonstring::EscapedUnits[size_t(kind) & 0xFF]) {
            out[0] = char(unit);
        } else if (kind == 'u') {
            const auto hexUnit = [this]() -> int {
                int v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(get());
                    if (h < 0)
                        return -1;
                    v = v * 16 + h;
                }
                return v;
            };
            int code = hexUnit();
            // A low surrogate may only come second in a pair.
            if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
                return fail();
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (get() != '\\' || get() != 'u')
                    return fail();
                const int low = hexUnit();
                if (low < 0xDC00 || low > 0xDFFF)
                    return fail();
                // The pair D83D, DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
                // appendUtf8() writes as F0 9F 98 80.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            n = appendUtf8(out, char32_t(code));
        } else {
            return fail();
        }
        if (piece && *piece && !(*piece)(QByteArrayView(out, n)))
            return fail();
    }
}

bool JsonStreamReader::literal(const char *word)
{
    for (const char *p = word; *p; ++p) {
        if (get() != static_cast<unsigned char>(*p))
            return fail();
    }
    return true;
}

bool JsonStreamReader::number(QByteArray *out)
{
    qsizetype length = 0;
    const auto take = [&]() {
        const int c = get();
        if (out)
            out->append(char(c));
        // Signs, point and exponent count too: the 256th byte is still taken, the 257th fails the
        // number.
        return ++length <= MaxNumberBytes;
    };
    const auto digits = [&]() {
        const int first = peek();
        if (first < '0' || first > '9')
            return false;
        while (peek() >= '0' && peek() <= '9') {
            if (!take())
                return false;
        }
        return true;
    };
    if (peek() == '-' && !take())
        return fail();
    // A leading 0 stands alone: 01 reads as 0 and leaves the 1, on which the check for the next
    // separator or the end fails.
    if (peek() == '0') {
        if (!take())
            return fail();
    } else if (!digits()) {
        return fail();
    }
    if (peek() == '.' && (!take() || !digits()))
        return fail();
    if (peek() == 'e' || peek() == 'E') {
        if (!take() || ((peek() == '+' || peek() == '-') && !take()) || !digits())
            return fail();
    }
    // peek() gives -1 both at the end, which may close a number, and on a read error, which may
    // not; only m_failed tells them apart.
    return !m_failed;
}

bool JsonStreamReader::readNumber(QByteArray &out)
{
    out.clear();
    const char c = peekValue();
    if (c != '-' && (c < '0' || c > '9'))
        return fail();
    return number(&out);
}

bool JsonStreamReader::value(int depth, int maxDepth)
{
    switch (peekValue()) {
    case '{':
    case '[': {
        const char close = peek() == '{' ? '}' : ']';
        // Even an empty container needs a level: with maxDepth 1, [] passes and [[]] fails. The
        // cap also bounds the recursion.
        if (depth >= maxDepth)
            return fail();
        ++m_pos;
        skipSpace();
        // Empty containers are settled before the loop, so inside it a closing bracket straight
        // after a comma is a fault, as in [1,].
        if (peek() == close) {
            ++m_pos;
            return true;
        }
        for (;;) {
            if (close == '}') {
                skipSpace();
                if (!expect('"') || !string(nullptr))
                    return fail();
                skipSpace();
                if (!expect(':'))
                    return false;
            }
            if (!value(depth + 1, maxDepth))
                return false;
            skipSpace();
            const int c = get();
            if (c == close)
                return true;
            if (c != ',')
                return fail();
        }
    }
    case '"':
        ++m_pos;
        return string(nullptr);
    case 't':
        return literal("true");
    case 'f':
        return literal("false");
    case 'n':
        return literal("null");
    default: {
        const char c = peekValue();
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(nullptr);
        return fail();
    }
    }
}

bool JsonStreamReader::skipValue(int maxDepth)
{
    return value(0, maxDepth);
}

bool JsonStreamReader::captureValue(QByteArray &out, qsizetype maxBytes, int maxDepth)
{
    // Called first for the white space it skips, so that the mark falls on the value's first byte.
    if (peekValue() == 0)
        return fail();
    m_capture = &out;
    m_captureMark = m_pos;
    // Counted from what out already holds, so maxBytes limits only the bytes added here.
    m_captureMax = out.size() + maxBytes;
    const bool ok = value(0, maxDepth) && flushCapture();
    // Cleared after a failure too, so no pointer to the caller's array outlives the call.
    m_capture = nullptr;
    return ok;
}

void JsonStreamReader::skipByteOrderMark()
{
    if (position() != 0 || peek() != 0xEF)
        return;
    // The mark's three bytes are all in the first chunk, whatever its size.
    if (m_size >= 3 && m_data[1] == '\xBB' && m_data[2] == '\xBF')
        m_pos = 3;
}

bool JsonStreamReader::atEnd()
{
    if (m_failed)
        return false;
    skipSpace();
    return peek() < 0 && !m_failed;
}

} // namespace sw
