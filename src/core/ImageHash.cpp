/*
 * Runs a byte buffer through a 64-bit hash in one pass and renders the result as hexadecimal text.
 */
#include "core/ImageHash.h"

namespace sw {

namespace {

// 64-bit FNV-1a.
constexpr quint64 FnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr quint64 FnvPrime = 0x1000000001B3ull;

} // namespace

quint64 imageHashValue(const char *data, qsizetype size)
{
    quint64 h = FnvOffsetBasis;
    // Unsigned, so a byte of 0x80 or more does not sign-extend into the upper bits of h.
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i) {
        h ^= p[i];
        h *= FnvPrime;
    }
    return h;
}

QString computeImageHash(const QByteArray &bytes)
{
    return QString::number(imageHashValue(bytes.constData(), bytes.size()), 16);
}

} // namespace sw
