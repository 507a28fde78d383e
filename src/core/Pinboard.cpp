/*
 * Converts pinboards to and from their stored JSON and picks out the items pinned on one.
 * encodePinboards() writes the text with a JsonWriter, while decodePinboards() parses a document
 * and passes its elements to readPinboard(), so the key names in the two must stay the same. Both
 * directions go through one table of colour names. A failure anywhere in reading travels up as an
 * empty optional, so the caller never gets a partial list.
 */
#include "core/Pinboard.h"

#include "core/JsonWriter.h"
#include "core/Uuid.h"
#include "platform/IdKey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace sw {

namespace {

// Indexed by the numeric value of PinboardColor, so the order must match the enum: Green is 2 and
// gives green. Changing a name here would make lists already stored with it unreadable.
constexpr std::array<const char *, 8> ColorNames{"red",    "yellow", "green", "blue",
                                                 "purple", "orange", "pink",  "cyan"};

std::optional<QUuid> readUuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return parseUuid(value.toString());
}

std::optional<Pinboard> readPinboard(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = readUuid(o.value(QLatin1String("id")));
    const QJsonValue name = o.value(QLatin1String("name"));
    const QJsonValue color = o.value(QLatin1String("color"));
    const QJsonValue itemIds = o.value(QLatin1String("itemIds"));
    if (!id || !name.isString() || !color.isString() || !itemIds.isArray())
        return std::nullopt;
    const auto parsedColor = pinboardColorFromName(color.toString());
    if (!parsedColor)
        return std::nullopt;

    Pinboard p;
    p.id = *id;
    p.name = name.toString();
    p.color = *parsedColor;
    const QJsonArray ids = itemIds.toArray();
    p.itemIds.reserve(ids.size());
    for (const QJsonValue &v : ids) {
        const auto itemId = readUuid(v);
        if (!itemId)
            return std::nullopt;
        p.itemIds.append(*itemId);
    }
    return p;
}

} // namespace

QString pinboardColorName(PinboardColor color)
{
    return QLatin1String(ColorNames[static_cast<size_t>(color)]);
}

std::optional<PinboardColor> pinboardColorFromName(QStringView name)
{
    for (PinboardColor c : allPinboardColors) {
        if (name == QLatin1String(ColorNames[static_cast<size_t>(c)]))
            return c;
    }
    return std::nullopt;
}

QByteArray encodePinboards(const QList<Pinboard> &pinboards)
{
    JsonWriter w;
    w.beginArray();
    for (const Pinboard &p : pinboards) {
        w.beginObject();
        w.field("id", uuidString(p.id));
        w.field("name", p.name);
        w.field("color", pinboardColorName(p.color));
        w.key("itemIds");
        w.beginArray();
        for (const QUuid &itemId : p.itemIds)
            w.string(uuidString(itemId));
        w.endArray();
        w.endObject();
    }
    w.endArray();
    return w.take();
}

std::optional<QList<Pinboard>> decodePinboards(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Empty data is a parse error and gives none, while [] gives a list with no pinboards, so the
    // caller can tell damage from an empty list.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    QList<Pinboard> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        auto p = readPinboard(v);
        if (!p)
            return std::nullopt;
        out.append(std::move(*p));
    }
    return out;
}

QList<ClipboardItem> itemsInPinboard(const Pinboard &pinboard, const QList<ClipboardItem> &items)
{
    // A set makes each lookup cheap and folds repeated pins: pins B, A, B over items A, B, C give
    // A, B.
    const IdSet pinned(pinboard.itemIds.cbegin(), pinboard.itemIds.cend());
    QList<ClipboardItem> out;
    for (const ClipboardItem &item : items) {
        if (pinned.contains(item.id))
            out.append(item);
    }
    return out;
}

} // namespace sw
