#pragma once

#include "core/ClipboardItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>

namespace sw {

// A tab colour. The stored names are the lower-case case names.
enum class PinboardColor { Red, Yellow, Green, Blue, Purple, Orange, Pink, Cyan };

// Every colour, in the order menus list them.
inline constexpr std::array<PinboardColor, 8> allPinboardColors{
    PinboardColor::Red,    PinboardColor::Yellow, PinboardColor::Green, PinboardColor::Blue,
    PinboardColor::Purple, PinboardColor::Orange, PinboardColor::Pink,  PinboardColor::Cyan};

QString pinboardColorName(PinboardColor color);
// Exactly the eight lower-case names; anything else gives none.
std::optional<PinboardColor> pinboardColorFromName(QStringView name);

// A named, coloured list of history item identifiers, oldest pin first. The identifiers may
// name items that no longer exist until they are pruned, and lists that arrive whole (sync, an
// archive) may hold repeats.
struct Pinboard
{
    QUuid id = QUuid::createUuid();
    QString name;
    PinboardColor color = PinboardColor::Red;
    QList<QUuid> itemIds;

    friend bool operator==(const Pinboard &a, const Pinboard &b) = default;
};

// The stored form: a compact JSON array of {"id", "name", "color", "itemIds"} objects, in that
// key order, identifiers as upper-case UUID text.
QByteArray encodePinboards(const QList<Pinboard> &pinboards);
// All or nothing: one malformed pinboard (a missing key, a bad UUID, an unknown colour) fails
// the whole list. UUIDs are read in either case; unknown keys are ignored.
std::optional<QList<Pinboard>> decodePinboards(const QByteArray &data);

// The items of `items` whose identifier is on the pinboard, in the order of `items` (the
// history, newest first); each item at most once, identifiers without an item skipped.
QList<ClipboardItem> itemsInPinboard(const Pinboard &pinboard, const QList<ClipboardItem> &items);

} // namespace sw
