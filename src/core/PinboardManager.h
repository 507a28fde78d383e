#pragma once

#include "core/Pinboard.h"
#include "platform/IdKey.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

namespace sw {

class UserDefaults;

// The one owner and writer of the pinboards, kept in user defaults under "StashwellPinboards" as
// the bytes of their JSON form. The list is read once, at construction; every change made here
// is written back at once, as each operation documents. Stored data that cannot be read loads as
// no pinboards, and its raw value is kept under "StashwellPinboards.corrupt" before the first
// write replaces it. pinboardsChanged() is emitted after a change of the list (and after its
// save). Main thread only.
class PinboardManager : public QObject
{
    Q_OBJECT
public:
    static QString storageKey() { return QStringLiteral("StashwellPinboards"); }
    static QString corruptKey() { return QStringLiteral("StashwellPinboards.corrupt"); }

    explicit PinboardManager(UserDefaults &storage, QObject *parent = nullptr);

    // All pinboards in tab order.
    const QList<Pinboard> &pinboards() const { return m_pinboards; }

    // Told which pinboards deletePinboard() removed (sync deletes them remotely too).
    std::function<void(const QList<QUuid> &)> onPinboardsDeleted;

    // Reads the stored list; no data or unreadable data gives no pinboards. Does not save.
    void load();
    // Writes the list under storageKey().
    void save();

    // Adds a pinboard at the end (new pinboard, first-run set-up, imports) and saves.
    void appendPinboard(const Pinboard &pinboard);
    // Replaces the first pinboard with the same id (all four fields). Saves only when found.
    void update(const Pinboard &pinboard);
    // Removes every pinboard with the id; always saves and then calls onPinboardsDeleted.
    void deletePinboard(const QUuid &pinboardId);
    // Removes every pinboard with the same id, then inserts at index clamped to
    // 0...count after the removal. Always saves.
    void upsertPinboard(const Pinboard &pinboard, qint64 index);
    // Removes every pinboard with the id without reporting it; saves only when found.
    void removePinboard(const QUuid &pinboardId);
    // In every pinboard holding oldId: replaceClipID. Saves when some pinboard held it.
    void replaceItemId(const QUuid &oldId, const QUuid &newId);
    // Appends the item to the first pinboard with the id unless it is already on it.
    // Saves only when appended.
    void addItem(const QUuid &itemId, const QUuid &pinboardId);
    // Removes every occurrence of the item from the first pinboard with the id; saves whenever
    // that pinboard exists.
    void removeItem(const QUuid &itemId, const QUuid &pinboardId);
    // Merges archived pinboards: item ids go through idMap; a pinboard whose id exists gains the
    // ids it lacks and keeps its name and colour; others are appended. Saves once, always.
    // Returns how many pinboards were appended.
    int mergeImported(const QList<Pinboard> &imported, const IdHash<QUuid> &idMap);
    // Takes the items off every pinboard. Saves when some pinboard changed.
    void removeItemIds(const QList<QUuid> &itemIds);
    // Every pinboard keeps only the live identifiers. Saves when some pinboard changed.
    void pruneItemIds(const IdSet &liveItemIds);
    // The sum of all itemIds lengths, repeats counted.
    qint64 totalItemCount() const;
    // Empties every pinboard's itemIds; the pinboards stay. Always saves.
    void clearAllItems();

    // True when any pinboard holds the item: the history's protection test.
    bool containsItem(const QUuid &itemId) const;

Q_SIGNALS:
    void pinboardsChanged();

private:
    // Sets the list; true when it differs from the old one.
    bool assign(QList<Pinboard> pinboards);
    qsizetype indexOf(const QUuid &pinboardId) const;

    UserDefaults &m_storage;
    QList<Pinboard> m_pinboards;
    // The unreadable stored value, until the first save keeps it aside.
    std::optional<QVariant> m_corruptValue;
};

} // namespace sw
