/*
 * Converts byte strings to QString and maps between RTF charsets, code pages and Windows-1252
 * bytes. decode() handles page 65001 as UTF-8, then tries a QStringDecoder, and ends at the
 * built-in table, so unknown pages still give text. Decoders are built on first use and kept by
 * page number for the life of the object.
 */
#include "platform/richtext/RtfByteDecoder.h"

namespace sw::richtext {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. Unassigned bytes keep their C1 value,
// which the reader then drops like every control character.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Null stands for a page with no codec listed here; decoderFor() turns it into an invalid decoder.
const char *codecName(int codePage)
{
    switch (codePage) {
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 874:
        return "windows-874";
    case 932:
        return "windows-31j";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 10000:
        return "macintosh";
    default:
        return nullptr;
    }
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Byte 0x80 takes entry 0, which is 0x20AC, and byte 0xE9 passes through as U+00E9. One
        // byte makes one code unit, so the size set above is exact.
        out[i] = b >= 0x80 && b < 0xA0 ? Windows1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

} // namespace

QString RtfByteDecoder::decode(QByteArrayView bytes, int codePage)
{
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    if (QStringDecoder *decoder = decoderFor(codePage)) {
        QString text = decoder->decode(bytes);
        decoder->resetState();
        return text;
    }
    return decodeWindows1252(bytes);
}

QStringDecoder *RtfByteDecoder::decoderFor(int codePage)
{
    if (codePage == 1252)
        return nullptr;
    auto it = m_decoders.find(codePage);
    if (it == m_decoders.end()) {
        const char *name = codecName(codePage);
        // Stateless: a run cut in the middle of a multi-byte character does not leak into the
        // next run.
        QStringDecoder decoder =
            name ? QStringDecoder(name, QStringConverter::Flag::Stateless) : QStringDecoder();
        // Invalid decoders are stored too, so an unknown page is looked up by name just once. Map
        // nodes do not move, which keeps a returned pointer good as more pages are added.
        it = m_decoders.emplace(codePage, std::move(decoder)).first;
    }
    return it->second.isValid() ? &it->second : nullptr;
}

int RtfByteDecoder::codePageForCharset(int charset)
{
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    default:
        return 0; // ANSI, default and symbol fonts use the document's code page
    }
}

char RtfByteDecoder::windows1252Byte(char16_t c)
{
    if (c >= 0xA0 && c <= 0xFF)
        return char(c);
    for (int i = 0; i < 32; ++i) {
        // The second test rejects table entries that map to themselves, such as 0x81: those are
        // control characters and not text. A character with no match gives 0, and so does ASCII,
        // which neither step covers.
        if (Windows1252High[i] == c && (c < 0x80 || c >= 0xA0))
            return char(0x80 + i);
    }
    return 0;
}

} // namespace sw::richtext
