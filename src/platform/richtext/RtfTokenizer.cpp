/*
 * Cuts RTF bytes into tokens by moving one pointer forward to the end of the input. next() handles
 * braces and text runs itself and hands each backslash to readControl(), which either fills the
 * token or consumes a broken piece and lets next() go on. The text of a token points into the
 * input, so those bytes must outlive it.
 */
#include "platform/richtext/RtfTokenizer.h"

#include <climits>

namespace sw::richtext {
namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

RtfTokenizer::RtfTokenizer(QByteArrayView data)
    : m_pos(data.data())
    , m_end(data.data() + data.size())
{
}

// Once the input is used up the loop does not run and the token keeps its default type, End,
// however often this is called.
RtfTokenizer::Token RtfTokenizer::next()
{
    Token token;
    while (m_pos < m_end) {
        const char c = *m_pos;
        switch (c) {
        case '{':
            ++m_pos;
            token.type = Type::GroupStart;
            return token;
        case '}':
            ++m_pos;
            token.type = Type::GroupEnd;
            return token;
        case '\\':
            if (readControl(token))
                return token;
            continue;
        case '\r':
        case '\n':
            ++m_pos;
            continue;
        default: {
            const char *start = m_pos;
            while (m_pos < m_end && *m_pos != '{' && *m_pos != '}' && *m_pos != '\\' &&
                   *m_pos != '\r' && *m_pos != '\n')
                ++m_pos;
            token.type = Type::Text;
            token.text = std::string_view(start, std::size_t(m_pos - start));
            return token;
        }
        }
    }
    return token;
}

// Call this right after the \bin token: readControl() has already taken the delimiter space, so
// counting starts at the first payload byte.
void RtfTokenizer::skipBytes(qint64 count)
{
    if (count <= 0)
        return;
    m_pos += qMin<qint64>(count, m_end - m_pos);
}

bool RtfTokenizer::readControl(Token &token)
{
    ++m_pos; // the backslash
    if (m_pos >= m_end)
        return false;
    const char c = *m_pos;
    if (isLetter(c)) {
        const char *start = m_pos;
        while (m_pos < m_end && isLetter(*m_pos))
            ++m_pos;
        const auto length = m_pos - start;
        token.type = Type::ControlWord;
        token.overlong = length > MaxWordLength;
        token.text = std::string_view(start, std::size_t(qMin<qint64>(length, MaxWordLength)));

        bool negative = false;
        // A minus counts only before a digit: \li-720 gives -720, while in \b-x the minus stays
        // behind as text.
        if (m_pos + 1 < m_end && *m_pos == '-' && isDigit(m_pos[1])) {
            negative = true;
            ++m_pos;
        }
        if (m_pos < m_end && isDigit(*m_pos)) {
            qint64 value = 0;
            int digits = 0;
            while (m_pos < m_end && isDigit(*m_pos)) {
                // Ten digits make at most 9999999999, which qint64 holds until the clamp below.
                if (digits < MaxParameterDigits)
                    value = value * 10 + (*m_pos - '0');
                else
                    token.overlong = true;
                ++digits;
                ++m_pos;
            }
            value = qMin<qint64>(value, INT_MAX);
            token.parameter = int(negative ? -value : value);
            token.hasParameter = true;
        }
        if (m_pos < m_end && *m_pos == ' ')
            ++m_pos; // the delimiter belongs to the word
        return true;
    }
    ++m_pos;
    if (c == '\'') {
        const int high = m_pos < m_end ? hexValue(*m_pos) : -1;
        const int low = high >= 0 && m_pos + 1 < m_end ? hexValue(m_pos[1]) : -1;
        // \'e9 gives 14 * 16 + 9 = 233; of \'4z the 4 goes with the escape and z is read next as
        // text.
        if (low < 0) {
            // A broken escape: drop what was read of it.
            if (high >= 0)
                ++m_pos;
            return false;
        }
        m_pos += 2;
        token.type = Type::HexByte;
        token.byte = static_cast<unsigned char>(high * 16 + low);
        return true;
    }
    // A backslash before a line break ends here too, so that break is reported instead of dropped.
    token.type = Type::ControlSymbol;
    token.symbol = c;
    return true;
}

} // namespace sw::richtext
