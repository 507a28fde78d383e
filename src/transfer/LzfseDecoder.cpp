/*
 * Decodes an LZFSE stream held in memory into one QByteArray that may not grow past maxOutput.
 * Decoder::run() walks the blocks by their four-byte magic up to the end marker: stored blocks are
 * copied, LZVN blocks go through an opcode loop, and LZFSE blocks are read as header, tables,
 * literals, then triples of literal length, match length and distance. All of them write through
 * literal() and match() into one shared buffer, so a match may reach back into earlier blocks. A
 * failure drops the whole output, and m_overCap tells whether the cap was the cause.
 */
#include "transfer/LzfseDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace sw {

namespace {

// load32() takes the low byte first, so the leading 'b' of each tag, 0x62, is the lowest byte
// here.
constexpr quint32 EndOfStreamMagic = 0x24787662;  // "bvx$"
constexpr quint32 UncompressedMagic = 0x2d787662; // "bvx-"
constexpr quint32 CompressedV1Magic = 0x31787662; // "bvx1"
constexpr quint32 CompressedV2Magic = 0x32787662; // "bvx2"
constexpr quint32 LzvnMagic = 0x6e787662;         // "bvxn"

constexpr int LSymbols = 20;
constexpr int MSymbols = 20;
constexpr int DSymbols = 64;
constexpr int LiteralSymbols = 256;
constexpr int LStates = 64;
constexpr int MStates = 64;
constexpr int DStates = 256;
constexpr int LiteralStates = 1024;
constexpr quint32 MatchesPerBlock = 10000;
// headerValid() holds each block to these two counts, which is what lets lzfseBlock() use a
// literal buffer of fixed size.
constexpr quint32 LiteralsPerBlock = 4 * MatchesPerBlock;
// The fixed part of a "bvx2" header, and the whole plain "bvx1" header (770 bytes of fields,
// padded to a multiple of four).
constexpr quint64 V2FixedSize = 32;
// The 360 frequencies start at byte 50 and take two bytes each: 50 + 720 = 770.
constexpr quint64 V1Size = 772;

// Symbols 0 to 15 are the literal lengths themselves. The last symbol starts at 60 and has 8 extra
// bits, so the longest run in one triple is 60 + 255 = 315.
constexpr std::array<quint8, LSymbols> LExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
// The last symbol starts at 312 and has 11 extra bits, so one match is at most 312 + 2047 = 2359
// bytes.
constexpr std::array<quint8, MSymbols> MExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
// The last symbol starts at 229372 and has 15 extra bits, so distances end at 229372 + 32767 =
// 262139.
constexpr std::array<quint8, DSymbols> DExtraBits{
    0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};

// Each symbol's values start where the previous symbol's range ends.
template <size_t N> constexpr std::array<qint32, N> baseValues(const std::array<quint8, N> &extra)
{
    std::array<qint32, N> base{};
    // base[0] stays 0. For L, symbol 16 starts at 16 and has 2 extra bits, so symbol 17 starts at
    // 16 + 4 = 20.
    for (size_t i = 1; i < N; ++i)
        base[i] = base[i - 1] + (qint32(1) << extra[i - 1]);
    return base;
}
constexpr auto LBase = baseValues(LExtraBits);
constexpr auto MBase = baseValues(MExtraBits);
constexpr auto DBase = baseValues(DExtraBits);

quint32 load32(const unsigned char *p)
{
    // Put together byte by byte, so the result depends on neither the alignment of p nor the byte
    // order of the machine.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 load16(const unsigned char *p)
{
    return quint16(p[0] | p[1] << 8);
}

quint64 load64(const unsigned char *p)
{
    return quint64(load32(p)) | quint64(load32(p + 4)) << 32;
}

quint32 field(quint64 v, int offset, int bits)
{
    // bits must stay below 64, as a wider shift is undefined; the result is cut to 32 bits, the
    // widest field read here.
    return quint32((v >> offset) & ((quint64(1) << bits) - 1));
}

struct Header
{
    quint32 literals = 0;
    quint32 matches = 0;
    quint32 literalPayload = 0;
    quint32 lmdPayload = 0;
    // Bits at the top of the payload's last word that are not data, as a number from -7 to 0 for
    // BackwardBits::init(); lmdBits is the same for the triples.
    qint32 literalBits = 0;
    std::array<quint16, 4> literalState{};
    qint32 lmdBits = 0;
    quint16 lState = 0;
    quint16 mState = 0;
    quint16 dState = 0;
    // L, M, D and literal frequencies, one after another.
    std::array<quint16, LSymbols + MSymbols + DSymbols + LiteralSymbols> freq{};

    const quint16 *lFreq() const { return freq.data(); }
    const quint16 *mFreq() const { return freq.data() + LSymbols; }
    const quint16 *dFreq() const { return freq.data() + LSymbols + MSymbols; }
    const quint16 *literalFreq() const { return freq.data() + LSymbols + MSymbols + DSymbols; }
};

bool frequenciesFit(const quint16 *freq, int symbols, int states)
{
    int sum = 0;
    for (int i = 0; i < symbols; ++i)
        sum += freq[i];
    // The tables have one entry for each state, so a larger sum would write past their end. A
    // smaller sum is accepted and leaves zeroed entries at the end of the table.
    return sum <= states;
}

bool headerValid(const Header &h)
{
    for (quint16 s : h.literalState) {
        // A state is an index into a table of LiteralStates entries, so the bound itself is
        // already outside.
        if (s >= LiteralStates)
            return false;
    }
    return h.literals <= LiteralsPerBlock && h.matches <= MatchesPerBlock && h.lState < LStates &&
           h.mState < MStates && h.dState < DStates &&
           frequenciesFit(h.lFreq(), LSymbols, LStates) &&
           frequenciesFit(h.mFreq(), MSymbols, MStates) &&
           frequenciesFit(h.dFreq(), DSymbols, DStates) &&
           frequenciesFit(h.literalFreq(), LiteralSymbols, LiteralStates);
}

// One frequency of the packed tables: a prefix code of 2, 3, 5, 8 or 14 bits, read from the
// low end of bits.
quint16 frequencyValue(quint32 bits, int &length)
{
    static constexpr std::array<quint8, 32> lengths{2, 3, 2, 5, 2,  3, 2, 8, 2, 3, 2,
                                                    5, 2, 3, 2, 14, 2, 3, 2, 5, 2, 3,
                                                    2, 8, 2, 3, 2,  5, 2, 3, 2, 14};
    static constexpr std::array<quint8, 32> values{0, 2, 1, 4, 0, 3, 1, 0, 0, 2, 1, 5, 0, 3, 1, 0,
                                                   0, 2, 1, 6, 0, 3, 1, 0, 0, 2, 1, 7, 0, 3, 1, 0};
    // The low five bits are enough to tell a code's length; shorter codes are repeated in the
    // tables for each setting of the bits above them.
    const quint32 b = bits & 31;
    length = lengths[b];
    // The long codes carry their value above the low four bits: 8 to 23 in an 8-bit code, 24 to
    // 1047 in a 14-bit one. Bits 0x37 have length 8 and give 8 + 3 = 11.
    if (length == 8)
        return quint16(8 + ((bits >> 4) & 0xF));
    if (length == 14)
        return quint16(24 + ((bits >> 4) & 0x3FF));
    return values[b];
}

// p must have headerSize readable bytes, at least V2FixedSize. Counts and states are taken as they
// stand; headerValid() tests them afterwards.
bool readV2Header(const unsigned char *p, quint64 headerSize, Header &h)
{
    const quint64 v0 = load64(p + 8);
    const quint64 v1 = load64(p + 16);
    const quint64 v2 = load64(p + 24);
    h.literals = field(v0, 0, 20);
    h.literalPayload = field(v0, 20, 20);
    h.matches = field(v0, 40, 20);
    // Stored as 0 to 7 and meant as -7 to 0.
    h.literalBits = qint32(field(v0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i)
        h.literalState[size_t(i)] = quint16(field(v1, 10 * i, 10));
    h.lmdPayload = field(v1, 40, 20);
    h.lmdBits = qint32(field(v1, 60, 3)) - 7;
    h.lState = quint16(field(v2, 32, 10));
    h.mState = quint16(field(v2, 42, 10));
    h.dState = quint16(field(v2, 52, 10));
    // A header without packed tables leaves every frequency at 0, and the decoding tables then
    // hold only zeroed entries.
    if (headerSize == V2FixedSize)
        return true;
    quint64 at = V2FixedSize;
    quint32 accum = 0;
    int bits = 0;
    for (quint16 &f : h.freq) {
        // Tops accum up to at least 25 bits while header bytes are left, more than the longest
        // code of 14.
        while (at < headerSize && bits + 8 <= 32) {
            accum |= quint32(p[at++]) << bits;
            bits += 8;
        }
        int length = 0;
        f = frequencyValue(accum, length);
        // Near the end of the header the lookup may have worked on zeros above the real bits, so a
        // code longer than what is held is refused.
        if (length > bits)
            return false;
        accum >>= length;
        bits -= length;
    }
    // The tables must end exactly with the header.
    return bits < 8 && at == headerSize;
}

// p must have V1Size readable bytes. All fields are plain little-endian numbers here, and their
// ranges are left to headerValid() and BackwardBits::init().
void readV1Header(const unsigned char *p, Header &h)
{
    h.literals = load32(p + 12);
    h.matches = load32(p + 16);
    h.literalPayload = load32(p + 20);
    h.lmdPayload = load32(p + 24);
    h.literalBits = qint32(load32(p + 28));
    for (int i = 0; i < 4; ++i)
        h.literalState[size_t(i)] = load16(p + 32 + 2 * i);
    h.lmdBits = qint32(load32(p + 40));
    h.lState = load16(p + 44);
    h.mState = load16(p + 46);
    h.dState = load16(p + 48);
    for (size_t i = 0; i < h.freq.size(); ++i)
        h.freq[i] = load16(p + 50 + 2 * i);
}

// The bit width for a frequency f among n states (n a power of two, 0 < f <= n): the k with
// n <= f << k < 2n.
int shiftFor(int f, int n)
{
    // For f = 5 and n = 64 this is 29 - 25 = 4, and 5 << 4 = 80 lies between 64 and 128. f must
    // not be 0, for which __builtin_clz is undefined.
    return __builtin_clz(unsigned(f)) - __builtin_clz(unsigned(n));
}

// What one literal state does: it yields symbol, pulls this many bits, and moves to delta plus the
// number pulled.
struct SymbolEntry
{
    int bits = 0;
    quint8 symbol = 0;
    int delta = 0;
};

// As SymbolEntry, but the extra bits of the value are pulled together with the state bits:
// totalBits counts both, and the lowest valueBits of them are added to base.
struct ValueEntry
{
    int totalBits = 0;
    int valueBits = 0;
    int delta = 0;
    qint32 base = 0;
};

// Gives each symbol as many neighbouring states as its frequency. The sum of the frequencies must
// not exceed states, which headerValid() has tested, or at would run past the table.
std::vector<SymbolEntry> symbolTable(int states, const quint16 *freq, int symbols)
{
    std::vector<SymbolEntry> table(static_cast<size_t>(states));
    size_t at = 0;
    for (int s = 0; s < symbols; ++s) {
        const int f = freq[s];
        if (f == 0)
            continue;
        const int k = shiftFor(f, states);
        // With 64 states and f = 5, k is 4 and j0 is 8 - 5 = 3. The first three states pull 4 bits
        // and lead to 16-31, 32-47 and 48-63; the last two pull 3 bits and lead to 0-7 and 8-15,
        // so together they reach each state once.
        const int j0 = ((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j) {
            SymbolEntry &e = table[at++];
            e.symbol = quint8(s);
            if (j < j0) {
                e.bits = k;
                e.delta = ((f + j) << k) - states;
            } else {
                // Not reached with k = 0: f then equals states and j0 equals f, so there is no
                // shift by -1.
                e.bits = k - 1;
                e.delta = (j - j0) << (k - 1);
            }
        }
    }
    return table;
}

template <size_t N>
std::vector<ValueEntry> valueTable(int states, const quint16 *freq,
                                   const std::array<quint8, N> &extra,
                                   const std::array<qint32, N> &base)
{
    std::vector<ValueEntry> table(static_cast<size_t>(states));
    size_t at = 0;
    for (size_t s = 0; s < N; ++s) {
        const int f = freq[s];
        if (f == 0)
            continue;
        const int k = shiftFor(f, states);
        // The states are split as in symbolTable(); a change to one of the two has to be made in
        // the other.
        const int j0 = ((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j) {
            ValueEntry &e = table[at++];
            e.valueBits = extra[s];
            e.base = base[s];
            if (j < j0) {
                // The extra bits widen the pull but not delta, which concerns only the state bits
                // above them.
                e.totalBits = k + e.valueBits;
                e.delta = ((f + j) << k) - states;
            } else {
                e.totalBits = k - 1 + e.valueBits;
                e.delta = (j - j0) << (k - 1);
            }
        }
    }
    return table;
}

// Bits read backwards from the end of a range, 56 to 63 of them kept in the accumulator.
class BackwardBits
{
public:
    // The stream ends at end; the first word has `unused` (-7...0) bits that are not part of it.
    bool init(const unsigned char *start, const unsigned char *end, int unused)
    {
        m_start = start;
        m_at = end;
        // m_bits has to stay below 64, so eight bytes are loaded only when some of their bits are
        // unused; otherwise seven bytes give exactly 56.
        if (unused != 0) {
            if (m_at - m_start < 8)
                return false;
            m_at -= 8;
            m_accum = load64(m_at);
            m_bits = unused + 64;
        } else {
            if (m_at - m_start < 7)
                return false;
            m_at -= 7;
            m_accum = load64Partial(m_at, 7);
            m_bits = 56;
        }
        // The range is tested first, as it makes the shift valid. The unused bits must be zero
        // because pull() takes whatever stands above the bits it leaves, and would hand them out
        // as data.
        return m_bits >= 56 && m_bits < 64 && (m_accum >> m_bits) == 0;
    }

    bool refill()
    {
        // The whole bytes that still fit: with 41 bits held, 22 & -8 is 16, so two bytes come in
        // and 57 bits are held.
        const int bits = (63 - m_bits) & -8;
        const int bytes = bits >> 3;
        // All or nothing: if the range has fewer bytes left than fit, the refill fails, even when
        // the bits still held would do.
        if (m_at - m_start < bytes)
            return false;
        m_at -= bytes;
        if (bits > 0) {
            // Earlier bytes go in below the bits already held, because the stream is read from its
            // end and pull() takes from the top.
            m_accum = (m_accum << bits) | load64Partial(m_at, bytes);
            m_bits += bits;
        }
        return true;
    }

    bool pull(int n, quint64 &out)
    {
        if (n < 0 || n > m_bits)
            return false;
        m_bits -= n;
        out = m_accum >> m_bits;
        // Clears the bits just handed out. m_bits of 0 is set apart because a shift by 64 is
        // undefined.
        m_accum &= m_bits == 0 ? 0 : (quint64(-1) >> (64 - m_bits));
        return true;
    }

private:
    static quint64 load64Partial(const unsigned char *p, int n)
    {
        quint64 v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    const unsigned char *m_start = nullptr;
    const unsigned char *m_at = nullptr;
    quint64 m_accum = 0;
    int m_bits = 0;
};

class Decoder
{
public:
    Decoder(QByteArrayView input, qint64 maxOutput)
        : m_in(reinterpret_cast<const unsigned char *>(input.data()))
        , m_size(quint64(input.size()))
        , m_max(maxOutput)
    {
    }

    std::optional<QByteArray> run()
    {
        // One buffer for the whole stream, sized from what the block headers state (within
        // the cap), so the output is rarely copied to grow. The headers are not trusted with
        // memory: the first reservation is bounded by what the input could plausibly expand
        // to, and the buffer grows by doubling as bytes are really produced.
        if (const quint64 hint = std::min(statedSize(), plausibleSize());
            hint > 0 && !reserve(hint))
            return std::nullopt;
        while (true) {
            // Input that stops without an end marker is refused, even if all its blocks were good.
            if (m_size - m_pos < 4)
                return std::nullopt;
            const quint32 magic = load32(m_in + m_pos);
            bool ok = false;
            switch (magic) {
            case EndOfStreamMagic:
                // A stream that yields no bytes counts as a failure, not as an empty result.
                if (m_length == 0)
                    return std::nullopt;
                // The buffer is usually larger than what was written. Bytes after the end marker
                // are not looked at.
                m_out.truncate(m_length);
                return std::move(m_out);
            case UncompressedMagic:
                ok = stored();
                break;
            case LzvnMagic:
                ok = lzvnBlock();
                break;
            case CompressedV1Magic:
            case CompressedV2Magic:
                ok = lzfseBlock(magic);
                break;
            default:
                break;
            }
            if (!ok)
                return std::nullopt;
        }
    }

private:
    // The sum of the raw sizes the block headers state, up to the cap; 0 when the headers do
    // not lead cleanly to an end marker. Only a hint: decoding checks everything again.
    quint64 statedSize() const
    {
        quint64 pos = 0;
        quint64 total = 0;
        while (m_size - pos >= 8) {
            const unsigned char *p = m_in + pos;
            const quint32 magic = load32(p);
            if (magic == EndOfStreamMagic)
                return total;
            const quint64 raw = load32(p + 4);
            quint64 length = 0;
            if (magic == UncompressedMagic) {
                length = 8 + raw;
            } else if (magic == LzvnMagic && m_size - pos >= 12) {
                length = 12 + quint64(load32(p + 8));
            } else if (magic == CompressedV2Magic && m_size - pos >= V2FixedSize) {
                length = field(load64(p + 24), 0, 32) + field(load64(p + 8), 20, 20) +
                         field(load64(p + 16), 40, 20);
            } else if (magic == CompressedV1Magic && m_size - pos >= V1Size) {
                length = V1Size + quint64(load32(p + 20)) + load32(p + 24);
            } else {
                return 0;
            }
            // A block shorter than its own header cannot be walked past: not a stream.
            if (length < 8 || length > m_size - pos)
                return 0;
            total += raw;
            if (total > quint64(m_max))
                return quint64(m_max);
            pos += length;
        }
        return 0;
    }

    quint64 plausibleSize() const { return std::max<quint64>(m_size * 8, 64 * 1024); }

    // Room for n more bytes of output, within the cap.
    unsigned char *reserve(quint64 n)
    {
        // m_length is left alone: the caller adds what it has written. The pointer holds only
        // until the next call, since grow() may move the buffer.
        if (quint64(m_capacity - m_length) >= n)
            return m_data + m_length;
        return grow(n);
    }

    unsigned char *grow(quint64 n)
    {
        // n is compared on its own first so that the subtraction after it cannot wrap. This is the
        // one place that sets m_overCap.
        if (n > quint64(m_max) || quint64(m_length) > quint64(m_max) - n) {
            m_overCap = true;
            return nullptr;
        }
        const qint64 need = m_length + qint64(n);
        // With capacity 100, length 90 and n = 20, need is 110 and the buffer grows to 200, or to
        // m_max if that is less.
        m_out.resize(std::min<qint64>(m_max, std::max<qint64>(need, m_capacity * 2)));
        m_data = reinterpret_cast<unsigned char *>(m_out.data());
        m_capacity = m_out.size();
        return m_data + m_length;
    }

    // Copies a match of length m from distance d back; false when d reaches before the start.
    bool match(quint64 d, quint64 m)
    {
        // A distance of 0 would copy bytes not yet written; it is also what lzvn() passes when an
        // opcode asks for the previous distance before there was one.
        if (d == 0 || d > quint64(m_length))
            return false;
        unsigned char *out = reserve(m);
        if (!out)
            return false;
        // Worked out only after reserve(), which may have moved the buffer.
        const unsigned char *from = out - d;
        if (d >= m) {
            std::memcpy(out, from, size_t(m));
        } else if (d >= 8) {
            // Overlapping, but each 8-byte step reads only bytes already written.
            quint64 i = 0;
            for (; i + 8 <= m; i += 8)
                std::memcpy(out + i, from + i, 8);
            for (; i < m; ++i)
                out[i] = from[i];
        } else {
            // With d below 8 an 8-byte step would read bytes not yet written. Byte by byte the
            // match repeats itself: d = 1 and m = 5 writes the last byte five more times.
            for (quint64 i = 0; i < m; ++i)
                out[i] = from[i];
        }
        m_length += qint64(m);
        return true;
    }

    bool literal(const unsigned char *bytes, quint64 n)
    {
        // Before anything is allocated, reserve(0) returns the null m_data, which would pass for a
        // failure below.
        if (n == 0)
            return true;
        unsigned char *out = reserve(n);
        if (!out)
            return false;
        std::memcpy(out, bytes, size_t(n));
        m_length += qint64(n);
        return true;
    }

    bool stored()
    {
        // The subtraction cannot wrap, because m_pos only moves over bytes already found to be
        // there.
        if (m_size - m_pos < 8)
            return false;
        const quint64 n = load32(m_in + m_pos + 4);
        m_pos += 8;
        if (m_size - m_pos < n || !literal(m_in + m_pos, n))
            return false;
        m_pos += n;
        return true;
    }

    bool lzvnBlock()
    {
        if (m_size - m_pos < 12)
            return false;
        const quint64 raw = load32(m_in + m_pos + 4);
        const quint64 payload = load32(m_in + m_pos + 8);
        m_pos += 12;
        if (m_size - m_pos < payload)
            return false;
        // m_length counts the whole stream so far, so the block's own size is the difference from
        // here.
        const qint64 startLength = m_length;
        // The stated size is only a hint for the buffer: the cap still holds, and a block
        // cannot reserve more than its payload could plausibly expand to.
        if (raw > 0 && raw <= quint64(m_max - m_length) &&
            !reserve(std::min<quint64>(raw, std::max<quint64>(payload * 8, 64 * 1024))))
            return false;
        const unsigned char *src = m_in + m_pos;
        const unsigned char *end = src + payload;
        if (!lzvn(src, end))
            return false;
        // The block must end exactly at its payload's end with its stated size.
        if (src != end || quint64(m_length - startLength) != raw)
            return false;
        m_pos += payload;
        return true;
    }

    // LZVN opcodes until the end-of-stream opcode; src is left after it.
    bool lzvn(const unsigned char *&src, const unsigned char *end)
    {
        // Kept from one opcode to the next for the forms that reuse the previous distance, but not
        // from one block to the next.
        quint64 d = 0;
        while (src < end) {
            const unsigned char op = *src;
            const quint64 left = quint64(end - src);
            quint64 opLength = 0;
            quint64 l = 0;
            quint64 m = 0;
            if (op == 0x06) { // end of stream, followed by seven zero bytes
                if (left < 8)
                    return false;
                src += 8;
                return true;
            }
            if (op == 0x0E || op == 0x16) { // no operation
                ++src;
                continue;
            }
            if (op == 0x1E || op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E ||
                (op >= 0x70 && op <= 0x7F) || (op >= 0xD0 && op <= 0xDF))
                return false;               // undefined
            if (op >= 0xE0 && op <= 0xEF) { // literal only
                opLength = op == 0xE0 ? 2 : 1;
                if (left < opLength)
                    return false;
                // 0xE1 to 0xEF hold a count of 1 to 15 themselves; 0xE0 takes it from the next
                // byte, plus 16, for 16 to 271. Match-only opcodes below count the same way.
                l = op == 0xE0 ? quint64(src[1]) + 16 : quint64(op & 0x0F);
                if (left < opLength + l || !literal(src + opLength, l))
                    return false;
                src += opLength + l;
                continue;
            }
            if (op >= 0xF0) { // match only, previous distance
                opLength = op == 0xF0 ? 2 : 1;
                if (left < opLength)
                    return false;
                m = op == 0xF0 ? quint64(src[1]) + 16 : quint64(op & 0x0F);
                if (!match(d, m))
                    return false;
                src += opLength;
                continue;
            }
            // This range has to be tested before the low three bits are: 0xA7 also ends in 111 but
            // is not a large distance.
            if (op >= 0xA0 && op <= 0xBF) { // medium distance
                opLength = 3;
                if (left < opLength)
                    return false;
                l = (op >> 3) & 3;
                const quint64 word = load16(src + 1);
                // The match length is split between opcode and word. Bytes A9 06 00 give l = 1, m
                // = (4 | 2) + 3 = 9 and d = 6 >> 2 = 1.
                m = ((quint64(op & 7) << 2) | (word & 3)) + 3;
                d = word >> 2;
            } else if ((op & 7) == 7) { // large distance
                opLength = 3;
                if (left < opLength)
                    return false;
                l = op >> 6;
                m = ((op >> 3) & 7) + 3;
                d = load16(src + 1);
            } else if ((op & 7) == 6) { // previous distance
                opLength = 1;
                l = op >> 6;
                m = ((op >> 3) & 7) + 3;
            } else { // small distance
                opLength = 2;
                if (left < opLength)
                    return false;
                l = op >> 6;
                m = ((op >> 3) & 7) + 3;
                // Eleven bits of distance, the high three from the opcode. Bytes 48 05 give l = 1,
                // m = 4 and d = 5; as 6 and 7 mark other forms, d ends at 5 * 256 + 255 = 1535.
                d = (quint64(op & 7) << 8) | src[1];
            }
            // The literals follow the opcode and must be written before the match, which may copy
            // from them.
            if (left < opLength + l || !literal(src + opLength, l) || !match(d, m))
                return false;
            src += opLength + l;
        }
        return false; // no end-of-stream opcode
    }

    bool lzfseBlock(quint32 magic)
    {
        const unsigned char *p = m_in + m_pos;
        const quint64 rest = m_size - m_pos;
        Header h;
        quint64 headerSize = 0;
        if (magic == CompressedV2Magic) {
            if (rest < V2FixedSize)
                return false;
            headerSize = field(load64(p + 24), 0, 32);
            // headerSize is tested against both bounds before readV2Header(), which reads up to
            // it.
            if (headerSize < V2FixedSize || headerSize > rest || !readV2Header(p, headerSize, h))
                return false;
        } else {
            if (rest < V1Size)
                return false;
            headerSize = V1Size;
            readV1Header(p, h);
        }
        // Added in 64 bits, since the 32-bit payload sizes of a "bvx1" header could wrap. This
        // must pass before the tables are built, as they rely on headerValid().
        if (quint64(h.literalPayload) + h.lmdPayload > rest - headerSize || !headerValid(h))
            return false;

        const auto literalTable = symbolTable(LiteralStates, h.literalFreq(), LiteralSymbols);
        const auto lTable = valueTable(LStates, h.lFreq(), LExtraBits, LBase);
        const auto mTable = valueTable(MStates, h.mFreq(), MExtraBits, MBase);
        const auto dTable = valueTable(DStates, h.dFreq(), DExtraBits, DBase);

        // Literals: four interleaved states, read backwards from the end of their payload. The
        // first word may reach back into the header, as encoders expect.
        const unsigned char *literalsEnd = p + headerSize + h.literalPayload;
        BackwardBits bits;
        if (!bits.init(m_in, literalsEnd, h.literalBits))
            return false;
        m_literals.assign(LiteralsPerBlock + 64, 0);
        std::array<quint16, 4> state = h.literalState;
        // Works in fours, so a count of 5 fills 8 places; the count is at most 40000, itself a
        // multiple of four, so the buffer holds them.
        for (quint32 i = 0; i < h.literals; i += 4) {
            // A literal pulls at most 10 bits, so four take 40, and one refill, which leaves at
            // least 56, is enough for the round.
            if (!bits.refill())
                return false;
            // The four states advance separately but pull from the same bits, so their order
            // decides which bits each one gets.
            for (size_t j = 0; j < 4; ++j) {
                const SymbolEntry &e = literalTable[state[j]];
                quint64 pulled = 0;
                if (!bits.pull(e.bits, pulled))
                    return false;
                state[j] = quint16(e.delta + int(pulled));
                if (state[j] >= LiteralStates)
                    return false;
                m_literals[i + j] = e.symbol;
            }
        }

        // Literal length, match length and distance triples.
        const unsigned char *lmdStart = literalsEnd;
        if (!bits.init(lmdStart, lmdStart + h.lmdPayload, h.lmdBits))
            return false;
        quint16 l = h.lState, m = h.mState, d = h.dState;
        // No distance is known at the start of a block; the check below refuses a match until a
        // triple has given one.
        qint64 distance = -1;
        quint64 literalAt = 0;
        for (quint32 i = 0; i < h.matches; ++i) {
            // One refill covers the triple: at most 6 + 8 bits for L, 6 + 11 for M and 8 + 15 for
            // D, 54 in all.
            if (!bits.refill())
                return false;
            qint32 lValue = 0, mValue = 0, dValue = 0;
            // The order L, M, D is part of the format, since all three pull from the same bits.
            if (!value(bits, lTable, l, LStates, lValue) ||
                !value(bits, mTable, m, MStates, mValue) ||
                !value(bits, dTable, d, DStates, dValue))
                return false;
            // A distance value of 0 means the last one again.
            if (dValue != 0)
                distance = dValue;
            // Held to the stated count, so the places filled only by rounding up to four are not
            // used as data.
            if (literalAt + quint64(lValue) > h.literals ||
                !literal(m_literals.data() + literalAt, quint64(lValue)))
                return false;
            literalAt += quint64(lValue);
            // A match length of 0 is allowed: the triple then adds only literals and needs no
            // distance.
            if (mValue > 0 && (distance <= 0 || !match(quint64(distance), quint64(mValue))))
                return false;
        }
        // Moves on by the sizes in the header, however many bits the loops really used.
        m_pos += headerSize + h.literalPayload + h.lmdPayload;
        return true;
    }

    static bool value(BackwardBits &bits, const std::vector<ValueEntry> &table, quint16 &state,
                      int states, qint32 &out)
    {
        const ValueEntry &e = table[state];
        quint64 pulled = 0;
        if (!bits.pull(e.totalBits, pulled))
            return false;
        // The state bits are on top and the extra bits below: with valueBits = 2 and base = 16, a
        // pull of 13 (1101) adds 3 to delta and gives the value 16 + 1 = 17.
        const int next = e.delta + int(pulled >> e.valueBits);
        if (next < 0 || next >= states)
            return false;
        state = quint16(next);
        out = e.base + qint32(pulled & ((quint64(1) << e.valueBits) - 1));
        return true;
    }

    const unsigned char *m_in;
    quint64 m_size;
    quint64 m_pos = 0;
    qint64 m_max;
    QByteArray m_out;
    // m_data and m_capacity mirror m_out and are set only in grow(), so a resize elsewhere would
    // leave them stale.
    unsigned char *m_data = nullptr;
    qint64 m_capacity = 0;
    qint64 m_length = 0;
    std::vector<quint8> m_literals;

public:
    bool m_overCap = false;
};

} // namespace

std::optional<QByteArray> decodeLzfse(QByteArrayView input, qint64 maxOutput, bool *overCap)
{
    if (overCap)
        *overCap = false;
    // Nothing shorter than the end marker can be a stream, and a negative cap would turn into a
    // huge one in the unsigned comparisons.
    if (input.size() < 4 || maxOutput <= 0)
        return std::nullopt;
    Decoder decoder(input, maxOutput);
    auto out = decoder.run();
    // Read after run(), whose empty result does not say whether the cap or the data was at fault.
    if (overCap)
        *overCap = decoder.m_overCap;
    return out;
}

} // namespace sw
