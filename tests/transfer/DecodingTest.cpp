/*
 * Tests the decoders for LZFSE streams, raw deflate, Base64 in pieces and property lists. Inputs
 * are mostly built by hand from the helpers at the top, so each damaged case can break one chosen
 * rule while the rest stays well formed. A decoder reports refusal through an empty or false
 * result, and the size limits are tested with inputs that would unfold past them.
 */
#include "transfer/Base64Stream.h"
#include "transfer/BinaryPlistWriter.h"
#include "transfer/LzfseDecoder.h"
#include "transfer/PasteStoreFixture.h"
#include "transfer/PropertyList.h"
#include "transfer/RawInflate.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace sw::test {
namespace {

// 256 MiB of output, far above any fixture that should decode, so a refusal under this limit comes
// from the data itself.
constexpr qint64 Cap = qint64(256) << 20;

QByteArray le32(quint32 v)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray le64(quint64 v)
{
    return le32(quint32(v)) + le32(quint32(v >> 32));
}

// An LZVN block: the opcodes, the size they give, and the end-of-stream opcode.
QByteArray lzvnBlock(const QByteArray &opcodes, quint32 rawSize)
{
    // The end opcode is eight bytes and counts towards the payload size. The raw size is taken
    // from the caller unchecked, so a test can state a wrong one.
    const QByteArray payload = opcodes + QByteArray::fromHex("0600000000000000");
    return "bvxn" + le32(rawSize) + le32(quint32(payload.size())) + payload;
}

// LZVN with literals only, in runs of up to 271 bytes: enough to wrap any fixture.
QByteArray lzvnLiterals(const QByteArray &bytes)
{
    QByteArray ops;
    for (qsizetype at = 0; at < bytes.size(); at += 271) {
        const QByteArray run = bytes.mid(at, 271);
        // Runs of 1 to 15 fit in the opcode. Longer ones put the length less 16 in a second byte,
        // so 17 bytes give E0 01 and the limit is 16 + 255 = 271. A run is never empty, which
        // matters because E0 alone announces the long form.
        if (run.size() >= 16) {
            ops.append(char(0xE0));
            ops.append(char(run.size() - 16));
        } else {
            ops.append(char(0xE0 | run.size()));
        }
        ops.append(run);
    }
    return lzvnBlock(ops, quint32(bytes.size())) + "bvx$";
}

// The packed frequency code: 0-7 in 2, 3 or 5 bits, 8-23 in 8 bits, 24-1047 in 14 bits.
class FrequencyBits
{
public:
    void add(int value)
    {
        // Each pair is a code and its width, indexed by value. Codes are read from the low bit,
        // and none is the start of another: 00 is 0, 10 is 1, 001 is 2, 101 is 3, and 4 to 7 share
        // the ending 011.
        static const std::pair<quint32, int> small[] = {{0, 2}, {2, 2},  {1, 3},  {5, 3},
                                                        {3, 5}, {11, 5}, {19, 5}, {27, 5}};
        // The endings 0111 and 1111 mark the two longer forms. 64 becomes 40 << 4 | 15 in 14 bits;
        // 1047 is the largest value whose ten bits still fit.
        if (value < 8)
            put(small[value].first, small[value].second);
        else if (value < 24)
            put(0x7 | quint32(value - 8) << 4, 8);
        else
            put(0xF | quint32(value - 24) << 4, 14);
    }
    QByteArray bytes()
    {
        QByteArray out = m_out;
        // Fewer than 8 bits can be waiting, so one byte padded with zeros is enough.
        if (m_bits > 0)
            out.append(char(m_accum & 0xFF));
        return out;
    }

private:
    // Bits go in from the low end, whole bytes out as they fill.
    void put(quint32 code, int n)
    {
        // At most 7 bits wait from before and a code adds up to 14, so the accumulator has ample
        // room.
        m_accum |= quint64(code) << m_bits;
        m_bits += n;
        while (m_bits >= 8) {
            m_out.append(char(m_accum & 0xFF));
            m_accum >>= 8;
            m_bits -= 8;
        }
    }
    QByteArray m_out;
    quint64 m_accum = 0;
    int m_bits = 0;
};

// A "bvx2" block made by hand: every table holds one symbol, so each value takes no bits.
// Four literals 'a', then a match of 4 at distance 1: "aaaaaaaa".
QByteArray lzfseRunOfA(int dFrequency = 256)
{
    // The single symbol's frequency fills its whole table: 64 for L and M, 256 for D, 1024 for
    // literals. Asking for 300 in D overfills that table, which is how the refusal test uses the
    // parameter.
    FrequencyBits freq;
    for (int i = 0; i < 20; ++i) // L: the value 4
        freq.add(i == 4 ? 64 : 0);
    for (int i = 0; i < 20; ++i) // M: the value 4
        freq.add(i == 4 ? 64 : 0);
    for (int i = 0; i < 64; ++i) // D: the value 1
        freq.add(i == 1 ? dFrequency : 0);
    for (int i = 0; i < 256; ++i)
        freq.add(i == 'a' ? 1024 : 0);
    const QByteArray tables = freq.bytes();
    const quint64 literals = 4, literalPayload = 8, matches = 1, lmdPayload = 8;
    // Three packed words: counts and payload sizes lie 20 bits apart. The 4 literals and the match
    // of 4 make the 8 raw bytes stated in the block header.
    const quint64 v0 = literals | literalPayload << 20 | matches << 40 | quint64(7) << 60;
    const quint64 v1 = lmdPayload << 40 | quint64(7) << 60;
    // 32 is the fixed part: the magic, the raw size and these three words. The tables take 52 + 52
    // + 140 + 524 = 768 bits, or 96 bytes, so the header is 128 bytes long.
    const quint64 v2 = quint64(32 + tables.size());
    return "bvx2" + le32(8) + le64(v0) + le64(v1) + le64(v2) + tables + QByteArray(8, '\0') +
           QByteArray(8, '\0') + "bvx$";
}

TEST(Lzfse, DecodesEachBlockKind)
{
    // "hello hello hello hello\n": literal, small distance, previous distance, literal.
    const QByteArray hello =
        lzvnBlock(QByteArray::fromHex("e668656c6c6f203806f7e10a"), 24) + "bvx$";
    // The output adds up as 6 literals, 10 bytes from distance 6, 7 more from the same distance
    // and the final newline: 24, the size stated.
    EXPECT_EQ(decodeLzfse(hello, Cap), QByteArray("hello hello hello hello\n"));
    EXPECT_EQ(decodeLzfse("bvx-" + le32(5) + "abcde" + "bvx$", Cap), QByteArray("abcde"));
    EXPECT_EQ(decodeLzfse(lzfseRunOfA(), Cap), QByteArray("aaaaaaaa"));
    // Blocks follow one another; matches reach into earlier blocks.
    EXPECT_EQ(
        decodeLzfse("bvx-" + le32(3) + "xyz" + lzvnBlock(QByteArray("\x07\x03\x00", 3), 3) + "bvx$",
                    Cap),
        QByteArray("xyzxyz"));
}

TEST(Lzfse, RefusesDamagedStreams)
{
    const QByteArray hello =
        lzvnBlock(QByteArray::fromHex("e668656c6c6f203806f7e10a"), 24) + "bvx$";
    // Each case breaks one thing. In "distance before the start" one literal and a match of 3 do
    // make the stated 4 bytes, but the match reaches 9 back with only one byte written.
    const QList<QPair<const char *, QByteArray>> cases{
        {"no end marker", hello.chopped(4)},
        {"unknown block", QByteArray("bvxz") + QByteArray(16, '\0')},
        {"stored block longer than the input", "bvx-" + le32(100) + "abc" + "bvx$"},
        {"lzvn size that does not match", lzvnBlock(QByteArray::fromHex("e3616263"), 4) + "bvx$"},
        {"distance before the start", lzvnBlock(QByteArray::fromHex("e1610009"), 4) + "bvx$"},
        {"frequencies over the state count", lzfseRunOfA(300)},
        {"header cut short", lzfseRunOfA().left(40)},
        {"empty stream", QByteArray("bvx$")},
        // A compressed block whose stated length is 0 cannot be walked past.
        {"block of length 0", "bvx2" + QByteArray(64, '\0') + "bvx$"},
        {"block of length 0, then more", "bvx2" + QByteArray(64, '\0') + hello},
    };
    for (const auto &[name, bytes] : cases)
        EXPECT_FALSE(decodeLzfse(bytes, Cap)) << name;
    // The stream is valid and gives 8 bytes, so a cap of 7 is passed by exactly one.
    EXPECT_FALSE(decodeLzfse(lzfseRunOfA(), 7)) << "over the cap";
}

TEST(Lzfse, RandomInputNeverCrashes)
{
    // The fixed seed makes a failing round repeat on the next run.
    QRandomGenerator random(18);
    const QByteArray seeds[] = {lzfseRunOfA(), lzvnLiterals("some text to wrap")};
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = seeds[round % 2];
        // Overwrites one to five bytes. The result is ignored because a changed stream may still
        // decode; the test only asks that the call returns, and the 1 MiB cap bounds what a
        // damaged length can produce.
        for (int flips = 0; flips < 1 + round % 5; ++flips)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        (void)decodeLzfse(bytes, 1 << 20);
    }
}

