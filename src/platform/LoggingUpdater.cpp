#include "platform/LoggingUpdater.h"

#include <QDebug>

namespace sw {

void LoggingUpdater::checkForUpdates()
{
    ++m_checks;
    qInfo().noquote() << QStringLiteral(
        "[Updater] Stashwell is updated by the system's package manager.");
}

} // namespace sw
