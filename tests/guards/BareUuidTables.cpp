// Must not compile: hash tables keyed by a bare QUuid (see platform/IdKey.h). The test
// IdKeyGuard.BareUuidTablesDoNotCompile asks the compiler to check this file and expects the
// guard's refusal for each table below.
#include <QCache>
#include <QMultiHash>
#include <QSet>
#include <QUuid>

int bareUuidTables()
{
    QSet<QUuid> set;
    set.insert(QUuid());
    QMultiHash<QUuid, int> multi;
    multi.insert(QUuid(), 1);
    QCache<QUuid, int> cache;
    return int(set.size() + multi.size() + cache.size());
}
