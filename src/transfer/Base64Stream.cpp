#include "transfer/Base64Stream.h"

#include <array>

namespace sw {

namespace {

constexpr std::array<signed char, 256> decodingTable()
{
    std::array<signed char, 256> table{};
    for (auto &v : table)
        v = -1;
    for (int i = 0; i < 26; ++i) {
        table[size_t('A' + i)] = static_cast<signed char>(i);
        table[size_t('a' + i)] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table[size_t('0' + i)] = static_cast<signed char>(52 + i);
    table[size_t('+')] = 62;
    table[size_t('/')] = 63;
    return table;
}

constexpr auto Table = decodingTable();

} // namespace

bool Base64Stream::feed(QByteArrayView piece)
{
    if (m_failed)
        return false;
    // Every byte this piece can give is checked against the cap before one is written.
    if (m_out && m_decoded + (qint64(m_bitCount) + 6 * piece.size()) / 8 > m_max) {
        m_failed = m_overLimit = true;
        return false;
    }
    // Written straight into the output, sized for the most this piece can give.
    char *out = nullptr;
    qsizetype at = 0;
    if (m_out) {
        at = m_out->size();
        m_out->resize(at + (m_bitCount + 6 * piece.size()) / 8);
        out = m_out->data();
    }
    bool ok = true;
    for (const char ch : piece) {
        const int d = Table[static_cast<unsigned char>(ch)];
        ++m_length;
        if (d < 0) {
            // '=' ends the text; nothing but a second '=' may follow it.
            if (ch != '=' || m_padding >= 2) {
                ok = false;
                break;
            }
            ++m_padding;
            continue;
        }
        if (m_padding > 0) {
            ok = false;
            break;
        }
        m_bits = (m_bits << 6) | quint32(d);
        m_bitCount += 6;
        if (m_bitCount >= 8) {
            m_bitCount -= 8;
            if (out)
                out[at++] = char(m_bits >> m_bitCount);
            m_bits &= (1u << m_bitCount) - 1;
            ++m_decoded;
        }
    }
    if (m_out)
        m_out->resize(at);
    m_failed = !ok;
    return ok;
}

bool Base64Stream::finish() const
{
    return !m_failed && (m_padding == 0 || m_length % 4 == 0);
}

} // namespace sw
