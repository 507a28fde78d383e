#pragma once

#include "platform/cloud/RecordStore.h"
#include "sync/RetryBackoff.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace sw {

class Clock;

// How the engine tells that the zone on the server is no longer the one its state knows, and
// how often it may start over because of it. A start-over forgets the token and the known
// records, uploads everything again and fetches from the start (CloudSyncEngine::startOver).

// What one look at the zone found, against what the state knows of it.
enum class ZoneVerdict {
    // The zone the state knows (or nothing to compare yet).
    Same,
    // Missing: deleted on the server, or a server that lost its data.
    Gone,
    // There without a marker (made by something else, or before zones had one): it gets one.
    Unmarked,
    // Another marker than the state knew: made again, or another zone.
    Another,
    // The state knew no marker yet and learns this one.
    FirstMarker,
    // The same marker, but this machine's checkpoint there is older or missing: the server
    // went back to an older copy of the zone (restored from a backup).
    WentBack,
};

// What the state knows of the zone when it looks.
struct KnownZone
{
    QString marker;
    // Anything at all (a token, a marker or a record).
    bool knowsAnything = false;
    // The look found this machine's checkpoint older than it wrote, or missing.
    bool checkpointBehind = false;
};

// This machine's checkpoint in the zone (RecordStore::readCheckpoint): after what it sends or
// fetches, it writes a new random value, on condition that the checkpoint still holds the one
// before. A zone that lacks the last value written went back to an older copy: a restore
// brings back an older value, or none at all when it replays the documents. Unlike the
// server's count of changes, it is one document, read and written whole, so it does not
// differ between a cluster's nodes, and it tells a restore whatever the restored copy
// numbers its changes.
struct ServerCheckpoint
{
    // Made with the state; a new state writes a checkpoint of its own.
    QString id;
    // The value the zone holds as far as this machine knows; empty: none written to this zone
    // (it is new to the state, or the state started over).
    QString value;
    // The value before a write taken without every copy confirmed, which a read may still find.
    QString unsettled;
    // A write on its way.
    QString writing;
    // Something was sent or fetched since the last write.
    bool due = true;

    // The values a read may find while the zone is the one this machine wrote to.
    QStringList expected() const;
    // Whether a read that found `read` (none: missing) shows the zone went back; `before` is
    // what was expected when the read was asked for.
    bool isBehind(const std::optional<QString> &read, const QStringList &before) const;
    // The zone is new to the state: nothing to compare until the next write.
    void restart();
    QJsonObject toJson() const;
    static ServerCheckpoint fromJson(const QJsonObject &json);
};

// `zone` is a look without error, or one that found the zone missing.
ZoneVerdict judgeZone(const ZoneIdentity &zone, const KnownZone &known);

// Start-overs in a row wait like failures, longer each time (5 s, 10 s … 5 min): a zone that
// reads as another one at every look costs a few uploads, not one per look. The row ends
// when none came for a while.
class StartOverPacing
{
public:
    // Start-overs in a row after which the status says sync keeps starting over, and the
    // time without one after which the next no longer counts as in a row.
    static constexpr int Named = 3;
    static constexpr std::chrono::minutes QuietAfter{10};

    explicit StartOverPacing(const Clock &clock)
        : m_clock(clock)
    {
    }

    // Counts a start-over for `why` (logged) and answers its wait.
    std::chrono::milliseconds begin(const QString &why);
    // What is left of the last start-over's wait; none once it passed.
    std::optional<std::chrono::milliseconds> waitLeft() const;
    QDateTime waitEnds() const { return m_waitEnds; }
    int inARow() const { return m_backoff.failures(); }
    // Several came in a row, and no look since found the zone held once everything was
    // fetched again.
    bool keepsStartingOver() const { return m_keepsStartingOver; }
    // A look after a whole fetch found the zone the state knows: the row may end quietly.
    void zoneHolds() { m_keepsStartingOver = false; }
    void reset();

private:
    const Clock &m_clock;
    RetryBackoff m_backoff;
    QDateTime m_waitEnds;
    QDateTime m_last;
    bool m_keepsStartingOver = false;
};

} // namespace sw
