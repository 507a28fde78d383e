#pragma once

#include "platform/cloud/RecordStore.h"
#include "sync/RetryBackoff.h"

#include <QDateTime>
#include <QString>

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
    // The same marker, but the server went back to an older copy of the zone.
    WentBack,
};

// What the state knows of the zone when it looks.
struct KnownZone
{
    QString marker;
    QString token;
    // Anything at all (a token, a marker or a record).
    bool knowsAnything = false;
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
