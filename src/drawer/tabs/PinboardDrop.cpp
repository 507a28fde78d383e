/*
 * Judges a drag by its formats and a drop by its bytes, keeping no state between calls. Both
 * parsers first go through decodeUtf8, which checks size and encoding, and then
 * parseCanonicalUuid, which checks the shape. A failure at either step gives no id, yet interpret
 * still reports the drop as taken, because that depends on the format alone.
 */
#include "drawer/tabs/PinboardDrop.h"

#include <QMimeData>
#include <QStringDecoder>

namespace sw {
namespace {

const QString plainTextFormat = QStringLiteral("text/plain");
const QString utf8TextFormat = QStringLiteral("text/plain;charset=utf-8");
const QString uriListFormat = QStringLiteral("text/uri-list");

// The 18 bytes of prefix and 36 of UUID just fit the limit of 54, so prefixed text with a trailing
// newline, 55 bytes, is refused here.
std::optional<QString> decodeUtf8(QByteArrayView data)
{
    // Checked before decoding: the payload comes from any application.
    if (data.size() > PinboardDrop::maximumPayloadSize)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder call is lazy and runs when converted to QString, so hasError() means something
    // only after this line.
    QString text = decoder(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Accepts ASCII only; QChar's own digit test would let digits of other scripts through.
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool hasPlainText(const QMimeData *mime)
{
    return mime->hasFormat(utf8TextFormat) || mime->hasFormat(plainTextFormat);
}

} // namespace

std::optional<QUuid> PinboardDrop::parseCanonicalUuid(QStringView text)
{
    // QUuid alone would also take "{...}" and would give a null id for garbage.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23, with the last
        // digit at 35.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

std::optional<QUuid> PinboardDrop::parseItemIdData(QByteArrayView data)
{
    const auto text = decodeUtf8(data);
    return text ? parseCanonicalUuid(*text) : std::nullopt;
}

std::optional<QUuid> PinboardDrop::parseItemIdText(QByteArrayView utf8)
{
    const auto text = decodeUtf8(utf8);
    if (!text || !text->startsWith(textPrefix(), Qt::CaseSensitive))
        return std::nullopt;
    return parseCanonicalUuid(QStringView(*text).mid(textPrefix().size()));
}

bool PinboardDrop::isAcceptedDrag(const QMimeData *mime)
{
    return mime && (mime->hasFormat(itemIdFormat()) || hasPlainText(mime) || mime->hasImage() ||
                    mime->hasFormat(uriListFormat));
}

PinboardDrop::Result PinboardDrop::interpret(const std::optional<QUuid> &draggedItemId,
                                             const QMimeData *mime)
{
    // The order of the tests is the priority. Data in the private format that fails to parse does
    // not fall back to plain text: the drop is taken and names no item.
    if (draggedItemId)
        return {true, draggedItemId};
    if (!mime)
        return {};
    if (mime->hasFormat(itemIdFormat()))
        return {true, parseItemIdData(mime->data(itemIdFormat()))};
    if (hasPlainText(mime)) {
        // The format with an explicit charset is preferred; otherwise hasPlainText has shown that
        // the plain one is there.
        const QString format = mime->hasFormat(utf8TextFormat) ? utf8TextFormat : plainTextFormat;
        return {true, parseItemIdText(mime->data(format))};
    }
    return {};
}

} // namespace sw
