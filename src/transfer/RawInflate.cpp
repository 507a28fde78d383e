#include "transfer/RawInflate.h"

#include <zlib.h>

#include <algorithm>

namespace sw {

std::optional<QByteArray> inflateRaw(QByteArrayView input, qint64 maxOutput, bool *overCap,
                                     const std::atomic<bool> *cancelled)
{
    if (overCap)
        *overCap = false;
    if (input.isEmpty() || maxOutput <= 0)
        return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    // Start near the input's size and grow by doubling, so a bomb costs memory only up to the
    // cap, and a normal blob few reallocations.
    out.resize(std::min<qint64>(maxOutput, std::max<qint64>(4096, input.size() * 4)));
    qint64 produced = 0;
    const auto *next = reinterpret_cast<const Bytef *>(input.data());
    qint64 remaining = input.size();
    int status = Z_OK;
    while (status == Z_OK) {
        if (produced == out.size()) {
            if (out.size() >= maxOutput) {
                if (overCap)
                    *overCap = true;
                break;
            }
            out.resize(std::min<qint64>(maxOutput, qint64(out.size()) * 2));
        }
        const uInt inChunk = uInt(std::min<qint64>(remaining, 1 << 30));
        // Small steps, so a cancelled import stops soon.
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        const uInt outChunk = uInt(std::min<qint64>(out.size() - produced, 4 << 20));
        stream.next_in = const_cast<Bytef *>(next);
        stream.avail_in = inChunk;
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        stream.avail_out = outChunk;
        status = inflate(&stream, Z_NO_FLUSH);
        next += inChunk - stream.avail_in;
        remaining -= inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;
        // No progress with input left and room to write: the stream is stuck (truncated).
        if (status == Z_BUF_ERROR && stream.avail_out != 0)
            break;
        if (status == Z_BUF_ERROR)
            status = Z_OK;
        if (status == Z_OK && remaining == 0 && stream.avail_out != 0)
            break; // needs more input than there is
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced == 0)
        return std::nullopt;
    out.truncate(produced);
    return out;
}

} // namespace sw
