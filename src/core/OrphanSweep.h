#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

namespace sw {

// Removes the entries of a folder whose name (without extension) is not a live item's id,
// leaving anything modified in the last 300 s, since a worker may be writing it right now.
void sweepOrphanFiles(const QString &folder, const QSet<QUuid> &liveIds, const QDateTime &now);

} // namespace sw
