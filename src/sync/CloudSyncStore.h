#pragma once

#include "sync/RemoteChanges.h"
#include "sync/SyncClip.h"
#include "sync/SyncKey.h"
#include "sync/SyncPinboard.h"
#include "sync/SyncSnippet.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace sw {

// Everything the sync engine reads from the local side, and the one way it changes it. The
// engine holds its store weakly (a QPointer). Main thread only; every call returns at once.
class CloudSyncStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Clips, then pinboards, then snippets.
    virtual QList<SyncKey> allKeys() const = 0;
    virtual std::optional<SyncClip> syncClip(const QUuid &id) const = 0;
    virtual std::optional<SyncPinboard> syncPinboard(const QUuid &id) const = 0;
    virtual std::optional<SyncSnippet> syncSnippet(const QUuid &id) const = 0;
    virtual bool isPinned(const QUuid &id) const = 0;
    virtual std::optional<QByteArray> richTextData(const QUuid &id) const = 0;
    virtual std::optional<QByteArray> imageData(const QUuid &id) const = 0;
    virtual void applyRemoteChanges(const RemoteChanges &changes) = 0;

    // Runs `done` once everything the store changed so far is on disk (at once when it writes
    // as it goes, else on a later turn), unless `context` is gone by then. The engine writes
    // its own state only then.
    virtual void whenLocalDataSaved(const QObject *context, std::function<void()> done)
    {
        Q_UNUSED(context);
        done();
    }
    // Whether everything the store changed so far is on disk.
    virtual bool isLocalDataSaved() const { return true; }
};

} // namespace sw
