/*
 * Answers an update check with a fixed sentence, after counting the call and printing the same
 * sentence.
 */
#include "platform/LoggingUpdater.h"

#include <QDebug>

namespace sw {

QString LoggingUpdater::checkForUpdates()
{
    ++m_checks;
    const QString answer =
        QStringLiteral("Stashwell is updated by the system\u2019s package manager.");
    qInfo().noquote() << QStringLiteral("[Updater] ") + answer;
    return answer;
}

} // namespace sw
