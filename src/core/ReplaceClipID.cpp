/*
 * Swaps one id for another and drops repeats in a single pass.
 */
#include "core/ReplaceClipID.h"

#include "platform/IdKey.h"

#include <QSet>

namespace sw {

QList<QUuid> replaceClipID(const QList<QUuid> &ids, const QUuid &oldId, const QUuid &newId)
{
    QList<QUuid> out;
    out.reserve(ids.size());
    IdSet seen;
    seen.reserve(ids.size());
    for (const QUuid &id : ids) {
        const QUuid &value = id == oldId ? newId : id;
        // Tested after the swap: A, B, C with A turned into C gives C, B.
        if (seen.contains(value))
            continue;
        seen.insert(value);
        out.append(value);
    }
    return out;
}

} // namespace sw
