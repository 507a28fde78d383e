#pragma once

#include "core/HistoryStore.h"

namespace sw::test {

// While it lives, a history file of a few KiB loads in two steps (its newest items first), as a
// large one does in the program.
class SmallLoadSteps
{
public:
    SmallLoadSteps()
    {
        HistoryStore::inStepsFromBytes = 4096;
        HistoryStore::newestBytes = 2048;
    }
    ~SmallLoadSteps()
    {
        HistoryStore::inStepsFromBytes = m_from;
        HistoryStore::newestBytes = m_newest;
    }
    SmallLoadSteps(const SmallLoadSteps &) = delete;
    SmallLoadSteps &operator=(const SmallLoadSteps &) = delete;

private:
    const qint64 m_from = HistoryStore::inStepsFromBytes;
    const qint64 m_newest = HistoryStore::newestBytes;
};

} // namespace sw::test
