/*
 * Keeps the list of pinboards in memory and in step with user defaults. Several operations edit a
 * copy of the list and let assign() compare it with the current one; others edit it in place and
 * work out for themselves whether it changed. Either way an edit calls save() before
 * pinboardsChanged(), so a listener that reads the storage finds the new list. Saving and
 * signalling are decided apart: some operations save even when the list stays the same, but the
 * signal means that it differs.
 */
#include "core/PinboardManager.h"

#include "core/ReplaceClipID.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace sw {

PinboardManager::PinboardManager(UserDefaults &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
    load();
}

void PinboardManager::load()
{
    m_corruptValue.reset();
    QList<Pinboard> loaded;
    if (m_storage.contains(storageKey())) {
        const auto data = m_storage.dataForKey(storageKey());
        // A value that yields no data is treated like data that fails to decode; a missing key is
        // just an empty list.
        auto decoded = data ? decodePinboards(*data) : std::nullopt;
        if (decoded)
            loaded = std::move(*decoded);
        else
            m_corruptValue = m_storage.value(storageKey());
    }
    if (assign(std::move(loaded)))
        Q_EMIT pinboardsChanged();
}

void PinboardManager::save()
{
    // Starting over with no pinboards must not silently destroy what could not be read.
    if (m_corruptValue) {
        // Written before the list replaces the original under storageKey(); the reset makes later
        // saves skip this step.
        m_storage.setValue(corruptKey(), *m_corruptValue);
        m_corruptValue.reset();
    }
    m_storage.setValue(storageKey(), encodePinboards(m_pinboards));
}

bool PinboardManager::assign(QList<Pinboard> pinboards)
{
    if (pinboards == m_pinboards)
        return false;
    m_pinboards = std::move(pinboards);
    return true;
}

qsizetype PinboardManager::indexOf(const QUuid &pinboardId) const
{
    for (qsizetype i = 0; i < m_pinboards.size(); ++i) {
        if (m_pinboards[i].id == pinboardId)
            return i;
    }
    return -1;
}

void PinboardManager::appendPinboard(const Pinboard &pinboard)
{
    m_pinboards.append(pinboard);
    save();
    Q_EMIT pinboardsChanged();
}

void PinboardManager::update(const Pinboard &pinboard)
{
    const qsizetype i = indexOf(pinboard.id);
    if (i < 0)
        return;
    QList<Pinboard> list = m_pinboards;
    list[i] = pinboard;
    const bool changed = assign(std::move(list));
    save();
    if (changed)
        Q_EMIT pinboardsChanged();
}

void PinboardManager::deletePinboard(const QUuid &pinboardId)
{
    QList<Pinboard> list = m_pinboards;
    list.removeIf([&](const Pinboard &p) { return p.id == pinboardId; });
    const bool changed = assign(std::move(list));
    save();
    if (changed)
        Q_EMIT pinboardsChanged();
    // Called even when no pinboard had the id, and last, so the callback sees the list already
    // saved.
    if (onPinboardsDeleted)
        onPinboardsDeleted({pinboardId});
}

void PinboardManager::upsertPinboard(const Pinboard &pinboard, qint64 index)
{
    QList<Pinboard> list = m_pinboards;
    list.removeIf([&](const Pinboard &p) { return p.id == pinboard.id; });
    // The index counts places after the removal: moving A in A, B, C to index 2 gives B, C, A, and
    // an index of 9 is clamped to the same place.
    const qint64 at = std::clamp<qint64>(index, 0, list.size());
    list.insert(at, pinboard);
    const bool changed = assign(std::move(list));
    save();
    if (changed)
        Q_EMIT pinboardsChanged();
}

void PinboardManager::removePinboard(const QUuid &pinboardId)
{
    if (indexOf(pinboardId) < 0)
        return;
    QList<Pinboard> list = m_pinboards;
    list.removeIf([&](const Pinboard &p) { return p.id == pinboardId; });
    // The result is not needed: the id was found above, so the list surely differs.
    assign(std::move(list));
    save();
    Q_EMIT pinboardsChanged();
}

