#pragma once

#include "sync/RetryBackoff.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace sw {

class Clock;

// Start-overs in a row wait like failures, longer each time (5 s, 10 s … 5 min): a zone that
// reads as another one at every look costs a few uploads, not one per look. The row ends
// when none came for a while. Main thread only.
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
