#include "core/HistoryReader.h"

#include "core/HistoryParser.h"
#include "core/JsonStringDecoding.h"

namespace sw {

bool HistoryReader::read(int fd, const CodableClipboardItem::RtfExists &rtfExists,
                         const ElementHandler &onElement, QString *error)
{
    HistoryParser parser(fd, rtfExists, onElement);
    if (parser.run())
        return true;
    if (error)
        *error = parser.error();
    return false;
}

bool HistoryReader::read(QByteArrayView bytes, const CodableClipboardItem::RtfExists &rtfExists,
                         const ElementHandler &onElement, QString *error)
{
    HistoryParser parser(bytes, rtfExists, onElement);
    if (parser.run())
        return true;
    if (error)
        *error = parser.error();
    return false;
}

std::optional<QString> HistoryReader::decodeText(QByteArrayView raw)
{
    const char *p = raw.data();
    const char *end = p + raw.size();
    // What the scanner refuses: a raw control character or quote, a backslash at the end.
    for (const char *q = p; q < end; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        if (c < 0x20 || c == '"')
            return std::nullopt;
        if (c == '\\' && ++q == end)
            return std::nullopt;
    }
    QString out(raw.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    const char *problem = nullptr;
    jsondecode::Decoded decoded;
    char16_t *const stop = jsondecode::decodeString(p, end, begin, &problem, &decoded);
    if (!stop)
        return std::nullopt;
    out.truncate(stop - begin);
    return out;
}

} // namespace sw