TEST(RawInflate, BoundsTheOutput)
{
    const QByteArray text = QByteArray("pasteboard ").repeated(1000);
    EXPECT_EQ(inflateRaw(PasteStore::rawDeflate(text), Cap), text);
    // A bomb: 64 MiB of zeros in a few kilobytes, refused at a 1 MiB cap.
    const QByteArray bomb = PasteStore::rawDeflate(QByteArray(64 << 20, '\0'));
    // Shows that the input is well below the 1 MiB cap, so the refusal that follows comes from
    // counting the output.
    EXPECT_LT(bomb.size(), 100 * 1024);
    EXPECT_FALSE(inflateRaw(bomb, 1 << 20));
    EXPECT_FALSE(inflateRaw(PasteStore::rawDeflate(text).chopped(10), Cap)) << "truncated";
    EXPECT_FALSE(inflateRaw("not deflate at all", Cap));
}

TEST(Base64Stream, AsStrictAsDecodingWhole)
{
    const QList<QByteArray> cases{
        "",     "QQ==",   "QUI=", "QUJD",   "QQ",   "QUI", "Q",  "QQ=",      "QQ===",
        "Q===", "QQ==QQ", "QU=I", "QUJD\n", "QUJ@", "=",   "==", "QUJDRA==", "aGVsbG8gd29ybGQ="};
    // Qt's strict decoder sets the expected verdict for each text. Pieces of 1 and 3 split the
    // groups of four, while 64 passes every case whole, so the verdict must not depend on the
    // cuts.
    for (const QByteArray &text : cases) {
        const auto whole =
            QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(64)}) {
            QByteArray out;
            Base64Stream stream(&out, 1 << 20);
            bool ok = true;
            // The piece is a temporary that lives only through the call, so the stream must not
            // keep the view.
            for (qsizetype at = 0; at < text.size() && ok; at += piece)
                ok = stream.feed(QByteArrayView(text.mid(at, piece)));
            // A group left open, as in "QQ", can only be judged at the end, so finish() has a say
            // in the verdict.
            ok = ok && stream.finish();
            EXPECT_EQ(ok, bool(whole)) << text.constData();
            if (ok && whole) {
                EXPECT_EQ(out, *whole) << text.constData();
            }
        }
    }
    QByteArray out;
    // "QUJD" is valid and decodes to the three bytes "ABC", one over the limit; overLimit() tells
    // this refusal from bad text.
    Base64Stream capped(&out, 2);
    EXPECT_FALSE(capped.feed("QUJD"));
    EXPECT_TRUE(capped.overLimit());
}

