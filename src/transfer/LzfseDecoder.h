#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace sw {

// LZFSE streams as another application's compressed blobs hold them: a series of blocks
// ("bvx-" stored, "bvxn" LZVN, "bvx1" and "bvx2" LZFSE with their FSE tables) closed by "bvx$".
// Written from the public description of the format. Every header, table, length and match
// distance is checked before it is used; output beyond maxOutput, a missing end marker or any
// fault gives nothing, as does an empty result; *overCap then tells whether the output would
// have passed maxOutput. A block that cannot advance is a fault, so decoding always ends.
// Memory grows with the output really produced, whatever sizes the headers claim.
// Safe from any thread.
std::optional<QByteArray> decodeLzfse(QByteArrayView input, qint64 maxOutput,
                                      bool *overCap = nullptr);

} // namespace sw
