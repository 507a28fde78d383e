#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class QMimeData;

namespace sw {

// What a pinboard tab makes of a drop: whether it takes it and which item it names. Only the
// first dragged item counts, and an X11 drop carries exactly one. Pure and safe from any thread.
class PinboardDrop
{
public:
    // The card's own drag format: the item's id as canonical UUID text in UTF-8.
    static QString itemIdFormat()
    {
        return QStringLiteral("com.varnhollow.stashwell.clipboard-item-id");
    }
    // Plain text from any application that names an item: this prefix, then the UUID.
    static QString textPrefix() { return QStringLiteral("STASHWELL_ITEM_ID:"); }
    // The prefix and a UUID make 54 bytes; anything longer is not read at all.
    static constexpr qsizetype maximumPayloadSize = 54;

    struct Result
    {
        // The drop is answered as taken (it carries the private format or plain text, or a card
        // of this drawer is being dragged); a taken drop may still name no item.
        bool taken = false;
        std::optional<QUuid> itemId;
    };

    // The formats the tab lights up for: the private one, plain text, images and URL lists (file
    // and other URLs). Images and URLs alone are refused on drop.
    static bool isAcceptedDrag(const QMimeData *mime);
    // A card of this drawer being dragged (draggedItemId) wins without looking at the data.
    static Result interpret(const std::optional<QUuid> &draggedItemId, const QMimeData *mime);

    // Exactly 36 characters: 8-4-4-4-12 hexadecimal digits of either case joined by hyphens,
    // nothing before or after (no braces, no blanks).
    static std::optional<QUuid> parseCanonicalUuid(QStringView text);
    // The private format's bytes: UTF-8 canonical UUID text.
    static std::optional<QUuid> parseItemIdData(QByteArrayView data);
    // Plain text: the case-sensitive prefix directly followed by a canonical UUID.
    static std::optional<QUuid> parseItemIdText(QByteArrayView utf8);
};

} // namespace sw
