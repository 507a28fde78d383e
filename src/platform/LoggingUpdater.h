#pragma once

#include "platform/Updater.h"

namespace sw {

// Updates for a distribution-packaged program come from the package manager, so a check only
// says so (on the console, and to the caller): nothing is fetched, opened or run. Main thread
// only.
class LoggingUpdater : public Updater
{
public:
    QString checkForUpdates() override;
    int checks() const { return m_checks; }

private:
    int m_checks = 0;
};

} // namespace sw
