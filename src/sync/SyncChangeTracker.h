#pragma once

#include "sync/SyncKey.h"

#include <QHash>
#include <QList>

namespace sw {

// The signatures of the records as last pushed; tells which records changed since.
struct SyncChangeTracker
{
    QHash<SyncKey, qint64> signatures;

    // The keys whose signature is new or different; the stored map becomes the new one.
    QList<SyncKey> takeChangedKeys(const QHash<SyncKey, qint64> &current);
    // What applying remote changes changed (from `before` to `after`) counts as pushed; a local
    // change that still waits for its push stays a change.
    void absorb(const QHash<SyncKey, qint64> &before, const QHash<SyncKey, qint64> &after);
};

} // namespace sw
