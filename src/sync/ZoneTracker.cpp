#include "sync/ZoneTracker.h"

#include "platform/Log.h"

namespace sw {

namespace {

const QString NotTheOneSynced = QStringLiteral("the sync database is not the one synced before");

} // namespace

ZoneTracker::ZoneTracker(const Clock &clock, const QString &place)
    : m_place(place)
    , m_checkpoint(place)
    , m_startOvers(clock)
{
}

void ZoneTracker::load(const QJsonObject &state)
{
    m_mustMakeZone = state.value(QStringLiteral("zone")).toBool();
    m_marker = state.value(QStringLiteral("marker")).toString();
    m_markerToRenew = state.value(QStringLiteral("renewMarker")).toString();
    bool copied = false;
    m_checkpoint = ServerCheckpoint::fromJson(state.value(QStringLiteral("checkpoint")).toObject(),
                                              m_place, &copied);
    if (copied)
        logLine(QStringLiteral("[Sync] The sync state was written on another machine or in "
                               "another folder (a copied data folder?): this machine keeps a "
                               "checkpoint of its own on the server"));
}

void ZoneTracker::save(QJsonObject &serialization) const
{
    serialization.insert(QStringLiteral("zone"), m_mustMakeZone);
    if (!m_marker.isEmpty())
        serialization.insert(QStringLiteral("marker"), m_marker);
    if (!m_markerToRenew.isEmpty())
        serialization.insert(QStringLiteral("renewMarker"), m_markerToRenew);
    serialization.insert(QStringLiteral("checkpoint"), m_checkpoint.toJson());
}

void ZoneTracker::forget()
{
    m_marker.clear();
    m_mustMakeZone = false;
    m_awaitsZone = false;
    m_markerToRenew.clear();
    m_checkpoint = ServerCheckpoint(m_place);
    m_needsFullFetch = true;
    ++m_epoch;
}

void ZoneTracker::queueFullUpload()
{
    m_mustMakeZone = true;
    m_awaitsZone = true;
}

void ZoneTracker::startOver(const QString &why)
{
    m_startOvers.begin(why);
    m_marker.clear();
    m_checkpoint.restart();
    m_needsFullFetch = true;
    // Answers to the fetches and polls on their way describe the zone as it was.
    ++m_epoch;
    queueFullUpload();
}

bool ZoneTracker::zoneGone()
{
    if (m_awaitsZone)
        return false;
    startOver(QStringLiteral("the sync database is gone"));
    return true;
}

std::optional<QString> ZoneTracker::checkpointToRead(const ZoneIdentity &zone) const
{
    // The checkpoint tells only of the zone whose marker the state knows.
    if (zone.error || !zone.marker || m_marker.isEmpty() || *zone.marker != m_marker ||
        !m_checkpoint.shouldRead())
        return std::nullopt;
    return m_checkpoint.id();
}

ZoneTracker::LookOutcome ZoneTracker::looked(const Look &asked, const ZoneIdentity &zone,
                                             const std::optional<CheckpointRead> &read,
                                             bool knowsRecords)
{
    LookOutcome outcome;
    // Missing: deleted on the server, or a server that lost its data.
    if (zone.error || (read && read->error)) {
        outcome.startedOver = zoneGone();
        return outcome;
    }
    if (!zone.marker) {
        // There without a marker (made by something else, or before zones had one): it gets
        // one; it is another zone only when the state knew a marker.
        if (!m_marker.isEmpty()) {
            startOver(NotTheOneSynced);
            outcome.startedOver = true;
        }
        m_mustMakeZone = true;
        outcome.changed = true;
        return outcome;
    }
    if (*zone.marker != m_marker) {
        // Made again, or another one: nothing the state knows is there. A state that knew
        // nothing yet learns the marker.
        if (knowsRecords || !m_marker.isEmpty()) {
            startOver(NotTheOneSynced);
            outcome.startedOver = true;
        }
        m_marker = *zone.marker;
        outcome.changed = true;
        return outcome;
    }
    // A read about another checkpoint, or a zone as it was before a start-over, says nothing.
    if (read && asked.epoch == m_epoch && asked.checkpoint.id() == m_checkpoint.id()) {
        const QJsonObject before = m_checkpoint.toJson();
        const ServerCheckpoint::Finding finding = m_checkpoint.found(*read, asked.checkpoint);
        outcome.changed = m_checkpoint.toJson() != before;
        switch (finding) {
        case ServerCheckpoint::Finding::Holds:
            break;
        case ServerCheckpoint::Finding::AnotherWriter:
            logLine(QStringLiteral("[Sync] Another machine writes this machine's checkpoint "
                                   "on the server (its data folder was copied from this one, "
                                   "or this one from it): this machine takes one of its own"));
            m_checkpoint.takeOwn();
            outcome.changed = true;
            return outcome;
        case ServerCheckpoint::Finding::WentBack:
            wentBack(QStringLiteral("the checkpoint this machine last wrote there is missing "
                                    "or older"));
            outcome.startedOver = true;
            return outcome;
        }
    }
    if (m_startOvers.keepsStartingOver() && !m_needsFullFetch && !m_mustMakeZone) {
        // The zone is still the one the state knows after everything was fetched again: the
        // status no longer says sync keeps starting over.
        m_startOvers.zoneHolds();
        outcome.rowEnded = true;
    }
    return outcome;
}

void ZoneTracker::wentBack(const QString &evidence)
{
    // What was sent since that copy is not there, and what the server numbers anew after it
    // would be skipped. A new marker makes the other machines start over too.
    logLine(QStringLiteral("[Sync] The server's database went back to an older copy (%1): "
                           "restored from a backup?")
                .arg(evidence));
    const QString marker = m_marker;
    startOver(QStringLiteral("the sync database went back to an older copy"));
    m_markerToRenew = marker;
}

bool ZoneTracker::zoneSaved(const std::optional<QString> &marker)
{
    bool startedOver = false;
    if (marker && *marker != m_marker) {
        // Made again since the state learnt its marker (another machine found it gone).
        if (!m_marker.isEmpty()) {
            startOver(NotTheOneSynced);
            startedOver = true;
        }
        m_marker = *marker;
    }
    m_mustMakeZone = false;
    m_awaitsZone = false;
    return startedOver;
}

bool ZoneTracker::fetchedFromStart()
{
    return std::exchange(m_needsFullFetch, false) && m_startOvers.keepsStartingOver();
}

std::optional<ServerCheckpoint::Write> ZoneTracker::beginCheckpointWrite()
{
    if (m_mustMakeZone || m_needsFullFetch || m_startOvers.waitLeft())
        return std::nullopt;
    return m_checkpoint.beginWrite();
}

void ZoneTracker::checkpointWritten(const CheckpointWrite &answer, quint64 epoch)
{
    // Started over meanwhile: the checkpoint restarted, and the next write is due already.
    m_checkpoint.written(answer, epoch != m_epoch);
}

} // namespace sw
