/*
 * Decides what kind of paste item a flattened clip becomes and fills in its content, and picks a
 * colour for a list. Classification starts from the stored type number and looks values up through
 * ordered lists of pasteboard types, where the first usable value wins. Values may be strings or
 * bytes, since the clip can come from a property list or from JSON, so the lookups convert between
 * the two. The colour choice is separate and needs no clip.
 */
#include "transfer/PasteClassifier.h"

#include "transfer/PasteBlobDecoder.h"

#include <QStringDecoder>

#include <array>
#include <cmath>

namespace sw {

namespace {

// Gives no text at all if any sequence is invalid, rather than text with replacement characters.
// The error flag is meaningful only after the assignment to text has run the conversion.
std::optional<QString> utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// isSpace() does not cover control characters such as U+0000, so these are tested by category.
bool isBlank(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// Narrows the half-open range from start to end: a space, "a" and a zero character give 1 and 2,
// hence "a". For text that is all blank the two meet and the result is empty.
QString trimmedWithControls(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<QString> asText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::QByteArray)
        return utf8(value.toByteArray());
    return std::nullopt;
}

// Leaves the item untouched when no image is found, so a caller can pass the false straight on.
bool imageRule(PasteItem &item, const QVariantMap &clip)
{
    auto bytes = PasteClassifier::dataValue(PasteClassifier::imageTypes(), clip);
    if (!bytes)
        return false;
    item.kind = PasteItem::Kind::Image;
    item.imageData = std::move(*bytes);
    return true;
}

} // namespace

// The order is the order of preference in lookups. The list is built once, and the reference stays
// valid for later callers.
const QStringList &PasteClassifier::textTypes()
{
    static const QStringList types{QStringLiteral("public.utf8-plain-text"),
                                   QStringLiteral("NSStringPboardType"),
                                   QStringLiteral("public.plain-text")};
    return types;
}

const QStringList &PasteClassifier::imageTypes()
{
    static const QStringList types{QStringLiteral("public.png"), QStringLiteral("public.jpeg"),
                                   QStringLiteral("public.tiff"), QStringLiteral("public.heic"),
                                   QStringLiteral("com.compuserve.gif")};
    return types;
}

std::optional<QString> PasteClassifier::stringValue(const QStringList &types,
                                                    const QVariantMap &clip)
{
    // A type whose value is empty, of another kind or not valid UTF-8 does not end the search. If
    // the first type holds an empty string and "public.plain-text" holds "hi", the result is "hi".
    for (const QString &type : types) {
        const auto it = clip.constFind(type);
        if (it == clip.cend())
            continue;
        if (it->typeId() == QMetaType::QString && !it->toString().isEmpty())
            return it->toString();
        if (it->typeId() == QMetaType::QByteArray) {
            const auto text = utf8(it->toByteArray());
            if (text && !text->isEmpty())
                return text;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> PasteClassifier::dataValue(const QStringList &types,
                                                     const QVariantMap &clip)
{
    for (const QString &type : types) {
        const auto it = clip.constFind(type);
        if (it == clip.cend())
            continue;
        if (it->typeId() == QMetaType::QByteArray && !it->toByteArray().isEmpty())
            return it->toByteArray();
        // JSON has no byte type, so a string here is taken as base64. Aborting on errors matters:
        // by default invalid characters are skipped, and an ordinary sentence would decode to
        // meaningless bytes.
        if (it->typeId() == QMetaType::QString) {
            const auto bytes = QByteArray::fromBase64Encoding(
                it->toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (bytes && !(*bytes).isEmpty())
                return *bytes;
        }
    }
    return std::nullopt;
}

QList<QUrl> PasteClassifier::extractFileURLs(const QVariantMap &clip)
{
    QStringList candidates;
    const auto gathered = clip.constFind(PasteBlobDecoder::FileURLsKey);
    // The gathered list takes precedence, as the single entry holds only the first item's address.
    // The single entry is used when the clip has no gathered list.
    if (gathered != clip.cend()) {
        candidates = gathered->toStringList();
    } else if (const auto single = clip.constFind(QStringLiteral("public.file-url"));
               single != clip.cend()) {
        if (const auto text = asText(*single))
            candidates.append(*text);
    }
    QList<QUrl> urls;
    for (const QString &candidate : std::as_const(candidates)) {
        const QUrl url(trimmedWithControls(candidate), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

// On false the item is unchanged, since each branch writes to it only once its content is found.
bool PasteClassifier::classifyItem(PasteItem &item, qint64 rawType, const QVariantMap &clip)
{
    switch (rawType) {
    case 4: {
        auto link = stringValue({QStringLiteral("public.url")}, clip);
        if (!link)
            link = stringValue(textTypes(), clip);
        if (!link)
            return false;
        item.kind = PasteItem::Kind::Link;
        item.text = link->trimmed();
        // A title the item already has is kept; the clip's own name only fills a gap.
        if (!item.title)
            item.title = stringValue({QStringLiteral("public.url-name")}, clip);
        return true;
    }
    case 3: {
        QList<QUrl> urls = extractFileURLs(clip);
        if (!urls.isEmpty()) {
            item.kind = PasteItem::Kind::Files;
            item.fileURLs = std::move(urls);
            return true;
        }
        // A clip stored as files but without a usable local address may still carry a picture, so
        // that is tried before giving up.
        return imageRule(item, clip);
    }
    case 1:
        return imageRule(item, clip);
    default:
        // Any other type number lands here. Trimming only tests for visible content; the text is
        // stored with its blanks intact.
        if (const auto text = stringValue(textTypes(), clip); text && !text->trimmed().isEmpty()) {
            item.kind = PasteItem::Kind::Text;
            item.text = *text;
            return true;
        }
        return imageRule(item, clip);
    }
}

PinboardColor PasteClassifier::listColor(const std::optional<QVariantMap> &attributes,
                                         qint64 position)
{
    std::optional<quint32> code;
    if (attributes) {
        const QVariant value = attributes->value(QStringLiteral("colorCode"));
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            // Cutting to 32 bits keeps the low three bytes, which are all the colour uses, so a
            // negative number works too: -1 becomes 0xFFFFFFFF, read as white.
            code = quint32(value.toLongLong());
            break;
        case QMetaType::Double:
            // Converting a double outside the range of qint64 is undefined, so the bound sits just
            // below 2^63, about 9.22e18. A value refused here leaves code unset, and the position
            // decides.
            if (std::isfinite(value.toDouble()) && std::fabs(value.toDouble()) < 9.2e18)
                code = quint32(qint64(value.toDouble()));
            break;
        default:
            break;
        }
    }
    if (code) {
        struct Reference
        {
            PinboardColor color;
            int r, g, b;
        };
        static constexpr std::array<Reference, 8> references{{
            {PinboardColor::Red, 255, 59, 48},
            {PinboardColor::Orange, 255, 149, 0},
            {PinboardColor::Yellow, 255, 204, 0},
            {PinboardColor::Green, 52, 199, 89},
            {PinboardColor::Blue, 0, 122, 255},
            {PinboardColor::Purple, 175, 82, 222},
            {PinboardColor::Pink, 255, 45, 85},
            {PinboardColor::Cyan, 50, 173, 230},
        }};
        const int r = int((*code >> 16) & 0xFF);
        const int g = int((*code >> 8) & 0xFF);
        const int b = int(*code & 0xFF);
        PinboardColor best = references[0].color;
        int bestDistance = std::numeric_limits<int>::max();
        for (const Reference &ref : references) {
            // Squared distance is enough for comparing and is at most 3 * 255 * 255 = 195075, well
            // within int. For 0xFF0000, red gives 59² + 48² = 5785 and pink 45² + 85² = 9250, so
            // red wins. On a tie the earlier entry stays.
            const int d =
                (r - ref.r) * (r - ref.r) + (g - ref.g) * (g - ref.g) + (b - ref.b) * (b - ref.b);
            if (d < bestDistance) {
                bestDistance = d;
                best = ref.color;
            }
        }
        return best;
    }
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 7, while 10 gives 2. The slot is thus between 0 and 7 for every position.
    const qint64 slot = ((position % 8) + 8) % 8;
    return allPinboardColors[size_t(slot)];
}

} // namespace sw
