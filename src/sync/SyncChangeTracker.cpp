#include "sync/SyncChangeTracker.h"

namespace sw {

QList<SyncKey> SyncChangeTracker::takeChangedKeys(const QHash<SyncKey, qint64> &current)
{
    QList<SyncKey> changed;
    for (auto it = current.begin(); it != current.end(); ++it) {
        const auto stored = signatures.constFind(it.key());
        if (stored == signatures.constEnd() || *stored != it.value())
            changed.append(it.key());
    }
    signatures = current;
    return changed;
}

} // namespace sw
