// The engine's requests about the zone on the server: the looks that tell it gone, made again
// or restored from an older backup, this machine's checkpoint there, the zone's save and the
// marker's renewal, and what a start-over must not undo (the deletions this machine knows of).
// What the answers mean is the ZoneTracker's to judge.
#include "sync/CloudSyncEngine.h"

#include "platform/Clock.h"
#include "platform/Log.h"

namespace sw {

bool CloudSyncEngine::knowsRecords() const
{
    return !m_token.isEmpty() || !m_persisted.systemFields.isEmpty();
}

void CloudSyncEngine::startOver(const QString &why)
{
    m_zone.startOver(why);
    startedOver();
}

void CloudSyncEngine::startedOver()
{
    m_persisted.clearRecords();
    m_token.clear();
    // Answers to the polls on their way describe the zone as it was.
    m_polling = false;
    enqueueFullUpload();
    Q_EMIT startingOver();
}

void CloudSyncEngine::zoneGone()
{
    if (m_zone.zoneGone())
        startedOver();
}

void CloudSyncEngine::checkZone(std::function<void(std::optional<CloudError>)> then)
{
    RecordStore *client = m_client.get();
    const ZoneTracker::Look look = m_zone.beginLook();
    client->zoneIdentity(ZoneName, [this, client, then, look](const ZoneIdentity &zone) {
        if (m_client.get() != client)
            return;
        if (zone.error && zone.error->code != CloudErrorCode::ZoneNotFound) {
            then(zone.error);
            return;
        }
        const std::optional<QString> checkpoint = m_zone.checkpointToRead(zone);
        if (!checkpoint) {
            zoneLooked(look, zone, std::nullopt);
            then(std::nullopt);
            return;
        }
        client->readCheckpoint(
            ZoneName, *checkpoint, [this, client, then, look, zone](const CheckpointRead &read) {
                if (m_client.get() != client)
                    return;
                if (read.error && read.error->code != CloudErrorCode::ZoneNotFound) {
                    then(read.error);
                    return;
                }
                zoneLooked(look, zone, read);
                then(std::nullopt);
            });
    });
}

void CloudSyncEngine::zoneLooked(const ZoneTracker::Look &asked, const ZoneIdentity &zone,
                                 const std::optional<CheckpointRead> &read)
{
    const ZoneTracker::LookOutcome outcome = m_zone.looked(asked, zone, read, knowsRecords());
    if (outcome.startedOver)
        startedOver();
    if (outcome.changed || outcome.startedOver)
        stateUpdate();
    if (outcome.rowEnded)
        refreshStatus();
}

void CloudSyncEngine::writeCheckpoint()
{
    if (!m_client)
        return;
    const std::optional<ServerCheckpoint::Write> write = m_zone.beginCheckpointWrite();
    if (!write)
        return;
    // The value on its way is kept with the state: the server may take it, whatever becomes
    // of its answer.
    stateUpdate();
    RecordStore *client = m_client.get();
    const quint64 epoch = m_zone.epoch();
    client->writeCheckpoint(ZoneName, write->id, write->revision, write->value, write->writer,
                            [this, client, epoch](const CheckpointWrite &answer) {
                                if (m_client.get() != client)
                                    return;
                                m_zone.checkpointWritten(answer, epoch);
                                stateUpdate();
                                writeCheckpoint();
                            });
}

void CloudSyncEngine::zoneSaved(const std::optional<QString> &marker)
{
    if (m_zone.zoneSaved(marker))
        startedOver();
    m_sendBackoff.reset();
    stateUpdate();
    // The zone may have been missing when the last fetch ran: what others sent since comes now.
    if (m_zone.needsFullFetch())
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
    if (!m_zone.mustMakeZone()) {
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
        if (m_zone.markerToRenew().isEmpty()) {
            learnMarker();
            return;
        }
        client->renewZoneMarker(ZoneName, m_zone.markerToRenew(),
                                [this, client, learnMarker](std::optional<CloudError> error) {
                                    if (m_client.get() != client)
                                        return;
                                    if (error) {
                                        zoneFailed(*error);
                                        return;
                                    }
                                    m_zone.markerRenewed();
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
