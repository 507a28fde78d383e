#include "core/ImportMerge.h"

#include <algorithm>

namespace sw {

namespace {

constexpr qsizetype CheckEvery = 4096;

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

std::optional<ImportMerge> mergeImport(const ImportBase &base, const QList<ClipboardItem> &items,
                                       const std::atomic<bool> *cancel)
{
    ImportMerge out;
    out.baseVersion = base.version;
    out.basePendingDeletions = base.pendingDeletions;
    out.knownIdentifiers = base.knownIdentifiers;
    const IdSet pending(base.pendingDeletions.cbegin(), base.pendingDeletions.cend());

    IdSet known;
    known.reserve(base.history.size() + items.size());
    for (qsizetype i = 0; i < base.history.size(); ++i) {
        if (i % CheckEvery == 0 && cancelled(cancel))
            return std::nullopt;
        known.insert(base.history[i].id);
    }

    QList<ClipboardItem> list = base.history;
    list.reserve(base.history.size() + items.size());
    // The first entry with each identity key, in list order; made when the first duplicate
    // turns up, as most imports have none.
    QHash<QString, QUuid> firstByKey;
    bool keysMade = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i % CheckEvery == 0 && cancelled(cancel))
            return std::nullopt;
        const ClipboardItem &item = items[i];
        if (known.contains(item.id))
            continue;
        const QString key = item.identityKey();
        if (out.knownIdentifiers.contains(key)) {
            if (!keysMade) {
                // Later entries must not replace earlier ones: fill from the end.
                firstByKey.reserve(list.size() + items.size());
                for (qsizetype j = list.size() - 1; j >= 0; --j) {
                    if (j % CheckEvery == 0 && cancelled(cancel))
                        return std::nullopt;
                    firstByKey.insert(list[j].identityKey(), list[j].id);
                }
                keysMade = true;
            }
            const auto first = firstByKey.constFind(key);
            if (first != firstByKey.cend()) {
                out.idMap.insert(item.id, *first);
                // The files under the incoming id belong to no entry, unless an undoable
                // deletion of that same id still needs them.
                if (!pending.contains(item.id))
                    out.orphanedDuplicates.append(item);
                continue;
            }
            // A key with no entry behind it is stale: the item is new, not a duplicate.
        }
        list.append(item);
        known.insert(item.id);
        out.knownIdentifiers.insert(key);
        if (keysMade && !firstByKey.contains(key))
            firstByKey.insert(key, item.id);
        if (pending.contains(item.id))
            out.revivedDeletions.append(item.id);
        ++out.added;
    }

    if (out.added > 0) {
        std::stable_sort(list.begin(), list.end(),
                         [](const ClipboardItem &a, const ClipboardItem &b) {
                             return a.timestamp > b.timestamp;
                         });
        out.history = std::move(list);
    } else {
        out.history = base.history;
    }
    return out;
}

} // namespace sw
