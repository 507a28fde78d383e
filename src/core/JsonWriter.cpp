#include "core/JsonWriter.h"

#include "core/JsonStringRules.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sw {

namespace {

// Units converted per step: bounds the spare room the output needs (6 bytes per unit at
// worst, "\u001f") however long the string is.
constexpr qsizetype Block = 4096;

// Whether eight units all need neither escaping nor more than one byte; if so, writes them.
bool copyEightPlain(const char16_t *in, char *out)
{
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(0x20);
    const __m128i above = _mm_set1_epi16(0x7F);
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    // Signed compares: units from 0x8000 count as below 0x20, which is what is wanted.
    const __m128i bad =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(v, below), _mm_cmpgt_epi16(v, above)),
                     _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)));
    if (_mm_movemask_epi8(bad) != 0)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
    return true;
#else
    for (int i = 0; i < 8; ++i) {
        if (in[i] < 0x20 || in[i] > 0x7F || in[i] == '"' || in[i] == '\\')
            return false;
    }
    for (int i = 0; i < 8; ++i)
        out[i] = char(in[i]);
    return true;
#endif
}

// What each ASCII unit becomes by the rules: itself, a short escape or \u00xx.
struct AsciiForm
{
    char bytes[8];
    quint8 length;
};

constexpr std::array<AsciiForm, 128> makeAsciiForms()
{
    std::array<AsciiForm, 128> forms{};
    for (int c = 0; c < 128; ++c) {
        AsciiForm &f = forms[size_t(c)];
        if (const char letter = jsonstring::WrittenLetters[size_t(c)]) {
            f.bytes[0] = '\\';
            f.bytes[1] = letter;
            f.length = 2;
        } else if (jsonstring::writesUnicodeEscape(char16_t(c))) {
            const char escape[] = {
                '\\', 'u', '0', '0', jsonstring::HexDigits[c >> 4], jsonstring::HexDigits[c & 0xF]};
            for (int k = 0; k < 6; ++k)
                f.bytes[k] = escape[k];
            f.length = 6;
        } else {
            f.bytes[0] = char(c);
            f.length = 1;
        }
    }
    return forms;
}

constexpr std::array<AsciiForm, 128> AsciiForms = makeAsciiForms();

// Writes one unit, or a surrogate pair; returns the units used. Needs 8 bytes of room.
inline qsizetype writeUnit(const char16_t *in, qsizetype count, char *&out)
{
    const char16_t c = in[0];
    if (c < 0x80) {
        const AsciiForm &form = AsciiForms[c];
        std::memcpy(out, form.bytes, 8);
        out += form.length;
        return 1;
    }
    if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
        return 1;
    }
    if (c < 0xD800 || c > 0xDFFF) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
        return 1;
    }
    if (c < 0xDC00 && count > 1 && in[1] >= 0xDC00 && in[1] <= 0xDFFF) {
        const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(in[1]) - 0xDC00);
        *out++ = char(0xF0 | (u >> 18));
        *out++ = char(0x80 | ((u >> 12) & 0x3F));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
        return 2;
    }
    // A lone surrogate: QString::toUtf8() writes a question mark.
    *out++ = '?';
    return 1;
}

} // namespace

void JsonWriter::reserve(qsizetype bytes)
{
    if (bytes <= m_capacity)
        return;
    const qsizetype capacity = std::max({bytes, m_capacity * 2, qsizetype(256)});
    std::unique_ptr<char[]> data(new char[size_t(capacity)]);
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), size_t(m_size));
    m_data = std::move(data);
    m_capacity = capacity;
}

QByteArray JsonWriter::take()
{
    QByteArray out(m_data.get(), m_size);
    m_data.reset();
    m_size = m_capacity = 0;
    restart();
    return out;
}

void JsonWriter::string(QStringView value)
{
    separate();
    put('"');
    const char16_t *in = value.utf16();
    qsizetype left = value.size();
    while (left > 0) {
        qsizetype count = std::min(left, Block);
        // Never split a surrogate pair between two steps.
        if (count < left && in[count - 1] >= 0xD800 && in[count - 1] < 0xDC00)
            --count;
        // Six bytes per unit at most, and eight of room for the last one's table copy.
        const qsizetype room = count * 6 + 8;
        char *const begin = grow(room);
        char *out = begin;
        qsizetype i = 0;
        // Eight plain units at a time; a group with anything else goes unit by unit.
        while (i + 8 <= count) {
            if (copyEightPlain(in + i, out)) {
                i += 8;
                out += 8;
                continue;
            }
            for (const qsizetype stop = i + 8; i < stop;)
                i += writeUnit(in + i, count - i, out);
        }
        while (i < count)
            i += writeUnit(in + i, count - i, out);
        m_size -= room - (out - begin);
        in += count;
        left -= count;
    }
    put('"');
}

void JsonWriter::integer(qint64 value)
{
    separate();
    raw(QByteArray::number(value));
}

} // namespace sw
