/*
 * Gives each read its own short-lived parser, over a descriptor or bytes in memory, and decodes
 * single strings without one.
 */
#include "core/HistoryReader.h"

#include "core/HistoryParser.h"
#include "core/JsonStringDecoding.h"

namespace sw {

bool HistoryReader::read(int fd, const CodableClipboardItem::RtfExists &rtfExists,
                         const ElementHandler &onElement, QString *error, const KnownText &known)
{
    // The parser keeps references to the callbacks, so it must not outlive this call.
    HistoryParser parser(fd, rtfExists, onElement, known);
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
    // A null error is allowed; on success *error is left as it was.
    if (error)
        *error = parser.error();
    return false;
}

std::optional<QString> HistoryReader::decodeText(QByteArrayView raw)
{
    // One UTF-16 unit per byte is always enough: a 4-byte UTF-8 character gives 2 units, a \n
    // escape 1.
    QString out(raw.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    const char *problem = nullptr;
    jsondecode::Decoded decoded;
    char16_t *const stop =
        jsondecode::decodeString(raw.data(), raw.data() + raw.size(), begin, &problem, &decoded);
    if (!stop)
        return std::nullopt;
    out.truncate(stop - begin);
    return out;
}

} // namespace sw
