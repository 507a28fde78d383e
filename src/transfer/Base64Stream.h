#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace sw {

// Decodes base64 handed over in pieces, exactly as strictly as
// QByteArray::fromBase64Encoding(..., AbortOnBase64DecodingErrors) decodes it whole: only the
// standard alphabet, '=' padding only as the last one or two characters of a text whose length
// is a multiple of four (unpadded text is taken). Without an output it only checks; with one,
// more than maxBytes of output is refused and overLimit() says so.
class Base64Stream
{
public:
    explicit Base64Stream(QByteArray *out = nullptr, qint64 maxBytes = 0)
        : m_out(out)
        , m_max(maxBytes)
    {
    }

    bool feed(QByteArrayView piece);
    // The text ended: true when it was valid as a whole.
    bool finish() const;
    bool overLimit() const { return m_overLimit; }
    // The size the bytes decode to so far.
    qint64 decodedSize() const { return m_decoded; }

private:
    QByteArray *m_out;
    qint64 m_max;
    qint64 m_length = 0;
    qint64 m_decoded = 0;
    int m_padding = 0;
    quint32 m_bits = 0;
    int m_bitCount = 0;
    bool m_failed = false;
    bool m_overLimit = false;
};

} // namespace sw
