#include "core/JsonWriter.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sw {

namespace {

// Units converted per step: bounds the spare room the output needs (6 bytes per unit at
// worst, "\u001f") however long the string is.
constexpr qsizetype Block = 4096;

// Copies the leading units that need neither escaping nor more than one byte; returns how many.
qsizetype copyPlainAscii(const char16_t *in, qsizetype count, char *out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(0x20);
    const __m128i above = _mm_set1_epi16(0x7F);
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        // Signed compares: units from 0x8000 count as below 0x20, which is what is wanted.
        const __m128i bad =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(v, below), _mm_cmpgt_epi16(v, above)),
                         _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)));
        if (_mm_movemask_epi8(bad) != 0)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < count; ++i) {
        const char16_t c = in[i];
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
            break;
        out[i] = char(c);
    }
    return i;
}

// Writes one unit (or a surrogate pair) that copyPlainAscii stopped at; returns the units used.
qsizetype writeSpecial(const char16_t *in, qsizetype count, char *&out)
{
    static const char hex[] = "0123456789abcdef";
    const char16_t c = in[0];
    if (c < 0x80) {
        switch (c) {
        case '"':
            *out++ = '\\';
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            *out++ = '\\';
            break;
        case '\n':
            *out++ = '\\';
            *out++ = 'n';
            break;
        case '\r':
            *out++ = '\\';
            *out++ = 'r';
            break;
        case '\t':
            *out++ = '\\';
            *out++ = 't';
            break;
        case '\b':
            *out++ = '\\';
            *out++ = 'b';
            break;
        case '\f':
            *out++ = '\\';
            *out++ = 'f';
            break;
        default:
            if (c < 0x20) {
                const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                for (char e : esc)
                    *out++ = e;
            } else {
                *out++ = char(c);
            }
        }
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
        char *const begin = grow(count * 6);
        char *out = begin;
        qsizetype i = 0;
        while (i < count) {
            const qsizetype plain = copyPlainAscii(in + i, count - i, out);
            i += plain;
            out += plain;
            if (i < count)
                i += writeSpecial(in + i, count - i, out);
        }
        m_size -= count * 6 - (out - begin);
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
