#include "platform/SingleInstanceLock.h"

#include "platform/StoragePaths.h"

namespace sw {

SingleInstanceLock::SingleInstanceLock(const QString &runtimeDir)
{
    StoragePaths::ensurePrivateDir(runtimeDir);
    m_lock = std::make_unique<QLockFile>(runtimeDir + QStringLiteral("/instance.lock"));
    // A lock is only stale when its process is gone, which QLockFile checks by pid.
    m_lock->setStaleLockTime(0);
}

bool SingleInstanceLock::tryLock()
{
    return m_lock->tryLock(0);
}

} // namespace sw
