#pragma once

#include "platform/IdKey.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>

class QFileInfo;

namespace sw {

// The sweeps leave files younger than this: a worker may be writing one right now.
inline constexpr std::chrono::seconds OrphanFileMinimumAge{300};

// Removes every entry of the folder, hidden ones included, that keep() does not claim: a
// subfolder with all it holds, a symbolic link itself (never what it points to). A folder that
// cannot be listed has nothing to remove; removal errors are ignored. Safe from any thread.
void removeEntriesExcept(const QString &folder, const std::function<bool(const QFileInfo &)> &keep);

// Removes the entries of a folder whose name (without extension) is not a live item's id,
// leaving anything modified in the last 300 s.
void sweepOrphanFiles(const QString &folder, const IdSet &liveIds, const QDateTime &now);

} // namespace sw
