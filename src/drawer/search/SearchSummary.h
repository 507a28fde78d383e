#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

namespace sw {

// What occurs in a lower-cased search form, in 5,120 bits: for every byte value, whether it
// occurs and which of four classes of bytes follow it (the class is the next byte's two low bits),
// and the triples of adjacent bytes, hashed into 4,096 bits. A bit set by a shared class or a hash
// collision can only make a query look possible; a clear bit is certain. So the summary can
// prove that a query does not occur in the form, and never rejects one that does.
//
// Building one reads the form once, with two stores per byte. A value; safe from any thread.
class SearchSummary
{
public:
    static constexpr int FollowerClasses = 4;
    static constexpr int TripleBits = 4096;

    // An empty form's summary.
    SearchSummary() = default;

    static SearchSummary of(QByteArrayView form);

    // The length of the summarised form in bytes.
    qsizetype formSize() const { return m_formSize; }

    // False when the query cannot occur in the form as one run of bytes.
    bool mayContain(QByteArrayView query) const;

    // False when the query's bytes cannot all occur in the form, in any order.
    bool mayHoldBytesOf(QByteArrayView query) const;

private:
    bool hasByte(quint8 byte) const;
    bool hasPair(quint8 first, quint8 second) const;
    bool hasTriple(quint32 triple) const;

    // Bit 4 × byte + class: the byte is followed by a byte of that class, or ends the form.
    std::array<quint64, 256 * FollowerClasses / 64> m_followers{};
    std::array<quint64, TripleBits / 64> m_triples{};
    qsizetype m_formSize = 0;
};

} // namespace sw
