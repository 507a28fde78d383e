#pragma once

#include <QByteArray>
#include <QString>

namespace sw {

// The image hash stored in history files, archives and sync records: FNV-1a's offset basis with
// the multiplier 0x1000000001B3, as lower-case hexadecimal without leading zeros.
// Peers compare this exact text, so it must never change.
QString computeImageHash(const QByteArray &bytes);
quint64 imageHashValue(const char *data, qsizetype size);

} // namespace sw
