#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <optional>

namespace sw {

// Raw deflate (RFC 1951, no zlib or gzip header), as another application's compressed blobs
// hold it. Output beyond maxOutput, a truncated stream or a corrupt one gives nothing; so does
// an empty result; *overCap then tells whether the output would have passed maxOutput. A set
// `cancelled` flag stops it within a few megabytes of output. Safe from any thread.
std::optional<QByteArray> inflateRaw(QByteArrayView input, qint64 maxOutput,
                                     bool *overCap = nullptr,
                                     const std::atomic<bool> *cancelled = nullptr);

} // namespace sw
