#pragma once

#include <QList>
#include <QUuid>

namespace sw {

// `ids` with every `oldId` turned into `newId`, then each identifier kept only at its first
// occurrence (later repeats dropped, order otherwise unchanged).
QList<QUuid> replaceClipID(const QList<QUuid> &ids, const QUuid &oldId, const QUuid &newId);

} // namespace sw
