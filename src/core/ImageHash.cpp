#include "core/ImageHash.h"

namespace sw {

quint64 imageHashValue(const char *data, qsizetype size)
{
    constexpr quint64 multiplier = 0x1000000001B3ull;
    quint64 h = 0xcbf29ce484222325ull;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i) {
        h ^= p[i];
        h *= multiplier;
    }
    return h;
}

QString computeImageHash(const QByteArray &bytes)
{
    return QString::number(imageHashValue(bytes.constData(), bytes.size()), 16);
}

} // namespace sw