void PinboardManager::replaceItemId(const QUuid &oldId, const QUuid &newId)
{
    QList<Pinboard> list = m_pinboards;
    bool held = false;
    for (Pinboard &p : list) {
        if (!p.itemIds.contains(oldId))
            continue;
        p.itemIds = replaceClipID(p.itemIds, oldId, newId);
        held = true;
    }
    // held decides the save and assign() the signal, so a replacement that leaves the lists equal
    // is saved without a signal.
    if (!held)
        return;
    const bool changed = assign(std::move(list));
    save();
    if (changed)
        Q_EMIT pinboardsChanged();
}

void PinboardManager::addItem(const QUuid &itemId, const QUuid &pinboardId)
{
    const qsizetype i = indexOf(pinboardId);
    if (i < 0 || m_pinboards[i].itemIds.contains(itemId))
        return;
    m_pinboards[i].itemIds.append(itemId);
    save();
    Q_EMIT pinboardsChanged();
}

void PinboardManager::removeItem(const QUuid &itemId, const QUuid &pinboardId)
{
    const qsizetype i = indexOf(pinboardId);
    if (i < 0)
        return;
    const bool changed = m_pinboards[i].itemIds.removeAll(itemId) > 0;
    save();
    if (changed)
        Q_EMIT pinboardsChanged();
}

int PinboardManager::mergeImported(const QList<Pinboard> &imported, const IdHash<QUuid> &idMap)
{
    QList<Pinboard> list = m_pinboards;
    int appended = 0;
    for (const Pinboard &incoming : imported) {
        QList<QUuid> translated;
        translated.reserve(incoming.itemIds.size());
        for (const QUuid &id : incoming.itemIds)
            translated.append(idMap.value(id, id));

        // The search covers pinboards appended earlier in this call, so two new incoming ones with
        // the same id end up as one.
        auto existing = std::find_if(list.begin(), list.end(),
                                     [&](const Pinboard &p) { return p.id == incoming.id; });
        if (existing != list.end()) {
            // Tested one id at a time against the growing list, so repeats fall away too: A on the
            // pinboard and B, A, B incoming give A, B.
            for (const QUuid &id : translated) {
                if (!existing->itemIds.contains(id))
                    existing->itemIds.append(id);
            }
        } else {
            Pinboard added = incoming;
            added.itemIds = std::move(translated);
            list.append(std::move(added));
            ++appended;
        }
    }
    const bool changed = assign(std::move(list));
    save();
    if (changed)
        Q_EMIT pinboardsChanged();
    return appended;
}

void PinboardManager::removeItemIds(const QList<QUuid> &itemIds)
{
    if (itemIds.isEmpty())
        return;
    const IdSet gone(itemIds.cbegin(), itemIds.cend());
    bool changed = false;
    // The |= operator evaluates its right side each time, so every pinboard is filtered; a
    // short-circuiting || would stop after the first change.
    for (Pinboard &p : m_pinboards)
        changed |= p.itemIds.removeIf([&](const QUuid &id) { return gone.contains(id); }) > 0;
    if (!changed)
        return;
    save();
    Q_EMIT pinboardsChanged();
}

// With an empty set every id is removed, so the caller must pass the complete set of live items.
void PinboardManager::pruneItemIds(const IdSet &liveItemIds)
{
    bool changed = false;
    for (Pinboard &p : m_pinboards)
        changed |=
            p.itemIds.removeIf([&](const QUuid &id) { return !liveItemIds.contains(id); }) > 0;
    if (!changed)
        return;
    save();
    Q_EMIT pinboardsChanged();
}

qint64 PinboardManager::totalItemCount() const
{
    qint64 total = 0;
    for (const Pinboard &p : m_pinboards)
        total += p.itemIds.size();
    return total;
}

void PinboardManager::clearAllItems()
{
    bool changed = false;
    for (Pinboard &p : m_pinboards) {
        // Read before clear(), after which every list would look as if it had been empty.
        changed |= !p.itemIds.isEmpty();
        p.itemIds.clear();
    }
    save();
    if (changed)
        Q_EMIT pinboardsChanged();
}

bool PinboardManager::containsItem(const QUuid &itemId) const
{
    return std::any_of(m_pinboards.cbegin(), m_pinboards.cend(),
                       [&](const Pinboard &p) { return p.itemIds.contains(itemId); });
}

} // namespace sw