TEST(PropertyList, ReadsBinaryAndXml)
{
    // Picked to reach the writer's branches: a text outside ASCII, a count above 14, bytes with a
    // zero in front, a negative integer, a Boolean, and a list with a real.
    const QVariantMap value{{QStringLiteral("text"), QStringLiteral("héllo")},
                            {QStringLiteral("long"), QString(40, QLatin1Char('x'))},
                            {QStringLiteral("data"), QByteArray("\x00\x01\x02", 3)},
                            {QStringLiteral("n"), qint64(-5)},
                            {QStringLiteral("yes"), true},
                            {QStringLiteral("list"), QVariantList{1.5, qint64(7)}}};
    const auto binary = PropertyList::read(BinaryPlistWriter::write(value));
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->toMap(), value);

    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\">"
        "<array><dict><key>dataByType</key><dict><key>public.utf8-plain-text</key>"
        "<data>aGk=</data><key>n</key><integer>3</integer><key>d</key>"
        "<date>2001-01-01T00:00:00Z</date><key>t</key><true/></dict></dict></array></plist>";
    const auto parsed = PropertyList::read(xml);
    ASSERT_TRUE(parsed);
    // The outer array holds one map, whose dataByType map holds all the values checked below.
    const QVariantMap types =
        parsed->toList().first().toMap().value(QStringLiteral("dataByType")).toMap();
    EXPECT_EQ(types.value(QStringLiteral("public.utf8-plain-text")).toByteArray(), "hi");
    EXPECT_EQ(types.value(QStringLiteral("n")).toLongLong(), 3);
    EXPECT_EQ(types.value(QStringLiteral("d")).toDateTime(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(PropertyList, RefusesHostileLists)
{
    // Object 0 is an array holding itself.
    const QByteArray cycle = BinaryPlistWriter::raw({QByteArray("\xA1\x00", 2)}, 0);
    // 40 levels of arrays each naming the next twice: 2^40 values once unfolded.
    QList<QByteArray> doubling;
    // Object i names object i + 1 twice, and object 40 is a plain integer. There is no cycle, so
    // the refusal must come from the amount of unfolding.
    for (int i = 0; i < 40; ++i)
        doubling.append(QByteArray("\xA2", 1) + char(i + 1) + char(i + 1));
    doubling.append(QByteArray("\x10\x01", 2));
    QList<QByteArray> deep;
    for (int i = 0; i < 300; ++i)
        deep.append(QByteArray("\xA1", 1) + char(1) + char(0)); // 2-byte references
    // Replaces every placeholder with a reference to the next object, high byte first: the last
    // array names object 300 as 01 2C. Nothing is shared or repeated, which leaves depth as the
    // only fault.
    for (int i = 0; i < 300; ++i)
        deep[i] = QByteArray("\xA1", 1) + char((i + 1) >> 8) + char((i + 1) & 0xFF);
    deep.append(QByteArray("\x09", 1));
    const QByteArray good = BinaryPlistWriter::write(QVariantList{QStringLiteral("x")});
    // The last byte of the trailer is the low byte of the offset table's position. That is 13 in
    // this 53-byte list, and 0xF0 moves it to 240, past the end.
    QByteArray badOffset = good;
    badOffset[badOffset.size() - 1] = char(0xF0);
    // A map of one pair whose key and value are both object 1, the integer 5.
    QByteArray nonTextKey =
        BinaryPlistWriter::raw({QByteArray("\xD1\x01\x01", 3), QByteArray("\x10\x05", 2)}, 0);

    // In the XML case each entity is ten times the one before, so "e" is 100000 characters and the
    // text would unfold to 300000.
    const QList<QPair<const char *, QByteArray>> cases{
        {"cycle", cycle},
        {"doubling", BinaryPlistWriter::raw(doubling, 0)},
        {"too deep", BinaryPlistWriter::raw(deep, 0, 2)},
        {"truncated", good.left(good.size() - 10)},
        {"offset table outside", badOffset},
        {"non-text key", nonTextKey},
        {"xml bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
         "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]><plist><string>&e;&e;&e;"
         "</string></plist>"},
    };
    for (const auto &[name, bytes] : cases)
        EXPECT_FALSE(PropertyList::read(bytes)) << name;
}

} // namespace
} // namespace sw::test
