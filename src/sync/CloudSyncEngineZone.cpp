// The engine's watch over the zone on the server: the looks that tell it gone, made again or
// restored from an older backup, this machine's checkpoint there, the start-overs they cause,
// and what a start-over must not undo (the deletions this machine knows of). The verdict
// itself and the pacing of start-overs are in ZoneWatch.
#include "sync/CloudSyncEngine.h"

#include "platform/Clock.h"
#include "platform/Log.h"

#include <QUuid>

namespace sw {

bool CloudSyncEngine::knowsZone() const
{
    return !m_token.isEmpty() || !m_zoneMarker.isEmpty() || !m_persisted.systemFields.isEmpty();
}

void CloudSyncEngine::startOver(const QString &why)
{
    m_startOvers.begin(why);
    m_persisted.clearRecords();
    m_token.clear();
    m_zoneMarker.clear();
    m_checkpoint.restart();
    m_needsFullFetch = true;
    // Answers to the fetches and polls on their way describe the zone as it was.
    ++m_zoneEpoch;
    m_polling = false;
    enqueueFullUpload();
    Q_EMIT startingOver();
}

void CloudSyncEngine::checkZone(std::function<void(std::optional<CloudError>)> then)
{
    RecordStore *client = m_client.get();
    const quint64 epoch = m_zoneEpoch;
    client->zoneIdentity(ZoneName, [this, client, then, epoch](const ZoneIdentity &zone) {
        if (m_client.get() != client)
            return;
        if (zone.error && zone.error->code != CloudErrorCode::ZoneNotFound) {
            then(zone.error);
            return;
        }
        // The checkpoint tells only of the zone whose marker the state knows.
        const QStringList expected = m_checkpoint.expected();
        if (zone.error || !zone.marker || *zone.marker != m_zoneMarker ||
            m_checkpoint.value.isEmpty()) {
            zoneLooked(zone, false, epoch);
            then(std::nullopt);
            return;
        }
        client->readCheckpoint(
            ZoneName, m_checkpoint.id,
            [this, client, then, epoch, zone, expected](const CheckpointRead &read) {
                if (m_client.get() != client)
                    return;
                if (read.error && read.error->code != CloudErrorCode::ZoneNotFound) {
                    then(read.error);
                    return;
                }
                ZoneIdentity looked = zone;
                looked.error = read.error;
                zoneLooked(looked, !read.error && m_checkpoint.isBehind(read.value, expected),
                           epoch);
                then(std::nullopt);
            });
    });
}

void CloudSyncEngine::zoneLooked(const ZoneIdentity &zone, bool checkpointBehind, quint64 epoch)
{
    switch (judgeZone(zone, {m_zoneMarker, knowsZone(), checkpointBehind})) {
    case ZoneVerdict::Gone:
        if (!m_fullUploadAwaitsZone)
            startOver(QStringLiteral("the sync database is gone"));
        break;
    case ZoneVerdict::Unmarked:
        if (!m_zoneMarker.isEmpty())
            startOver(QStringLiteral("the sync database is not the one synced before"));
        m_zonePending = true;
        stateUpdate();
        break;
    case ZoneVerdict::Another:
    case ZoneVerdict::FirstMarker:
        // Made again, or another one: nothing the state knows is there. A state that knew
        // nothing yet learns the marker.
        if (knowsZone())
            startOver(QStringLiteral("the sync database is not the one synced before"));
        m_zoneMarker = *zone.marker;
        stateUpdate();
        break;
    case ZoneVerdict::WentBack:
        if (epoch == m_zoneEpoch)
            wentBack(QStringLiteral("the checkpoint this machine last wrote there is missing "
                                    "or older"));
        break;
    case ZoneVerdict::Same:
        if (m_startOvers.keepsStartingOver() && !m_needsFullFetch && !m_zonePending) {
            // The zone is still the one the state knows after everything was fetched again:
            // the status no longer says sync keeps starting over.
            m_startOvers.zoneHolds();
            refreshStatus();
        }
        break;
    }
}

void CloudSyncEngine::writeCheckpoint()
{
    if (!m_client || !m_checkpoint.due || !m_checkpoint.writing.isEmpty() || m_zonePending ||
        m_needsFullFetch || startOverWait())
        return;
    if (m_checkpoint.id.isEmpty())
        m_checkpoint.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_checkpoint.due = false;
    m_checkpoint.writing = QUuid::createUuid().toString(QUuid::WithoutBraces);
    RecordStore *client = m_client.get();
    const quint64 epoch = m_zoneEpoch;
    client->writeCheckpoint(
        ZoneName, m_checkpoint.id, m_checkpoint.value, m_checkpoint.writing,
        [this, client, epoch](const CheckpointWrite &write) {
            if (m_client.get() != client)
                return;
            const QString written = std::exchange(m_checkpoint.writing, QString());
            // Started over meanwhile: the next write is due already.
            if (epoch != m_zoneEpoch)
                return;
            if (write.error) {
                // Tried again after the next send or fetch.
                m_checkpoint.due = true;
                return;
            }
            if (write.mismatch) {
                wentBack(QStringLiteral("the checkpoint this machine last wrote there is "
                                        "missing or older"));
                return;
            }
            m_checkpoint.unsettled = write.unsettled ? m_checkpoint.value : QString();
            m_checkpoint.value = written;
            stateUpdate();
            writeCheckpoint();
        });
}

void CloudSyncEngine::wentBack(const QString &evidence)
{
    // What was sent since that copy is not there, and what the server numbers anew after it
    // would be skipped. A new marker makes the other machines start over too.
    logLine(QStringLiteral("[Sync] The server's database went back to an older copy (%1): "
                           "restored from a backup?")
                .arg(evidence));
    const QString marker = m_zoneMarker;
    startOver(QStringLiteral("the sync database went back to an older copy"));
    m_markerToRenew = marker;
    stateUpdate();
}

void CloudSyncEngine::zoneSaved(const std::optional<QString> &marker)
{
    if (marker && *marker != m_zoneMarker) {
        // Made again since the state learnt its marker (another machine found it gone).
        if (!m_zoneMarker.isEmpty())
            startOver(QStringLiteral("the sync database is not the one synced before"));
        m_zoneMarker = *marker;
    }
    m_zonePending = false;
    m_fullUploadAwaitsZone = false;
    m_sendBackoff.reset();
    stateUpdate();
    // The zone may have been missing when the last fetch ran: what others sent since comes now.
    if (m_needsFullFetch)
        fetchChanges();
}

void CloudSyncEngine::zoneFailed(const CloudError &error)
{
    m_batchHadTransientFailure = true;
    m_cycleTransient = syncmessage::NotAvailable;
    m_serverAskedWait = error.retryAfter;
    endSend();
}

void CloudSyncEngine::pauseSendForStartOver()
{
    m_sending = false;
    refreshStatus();
    scheduleSend();
}

void CloudSyncEngine::sendAfterZoneCheck()
{
    if (!m_zonePending) {
        sendBatch();
        return;
    }
    RecordStore *client = m_client.get();
    const auto learnMarker = [this, client] {
        // Its marker, which another machine may have made (or renewed) first.
        client->zoneIdentity(ZoneName, [this, client](const ZoneIdentity &zone) {
            if (m_client.get() != client)
                return;
            if (zone.error) {
                zoneFailed(*zone.error);
                return;
            }
            zoneSaved(zone.marker);
            if (startOverWait())
                pauseSendForStartOver();
            else
                sendBatch();
        });
    };
    client->saveZone(ZoneName, [this, client, learnMarker](std::optional<CloudError> error) {
        if (m_client.get() != client)
            return;
        if (error) {
            zoneFailed(*error);
            return;
        }
        if (m_markerToRenew.isEmpty()) {
            learnMarker();
            return;
        }
        client->renewZoneMarker(ZoneName, m_markerToRenew,
                                [this, client, learnMarker](std::optional<CloudError> error) {
                                    if (m_client.get() != client)
                                        return;
                                    if (error) {
                                        zoneFailed(*error);
                                        return;
                                    }
                                    m_markerToRenew.clear();
                                    stateUpdate();
                                    learnMarker();
                                });
    });
}

void CloudSyncEngine::rememberDeletion(const QString &name)
{
    const QString tag = recordFromSystemFields(name, SyncEntity::Clip).changeTag;
    // A record never seen on the server has no copy there to come back.
    if (!tag.isEmpty())
        m_persisted.deletions.insert(name, {tag, m_services.clock.now()});
}

bool CloudSyncEngine::isDeletedCopy(const CloudRecord &record)
{
    const auto deletion = m_persisted.deletions.constFind(record.name);
    if (deletion == m_persisted.deletions.constEnd())
        return false;
    if (!isChangeTagAtMost(record.changeTag, deletion->tag)) {
        // Saved again since (on another machine): that is news.
        m_persisted.deletions.erase(deletion);
        return false;
    }
    // The record as it was before it was deleted: the server went back to an older copy
    // (restored from a backup). The deletion goes to the server again.
    if (!m_livePending.contains(record.name))
        logLine(QStringLiteral("[Sync] %1 came back as it was before it was deleted: deleting "
                               "it again")
                    .arg(record.name));
    addPending(true, record.name);
    return true;
}

} // namespace sw
