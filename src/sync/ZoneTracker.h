#pragma once

#include "platform/cloud/RecordStore.h"
#include "sync/ServerCheckpoint.h"
#include "sync/StartOverPacing.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace sw {

class Clock;

// What this machine knows of the zone on the server, and when it must start over: the zone's
// marker (a random id made with the zone; another one means the zone was made again or is
// another), this machine's checkpoint in it (which tells a zone that went back to an older
// copy), whether the zone must be made, the marker to renew after a restore (so every other
// machine starts over too), whether a fetch from the start is still due, the epoch (counts
// start-overs, so answers to requests asked before are told stale) and the pacing of
// start-overs. The engine asks the server; this object judges the answers. A start-over here
// forgets the zone's side; the engine forgets the token and the known records and uploads
// everything again. Main thread only.
class ZoneTracker
{
public:
    // `place` names where the state lives (this machine and data folder), see ServerCheckpoint.
    ZoneTracker(const Clock &clock, const QString &place);

    // The keys "zone", "marker", "renewMarker" and "checkpoint" of the state's serialization.
    void load(const QJsonObject &serialization);
    void save(QJsonObject &serialization) const;
    // The state was emptied (sync stopped, another account): nothing known of any zone, and a
    // checkpoint of its own.
    void forget();

    const QString &marker() const { return m_marker; }
    bool mustMakeZone() const { return m_mustMakeZone; }
    bool needsFullFetch() const { return m_needsFullFetch; }
    void setNeedsFullFetch(bool needs) { m_needsFullFetch = needs; }
    quint64 epoch() const { return m_epoch; }
    const QString &markerToRenew() const { return m_markerToRenew; }
    const ServerCheckpoint &checkpoint() const { return m_checkpoint; }
    const StartOverPacing &startOvers() const { return m_startOvers; }
    void resetStartOvers() { m_startOvers.reset(); }

    // Everything is to be uploaded again: the zone is saved first.
    void queueFullUpload();
    // Forgets the zone's side of the state for `why` (logged), counts the start-over and
    // waits before anything goes.
    void startOver(const QString &why);
    // A request found the zone missing. Answers whether that starts over: not while a full
    // upload waits for its zone save already.
    bool zoneGone();

    // A look at the zone: its marker, then this machine's checkpoint when checkpointToRead
    // names it.
    struct Look
    {
        quint64 epoch = 0;
        ServerCheckpoint checkpoint;
    };
    Look beginLook() const { return {m_epoch, m_checkpoint}; }
    std::optional<QString> checkpointToRead(const ZoneIdentity &zone) const;
    struct LookOutcome
    {
        // The state started over (the engine forgets its side).
        bool startedOver = false;
        // Something to save in the state.
        bool changed = false;
        // A row of start-overs ended: the status changes.
        bool rowEnded = false;
    };
    // `zone` is a look without error, or one that found the zone missing; `read` the
    // checkpoint's read, when there was one (without error, or finding the zone missing).
    // `knowsRecords`: the state holds a token or records of the zone.
    LookOutcome looked(const Look &asked, const ZoneIdentity &zone,
                       const std::optional<CheckpointRead> &read, bool knowsRecords);

    // The zone was saved, and its marker read: answers whether the state started over (the
    // zone was made again since the state learnt its marker).
    bool zoneSaved(const std::optional<QString> &marker);
    void markerRenewed() { m_markerToRenew.clear(); }
    // A fetch from the start ended. Answers whether one more look soon should tell whether
    // the zone holds now, after a row of start-overs.
    bool fetchedFromStart();

    // Something was sent or fetched: a new checkpoint value is due.
    void checkpointDue() { m_checkpoint.markDue(); }
    // The checkpoint write due now, if any, and when the zone is settled.
    std::optional<ServerCheckpoint::Write> beginCheckpointWrite();
    // The answer to it; `epoch` as when it was sent.
    void checkpointWritten(const CheckpointWrite &answer, quint64 epoch);

private:
    void wentBack(const QString &evidence);

    QString m_place;
    QString m_marker;
    bool m_mustMakeZone = false;
    // A full upload waits for its zone save: a zone found missing meanwhile needs nothing more.
    bool m_awaitsZone = false;
    QString m_markerToRenew;
    ServerCheckpoint m_checkpoint;
    // No fetch from the start has ended since the state started over (or began empty).
    bool m_needsFullFetch = false;
    quint64 m_epoch = 0;
    StartOverPacing m_startOvers;
};

} // namespace sw
